/*
 * Draws tooltip bubbles and decides when, where and for which widget one appears. A trigger
 * watches its owner's events, turns hover, enabled and active state into a requested text, and
 * runs a delay and then a display timer for it. While the text should show, the trigger publishes
 * an anchor to the nearest host above the owner. The host keeps at most one anchor per trigger,
 * picks the last one in view order, and measures, places and raises a single reused label inside
 * its content widget. Timer restarts, hiding and owner changes all end in the same publish step,
 * which keeps the host's list in step with the trigger.
 */
#include "app/uikit/ChromeTooltip.h"

#include "app/uikit/ChromeClock.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include "platform/MainThread.h"

#include <QApplication>
#include <QChildEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace plenix::uikit {

// ---- ChromeTooltipLabel

ChromeTooltipLabel::ChromeTooltipLabel(Content content, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The margins reserve room for the shadow, rounded up so that a fraction of a pixel is not cut
    // off. bubbleRect() is what remains inside them, and sizeHint() and setBubbleGeometry() add
    // them back.
    const QMarginsF shadow = ChromeFloatingSurface::shadowExtent();
    setContentsMargins(int(std::ceil(shadow.left())), int(std::ceil(shadow.top())), int(std::ceil(shadow.right())),
        int(std::ceil(shadow.bottom())));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    contentChanged();
}

ChromeTooltipLabel::~ChromeTooltipLabel() = default;

ChromeTooltipLabel::Metrics ChromeTooltipLabel::metrics(ChromeTooltipSize size)
{
    switch (size) {
    case ChromeTooltipSize::small:
        return {&ChromeTypography::tooltip(), -0.06, 8, 16, 16, 8, 4};
    case ChromeTooltipSize::regular:
        return {&ChromeTypography::label(), -0.065, 10, 20, 20, 10, 6};
    }
    // Reached only by a value that no case names; it gets the small metrics.
    return {&ChromeTypography::tooltip(), -0.06, 8, 16, 16, 8, 4};
}

double ChromeTooltipLabel::cornerRadius(ChromeTooltipSize size, Format format)
{
    const bool small = size == ChromeTooltipSize::small;
    if (format == Format::capsule)
        return small ? 12 : 16;
    return small ? 6 : 10;
}

int ChromeTooltipLabel::maximumLines(Format format)
{
    return format == Format::capsule ? 1 : 6;
}

void ChromeTooltipLabel::setContent(Content content)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_content = std::move(content);
    contentChanged();
}

void ChromeTooltipLabel::contentChanged()
{
    setAccessibleName(m_content.text);
    // Runs before updateGeometry(), because the size hint counts the button's width and height.
    syncButton();
    updateGeometry();
    // The cached lines are keyed by width alone, so new text at an unchanged width would otherwise
    // still paint the old lines.
    m_shown.reset();
    update();
}

QFont ChromeTooltipLabel::textFont() const
{
    const Metrics m = metrics(m_content.size);
    QFont font = *m.font;
    font.setLetterSpacing(QFont::AbsoluteSpacing, m.tracking);
    return font;
}

QColor ChromeTooltipLabel::foregroundColor() const
{
    return toQColor(m_content.theme.tooltip.text);
}

