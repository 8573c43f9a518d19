#pragma once

// Resizing a frame by dragging a corner of its body: the grip on hover, the capture on press,
// the drag and its end or abandonment.

#include "native/view/PointerInput.h"
#include "renderer/capi/plenix.h"

#include <QPointF>

#include <cstdint>
#include <optional>

namespace plenix::view {

// What a corner resize asks of its view.
class CornerResizeHost {
public:
    virtual ~CornerResizeHost() = default;
    // Whether a grip may show at the view point now, the interaction being enabled.
    virtual bool resizeGripAllowed(QPointF point) const = 0;
    // The scene's corner under a view point, and its capture for a drag.
    virtual ResizeGrip sceneCornerAt(QPointF point) const = 0;
    virtual ResizeGrip captureSceneCorner(QPointF point) = 0;
    // Whether the view's pointer shows grips at all (a root view that places its own frames).
    virtual bool resizeHoverShown() const = 0;
    // The pointer's view point while it hovers with no gesture of its own; none otherwise.
    virtual std::optional<QPointF> resizeHoverPoint() const = 0;
    // The renderer draws the grip; false without a renderer.
    virtual bool drawResizeGrip(ResizeGrip grip, bool reducedMotion) = 0;
    // None restores the view's own cursor.
    virtual void setResizeCursor(std::optional<Qt::CursorShape> cursor) = 0;
    virtual void requestResizeRender() = 0;
    // Moves the captured corner of `frame` to a view point.
    virtual void dragResizeCorner(std::uint64_t frame, QPointF point) = 0;
    // The drag of `frame`'s corner ended, applied or abandoned.
    virtual void cornerResizeEnded(std::uint64_t frame, bool applied) = 0;
    virtual void resizeSceneChanged() = 0;
    // Drops every gesture in progress, this resize among them.
    virtual void cancelResizeInput() = 0;
};

class CornerResize {
public:
    explicit CornerResize(CornerResizeHost& host)
        : m_host(host)
    {
    }

    CornerResize(const CornerResize&) = delete;
    CornerResize& operator=(const CornerResize&) = delete;

    // The grip a press at the view point would take; none while no grip may show.
    ResizeGrip hitAt(QPointF point) const;
    void showGrip(ResizeGrip grip);
    void refreshHover();
    // Takes the corner under a left press; whether a frame's corner was captured.
    bool capture(QPointF point);
    void moveCorner(QPointF point);
    void finish(bool apply);
    void setEnabled(bool enabled, bool reducedMotion);

    bool captured() const { return m_captured.frame != 0; }
    bool capturedFrame(std::uint64_t frame) const { return m_captured.frame != 0 && m_captured.frame == frame; }
    ResizeGrip capturedGrip() const { return m_captured; }
    ResizeGrip hoverGrip() const { return m_hover; }
    bool reducedMotion() const { return m_reduced; }
    // An abandoned resize ignores the rest of its mouse gesture: its moves, and its release once.
    bool discardsRelease() const { return m_discardRelease; }
    bool takeDiscardedRelease();
    void keepRelease() { m_discardRelease = false; }

private:
    CornerResizeHost& m_host;
    bool m_enabled = false;
    bool m_reduced = false;
    ResizeGrip m_hover;
    ResizeGrip m_captured;
    bool m_discardRelease = false;
};

} // namespace plenix::view
