#pragma once

#include "app/uikit/ChromeFloatingSurface.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include "platform/Timers.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

class QFont;
class QPushButton;

namespace plenix::uikit {

enum class ChromeTooltipSize { small, regular };

// The bubble in which the chrome shows a short text: an optional icon, the text and an optional
// action button on a floating surface, coloured from the theme's tooltip palette. It is passive:
// no hover look, no timing, no identifier of its own. The widget's rectangle is the bubble plus
// room for its shadows (contentsMargins); bubbleRect() is the bubble itself.
class ChromeTooltipLabel : public QWidget {
    Q_OBJECT
public:
    enum class Format { message, capsule };

    struct Action {
        QString title;
        bool enabled = true;
        // Told each change of the button's focus; may be empty.
        std::function<void(bool)> focusChanged;
        std::function<void()> perform;
    };

    struct Metrics {
        const QFont* font;
        double tracking;
        double spacing;
        double iconSide;
        double minimumRowHeight;
        double horizontalPadding;
        double verticalPadding;
    };

    struct Content {
        QString text;
        ChromeTooltipSize size = ChromeTooltipSize::small;
        themes::ResolvedTheme theme;
        Format format = Format::message;
        QIcon leadingIcon;
        std::optional<Action> action;
    };

    explicit ChromeTooltipLabel(Content content, QWidget* parent = nullptr);
    ~ChromeTooltipLabel() override;

    // Replaces what the label shows; the action button's focus is kept when it stays.
    void setContent(Content content);
    const Content& content() const { return m_content; }

    static Metrics metrics(ChromeTooltipSize size);
    static double cornerRadius(ChromeTooltipSize size, Format format);
    static int maximumLines(Format format);
    // Extra space between lines of the text.
    static constexpr double lineSpacing = 2;

    // The bubble's size for a proposed width; none lays the text out on one unwrapped line.
    QSizeF bubbleSizeThatFits(std::optional<double> width) const;
    // Lays the label out so that its bubble fills `bubble` (in the parent's coordinates).
    void setBubbleGeometry(const QRectF& bubble);
    QRectF bubbleRect() const;

    // The lines the text is shown in, after wrapping and truncation.
    QStringList shownLines() const;
    QColor foregroundColor() const;
    // The action button, when the label has an action.
    QPushButton* actionButton() const { return m_button; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TextLayout {
        QStringList lines;
        double width = 0;
        double height = 0;
    };

    QFont textFont() const;
    TextLayout layoutText(std::optional<double> width) const;
    // The layout for the bubble's present width, kept until the width or the content changes.
    const TextLayout& shownLayout() const;
    // The width the text is offered inside a bubble of the given width.
    std::optional<double> textWidthFor(std::optional<double> bubbleWidth) const;
    QSizeF buttonSize() const;
    void syncButton();
    void reportFocus();
    void contentChanged();

    Content m_content;
    QPushButton* m_button = nullptr;
    bool m_reportedFocus = false;
    mutable std::optional<std::pair<double, TextLayout>> m_shown;
};

// Places one view beside an anchor rectangle inside its bounds: centred below the anchor, above it
// when there is no room below, kept `inset` from the edges and at most 320 wide.
struct ChromeTooltipPlacement {
    QRectF anchor;
    double inset = 0;
    double gap = 0;

    static constexpr double widthLimit = 320;

    // A subview as the layout sees it: its size for a proposed width (none: its ideal width).
    using Subview = std::function<QSizeF(std::optional<double> width)>;

    // The proposal with each unspecified dimension taken as 10.
    static QSizeF sizeThatFits(std::optional<double> width, std::optional<double> height);
    // Where the first subview goes; none without subviews. Later subviews are not placed.
    std::optional<QRectF> placeSubviews(const QRectF& bounds, std::span<const Subview> subviews) const;
};

// The window's active state as the controls see it.
enum class ControlActiveState { key, active, inactive };

// A subtree's own active state, as previews and tests set it; none follows the window.
struct ControlActiveStateKey {
    using Value = std::optional<ControlActiveState>;
    static constexpr const char* name = "ControlActiveStateKey";
    static Value defaultValue() { return std::nullopt; }
};

// The value set on the subtree, else the window's: Qt knows one active window, whose widgets are
// key; every other window is inactive.
ControlActiveState controlActiveState(const QWidget* widget);
void setControlActiveState(QWidget* widget, std::optional<ControlActiveState> state);

// What a trigger publishes while its bubble shows.
struct ChromeTooltipAnchor {
    QString text;
    QString identifier;
    ChromeTooltipSize size = ChromeTooltipSize::small;
    // The owner, whose bounds a reader resolves in its own coordinates.
    QPointer<QWidget> bounds;

