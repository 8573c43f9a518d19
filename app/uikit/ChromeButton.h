#pragma once

#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/uikit/ThemeQt.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QAccessibleInterface;
class QVariantAnimation;

namespace plenix::uikit {

class ChromeButton;
class ChromeSpringAnimation;

// Registers how assistive technologies see the kit's widgets; the kit's constructors call it.
void installKitAccessibility();

// What the owner of a chrome button adds for assistive technology: actions named by its own
// commands, and a moment besides a preview in which the button is no element.
struct ChromeButtonAccessibility {
    std::function<QStringList()> actionNames;
    std::function<void(const QString& name)> performAction;
    std::function<bool()> hidden;
};

// The button as one element, its title, value and hint, with the owner's actions in place of the
// widget's own: for the accessibility factory of a kind of chrome button.
QAccessibleInterface* chromeButtonAccessible(ChromeButton* button, ChromeButtonAccessibility accessibility);

enum class ChromeButtonVariant { utility, expandingGhost, ghost, artwork };
enum class ChromeButtonSize { extraLarge, standalone, large, medium };
enum class ChromeButtonState { idle, hovered, pressed, disabled };

// The one look of the chrome's buttons: a rounded backing whose fill follows the button's state,
// the label's colour, and the growth of artwork and expanding labels on hover.
struct ChromeButtonStyle {
    enum class Layout { fixedWidth, frameTitle };

    ChromeButtonVariant variant = ChromeButtonVariant::ghost;
    ChromeButtonSize size = ChromeButtonSize::medium;
    std::optional<double> width;
    bool isPresented = false;
    bool isSelected = false;
    bool isPreview = false;
    bool artworkHoverEnabled = false;
    Layout layout = Layout::fixedWidth;
    // Told each change of the pressed state, and false when the button goes away mid-press.
    std::function<void(bool)> pressChanged;

    struct Metrics {
        double height;
        double cornerRadius;
        // The fixed width; none for the label's own width.
        std::optional<double> width;
    };

    // What the derivations read besides the style's own fields.
    struct Inputs {
        bool enabled = true;
        bool pressed = false;
        bool hovered = false;
        bool reduceMotion = false;
        ControlActiveState activeState = ControlActiveState::key;
    };

    Metrics metrics() const;
    ChromeButtonState state(const Inputs& inputs) const;
    double artworkScale(const Inputs& inputs) const;
    // The side of the expanding label's square frame.
    double expandingSide(const Inputs& inputs) const;

    static StyleColor stateFill(ChromeButtonVariant variant, const std::optional<themes::ResolvedTheme>& theme,
        ChromeButtonState state);
    // The base fill and the 1-point border, for the utility variant only.
    static std::optional<StyleColor> baseFill(ChromeButtonVariant variant,
        const std::optional<themes::ResolvedTheme>& theme);
    static std::optional<StyleColor> border(ChromeButtonVariant variant,
        const std::optional<themes::ResolvedTheme>& theme);
    static StyleColor labelColor(const std::optional<themes::ResolvedTheme>& theme, bool enabled, bool isPreview);
};

// The emoji glyph that chrome buttons and plenix views use as a label: the system font at the
// size's point size, in its own colours; dimmed to the theme's disabled icon opacity when
// disabled. Hidden from assistive technologies.
class ChromeEmoji : public QWidget {
    Q_OBJECT
public:
    ChromeEmoji(QString symbol, ChromeButtonSize size, QWidget* parent = nullptr);

    static int pointSize(ChromeButtonSize size);
    // The font an emoji of `size` is drawn in.
    static QFont font(ChromeButtonSize size);
    // The text that draws `symbol` as one glyph.
    static QString drawnText(QString symbol);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(QString symbol);
    ChromeButtonSize size() const { return m_size; }
    void setSize(ChromeButtonSize size);
    double opacity() const;
    QFont emojiFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ChromeButtonSize m_size;
};

// The general button of the chrome. The label is any widget the caller hands in (an emoji, an
// image, artwork, a title with its own insets); the button lays it out in the middle, colours
// it through its palette, and draws the style's backing behind it. It adds Space activation,
// keyboard focus, accessibility and the chrome tooltip. The identifier is the objectName.
class ChromeButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Configuration {
        QString title;
        QString identifier;
        ChromeButtonVariant variant = ChromeButtonVariant::ghost;
        ChromeButtonSize size = ChromeButtonSize::medium;
        std::optional<double> width;
        bool isPresented = false;
        bool artworkHoverEnabled = false;
        std::optional<bool> isSelected;
        bool isPreview = false;
        bool showsHelp = false;
        std::optional<QString> tooltip;
        bool tooltipEnabled = true;
        std::optional<QString> accessibilityStatus;
        bool focusOnActivation = false;
        std::function<void(bool)> pressChanged;
        std::function<void()> action;
        // Page headers lay out a title at its own width.
        ChromeButtonStyle::Layout layout = ChromeButtonStyle::Layout::fixedWidth;
    };

    explicit ChromeButton(Configuration configuration, QWidget* label = nullptr, QWidget* parent = nullptr);
    ~ChromeButton() override;

    // Given again at each evaluation of the caller's content; hover, press and focus are kept.
    void setConfiguration(Configuration configuration);
    const Configuration& configuration() const { return m_configuration; }
    // Takes the label; the previous one is deleted.
    void setLabel(QWidget* label);
    QWidget* label() const { return m_label; }

    // The style this button applies, made from its configuration.
    ChromeButtonStyle style() const;
    ChromeButtonStyle::Inputs styleInputs() const;
    ChromeButtonState buttonState() const;
    bool isHovered() const { return m_hovered; }
    // Enabled for the style: Qt's enabled state, and false for a preview.
    bool isEffectivelyEnabled() const;

    // The fill as drawn now, part way through a hover fade while one runs.
    QColor stateFillColor() const;
    QColor labelColor() const;
    // The label's scale and the expanding label's side as drawn now.
    double shownArtworkScale() const;
    double shownExpandingSide() const;
    // The full rounded rectangle: what takes hover and clicks.
    QPainterPath hitShape() const;

    static QString accessibilityValue(const std::optional<QString>& status, std::optional<bool> isSelected,
        bool isPresented);
    QString accessibilityValue() const;
    QString accessibilityHint() const;
    QString helpTag() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The caller's focus binding: told each change of keyboard focus.
    void focusChanged(bool focused);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void activate();
    void setHovered(bool hovered);
    void reportPress(bool pressed);
    void reportFocus(bool focused);
    // Applies what the configuration and the environment say to the widget.
    void apply();
    // Moves the label and the growth animations to their targets.
    void restyle(bool animateHover, const ChromeButtonStyle::Inputs& previous);
    void layoutLabel();
    QColor targetFill(const ChromeButtonStyle::Inputs& inputs) const;
    bool reduceMotion() const;

    Configuration m_configuration;
    QPointer<QWidget> m_label;
    bool m_hovered = false;
    bool m_reportedPressed = false;
    bool m_reportedFocus = false;
    QColor m_fromFill;
    ChromeButtonState m_fadeState = ChromeButtonState::idle;
    QVariantAnimation* m_fillAnimation;
    ChromeSpringAnimation* m_scale;
    ChromeSpringAnimation* m_side;
};

} // namespace plenix::uikit
