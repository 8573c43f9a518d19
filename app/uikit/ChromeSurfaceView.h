#pragma once

#include "app/uikit/ChromeFloatingSurface.h"
#include "app/uikit/ChromeNavigationSurface.h"
#include "app/uikit/ChromeRaisedSurface.h"

#include <QWidget>

#include <variant>

namespace plenix::uikit {

using themes::surface::hideFromAccessibility;

// A surface laid behind a panel's content as a child widget of the window. It paints the surface
// over surfaceFrame() and its shadows around it, takes no pointer input (presses reach whatever
// lies below) and is hidden from accessibility.
class ChromeSurfaceView : public QWidget {
public:
    using Surface = std::variant<ChromeRaisedSurface, ChromeFloatingSurface, ChromeNavigationSurface>;

    explicit ChromeSurfaceView(Surface surface, QWidget* parent = nullptr);

    const Surface& surface() const { return m_surface; }
    void setSurface(Surface surface);

    // Places the surface over `frame` (in the parent's coordinates); the widget grows past it by
    // the surface's shadow extent.
    void setSurfaceFrame(const QRectF& frame);
    QRectF surfaceFrame() const;
    QMarginsF shadowExtent() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Surface m_surface;
};

} // namespace plenix::uikit
