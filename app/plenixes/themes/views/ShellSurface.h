#pragma once

// The window's backdrop under the chrome: the backing colour, the themed background at the
// shell's opacity, the rims and the content surface inset by 8 points, all from one resolved
// theme and flattened into a single opaque layer. It takes no pointer input and is hidden
// from assistive technologies.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "app/plenixes/themes/ThemeResolver.h"
#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <vector>

namespace plenix::themes {

class ShellSurface : public QWidget {
    Q_OBJECT
public:
    // Linux has no concentric window shape to follow, so the shell always takes the
    // rounded rectangle with circular corners.
    static constexpr qreal cornerRadius = 18;
    static constexpr qreal contentInset = 8;

    // One layer of the stack, back to front.
    struct Layer {
        enum class Kind { backing, background, rim, softLightRim, contentSurface };
        Kind kind;
        double opacity = 1;
        QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;

        friend bool operator==(const Layer&, const Layer&) = default;
    };

    explicit ShellSurface(ResolvedTheme theme, QWidget* parent = nullptr);

    const ResolvedTheme& theme() const { return m_theme; }
    void setTheme(ResolvedTheme theme);

    // Four layers, or five when the theme adds the soft-light rim.
    static std::vector<Layer> layers(const ResolvedTheme& theme);
    // The whole stack for a `size`-point window.
    static QImage render(const ResolvedTheme& theme, const QSizeF& size, qreal ratio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResolvedTheme m_theme;
    surface::LayerCache m_layer;
};

} // namespace plenix::themes