// Works in two passes: QTextLayout finds where the lines break, then each kept line is cut out of
// the text as a string and measured. Both measuring and painting go through here, so they agree on
// the breaks for a given width.
ChromeTooltipLabel::TextLayout ChromeTooltipLabel::layoutText(std::optional<double> width) const
{
    const QFont font = textFont();
    const QFontMetricsF fontMetrics(font);
    QString text = m_content.text;
    // QTextLayout breaks at the line separator character, not at '\n'. The swap is one character
    // for one, so line offsets still index into this string.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const int maxLines = maximumLines(m_content.format);
    // Without a width limit the text takes one unwrapped line per explicit break.
    const double lineWidth = width ? std::max(*width, 0.0) : std::numeric_limits<double>::max() / 4;

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    struct Line {
        int start;
        int length;
    };
    std::vector<Line> lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        lines.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    TextLayout result;
    const auto plain = [](QString part) {
        part.replace(QChar::LineSeparator, QLatin1Char(' '));
        return part;
    };
    for (std::size_t i = 0; i < lines.size() && int(i) < maxLines; ++i) {
        // True only when there are more lines than allowed. That line then takes the whole rest of
        // the text and is elided: with a limit of 6 and 8 lines found, index 5 receives lines six
        // to eight. With exactly 6 lines nothing is elided.
        const bool last = int(i) == maxLines - 1 && lines.size() > std::size_t(maxLines);
        QString shown = last ? text.mid(lines[i].start) : text.mid(lines[i].start, lines[i].length);
        // The break that ends a line is not part of what the line shows.
        while (!last && !shown.isEmpty() && (shown.back() == QChar::LineSeparator || shown.back().isSpace()))
            shown.chop(1);
        // An elided tail can still hold explicit breaks from the lines it swallowed; as spaces
        // they keep it on one line.
        shown = plain(shown);
        if (last)
            shown = fontMetrics.elidedText(shown.trimmed(), Qt::ElideRight, lineWidth);
        result.lines << shown;
        result.width = std::max(result.width, fontMetrics.horizontalAdvance(shown));
    }
    // Guarantees at least one line, since the height below would come out too small with a count
    // of zero.
    if (result.lines.isEmpty())
        result.lines << QString();
    result.width = std::ceil(width ? std::min(result.width, lineWidth) : result.width);
    const int count = int(result.lines.size());
    // The first line takes the font's height and each further line adds the font's line spacing
    // plus the label's own extra spacing. paintEvent() steps by the same amount, so the two must
    // change together.
    result.height = std::ceil(fontMetrics.height() + (count - 1) * (fontMetrics.lineSpacing() + lineSpacing));
    return result;
}

QSizeF ChromeTooltipLabel::buttonSize() const
{
    return m_button != nullptr ? QSizeF(m_button->sizeHint()) : QSizeF();
}

// The reverse of the sums in bubbleSizeThatFits(): it takes off whatever shares the row with the
// text. With a padding of 8, an icon side of 16 and a spacing of 4, a 200-wide bubble leaves 200 -
// 16 - 20 = 164. An addition to the row has to be counted in both methods.
std::optional<double> ChromeTooltipLabel::textWidthFor(std::optional<double> bubbleWidth) const
{
    if (!bubbleWidth)
        return std::nullopt;
    const Metrics m = metrics(m_content.size);
    double used = 2 * m.horizontalPadding;
    if (!m_content.leadingIcon.isNull())
        used += m.iconSide + m.spacing;
    if (m_button != nullptr)
        used += buttonSize().width() + m.spacing;
    return std::max(*bubbleWidth - used, 0.0);
}

// The given width is a limit, not a target: the text wraps within it, but the result shrinks to
// the widest line. Without a width the text is measured unwrapped. The row is as tall as its
// tallest part, and no lower than the minimum row height.
QSizeF ChromeTooltipLabel::bubbleSizeThatFits(std::optional<double> width) const
{
    const Metrics m = metrics(m_content.size);
    const TextLayout text = layoutText(textWidthFor(width));
    double rowWidth = text.width;
    double rowHeight = std::max(m.minimumRowHeight, text.height);
    if (!m_content.leadingIcon.isNull()) {
        rowWidth += m.iconSide + m.spacing;
        rowHeight = std::max(rowHeight, m.iconSide);
    }
    if (m_button != nullptr) {
        const QSizeF button = buttonSize();
        rowWidth += button.width() + m.spacing;
        rowHeight = std::max(rowHeight, button.height());
    }
    return QSizeF(rowWidth + 2 * m.horizontalPadding, rowHeight + 2 * m.verticalPadding);
}

void ChromeTooltipLabel::setBubbleGeometry(const QRectF& bubble)
{
    const QMargins margins = contentsMargins();
    // Aligning grows the rectangle outward to whole pixels, so the bubble does not end up smaller
    // than measured: 10.4 to 30.4 becomes 10 to 31. The margins go on afterwards so that the
    // bubble, not the widget with its shadow, lands on the requested place.
    setGeometry(bubble.toAlignedRect().marginsAdded(margins));
}

QRectF ChromeTooltipLabel::bubbleRect() const
{
    return QRectF(contentsRect());
}

