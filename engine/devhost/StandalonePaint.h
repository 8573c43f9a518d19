#pragma once

#include "native/bridge/WindowlessPageView.h"
#include "native/view/TelemetryRecord.h"
#include "renderer/capi/plenix.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>

namespace plenix::engine::devhost {

// A frame of a windowless page as the plenix view checks it: the rendered texture with its
// format and the rectangles the engine would report. The page's own texture has coded size =
// its size and visible = content = the whole.
struct AcceleratedPaint {
    std::uint32_t texture = 0;
    bool rgba8 = false;
    QSize coded;
    QRect visible;
    QRect content;
    std::optional<QSize> source;
    std::optional<std::uint64_t> captureCounter;
    // The texture's own size, as GL reports it.
    QSize surface;
};

// What a blit of a visible rectangle gave: whether it was set up and completed, the host clock
// around it, and the GPU's own start and end when the driver has timestamps (else 0).
struct PaintCopy {
    bool setUp = false;
    bool completed = false;
    std::uint64_t encoded = 0;
    std::uint64_t committed = 0;
    std::uint64_t finished = 0;
    double gpuStartSeconds = 0;
    double gpuEndSeconds = 0;
};

// The renderer a standalone page paints into, and the GPU copy into the texture it leases.
class StandaloneTarget {
public:
    virtual ~StandaloneTarget() = default;
    virtual bool acquire(bool popup, const PlenixPagePaint& paint, PlenixPageAcquired& out) = 0;
    virtual bool finish(const PlenixSurfaceLease& lease, bool completed) = 0;
    virtual void skip() = 0;
    virtual void fail(std::uint32_t code) = 0;
    // The page's configuration, its popup's size and place with it (no pixels: no popup).
    virtual void configure(const PlenixConfiguration& page) = 0;
    virtual void requestRender() = 0;
    // The renderer's viewport of the page: its pixel size and generation.
    virtual PlenixConfiguration pageViewport() = 0;
    // After this turn: the viewport moves on to the size the renderer waits for, and the
    // target calls `viewportAdvanced`.
    virtual void advanceViewport() = 0;
    // Copies `visible` of the page texture into the leased one and waits for the GPU.
    virtual PaintCopy copy(const AcceleratedPaint& paint, void* target) = 0;
};

// The plenix view's answers to a standalone page and its paints: the popup's place, the skip
// fault, paint validation, and each accepted paint copied into a leased renderer texture.
class StandalonePaint {
public:
    explicit StandalonePaint(StandaloneTarget& target);
    // PLENIX_FAULT as read in test mode ("" otherwise).
    void setFault(std::string fault) { m_fault = std::move(fault); }

    // The page's area in points and the backing scale.
    void setPage(QSizeF points, double backingScale);
    const PlenixConfiguration& configuration() const { return m_configuration; }
    QSizeF pageSize() const { return m_pageSize; }

    void showPopup(bool shown);
    void sizePopup(QRect rectangle);
    bool popupVisible() const { return m_popupVisible; }
    QPoint popupOriginalOrigin() const { return m_popupOriginalOrigin; }

    // The "skip" fault arms on a press: the next eight paints are skipped.
    void pressed();
    void paint(const AcceleratedPaint& paint, native::PaintElement element);
    void rejectSoftwarePaint();

    // The advance a finished copy asked for has run.
    void viewportAdvanced() { m_advancing = false; }
    // A repaint the maintenance turns into an invalidation of the page; taken once.
    bool takeNeedsPaint();

    void setTelemetry(view::CopyStream stream) { m_telemetry = std::move(stream); }
    void setClosing() { m_closing = true; }

    std::uint64_t paintCount() const { return m_paintCount; }
    std::uint64_t controlledSkips() const { return m_controlledSkips; }

private:
    void reconfigure();

    StandaloneTarget& m_target;
    std::string m_fault;
    PlenixConfiguration m_configuration {};
    QSizeF m_pageSize;
    bool m_popupVisible = false;
    QPoint m_popupOriginalOrigin;
    bool m_colorConfigured = false;
    bool m_skipTriggered = false;
    bool m_closing = false;
    bool m_advancing = false;
    std::uint64_t m_paintCount = 0;
    std::uint64_t m_skipsRemaining = 0;
    std::uint64_t m_controlledSkips = 0;
    bool m_needsPaint[2] {};
    view::CopyStream m_telemetry;
};

} // namespace plenix::engine::devhost
