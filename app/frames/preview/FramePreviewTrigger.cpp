/*
 * Turns events on one row into calls on the window's preview, and tells the host where that row
 * stands. The event filter reads the row's request through the inputs and passes it to hover() or
 * openFromKeyboard(); once the presentation holds that request, anchor() answers with the row's
 * rectangle in the content. Opening needs live(), and losing it, pressing the row or hiding it
 * cancels the row's own preview. A separate observer, filtering the whole application, reports a
 * plain Escape in the view's window.
 */
#include "app/frames/preview/FramePreviewTrigger.h"

#include "app/frames/preview/FramePreviewHost.h"
#include "app/uikit/ScrollFollowing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

namespace plenix::frames::preview {

using Request = FramePreviewPresentation::Request;

// When rows are folded in order, an empty anchor keeps what was found and a later filled one
// replaces it: empty, A, empty gives A.
std::optional<FramePreviewAnchor> FramePreviewAnchor::reduce(std::optional<FramePreviewAnchor> value,
    const std::optional<FramePreviewAnchor>& next)
{
    return next ? next : value;
}

// Edges that merely touch do not count: a row from y 90 to 110 in a viewport ending at 100 is
// visible, one starting at 100 is not.
bool FramePreviewTarget::visible() const
{
    const QRectF shown = bounds.intersected(viewport);
    return bounds.intersects(viewport) && shown.height() > 0;
}

FramePreviewTrigger::FramePreviewTrigger(QWidget* row, Inputs inputs)
    : uikit::RiderAccessibilityAction(row)
    , m_row(row)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("framePreviewTrigger"));
    row->setAttribute(Qt::WA_Hover);
    row->installEventFilter(this);
    m_lastLive = live();
    m_lastHoverEnabled = !m_inputs.hoverEnabled || m_inputs.hoverEnabled();
    if (const auto request = currentRequest())
        m_lastContent = request->content;
    watchScrolling();
    attachHost();
}

void FramePreviewTrigger::attachHost()
{
    // A row may be made before it is put inside the host's area.
    if (!m_host && (m_host = host()))
        m_host->add(this);
}

FramePreviewTrigger::~FramePreviewTrigger()
{
    // The row is going: its own preview goes with it. Its request was read while it lived.
    cancelOwn();
    if (m_host)
        m_host->remove(this);
}

FramePreviewTrigger* FramePreviewTrigger::of(const QWidget* row)
{
    return row ? row->findChild<FramePreviewTrigger*>(QStringLiteral("framePreviewTrigger"), Qt::FindDirectChildrenOnly)
               : nullptr;
}

FramePreviewHost* FramePreviewTrigger::host() const
{
    return FramePreviewHost::of(m_row);
}

FramePreviewPresentation* FramePreviewTrigger::presentation() const
{
    return m_host ? &m_host->presentation() : nullptr;
}

// Also remembers the id, which lets cancelOwn() name the item after the input stops giving a
// request; an empty answer leaves the last id in place.
std::optional<Request> FramePreviewTrigger::currentRequest() const
{
    auto request = m_inputs.request ? m_inputs.request() : std::nullopt;
    if (request)
        m_lastID = request->id;
    return request;
}

QString FramePreviewTrigger::showPreviewActionName()
{
    return QObject::tr("Show preview");
}

// A missing `enabled` input counts as yes. The window must be the active one, so a row in a
// background window neither opens nor anchors a preview.
bool FramePreviewTrigger::live() const
{
    const QWidget* window = m_row->window();
    return (!m_inputs.enabled || m_inputs.enabled()) && m_row->isEnabled() && window && window->isActiveWindow();
}

int FramePreviewTrigger::arrowKey(const Request& request) const
{
    return request.placement == Request::Placement::above ? Qt::Key_Up : Qt::Key_Right;
}

std::optional<FramePreviewAnchor> FramePreviewTrigger::anchor() const
{
    FramePreviewHost* found = m_host.data();
    if (!found || !found->content() || !live() || !m_row->isVisible())
        return std::nullopt;
    const auto& current = found->presentation().request();
    const auto request = currentRequest();
    // Only the row whose item is being previewed publishes; the others answer empty, which
    // reduce() passes over.
    if (!current || !request || current->id != request->id)
        return std::nullopt;
    // mapTo() needs `content` to be an ancestor of the row. A row at (10, 40) in a viewport that
    // stands at (0, 100) in the content publishes (10, 140).
    QWidget* content = found->content();
    FramePreviewAnchor published {request->id, QRectF(m_row->mapTo(content, QPoint(0, 0)), QSizeF(m_row->size())),
        std::nullopt};
    // The list that holds the row gives its visible area on the way up.
    if (m_viewport && m_viewport->isAncestorOf(m_row))
        published.viewport = QRectF(m_viewport->mapTo(content, QPoint(0, 0)), QSizeF(m_viewport->size()));
    return published;
}

