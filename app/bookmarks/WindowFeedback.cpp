/*
 * Draws the window's current notice from the feedback model and keeps its button, timer, tab hold
 * and spoken text in step with it. Layout setters, model changes, pointer and focus events and
 * environment changes lead to refresh, which repeats refreshOnce until no further call has come in
 * meanwhile. One pass resolves the notice, settles the hold, then the expiry, the announcement and
 * the label, and ends in place, which sizes the bubble and reports its action region. The hover,
 * focus and press flags are set by events and read by that pass to decide whether the notice may
 * expire.
 */
#include "app/bookmarks/WindowFeedback.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/ChromeClock.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessible>
#include <QEvent>
#include <QPushButton>
#include <QRegion>

#include <chrono>
#include <cmath>

namespace plenix::bookmarks {

namespace {

platform::Duration seconds(double value)
{
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(value));
}

} // namespace

WindowFeedback::WindowFeedback(BookmarkAdditionPresentation& presentation, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_callbacks(std::move(callbacks))
    , m_screenReader([] { return QAccessible::isActive(); })
{
    setObjectName(QStringLiteral("window.feedbackIsland"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_announcer = new commandbar::Announcer(this);
    m_announcer->setObjectName(QStringLiteral("window.feedbackAnnouncement"));
    m_announcer->setListening([this] { return m_screenReader && m_screenReader(); });
    m_observation = m_presentation.subscribe([this] { refresh(); });
    refresh();
}

WindowFeedback::~WindowFeedback() = default;

void WindowFeedback::setArea(const QRect& area)
{
    if (m_area == area && geometry() == area)
        return;
    m_area = area;
    setGeometry(area);
    refresh();
}

void WindowFeedback::setIsland(std::optional<WindowFeedbackLayout::Island> island)
{
    // Two missing islands count as the same; the sizes are read only when both are present.
    const bool same = island.has_value() == m_layout.island.has_value()
        && (!island
            || (island->width == m_layout.island->width && island->height == m_layout.island->height
                && island->top == m_layout.island->top));
    if (same)
        return;
    m_layout.island = island;
    refresh();
}

void WindowFeedback::setTrailingInset(double inset)
{
    m_layout.trailingInset = inset;
    refresh();
}

void WindowFeedback::setPresented(bool presented)
{
    if (m_presented == presented)
        return;
    m_presented = presented;
    refresh();
}

// An empty function counts as no screen reader running.
void WindowFeedback::setScreenReader(std::function<bool()> running)
{
    m_screenReader = std::move(running);
    refresh();
}

std::optional<Feedback> WindowFeedback::shownFeedback() const
{
    if (!m_presented)
        return std::nullopt;
    auto shown = m_presentation.feedback();
    if (!shown)
        return std::nullopt;
    // A notice whose action the host cannot run is not shown at all.
    using Kind = Feedback::Kind;
    switch (shown->kind) {
    case Kind::tabOpened:
        return m_callbacks.switchToTab ? shown : std::nullopt;
    case Kind::archivedSource:
        return m_callbacks.reopenSource ? shown : std::nullopt;
    case Kind::branchTidied:
        return m_callbacks.undoBranch ? shown : std::nullopt;
    case Kind::branchBlocked:
        return m_callbacks.showBlocker ? shown : std::nullopt;
    // These kinds need no callback from the host: a saved download's action goes through the
    // model, and the others have no action.
    default:
        return shown;
    }
}

QString WindowFeedback::identifier(const Feedback& feedback)
{
    using Kind = Feedback::Kind;
    switch (feedback.kind) {
    case Kind::bookmark:
        return QStringLiteral("bookmark.feedback");
    case Kind::copiedURL:
        return QStringLiteral("window.feedback");
    case Kind::inputNotice:
        return QStringLiteral("window.inputNotice");
    case Kind::tabOpened:
        return QStringLiteral("window.tabOpened");
    case Kind::downloadSaved:
        return QStringLiteral("window.downloadSaved");
    case Kind::archivedSource:
        return QStringLiteral("window.archivedSource");
    case Kind::branchTidied:
    case Kind::branchBlocked:
        return QStringLiteral("window.tidyBranch");
    }
    return {};
}

// Builds the notice's button, or nothing for kinds without one. The frame, file or source that a
// kind uses must be set, because it is read here without a check. It is copied into the effect, so
// a later click does not depend on this feedback object still existing.
std::optional<uikit::ChromeTooltipLabel::Action> WindowFeedback::action(const Feedback& feedback)
{
    using Kind = Feedback::Kind;
    QString title;
    std::function<void()> effect;
    switch (feedback.kind) {
    case Kind::bookmark:
    case Kind::copiedURL:
    case Kind::inputNotice:
        return std::nullopt;
    case Kind::tabOpened:
        title = QStringLiteral("Show");
        effect = [this, tab = *feedback.frame] {
            if (m_callbacks.switchToTab)
                m_callbacks.switchToTab(tab);
        };
        break;
    case Kind::downloadSaved:
        // Linux file managers: the reveal selects the file in one.
        title = QStringLiteral("Open in File Manager");
        effect = [this, file = *feedback.file] { m_presentation.performFileAction(file, false); };
        break;
    case Kind::archivedSource:
        title = QStringLiteral("Reopen");
        effect = [this, source = *feedback.source] {
            if (m_callbacks.reopenSource)
                m_callbacks.reopenSource(source);
        };
        break;
    case Kind::branchTidied:
        title = QStringLiteral("Undo");
        effect = [this, id = feedback.id] {
            if (m_callbacks.undoBranch)
                m_callbacks.undoBranch(id);
        };
        break;
    case Kind::branchBlocked:
        title = QStringLiteral("Show");
        effect = [this, frame = *feedback.frame, epoch = feedback.epoch] {
            if (m_callbacks.showBlocker)
                m_callbacks.showBlocker(frame, epoch);
        };
        break;
    }
    uikit::ChromeTooltipLabel::Action made;
    made.title = title;
    // When the held tab is gone the button stays in place but is disabled.
    made.enabled = !m_presentation.heldTabRemoved();
    made.focusChanged = [this](bool focused) {
        // A repeated report of the same focus state stops here; otherwise each pass that updates
        // the label could ask for another.
        if (m_focusing == focused)
            return;
        m_focusing = focused;
        refresh();
    };
    made.perform = [this, feedback, effect = std::move(effect)] {
        // An action made for an earlier notice, or for a tab closed meanwhile, does nothing.
        if (m_presentation.feedback() != feedback || m_presentation.heldTabRemoved())
            return;
        // The dismissal comes before the effect, so a notice that the effect raises is not the one
        // being dismissed.
        m_presentation.dismiss(feedback);
        effect();
    };
    return made;
}

std::optional<QRect> WindowFeedback::actionRegion() const
{
    return m_actionRegion;
}

void WindowFeedback::refresh()
{
    // The hold and the label's own focus reports change the model while this runs: once more then.
    if (m_refreshing) {
        // However many calls arrive during a pass, they ask for a single further pass, and none of
        // them recurses.
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        refreshOnce();
    } while (m_refreshAgain);
    m_refreshing = false;
}

void WindowFeedback::refreshOnce()
{
    const std::optional<Feedback> shown = shownFeedback();
    std::optional<uikit::ChromeTooltipLabel::Action> made = shown ? action(*shown) : std::nullopt;
    // Noted now because the action itself is moved into the label's content further down.
    const bool hasAction = made.has_value();
    if (!hasAction) {
        // A plain notice takes no pointer input, so hovering left over from an earlier notice must
        // not carry on to a later one with an action.
        m_hovering = false;
    }
    const bool interacting = hasAction && (m_hovering || m_focusing || m_pressing);
    // A running screen reader stops the expiry of a notice with an action but, unlike hovering,
    // focus or a press, does not hold an opened tab.
    const bool paused = hasAction && (interacting || (m_screenReader && m_screenReader()));

    // The hold first: it can change which notice the model resolves.
    updateHold(interacting ? shown : std::nullopt);

    // Pausing clears the key, so the end of a pause counts as a new key and starts the full time
    // again. A notice with an action that is hovered at second 5 and left at second 8 expires at
    // second 14. A refresh that leaves the key as it was does not touch the running timer.
    const std::optional<Expiry> key = !shown || paused ? std::nullopt : m_presentation.expiry();
    if (key != m_expiryKey)
        scheduleExpiry(key, hasAction);

    std::optional<QString> announcement;
    if (shown) {
        QString text = QString::fromStdString(shown->text());
        if (made)
            text += QStringLiteral(", ") + made->title;
        announcement = text;
    }
    // Compared with the last text so that refreshes for hovering or layout do not speak it again.
    // Once the notice goes the stored text is cleared, and the same words are announced the next
    // time.
    if (announcement != m_announced) {
        m_announced = announcement;
        if (announcement && !announcement->isEmpty())
            m_announcer->announce(*announcement);
    }

    const auto theme = uikit::browserTheme(this);
    // Without a theme no label is drawn, though the notice is still announced and timed; a later
    // environment change refreshes and can draw it.
    if (shown && theme) {
        uikit::ChromeTooltipLabel::Content content {QString::fromStdString(shown->text()),
            uikit::ChromeTooltipSize::regular, *theme, uikit::ChromeTooltipLabel::Format::message, QIcon(),
            std::move(made)};
        if (!m_label) {
            m_label = new uikit::ChromeTooltipLabel(std::move(content), this);
            m_label->installEventFilter(this);
            m_label->show();
        } else {
            m_label->setContent(std::move(content));
        }
        // Repeating this on every pass is harmless, as Qt keeps one installation of the same
        // filter on an object.
        if (QPushButton* button = m_label->actionButton())
            button->installEventFilter(this);
        m_label->setObjectName(identifier(*shown));
    } else if (m_label) {
        m_hovering = false;
        m_focusing = false;
        // The label may be in the middle of its own button's click.
        m_label->hide();
        m_label->deleteLater();
        // Cleared at once, so late events from the old label are no longer matched in eventFilter
        // and the next notice gets a new label.
        m_label = nullptr;
    }
    place();
    setAttribute(Qt::WA_TransparentForMouseEvents, !(m_label && hasAction));
}

// Sizes the bubble, positions it and limits this widget to the label's area. It needs the label's
// content to be set already, which is why it ends each pass.
void WindowFeedback::place()
{
    std::optional<QRect> region;
    if (m_label) {
        // Measured with the font and style it is drawn with.
        m_label->ensurePolished();
        const QRect bounds = rect();
        const double offered = m_layout.offeredWidth(bounds.width());
        const QSizeF bubble = m_label->bubbleSizeThatFits(offered);
        QSizeF size(std::min(std::ceil(bubble.width()), offered), std::ceil(bubble.height()));
        // The measured width can come a pixel or two short of what the text wraps at: widen the
        // bubble until it shows as many lines as the whole offered width does.
        m_label->setBubbleGeometry(QRectF(QPointF(0, 0), QSizeF(offered, size.height())));
        // The line count at the full offered width is the fewest the text can be expected to take,
        // so it is the target for the narrower bubble.
        const qsizetype lines = m_label->shownLines().size();
        // If 300 is offered, 180 measured, and the text takes one line at 300 but two at 180, the
        // width grows through 181 and 182 until one line is enough. The cap at the offered width
        // guarantees an end.
        for (m_label->setBubbleGeometry(QRectF(QPointF(0, 0), size));
             m_label->shownLines().size() > lines && size.width() < offered;
             m_label->setBubbleGeometry(QRectF(QPointF(0, 0), size)))
            size.setWidth(std::min(size.width() + 1, offered));
        const auto [x, y] = m_layout.origin(bounds.x(), bounds.y(), bounds.width(), size.width());
        m_label->setBubbleGeometry(QRectF(QPointF(x, y + topInset), size));
        // The bubble is relative to the label, so the label's position brings it into this widget,
        // and pos() below brings it into the parent. A bubble at x 500 in a widget at x 40 is
        // reported at 540.
        const QRect bubbleRect = m_label->bubbleRect().toAlignedRect().translated(m_label->pos());
        // Its shadows belong to it too.
        setMask(QRegion(m_label->geometry()));
        if (m_label->content().action)
            region = bubbleRect.translated(pos());
    } else {
        clearMask();
    }
    // Listeners to the region hear only real changes, while noticePlaced goes out after every
    // placement.
    if (region != m_actionRegion) {
        m_actionRegion = region;
        emit actionRegionChanged();
    }
    emit noticePlaced();
}

void WindowFeedback::scheduleExpiry(const std::optional<Expiry>& key, bool hasAction)
{
    // The key is stored even when no timer follows, so refreshOnce does not come back here for the
    // same key on every pass.
    m_expiryKey = key;
    m_expiryTimer.cancel();
    // Bookmark notices end with their addition, not by this timer.
    if (!key || key->feedback.kind == Feedback::Kind::bookmark)
        return;
    const uikit::ChromeClock clock = uikit::chromeClock(this);
    if (!clock.timers || !clock.executor)
        return;
    // The key travels with the timer, so the model is told exactly which notice ran out of time:
    // after 6 seconds with an action, 3 without.
    m_expiryTimer = clock.timers->after(seconds(hasAction ? actionSeconds : plainSeconds), *clock.executor,
        [this, token = *key] { m_presentation.expire(token); });
}

void WindowFeedback::updateHold(const std::optional<Feedback>& engaged)
{
    if (engaged == m_engaged)
        return;
    // The new state is stored before the model is called, since the model can report back while it
    // changes the hold. Only opened-tab notices have a hold to take or release.
    const std::optional<Feedback> previous = std::exchange(m_engaged, engaged);
    if (engaged && engaged->kind == Feedback::Kind::tabOpened)
        m_presentation.holdOpenedTab(*engaged->frame);
    else if (previous && previous->kind == Feedback::Kind::tabOpened)
        m_presentation.releaseOpenedTab();
}

bool WindowFeedback::eventFilter(QObject* watched, QEvent* event)
{
    const bool onLabel = m_label && (watched == m_label || watched == m_label->actionButton());
    if (onLabel) {
        switch (event->type()) {
        case QEvent::Enter:
            // Entering the label or its button counts alike, but only for a notice with an action.
            m_hovering = m_label->content().action.has_value();
            refresh();
            break;
        case QEvent::Leave:
            // Leaving the button alone is ignored, because the pointer may still be over the label
            // around it.
            if (watched == m_label.data()) {
                m_hovering = false;
                refresh();
            }
            break;
        case QEvent::MouseButtonPress:
            m_pressing = true;
            refresh();
            break;
        case QEvent::MouseButtonRelease:
            m_pressing = false;
            refresh();
            break;
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // During a refresh the pass places the label itself at its end; placing here as well
            // would re-enter the measuring, which can polish the label and so raise these very
            // events.
            if (watched == m_label.data() && !m_refreshing)
                place();
            break;
        case QEvent::Hide:
            if (watched == m_label.data()) {
                // A hidden label can no longer be hovered or focused, so neither flag may go on
                // pausing a later notice.
                m_hovering = false;
                m_focusing = false;
            }
            break;
        default:
            break;
        }
    }
    // The filter only observes: the label and its button still receive the events.
    return QWidget::eventFilter(watched, event);
}

bool WindowFeedback::event(QEvent* event)
{
    // The theme and the clock are both looked up through the environment, so a change can alter
    // what is drawn.
    if (event->type() == uikit::EnvironmentChangeEvent::eventType())
        refresh();
    return QWidget::event(event);
}

} // namespace plenix::bookmarks