// Lays the text out for the width the bubble really has, which can differ from the measured one,
// and repeats that only when the width or the content changes. The returned reference holds until
// then.
const ChromeTooltipLabel::TextLayout& ChromeTooltipLabel::shownLayout() const
{
    const double width = bubbleRect().width();
    if (!m_shown || m_shown->first != width)
        m_shown.emplace(width, layoutText(textWidthFor(width)));
    return m_shown->second;
}

QStringList ChromeTooltipLabel::shownLines() const
{
    return shownLayout().lines;
}

QSize ChromeTooltipLabel::sizeHint() const
{
    const QSizeF bubble = bubbleSizeThatFits(std::nullopt);
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(bubble.width())) + margins.left() + margins.right(),
        int(std::ceil(bubble.height())) + margins.top() + margins.bottom());
}

// Brings the button in line with the action. An existing button is restyled rather than replaced,
// so it can keep its focus when the content is updated.
void ChromeTooltipLabel::syncButton()
{
    if (!m_content.action) {
        delete m_button;
        m_button = nullptr;
        // The callback went with the old action, so the flag is cleared without a report, and a
        // button made later starts as unfocused.
        m_reportedFocus = false;
        return;
    }
    if (m_button == nullptr) {
        m_button = new QPushButton(this);
        // The platform's small control size; Linux styles draw one size, so it changes nothing there.
        m_button->setAttribute(Qt::WA_MacSmallSize);
        m_button->installEventFilter(this);
        // The action is looked up at the time of the click, so replacing the content also replaces
        // what the button does without a new connection.
        connect(m_button, &QPushButton::clicked, this, [this] {
            PLENIX_ASSERT_MAIN_THREAD();
            if (m_content.action && m_content.action->enabled && m_content.action->perform)
                m_content.action->perform();
        });
    }
    const Action& action = *m_content.action;
    m_button->setText(action.title);
    m_button->setFont(textFont());
    QPalette palette = m_button->palette();
    palette.setColor(QPalette::ButtonText, foregroundColor());
    m_button->setPalette(palette);
    m_button->setEnabled(action.enabled);
    m_button->setFocusPolicy(action.enabled ? Qt::StrongFocus : Qt::NoFocus);
    m_button->resize(m_button->sizeHint());
}

// Reports only real changes, and stores the new state before calling out, so a nested call does
// not report the same change twice.
void ChromeTooltipLabel::reportFocus()
{
    const bool focused = m_button != nullptr && m_button->hasFocus();
    if (focused == m_reportedFocus)
        return;
    m_reportedFocus = focused;
    if (m_content.action && m_content.action->focusChanged) {
        // Copied because the callback may set new content, which would destroy the stored function
        // while it runs.
        const auto callback = m_content.action->focusChanged;
        callback(focused);
    }
}

bool ChromeTooltipLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_button)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        PLENIX_ASSERT_MAIN_THREAD();
        reportFocus();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held Space acts once; its repeats go on to the button.
        if (key->key() != Qt::Key_Space || key->isAutoRepeat())
            break;
        PLENIX_ASSERT_MAIN_THREAD();
        if (m_content.action && m_content.action->enabled) {
            key->accept();
            if (m_content.action->perform) {
                // Copied for the same reason as the focus callback: the action may replace this
                // label's content.
                const auto perform = m_content.action->perform;
                perform();
            }
        } else {
            // Ignored, so the press travels on to the label's ancestors.
            key->ignore();
        }
        // Space acts on the press here, whereas QPushButton clicks on the release. Keeping the
        // press from the button means it does not go down, so the release does not run the action
        // a second time.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ChromeTooltipLabel::resizeEvent(QResizeEvent* event)
{
    if (m_button != nullptr) {
        const Metrics m = metrics(m_content.size);
        const QRectF bubble = bubbleRect();
        const QSizeF size = buttonSize();
        // Right-aligned inside the padding and centred vertically, in the space that
        // textWidthFor() keeps free of text.
        m_button->setGeometry(QRectF(bubble.right() - m.horizontalPadding - size.width(),
            bubble.center().y() - size.height() / 2, size.width(), size.height())
                                  .toRect());
    }
    QWidget::resizeEvent(event);
}

void ChromeTooltipLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bubble = bubbleRect();
    const Metrics m = metrics(m_content.size);
    ChromeFloatingSurface {m_content.theme, cornerRadius(m_content.size, m_content.format),
        accessibilityReduceTransparency(this)}
        .paint(painter, bubble);

    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = foregroundColor();
    double x = bubble.left() + m.horizontalPadding;
    const double centreY = bubble.center().y();
    if (!m_content.leadingIcon.isNull()) {
        // Drawn as a template: the image's shape in the foreground colour.
        const int side = int(m.iconSide);
        QImage image = m_content.leadingIcon.pixmap(QSize(side, side), devicePixelRatioF())
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            // The inner scope ends this painter before the image is drawn with the outer one.
            QPainter tint(&image);
            // SourceIn keeps the image's alpha and replaces its colours with the fill.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(image.rect(), foreground);
        }
        // Converts device pixels to logical ones: 32 pixels at a ratio of 2 count as 16.
        const QSizeF imageSize = QSizeF(image.size()) / image.devicePixelRatio();
        // An icon may deliver a pixmap of another size or shape than asked for, so it is scaled in
        // proportion and centred in its square slot.
        const QSizeF fitted = imageSize.scaled(QSizeF(m.iconSide, m.iconSide), Qt::KeepAspectRatio);
        const QRectF frame(x, centreY - m.iconSide / 2, m.iconSide, m.iconSide);
        painter.drawImage(QRectF(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
        x += m.iconSide + m.spacing;
    }
    const QFont font = textFont();
    const QFontMetricsF fontMetrics(font);
    painter.setFont(font);
    painter.setPen(foreground);
    const TextLayout& shown = shownLayout();
    double y = centreY - shown.height / 2;
    for (const QString& line : shown.lines) {
        // drawText() takes the baseline, so the ascent is added to the top of the line.
        painter.drawText(QPointF(x, y + fontMetrics.ascent()), line);
        y += fontMetrics.lineSpacing() + lineSpacing;
    }
}

// ---- ChromeTooltipPlacement

QSizeF ChromeTooltipPlacement::sizeThatFits(std::optional<double> width, std::optional<double> height)
{
    return QSizeF(width.value_or(10), height.value_or(10));
}

// The anchor is relative to the top left of the bounds, which is added back only in the result.
// With nothing to place there is no rectangle.
std::optional<QRectF> ChromeTooltipPlacement::placeSubviews(const QRectF& bounds,
    std::span<const Subview> subviews) const
{
    if (subviews.empty() || !subviews.front())
        return std::nullopt;
    const double W = bounds.width();
    const double H = bounds.height();
    // The bubble may use the width between the two insets, up to the fixed limit; bounds narrower
    // than both insets give 0 rather than a negative width.
    const double limit = std::min(std::max(W - 2 * inset, 0.0), widthLimit);
    const QSizeF size = subviews.front()(limit);
    const double w = size.width();
    const double h = size.height();

    // Centred on the anchor, then pushed inside the insets. In bounds 300 wide with an inset of 8,
    // a 100-wide bubble over an anchor centred at 20 starts at -30 and moves to 8; its largest x
    // is 192.
    double x = anchor.center().x() - w / 2;
    x = std::max(x, inset);
    // The right edge wins when both clamps bind.
    x = std::min(x, W - w - inset);

    double y = anchor.bottom() + gap;
    // Flips above the anchor when there is no room below. With a height of 200, an inset of 8, a
    // gap of 4 and an anchor from 170 to 190, a 30-high bubble would end at 224, past 192, so it
    // goes to 136. If it does not fit above either, it stops at the top inset and may cover the
    // anchor.
    if (y + h > H - inset)
        y = std::max(anchor.top() - gap - h, inset);
    return QRectF(bounds.left() + x, bounds.top() + y, w, h);
}

// ---- triggers

ControlActiveState controlActiveState(const QWidget* widget)
{
    // A state set in the environment wins over the window's real activity.
    if (const std::optional<ControlActiveState> set = ViewEnvironment::value<ControlActiveStateKey>(widget))
        return *set;
    return widget != nullptr && widget->isActiveWindow() ? ControlActiveState::key : ControlActiveState::inactive;
}

void setControlActiveState(QWidget* widget, std::optional<ControlActiveState> state)
{
    ViewEnvironment::setValue<ControlActiveStateKey>(widget, state);
}

