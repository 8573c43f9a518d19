#pragma once

// What a browser window asks of its real bridge for pickups. The bridge answers the frames,
// slots, modes and generations; the board's camera, its moves under a pickup, landing release and
// focus rule, connectors and pointed frames come from the window model, which owns them, and
// answer none or false until it gives them.

#include "app/host/PagePickup.h"

#include <functional>
#include <memory>

namespace plenix::native {
class BrowserBridge;
} // namespace plenix::native

namespace plenix::host {

struct BridgePickupHandlers {
    std::function<native::BrowserSavedCamera(std::uint64_t plenix)> savedCamera;
    std::function<bool(std::uint64_t plenix, QPointF at, double magnification)> zoomPickupInPlenix;
    std::function<bool(std::uint64_t plenix, QPointF by)> panPickupInPlenix;
    std::function<void(std::uint64_t plenix)> finishPickupCameraInPlenix;
    std::function<std::optional<QPainterPath>(std::uint64_t frame, std::uint64_t plenix, QPointF windowPoint,
        QRectF windowCard, bool landing, const QWidget* inView)>
        pickupConnector;
    std::function<std::uint64_t(QPointF point)> pointedHeaderAtPlenixPoint;
    std::function<std::uint64_t(bool images)> frameUnderPointerIncludingImages;
    std::function<void(std::uint64_t frame, std::uint64_t plenix)> releaseLanding;
    std::function<bool(const QWidget* responder)> keepsPageInputWhenFocusing;
};

// Answers nothing once the bridge is gone.
std::shared_ptr<PickupBridge> bridgePickups(native::BrowserBridge& bridge, BridgePickupHandlers handlers);

} // namespace plenix::host
