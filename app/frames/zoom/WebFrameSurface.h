#pragma once

// The raised card behind the chrome's small floating controls: the theme's web-frame surface
// colour in a rounded rectangle, a hairline inner border, a near and a far soft shadow, and an
// optional progress fill laid across it. The card takes no pointer input; the control it backs
// lies over it, so the shadows, which reach past the control, are not clipped to its widget.

#include "app/frames/header/Shadow.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace plenix::frames {
class ChromeProgressFill;
}

namespace plenix::frames::zoom {

struct WebFrameSurfaceColours {
    QColor fill;
    QColor border; // also the near shadow
    QColor farShadow;

    // Fixed in a light theme whatever its palette; the theme's content-surface shadows in a dark one.
    static WebFrameSurfaceColours of(const themes::ResolvedTheme& theme);
};

class WebFrameSurface final : public QWidget {
public:
    static constexpr double borderWidth = 0.75;
    static constexpr double nearBlur = 16;
    static constexpr double nearOffset = 6;
    static constexpr double farBlur = 28;
    static constexpr double farOffset = 40;
    // How far past the card the shadows reach.
    static QMargins shadowMargins();

    WebFrameSurface(themes::ResolvedTheme theme, double radius, std::optional<double> progress, bool reduced,
        QWidget* parent);
    ~WebFrameSurface() override;

    void setTheme(const themes::ResolvedTheme& theme);
    void setRadius(double radius);
    // Present or absent fades the fill in or out; a new value alone moves the fill's edge.
    void setProgress(std::optional<double> progress);
    void setReduced(bool reduced);
    // Places the card at `card` (parent coordinates); the widget takes the shadows' room around it.
    void placeCard(const QRect& card);

    const themes::ResolvedTheme& theme() const { return m_theme; }
    QRect card() const;
    double progressOpacity() const;
    ChromeProgressFill* progressFill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeFill();
    void remakeFill();
    void layoutFill();

    themes::ResolvedTheme m_theme;
    double m_radius;
    std::optional<double> m_progress;
    bool m_reduced;
    ChromeProgressFill* m_fill = nullptr;
    QGraphicsOpacityEffect* m_fillOpacity = nullptr;
    QVariantAnimation* m_fade = nullptr;
    ShadowCache m_farShadow;
    ShadowCache m_nearShadow;
};

} // namespace plenix::frames::zoom