QRectF ChromeTooltipAnchor::resolve(const QWidget* widget) const
{
    if (bounds.isNull() || widget == nullptr)
        return {};
    // Both positions are taken in window coordinates and subtracted, so the owner need not be a
    // descendant of the widget, but both must be in the same window. An owner at (120, 80) and a
    // widget at (100, 50) give (20, 30).
    const QPoint origin = bounds->mapTo(widget->window(), QPoint(0, 0)) - widget->mapTo(widget->window(), QPoint(0, 0));
    return QRectF(QPointF(origin), QSizeF(bounds->size()));
}

ChromeTooltipTrigger::ChromeTooltipTrigger(QWidget* owner, std::optional<QString> text, QString identifier,
    bool enabled, ChromeTooltipSize size)
    : QObject(owner)
    , m_owner(owner)
    , m_text(std::move(text))
    , m_identifier(std::move(identifier))
    , m_enabled(enabled)
    , m_size(size)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (owner == nullptr)
        return;
    owner->installEventFilter(this);
    // An owner that is not yet visible starts no timer; its Show event does that later.
    m_running = owner->isVisible();
    restartTask();
}

ChromeTooltipTrigger::~ChromeTooltipTrigger()
{
    m_timer.cancel();
    // Takes this trigger's anchor out of the host, which would otherwise go on offering it.
    withdraw();
}

void ChromeTooltipTrigger::update(std::optional<QString> text, QString identifier, bool enabled, ChromeTooltipSize size)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_text = std::move(text);
    m_identifier = std::move(identifier);
    m_enabled = enabled;
    m_size = size;
    refresh();
}

// The text that should show if time played no part, or nothing while any condition fails. The
// timers follow changes in this value, and anchor() adds whether the delay has passed.
std::optional<QString> ChromeTooltipTrigger::request() const
{
    if (!m_hovered || !m_enabled || !uikit::isEnabled(m_owner) || m_dismissed)
        return std::nullopt;
    if (controlActiveState(m_owner) == ControlActiveState::inactive)
        return std::nullopt;
    return m_text;
}

std::optional<ChromeTooltipAnchor> ChromeTooltipTrigger::anchor() const
{
    const std::optional<QString> shown = request();
    if (!m_visible || !shown || shown->isEmpty())
        return std::nullopt;
    return ChromeTooltipAnchor {*shown, m_identifier, m_size, m_owner};
}

void ChromeTooltipTrigger::setHovered(bool hovered)
{
    m_hovered = hovered;
    if (!hovered) {
        m_visible = false;
        // Escape dismisses the tooltip only for the current hover; once the pointer leaves, the
        // next hover can show it again.
        m_dismissed = false;
    }
    refresh();
}

// A changed request starts the delay over, while a change of only the identifier or size leaves
// the timers running and just updates what is published.
void ChromeTooltipTrigger::refresh()
{
    if (request() != m_taskRequest)
        restartTask();
    else
        publish();
}

// Ends the present cycle before beginning another: it stops the timer, records the request that
// refresh() compares against, and hides the bubble. A new delay starts only for a running owner
// with a request and a usable clock.
void ChromeTooltipTrigger::restartTask()
{
    m_timer.cancel();
    m_taskRequest = request();
    setShown(false);
    if (!m_running || !m_taskRequest || m_owner.isNull())
        return;
    const ChromeClock clock = chromeClock(m_owner);
    if (clock.timers == nullptr || clock.executor == nullptr)
        return;
    // The callback may outlive the trigger, so it checks this pointer before touching any member.
    QPointer<ChromeTooltipTrigger> guard(this);
    m_timer = clock.timers->after(showDelay, *clock.executor, [this, guard, clock] {
        if (!guard)
            return;
        setShown(true);
        // Stored in the same member, so cancelling also covers the display phase. When that runs
        // out, the bubble stays hidden until restartTask() runs again; an unchanged request does
        // not bring it back.
        m_timer = clock.timers->after(displayDuration, *clock.executor, [this, guard] {
            if (guard)
                setShown(false);
        });
    });
}

void ChromeTooltipTrigger::setShown(bool visible)
{
    m_visible = visible;
    publish();
}

