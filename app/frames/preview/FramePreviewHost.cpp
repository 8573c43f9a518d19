/*
 * Decides when the hover card over one content area is made, moved and dropped. Triggers, the
 * presentation's observed values, resizes and situation changes all queue one shared pass, which
 * reduces the anchors to a target, matches that target to the current request and then builds,
 * reuses or removes the card. Between passes a spring on the anchor's origin lays the card out
 * again at each step. Focus changes, menus, dialogs and sheets take another path: they cancel
 * through the presentation, and the card goes once a later pass finds no request.
 */
#include "app/frames/preview/FramePreviewHost.h"

#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/WindowNotifications.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QWindow>

#include <algorithm>

namespace plenix::frames::preview {

namespace {

using Request = FramePreviewPresentation::Request;

// The transparent strip between the anchor and the card: the pointer crossing it keeps the card.
class HoverBridge final : public QWidget {
public:
    HoverBridge(FramePreviewPresentation& presentation, QWidget* parent)
        : QWidget(parent)
        , m_presentation(presentation)
    {
        setObjectName(QStringLiteral("frame.preview.bridge"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_Hover);
        setAccessibleName({});
    }
    // Set each time a card is placed; until then crossings go unreported. It outlasts the card, so
    // a Leave caused by hiding the strip still names the request it belonged to.
    std::optional<Request::ID> id;

protected:
    bool event(QEvent* event) override
    {
        if ((event->type() == QEvent::Enter || event->type() == QEvent::Leave) && id)
            m_presentation.cardHover(event->type() == QEvent::Enter, *id);
        return QWidget::event(event);
    }

private:
    FramePreviewPresentation& m_presentation;
};

const uikit::SpringAnimation& cardMotion()
{
    // The card slides between anchors on one quick critically damped spring.
    static const uikit::SpringAnimation motion {uikit::Spring::fromResponse(0.15, 1.0), 0, QEasingCurve::Linear};
    return motion;
}

} // namespace

FramePreviewHost::FramePreviewHost(QWidget* content, FramePreviewPresentation& presentation, Situation situation)
    : QObject(content)
    , m_content(content)
    , m_presentation(presentation)
    , m_situation(std::move(situation))
{
    // Held as a QPointer, so whoever reads it from the environment finds null once the host is
    // destroyed.
    uikit::ViewEnvironment::setValue<FramePreviewHostKey>(content, QPointer(this));
    m_bridge = new HoverBridge(presentation, content);
    m_bridge->hide();
    m_origin = new uikit::ChromeSpringAnimation(cardMotion(), this);
    connect(m_origin, &uikit::ChromeSpringAnimation::valueChanged, this, [this] { layoutCard(); });
    m_escape = new FramePreviewEscapeObserver(content, [this] { escapePressed(); });
    content->installEventFilter(this);
    // The application filter is what shows menus and dialogs opening in other windows. Qt passes
    // the content's own events to both filters, so their handling must bear running twice.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) { focusWindowChanged(now); });
    m_focusWindow = QGuiApplication::focusWindow();
    // The first reading of each watched value fires nothing.
    m_plenix = m_situation.plenix ? m_situation.plenix() : std::nullopt;
    m_enabled = m_situation.enabled && m_situation.enabled();
    // All four feed the same queued pass, so several changing together still cost one update.
    for (const library::ObservableBase* observed : {&presentation.observedRequest(), &presentation.observedVisible(),
             &presentation.observedWantsFocus(), &presentation.observedKeyboardRequest()})
        m_observations.push_back(observed->subscribe([this] { anchorsChanged(); }));
    watchNotifications();
    anchorsChanged();
}

// The presentation is held by reference and called here, so it must outlive the host.
FramePreviewHost::~FramePreviewHost()
{
    qApp->removeEventFilter(this);
    for (const auto& connection : m_notificationConnections)
        disconnect(connection);
    // The area goes: so does its preview.
    m_presentation.cancel(std::nullopt);
}

// Without a maker no card is placed, so a request may already be waiting when one is set; the
// queued pass serves it. A card that already exists is kept, not rebuilt by the new maker.
void FramePreviewHost::setCardMaker(CardMaker make)
{
    m_makeCard = std::move(make);
    anchorsChanged();
}

// Adding a trigger twice keeps one entry. The pointers are raw and read on each pass, so a trigger
// must be removed before it is destroyed.
void FramePreviewHost::add(FramePreviewTrigger* trigger)
{
    if (std::find(m_triggers.begin(), m_triggers.end(), trigger) == m_triggers.end())
        m_triggers.push_back(trigger);
    anchorsChanged();
}

void FramePreviewHost::remove(FramePreviewTrigger* trigger)
{
    std::erase(m_triggers, trigger);
    anchorsChanged();
}

// Folds a burst of changes into one pass: three triggers added in a row post a single update. The
// pass runs from the event loop, after the callers have finished their changes, and is dropped if
// the host dies first.
void FramePreviewHost::anchorsChanged()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

// Folds the anchors in the order the triggers were added, so that order is part of the input to
// the reduction.
std::optional<FramePreviewTarget> FramePreviewHost::target() const
{
    std::optional<FramePreviewAnchor> reduced;
    for (const FramePreviewTrigger* trigger : m_triggers)
        reduced = FramePreviewAnchor::reduce(std::move(reduced), trigger->anchor());
    if (!reduced)
        return std::nullopt;
    return FramePreviewTarget::of(*reduced);
}

void FramePreviewHost::situationChanged()
{
    const auto plenix = m_situation.plenix ? m_situation.plenix() : std::nullopt;
    const bool enabled = m_situation.enabled && m_situation.enabled();
    const bool plenixChanged = plenix != m_plenix;
    const bool disabled = m_enabled && !enabled;
    m_plenix = plenix;
    m_enabled = enabled;
    // Only turning off closes: enabled going from true to false cancels, from false to true just
    // queues a pass. The new values are already stored, so a nested call would see no difference.
    if (plenixChanged || disabled)
        closeAll();
    anchorsChanged();
}

void FramePreviewHost::closeAll()
{
    m_presentation.cancel(std::nullopt);
}

void FramePreviewHost::escapePressed()
{
    // Runs on each Escape, even with previews disabled, and before the checks below, which
    // therefore see whatever state it leaves.
    if (m_situation.onEscape)
        m_situation.onEscape();
    if (!(m_situation.enabled && m_situation.enabled()))
        return;
    // A card holding the keyboard, or about to, handles Escape itself.
    if (!m_presentation.visible() || m_presentation.cardFocused() || m_presentation.wantsFocus())
        return;
    m_presentation.dismiss();
}

void FramePreviewHost::update()
{
    // Cleared before the work, so a change made during this pass queues another instead of being
    // lost.
    m_updateQueued = false;
    if (!m_content)
        return;
    // Resolution: a new target, and once at first display.
    const auto target = this->target();
    if (target != m_target || !m_appeared) {
        m_target = target;
        m_appeared = true;
        resolve(target);
    }
    const auto& request = m_presentation.request();
    const std::optional<Request::ID> id = request ? std::optional(request->id) : std::nullopt;
    // A request can arrive after its anchor. The target is then unchanged and the branch above
    // stays quiet, so the new id is what gets it resolved.
    if (id != m_requestID) {
        m_requestID = id;
        // An id giving way to another keeps the old target until the new anchor passes.
        if (!id)
            m_resolved.reset();
        else if (m_target)
            resolve(m_target);
    }
    assemble();
}

// Accepts a target only when its id is the current request's. A missing target leaves the last
// resolved one alone, so the card keeps its place while no anchor is reported.
void FramePreviewHost::resolve(const std::optional<FramePreviewTarget>& target)
{
    if (!target)
        return;
    const auto& request = m_presentation.request();
    if (!request || request->id != target->id)
        return;
    if (target->visible()) {
        m_resolved = target;
        return;
    }
    // The anchor is still known but not visible: only this id is cancelled, and the card stays
    // until the request is gone.
    m_presentation.cancel(target->id);
}

void FramePreviewHost::assemble()
{
    const auto& request = m_presentation.request();
    const auto theme = m_situation.theme ? m_situation.theme() : std::nullopt;
    const bool placed = request && m_resolved && theme && m_makeCard;
    if (!placed) {
        if (m_card)
            m_card->deleteLater();
        m_card = nullptr;
        m_cardID.reset();
        m_cardContent.reset();
        m_placement.reset();
        m_laidAnchor.reset();
        m_bridge->hide();
        // An empty rectangle is reported once per removal. The member is assigned before the
        // signal goes out, so receivers that come back here find it up to date.
        if (!m_reportedCard.isNull())
            emit cardPlaced(m_reportedCard = QRect());
        return;
    }
    const bool reduceMotion = m_situation.reduceMotion && m_situation.reduceMotion();
    if (!m_card) {
        m_card = m_makeCard(*request, m_presentation, *theme, reduceMotion, m_content);
        m_cardID = request->id;
        // One card serves successive requests. Placement is not compared here because layoutCard
        // reads it from the request each time.
        m_cardContent = request->content;
    } else if (m_cardID != request->id || m_cardContent != request->content) {
        m_card->setRequest(*request);
        m_cardID = request->id;
        m_cardContent = request->content;
    }
    static_cast<HoverBridge*>(m_bridge)->id = request->id;
    // The anchor's origin slides; its size and the side take their new values at once.
    const QRectF anchor = m_resolved->bounds;
    // The first placement and reduced motion jump. Otherwise, an anchor moving from (10, 40) to
    // (10, 72) slides through points such as (10, 56). An unchanged corner leaves a running slide
    // alone, since the laid anchor holds the goal and not the point reached.
    if (!m_laidAnchor || reduceMotion)
        m_origin->setValue(anchor.topLeft());
    else if (anchor.topLeft() != m_laidAnchor->topLeft())
        m_origin->animateTo(anchor.topLeft());
    m_laidAnchor = anchor;
    const bool visible = m_presentation.visible();
    // Only a shown card takes the pointer, and only then does assistive technology see it.
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_bridge->setVisible(visible);
    // The widget is shown even while the presentation is not visible; until then it lets the mouse
    // through and the bridge stays hidden.
    m_card->show();
    layoutCard();
}

// Runs at the end of each placing pass and on each spring step, so the card is measured again
// against the content's current width while it slides.
void FramePreviewHost::layoutCard()
{
    if (!m_card || !m_laidAnchor || !m_content)
        return;
    const QPointF origin = m_origin->value().toPointF();
    const QRectF anchor(origin, m_laidAnchor->size());
    const QSizeF area = m_content->size();
    const int width = int(FramePreviewPlacement::proposedWidth(area.width()));
    const QSize measured = m_card->measure(width);
    const auto& request = m_presentation.request();
    // A spring step can come after the request has gone but before the queued pass drops the card,
    // hence the default side.
    const auto side = request ? request->placement : Request::Placement::trailing;
    m_placement = FramePreviewPlacement::place(area, anchor, side, QSizeF(measured));
    m_card->setGeometry(m_placement->card.toRect());
    m_bridge->setGeometry(m_placement->bridge.toRect());
    if (m_card->geometry() != m_reportedCard)
        emit cardPlaced(m_reportedCard = m_card->geometry());
    // Page views restack as the board moves; the card stays above them.
    m_bridge->raise();
    // Raised after the bridge, so the card lies on top where the two overlap.
    m_card->raise();
}

// Judges the window losing focus, not the one gaining it. Focus moving from a normal window to a
// menu closes the preview; moving back from that menu does not. With no earlier focus window
// nothing closes.
void FramePreviewHost::focusWindowChanged(QWindow* now)
{
    // A window resigning key, this one or another; a menu or tooltip closing is not one.
    const bool resigned = m_focusWindow && m_focusWindow->type() != Qt::Popup && m_focusWindow->type() != Qt::ToolTip;
    m_focusWindow = now;
    if (resigned)
        closeAll();
}

void FramePreviewHost::watchNotifications()
{
    auto* notifications = m_content ? uikit::ViewEnvironment::value<uikit::WindowNotificationsKey>(m_content) : nullptr;
    // The same object again changes nothing, so repeated calls never stack up connections.
    if (notifications == m_notifications)
        return;
    for (const auto& connection : m_notificationConnections)
        disconnect(connection);
    m_notificationConnections.clear();
    m_notifications = notifications;
    if (!notifications)
        return;
    // The list needs all three signals to share one type; a signal with other parameters needs its
    // own connect.
    for (auto signal : {&uikit::WindowNotifications::didResignKey, &uikit::WindowNotifications::willBeginSheet,
             &uikit::WindowNotifications::menuDidBeginTracking})
        m_notificationConnections.push_back(connect(notifications, signal, this, [this] { closeAll(); }));
}

// Returns false on every path: it only watches, and events still reach their receivers.
bool FramePreviewHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        switch (event->type()) {
        case QEvent::Resize:
            anchorsChanged();
            break;
        case QEvent::Hide:
            // A spontaneous hide comes from the window system, such as minimizing; only a hide
            // made by the application closes here.
            if (!event->spontaneous())
                closeAll();
            break;
        case QEvent::WindowDeactivate:
            closeAll();
            break;
        case QEvent::ParentChange:
            watchNotifications();
            break;
        default:
            if (event->type() == uikit::EnvironmentChangeEvent::eventType()) {
                watchNotifications();
                situationChanged();
            }
            break;
        }
        return false;
    }
    // This sees every event of the application's widgets, so all but Show leave early.
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    // Any menu, and a modal dialog or sheet beginning on any window.
    auto* dialog = qobject_cast<QDialog*>(watched);
    // A non-modal QDialog leaves the preview open, while a ChromeSheet closes it whatever its
    // modality.
    if (qobject_cast<QMenu*>(watched) || (dialog && dialog->windowModality() != Qt::NonModal)
        || qobject_cast<uikit::ChromeSheet*>(watched))
        closeAll();
    return false;
}

} // namespace plenix::frames::preview