void FramePreviewTrigger::showPreview()
{
    attachHost();
    if (!live())
        return;
    if (auto* shown = presentation(); shown)
        if (const auto request = currentRequest())
            shown->openFromKeyboard(*request);
}

// Uses the remembered id, and cancel() ignores an id that is not current, so a row cannot close
// another item's preview.
void FramePreviewTrigger::cancelOwn()
{
    FramePreviewPresentation* shown = presentation();
    if (shown && m_lastID)
        shown->cancel(*m_lastID);
}

// Each old value is compared before it is overwritten, so one change acts once. The host is told
// last, when a cancel it may lead to has already been made.
void FramePreviewTrigger::refresh()
{
    attachHost();
    const auto request = currentRequest();
    if (request && m_lastContent && request->content != *m_lastContent)
        if (auto* shown = presentation())
            shown->refreshContent(*request);
    if (request)
        m_lastContent = request->content;
    const bool hoverEnabled = !m_inputs.hoverEnabled || m_inputs.hoverEnabled();
    if (m_lastHoverEnabled && !hoverEnabled)
        cancelOwn();
    m_lastHoverEnabled = hoverEnabled;
    liveMayHaveChanged();
    if (m_host)
        m_host->anchorsChanged();
}

// Only the fall from live to not live acts; becoming live again does not bring the preview back.
void FramePreviewTrigger::liveMayHaveChanged()
{
    const bool now = live();
    if (m_lastLive && !now)
        cancelOwn();
    m_lastLive = now;
}

void FramePreviewTrigger::watchScrolling()
{
    QAbstractScrollArea* area = uikit::scrollAreaHolding(m_row);
    QWidget* viewport = area ? area->viewport() : nullptr;
    // This viewport is already followed; going on would set up a second follower for the same
    // scrolling.
    if (viewport == m_viewport)
        return;
    m_viewport = viewport;
    if (!area)
        return;
    uikit::followScrolling(*area, this, [this] {
        if (m_host)
            m_host->anchorsChanged();
    });
}

bool FramePreviewTrigger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_row)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        if (!live())
            break;
        FramePreviewPresentation* shown = presentation();
        const auto request = currentRequest();
        if (!shown || !request)
            break;
        // A leave is passed on even with hover switched off, so the presentation can forget an
        // item it took while hover was on.
        if (event->type() == QEvent::Leave)
            shown->hover(*request, false);
        else if (!m_inputs.hoverEnabled || m_inputs.hoverEnabled())
            shown->hover(*request, true);
        break;
    }
    case QEvent::MouseButtonPress:
        // A press starts a click or a drag of the row: its preview goes, and stays away until the
        // pointer has left the row (the press holds the pointer, so no leave comes before).
        cancelOwn();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto request = currentRequest();
        if (!request || key->key() != arrowKey(*request) || !live())
            break;
        if (FramePreviewPresentation* shown = presentation()) {
            shown->openFromKeyboard(*request);
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
        liveMayHaveChanged();
        if (m_host)
            m_host->anchorsChanged();
        break;
    case QEvent::Hide:
        // A spontaneous hide comes from the window system, as on minimising, not from the program
        // hiding the row; it refreshes the anchors without cancelling.
        if (!event->spontaneous())
            cancelOwn();
        if (m_host)
            m_host->anchorsChanged();
        break;
    case QEvent::ParentChange:
        watchScrolling();
        attachHost();
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        attachHost();
        if (m_host)
            m_host->anchorsChanged();
        break;
    default:
        break;
    }
    return false;
}

FramePreviewEscapeObserver::FramePreviewEscapeObserver(QWidget* view, std::function<void()> escape)
    : QObject(view)
    , m_view(view)
    , m_escape(std::move(escape))
{
    qApp->installEventFilter(this);
}

FramePreviewEscapeObserver::~FramePreviewEscapeObserver()
{
    qApp->removeEventFilter(this);
}

bool FramePreviewEscapeObserver::eventFilter(QObject* watched, QEvent* event)
{
    // The override comes before any shortcut can take the key, so every press is seen here.
    if (event->type() != QEvent::ShortcutOverride || !m_view)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The event is offered again to each parent it bubbles up to; only its first receiver counts.
    if (watched != QGuiApplication::focusObject() || key->key() != Qt::Key_Escape)
        return false;
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key->modifiers() & held)
        return false;
    QWidget* window = m_view->window();
    if (!window || !window->isActiveWindow())
        return false;
    // The focus object may be a widget or the native window itself, so both are matched against
    // the view's window.
    const QWidget* target = qobject_cast<const QWidget*>(watched);
    const QWindow* targetWindow = qobject_cast<const QWindow*>(watched);
    const bool inWindow =
        (target && target->window() == window) || (targetWindow && targetWindow == window->windowHandle());
    if (inWindow && m_escape)
        m_escape();
    // Never consumed here: the same Escape still goes on to its receiver.
    return false;
}

} // namespace plenix::frames::preview