void ChromeTooltipTrigger::publish()
{
    std::optional<ChromeTooltipAnchor> current = anchor();
    ChromeTooltipHost* host = m_owner ? ChromeTooltipHost::nearest(m_owner) : nullptr;
    // The host is looked up on each publish because the owner may have moved to another parent;
    // the old host has to drop its anchor before the new one gets it.
    if (host != m_host.data()) {
        withdraw();
        m_host = host;
    }
    // Stops only when there was nothing and still is nothing. A change to nothing goes on, so that
    // the host removes the anchor.
    if (current == m_published && !current)
        return;
    m_published = current;
    // Published again even when equal, so the host follows a moved or resized owner.
    if (m_host)
        m_host->publish(this, current);
    emit anchorChanged();
}

void ChromeTooltipTrigger::withdraw()
{
    if (m_host)
        m_host->publish(this, std::nullopt);
    m_host = nullptr;
}

// Only observes: it returns false for each event, so the owner handles its input as usual.
bool ChromeTooltipTrigger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_owner)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        setHovered(true);
        break;
    case QEvent::Leave:
        setHovered(false);
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_visible = false;
            // Empties request() until the pointer leaves or the owner hides, so the bubble does
            // not return while the pointer rests there.
            m_dismissed = true;
            refresh();
        }
        // Never consumed: the press goes on to the handlers above the owner.
        break;
    case QEvent::EnabledChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
        refresh();
        break;
    default:
        // The active state can come from the environment, so a change there can alter the request.
        if (event->type() == EnvironmentChangeEvent::eventType())
            refresh();
        break;
    case QEvent::Show:
        m_running = true;
        restartTask();
        break;
    case QEvent::Hide:
        // A hidden owner cannot be hovered; its task ends and its anchor goes with it.
        m_running = false;
        m_hovered = false;
        m_dismissed = false;
        // Runs after the flags are cleared, so the request is already empty and the published
        // anchor is withdrawn.
        restartTask();
        break;
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
        // A move or resize matters only while an anchor is out, but a new parent may mean another
        // host even without one.
        if (m_published || event->type() == QEvent::ParentChange)
            publish();
        break;
    }
    return false;
}

ChromeTooltipTrigger* chromeTooltip(QWidget* owner, std::optional<QString> text, const QString& identifier,
    bool enabled, ChromeTooltipSize size)
{
    if (owner == nullptr)
        return nullptr;
    // Keeps one trigger per owner, so calling again updates it. The search is limited to direct
    // children so that it does not pick up the trigger of a widget inside the owner.
    if (auto* existing = owner->findChild<ChromeTooltipTrigger*>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->update(std::move(text), identifier, enabled, size);
        return existing;
    }
    return new ChromeTooltipTrigger(owner, std::move(text), identifier, enabled, size);
}

// ---- ChromeTooltipHost

namespace {

// The path of child positions from `root` down to `widget`.
std::vector<qsizetype> viewPath(const QWidget* root, const QWidget* widget)
{
    std::vector<qsizetype> path;
    for (const QWidget* current = widget; current != nullptr && current != root; current = current->parentWidget()) {
        const QObject* parent = current->parent();
        path.push_back(parent != nullptr ? parent->children().indexOf(current) : 0);
    }
    // Collected from the widget upward, then reversed: the third child of the root's first child
    // gives {0, 2}.
    std::reverse(path.begin(), path.end());
    return path;
}

// Whether `a` comes before `b` in view order. An owner's own anchor replaces those of the owners
// inside it, so an ancestor counts as later than everything below it.
bool precedes(const std::vector<qsizetype>& a, const std::vector<qsizetype>& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    // One path is the start of the other here, and the longer one comes first: {0, 2} precedes
    // {0}, its parent.
    return a.size() > b.size();
}

} // namespace

ChromeTooltipHost::ChromeTooltipHost(QWidget* content)
    : QObject(content)
    , m_content(content)
{
    content->installEventFilter(this);
}

ChromeTooltipHost* ChromeTooltipHost::apply(QWidget* content)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (content == nullptr)
        return nullptr;
    // Applying twice to the same widget returns the first host, so its triggers share one bubble.
    if (auto* existing = content->findChild<ChromeTooltipHost*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ChromeTooltipHost(content);
}

