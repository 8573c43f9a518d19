#pragma once

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QImage>
#include <QWidget>

#include "app/uikit/ChromeMotion.h"

#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <memory>
#include <optional>

class QVariantAnimation;

namespace plenix::uikit {

// The themed sheet and the rim on their own. Their one drawing lives with the theme engine's
// painting, where the shell backdrop draws them too.
using ContentSurface = themes::surface::ContentSurface;
using SurfaceRim = themes::surface::SurfaceRim;

// A content surface as a child widget: the surface fills the widget less its shadow extent.
// A change of theme moves only the paint vector (base and wash) through the animation given;
// the rim and shadow colours take the new palette at once. The pointer passes through it and
// assistive technologies do not see it.
class ContentSurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit ContentSurfaceView(ContentSurface surface, QWidget* parent = nullptr);
    ~ContentSurfaceView() override;

    // The margins around the surface that its shadows paint into.
    static QMarginsF shadowExtent();

    const ContentSurface& surface() const { return m_surface; }
    // Without an animation everything changes at once.
    void setSurface(ContentSurface surface, std::optional<TimingCurveAnimation> animation = std::nullopt);

    // The running move of the paint vector, for tests to drive by time; null when still.
    QVariantAnimation* animation() const { return m_animation.get(); }

    // The surface of `size` points drawn alone, shadows and all.
    static QImage render(const ContentSurface& surface, const QSizeF& size, qreal ratio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContentSurface m_surface;
    themes::ThemePaintVector m_from;
    themes::ThemePaintVector m_to;
    std::unique_ptr<QVariantAnimation> m_animation;
    themes::surface::LayerCache m_layer;
};

} // namespace plenix::uikit
