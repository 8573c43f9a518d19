#pragma once

#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ThemeQt.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QLineEdit;
class QVariantAnimation;

namespace plenix::uikit {

class ChromeButton;

enum class ChromeTextFieldType { standard, ghost, commandBar };

enum class ChromeTextFieldTypography { body, plenixName };

enum class ChromeTextFieldIcon { search };
// The template image's name: "InputSearch".
QString rawValue(ChromeTextFieldIcon icon);
std::optional<ChromeTextFieldIcon> chromeTextFieldIcon(const QString& rawValue);

// The ring along the inside of a field's edge: the rounded rectangle and the same rectangle inset
// by 1.25 with a concentric radius, filled by the even-odd rule.
struct ChromeTextFieldOutline {
    static constexpr double cornerRadius = 10;
    static constexpr double width = 1.25;
    static QPainterPath path(const QRectF& rect);
};

// The backing of a text field: the exact height, 6-point inner margins, the rounded fill for the
// field's look and state, the focus or invalid ring, and the rounded hit region. A commandBar
// field has no backing. Subclasses put their content inside contentRect().
class ChromeTextFieldSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr double margin = 6;

    explicit ChromeTextFieldSurface(ChromeTextFieldType type, QWidget* parent = nullptr);
    ~ChromeTextFieldSurface() override;

    struct Flags {
        bool enabled = true;
        bool focused = false;
        bool hovered = false;
        bool invalid = false;
    };

    // The fill colour: the first rule that holds of ghost at rest, no theme, disabled, focused,
    // hovered, idle. None for commandBar.
    static std::optional<StyleColor> fill(ChromeTextFieldType type, const std::optional<themes::ResolvedTheme>& theme,
        Flags flags);
    // The ring colour, when a ring shows.
    static std::optional<StyleColor> outline(ChromeTextFieldType type,
        const std::optional<themes::ResolvedTheme>& theme, Flags flags);

    ChromeTextFieldType type() const { return m_type; }
    void setType(ChromeTextFieldType type);
    void setSurfaceFocused(bool focused);
    void setSurfaceHovered(bool hovered);
    void setInvalid(bool invalid);
    // The exact height; 32 for fields, 100 for the feedback editor.
    void setSurfaceHeight(double height);
    double surfaceHeight() const { return m_height; }
    Flags flags() const;

    // Where the content goes: inside the margins, height − 12 tall, centred. The whole widget for
    // commandBar.
    QRectF contentRect() const;
    QPainterPath hitShape() const;
    // The fill as drawn now, part way through a hover fade while one runs.
    QColor fillColor() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Tells the subclass that the content rectangle or the look changed.
    virtual void surfaceChanged() { }

private:
    void restyle(bool animateHover, Flags previous);

    ChromeTextFieldType m_type;
    bool m_focused = false;
    bool m_hovered = false;
    bool m_invalid = false;
    double m_height = 32;
    QColor m_fromFill;
    QVariantAnimation* m_fade;
};

// The app's single-line text input: a frameless QLineEdit on the field backing, with an optional
// search icon, the "Required" mark, an optional clear button, validation, Return to submit,
// Escape to cancel while focused, and a tooltip while unfocused. The text and the focus are the
// caller's: it sets them with setText and setFocusBinding and hears of them through textEdited
// and focusChanged. The line edit's objectName is the identifier.
class ChromeTextField : public ChromeTextFieldSurface {
    Q_OBJECT
public:
    struct Configuration {
        QString title;
        QString identifier;
        QString placeholder;
        ChromeTextFieldType type = ChromeTextFieldType::standard;
        std::optional<ChromeTextFieldIcon> leadingIcon;
        ChromeTextFieldTypography typography = ChromeTextFieldTypography::body;
        std::optional<QString> tooltip;
        bool required = false;
        std::optional<QString> validationError;
        std::function<void()> clear;
        std::function<void()> submit;
        std::function<void()> cancel;
    };

    static constexpr double clearSlotWidth = 24;
    static constexpr double spacing = 2;

    explicit ChromeTextField(Configuration configuration, QWidget* parent = nullptr);
    ~ChromeTextField() override;

    void setConfiguration(Configuration configuration);
    const Configuration& configuration() const { return m_configuration; }

    // The caller's text. Setting the text the field already shows changes nothing, so the cursor,
    // the undo history and an input method's composition survive the caller's updates.
    QString text() const;
    void setText(const QString& text);
    // The caller's focus: true moves keyboard focus into the field, false takes it out.
    void setFocusBinding(bool focused);
    bool focusBinding() const;

    QLineEdit* lineEdit() const { return m_edit; }
    // The clear button while it shows.
    ChromeButton* clearButton() const { return m_clearButton; }
    // The slot the clear button stands in, in the field's coordinates; empty without `clear`.
    QRectF clearSlot() const;
    QRectF iconFrame() const;
    QRectF requiredMarkRect() const;
    // Where the first character of the text starts, in the field's coordinates.
    double textStart() const;

    static QFont textFont(ChromeTextFieldType type, ChromeTextFieldTypography typography);
    static QFont placeholderFont(ChromeTextFieldType type, ChromeTextFieldTypography typography);
    QColor placeholderColor() const;
    QColor textColor() const;
    QColor iconColor() const;
    QColor requiredMarkColor() const;
    QString accessibleLabel() const;
    QString accessibleHint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the text.
    void textEdited(const QString& text);
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void surfaceChanged() override;

private:
    void apply();
    void layoutContent();
    void updateClearButton(bool animated);
    void restyleEdit();
    double markWidth() const;

    Configuration m_configuration;
    QLineEdit* m_edit;
    QPointer<ChromeButton> m_clearButton;
    QGraphicsOpacityEffect* m_clearOpacity = nullptr;
    bool m_composing = false;
    QVariantAnimation* m_clearFade;
};

// One line of text in the look of an idle field, for read-only rows. Not an input: it takes no
// pointer events and no focus, and assistive technologies do not see it.
class ChromeTextFieldPreview : public ChromeTextFieldSurface {
    Q_OBJECT
public:
    static constexpr double padding = 4;

    ChromeTextFieldPreview(QString text, ChromeTextFieldType type, ChromeTextFieldTypography typography,
        QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(QString text);
    // The text as drawn in the present width, cut at its end.
    QString shownText() const;
    QFont font() const;
    QColor textColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ChromeTextFieldTypography m_typography;
};

} // namespace plenix::uikit