ChromeTooltipHost* ChromeTooltipHost::nearest(const QWidget* widget)
{
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        if (auto* host = current->findChild<ChromeTooltipHost*>(QString(), Qt::FindDirectChildrenOnly))
            return host;
        // A window's own host is still considered, but the walk does not go on to the parent of a
        // dialog or popup, which lies in another window.
        if (current->isWindow())
            break;
    }
    return nullptr;
}

std::optional<ChromeTooltipAnchor> ChromeTooltipHost::preference() const
{
    const ChromeTooltipAnchor* winner = nullptr;
    std::vector<qsizetype> winnerPath;
    for (const auto& [trigger, anchor] : m_published) {
        // The owner is gone, so there is nothing to point at.
        if (anchor.bounds.isNull())
            continue;
        std::vector<qsizetype> path = viewPath(m_content, anchor.bounds);
        // The last anchor in view order wins. Qt keeps a parent entered while the pointer is over
        // its child, so both may publish at once, and then the outer owner's text shows.
        if (winner == nullptr || precedes(winnerPath, path)) {
            winner = &anchor;
            winnerPath = std::move(path);
        }
    }
    if (winner == nullptr)
        return std::nullopt;
    return *winner;
}

ChromeTooltipLabel* ChromeTooltipHost::bubble() const
{
    // Visibility is judged relative to the content, so a bubble that is set to show counts even
    // while the window itself is hidden.
    return m_bubble && m_bubble->isVisibleTo(m_content) ? m_bubble.data() : nullptr;
}

// Replaces the trigger's earlier anchor, or just removes it when none is given, then works out the
// bubble afresh from what remains.
void ChromeTooltipHost::publish(const ChromeTooltipTrigger* trigger, std::optional<ChromeTooltipAnchor> anchor)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto found =
        std::find_if(m_published.begin(), m_published.end(), [&](const auto& entry) { return entry.first == trigger; });
    if (found != m_published.end())
        m_published.erase(found);
    if (anchor)
        m_published.emplace_back(trigger, std::move(*anchor));
    rebuild();
}

void ChromeTooltipHost::rebuild()
{
    const std::optional<ChromeTooltipAnchor> anchor = preference();
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(m_content);
    if (!anchor || !theme) {
        // Hidden rather than deleted, so the next tooltip reuses the label.
        if (m_bubble)
            m_bubble->hide();
        return;
    }
    ChromeTooltipLabel::Content content {anchor->text, anchor->size, *theme, ChromeTooltipLabel::Format::message, {},
        {}};
    if (!m_bubble) {
        m_bubble = new ChromeTooltipLabel(std::move(content), m_content);
        // Pointer events pass through to the views below, so the owner keeps its hover.
        m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        m_bubble->setContent(std::move(content));
    }
    m_bubble->setObjectName(QStringLiteral("tooltip.") + anchor->identifier);

    // The bubble is a child of the content widget, so an anchor resolved in that widget's
    // coordinates yields a rectangle usable directly as its geometry.
    const ChromeTooltipPlacement placement {anchor->resolve(m_content), inset, gap};
    QPointer<ChromeTooltipLabel> bubble = m_bubble;
    const ChromeTooltipPlacement::Subview subviews[] = {
        [bubble](std::optional<double> width) { return bubble ? bubble->bubbleSizeThatFits(width) : QSizeF(); },
    };
    if (const std::optional<QRectF> placed = placement.placeSubviews(QRectF(m_content->rect()), subviews))
        m_bubble->setBubbleGeometry(*placed);
    // Siblings may have been added or raised while the bubble was hidden.
    m_bubble->raise();
    m_bubble->show();
}

bool ChromeTooltipHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_content)
        return false;
    // The width limit and the flip depend on the content's size, and the theme comes from the
    // environment, so either change calls for a rebuild.
    if (event->type() == QEvent::Resize || event->type() == EnvironmentChangeEvent::eventType()) {
        if (!m_published.empty() || (m_bubble && !m_bubble->isHidden()))
            rebuild();
    } else if (event->type() == QEvent::ChildAdded) {
        // Later children stack above earlier ones; the bubble stays on top of them all.
        if (m_bubble && !m_bubble->isHidden() && static_cast<QChildEvent*>(event)->child() != m_bubble)
            m_bubble->raise();
    }
    return false;
}

} // namespace plenix::uikit
