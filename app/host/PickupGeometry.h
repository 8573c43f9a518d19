#pragma once

// The arithmetic of pickups out of pages: where a dropped card comes to rest in the board's host
// view, which part of a page a link rectangle covers, and which pickup owns a pinch.

#include "native/bridge/BridgeRecords.h"
#include "renderer/capi/plenix.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>

namespace plenix::host {

// The board's margin above a dropped image, in plenix units, which the card's caption takes.
inline constexpr double pickupDropInset = 88;

// A saved geometry (plenix units, y down) on the board as a rectangle in the host view's widget
// coordinates, tall enough for the image's rim above it; none for a camera without scale.
std::optional<QRectF> pickupDropDestination(const PlenixSavedGeometry& geometry,
    const native::BrowserSavedCamera& camera, double hostHeight, double rim);

// A link rectangle of `size`, centred on the pointer plus `offset`, cut to the clip's `bounds` and
// given as fractions of them; none when the bounds are empty or nothing of the rectangle is inside.
std::optional<QRectF> normalizedLinkRect(QPointF offset, QSizeF size, QPointF pointer, const QRectF& bounds);

// Gesture phases of a magnify event.
enum class PinchPhase : std::uint32_t { none = 0, began = 1, changed = 4, ended = 8, cancelled = 16 };

// What a pinch needs of the window and of the top pickup at the moment of its event.
struct PinchConditions {
    // The top pickup: its tracking identity, whether it admits magnification, whether it can zoom.
    std::string topTrackingID;
    bool admitsMagnification = false;
    bool hasProjector = false;
    // Key window, active application, no sheet, no modal window, a bridge in the overview
    // without overlay input, a content view.
    bool windowFree = false;
    // The event lies over the board's host view or inside it.
    bool overHostView = false;
};

// The pickup that owns the current pinch: a pinch belongs to the pickup on top when it began,
// for its whole length, and its events never reach the board meanwhile.
class PickupPinch {
public:
    struct Outcome {
        bool consumed = false;
        // Zoom the board by this much at the event's point.
        std::optional<double> zoom;
    };
    Outcome route(PinchPhase phase, double magnification, const PinchConditions& conditions);
    const std::optional<std::string>& owner() const { return m_owner; }

private:
    std::optional<std::string> m_owner;
};

} // namespace plenix::host