    // The owner's rectangle in `widget`'s coordinates; empty when the owner has gone.
    QRectF resolve(const QWidget* widget) const;

    bool operator==(const ChromeTooltipAnchor&) const = default;
};

class ChromeTooltipHost;

// The delayed tooltip of one owner widget. It follows the pointer's hover over the owner, the
// caller's and Qt's enabled state, the window's activation and Escape; after 0.65 s of rest it
// publishes its anchor to the nearest host above the owner for 6 s. Made by chromeTooltip().
class ChromeTooltipTrigger : public QObject {
    Q_OBJECT
public:
    static constexpr platform::Duration showDelay = std::chrono::milliseconds(650);
    static constexpr platform::Duration displayDuration = std::chrono::seconds(6);

    ChromeTooltipTrigger(QWidget* owner, std::optional<QString> text, QString identifier, bool enabled,
        ChromeTooltipSize size);
    ~ChromeTooltipTrigger() override;

    // The caller's four arguments, given again at each evaluation of its content.
    void update(std::optional<QString> text, QString identifier, bool enabled, ChromeTooltipSize size);

    QWidget* owner() const { return m_owner; }
    const std::optional<QString>& text() const { return m_text; }
    const QString& identifier() const { return m_identifier; }
    bool isTooltipEnabled() const { return m_enabled; }
    ChromeTooltipSize size() const { return m_size; }

    bool isHovered() const { return m_hovered; }
    bool isVisible() const { return m_visible; }
    bool isDismissed() const { return m_dismissed; }
    // The text to show when nothing stands in the way; none otherwise.
    std::optional<QString> request() const;
    // What the trigger publishes now.
    std::optional<ChromeTooltipAnchor> anchor() const;

signals:
    void anchorChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);
    // Re-derives the request and restarts the task when it changed.
    void refresh();
    void restartTask();
    void setShown(bool visible);
    void publish();
    void withdraw();

    QPointer<QWidget> m_owner;
    std::optional<QString> m_text;
    QString m_identifier;
    bool m_enabled;
    ChromeTooltipSize m_size;
    bool m_hovered = false;
    bool m_visible = false;
    bool m_dismissed = false;
    bool m_running = false; // the owner is shown, so the task runs
    std::optional<QString> m_taskRequest;
    platform::Timer m_timer;
    QPointer<ChromeTooltipHost> m_host;
    std::optional<ChromeTooltipAnchor> m_published;
};

// Gives `owner` a delayed chrome tooltip, or updates the one it has. The trigger belongs to the
// owner. Adds no accessibility information to the owner.
ChromeTooltipTrigger* chromeTooltip(QWidget* owner, std::optional<QString> text, const QString& identifier,
    bool enabled, ChromeTooltipSize size);

// Draws the one bubble of the triggers below a content widget, over everything inside it
// (page views and the GL board included), placed beside its owner 8 from the edges and 6 from
// the owner. The bubble is a child widget that takes no pointer input, so it never takes the
// hover from its owner. Its colours come from browserTheme at the content; without one, no bubble.
class ChromeTooltipHost : public QObject {
    Q_OBJECT
public:
    static constexpr double inset = 8;
    static constexpr double gap = 6;

    // Applies a host to `content`, or returns the one applied before. It belongs to the content.
    static ChromeTooltipHost* apply(QWidget* content);
    // The nearest host at or above `widget`; none outside every host.
    static ChromeTooltipHost* nearest(const QWidget* widget);

    QWidget* content() const { return m_content; }
    // The anchor that wins: of the triggers publishing, the last in view order.
    std::optional<ChromeTooltipAnchor> preference() const;
    // The bubble while it shows; null otherwise.
    ChromeTooltipLabel* bubble() const;

    // Called by triggers: an anchor, or none to withdraw.
    void publish(const ChromeTooltipTrigger* trigger, std::optional<ChromeTooltipAnchor> anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ChromeTooltipHost(QWidget* content);
    void rebuild();

    QWidget* m_content;
    std::vector<std::pair<const ChromeTooltipTrigger*, ChromeTooltipAnchor>> m_published;
    QPointer<ChromeTooltipLabel> m_bubble;
};

} // namespace plenix::uikit
