#pragma once

#include "app/uikit/ThemeQt.h"

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>

#include <functional>
#include <optional>
#include <variant>

class QFont;
class QPalette;
class QVariantAnimation;

namespace plenix::uikit {

// A platform colour that stands in for a theme role when no theme is present.
enum class PlatformColor {
    control,             // the standard control colour: the palette's Button role
    primaryForeground,   // the primary label colour: the palette's WindowText role
    secondaryForeground, // WindowText at half opacity
    tertiaryLabel,       // WindowText at 26 % opacity
    quaternaryLabel,     // WindowText at 10 % opacity
    controlBackground,   // the background of text and list controls: the palette's Base role
    accent,              // the accent colour: the palette's Highlight role
};

// A colour as a style chooses it: a theme role's value (or clear) or a platform colour.
using StyleColor = std::variant<themes::SRGB, PlatformColor>;

QColor resolveStyleColor(const StyleColor& color, const QPalette& palette);

// Blends two colours premultiplied, so a fade from clear does not pass through dark fringes.
QColor blendStyleColors(const QColor& from, const QColor& to, double progress);

// The look of the text actions of dialogs, sheets, popovers, panels and rows.
struct ChromeActionButtonStyle {
    enum class Variant { primary, secondary, destructive, ghost, downloadRow };

    Variant variant = Variant::secondary;
    // Told each change of the pressed state: true when a press begins, false when it ends or
    // when the button goes away while pressed. It may be called from the button's destructor,
    // so it must not reach into the button's parent widgets.
    std::function<void(bool)> pressChanged;

    struct Metrics {
        const QFont* font;
        double tracking;
        double leadingInset;
        double trailingInset;
        double height;
        double cornerRadius;
    };

    struct State {
        bool enabled = true;
        bool hovered = false;
        bool pressed = false;
    };

    static Metrics metrics(Variant variant);
    // The plate colour and the label colour for a state.
    static StyleColor fill(Variant variant, const std::optional<themes::ResolvedTheme>& theme, State state);
    static StyleColor text(Variant variant, const std::optional<themes::ResolvedTheme>& theme, State state);
};

// A button drawn in ChromeActionButtonStyle. The label is the button's text, with its icon (if
// any) before it, tinted like the text. Theme, enabled state and Reduce Motion come from the
// view environment at each paint; hover is the only state the button keeps of its own.
class ChromeActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChromeActionButton(ChromeActionButtonStyle style = {}, QWidget* parent = nullptr);
    ChromeActionButton(const QString& text, ChromeActionButtonStyle style, QWidget* parent = nullptr);
    ~ChromeActionButton() override;

    const ChromeActionButtonStyle& actionStyle() const { return m_style; }
    void setActionStyle(ChromeActionButtonStyle style);

    bool isHovered() const { return m_hovered; }
    ChromeActionButtonStyle::State state() const;

    // The colours as drawn now, part way through an animation while one runs.
    QColor fillColor() const;
    QColor textColor() const;

    // The rounded plate, which is also the area that takes hover and clicks.
    QPainterPath platePath() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    enum class Transition { immediate, animated };

    void setHovered(bool hovered);
    void reportPress(bool pressed);
    // Restyles after a change of state; `previous` is the state the change left.
    void restyle(Transition transition, ChromeActionButtonStyle::State previous);
    void restyle(Transition transition);
    QColor targetFill(ChromeActionButtonStyle::State state) const;
    QColor targetText(ChromeActionButtonStyle::State state) const;
    QColor shownFill(ChromeActionButtonStyle::State state) const;
    QColor shownText(ChromeActionButtonStyle::State state) const;
    QFont labelFont() const;

    ChromeActionButtonStyle m_style;
    bool m_hovered = false;
    bool m_reportedPressed = false;
    // The colours an animation starts from; it blends them towards the current targets.
    QColor m_fromFill;
    QColor m_fromText;
    QVariantAnimation* m_animation;
};

} // namespace plenix::uikit
