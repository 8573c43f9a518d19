/*
 * Lays a transparent layer over the window's content for bookmark additions and drags, and works
 * out where they start and end. Anchors attached to widgets report rectangles; the host merges
 * them, drops those that do not lie in their scroll viewport and passes the rest to the overlays.
 * Widget and scroll events only queue a resolve, so a burst of them costs one pass. Changes of the
 * request or the drag bring the layer up or take it down, while lost focus, menus, modal dialogs
 * and changed settings cancel what is in progress.
 */
#include "app/bookmarks/BookmarkAdditionHost.h"

#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ScrollFollowing.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QWindow>

#include <algorithm>

namespace plenix::bookmarks {

namespace {

// Moves each side outwards: a span from 0 to 100 grown by 2 runs from -2 to 102.
QRectF grown(const QRectF& rect, double by)
{
    return rect.adjusted(-by, -by, by, by);
}

// Touching edges count as inside, so a rectangle that fills the other exactly passes, while one
// that sticks out on a single side fails.
bool containsEntirely(const QRectF& outer, const QRectF& inner)
{
    return inner.left() >= outer.left() && inner.top() >= outer.top() && inner.right() <= outer.right()
        && inner.bottom() <= outer.bottom();
}

} // namespace

// Folds one anchor's report into the running value, the later one winning. A rectangle and its
// viewport are replaced together, even when the new viewport is empty, so a rectangle is never
// paired with another anchor's viewport.
BookmarkAdditionAnchors BookmarkAdditionAnchors::reduce(BookmarkAdditionAnchors value,
    const BookmarkAdditionAnchors& next)
{
    if (next.source) {
        value.source = next.source;
        value.sourceViewport = next.sourceViewport;
    }
    if (next.destination) {
        value.destination = next.destination;
        value.destinationViewport = next.destinationViewport;
    }
    return value;
}

// The view is the QObject parent, so the anchor is destroyed with it, and the destructor then
// takes it off the host's list. Registering during construction works because the host only queues
// a resolve and does not ask for the contribution yet.
BookmarkAdditionAnchor::BookmarkAdditionAnchor(QWidget* view, BookmarkAdditionHost* host, SourceOf source,
    std::optional<BookmarkFixture::ID> destination, bool enabled)
    : QObject(view)
    , m_view(view)
    , m_host(host)
    , m_source(std::move(source))
    , m_destination(std::move(destination))
    , m_enabled(enabled)
{
    view->installEventFilter(this);
    if (m_host)
        m_host->add(this);
}

BookmarkAdditionAnchor::~BookmarkAdditionAnchor()
{
    if (m_host)
        m_host->remove(this);
}

void BookmarkAdditionAnchor::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (m_host)
        m_host->anchorsChanged();
}

// Called on the view's own events, since the view may have been moved into another scroll area.
// The comparison with m_area keeps repeated events from following the same area twice.
void BookmarkAdditionAnchor::watchScrolling()
{
    // Scrolling moves the row without an event of its own: the scroll values tell.
    QAbstractScrollArea* area = uikit::scrollAreaHolding(m_view);
    if (area == m_area)
        return;
    m_area = area;
    if (!area)
        return;
    uikit::followScrolling(*area, this, [this] {
        if (m_host)
            m_host->anchorsChanged();
    });
    // The viewport's rectangle decides whether the view counts as in sight, so its moves and
    // resizes matter too.
    area->viewport()->installEventFilter(this);
}

// Reports the widget as the source, as the destination or not at all, in the coordinates of the
// host's parent. The source test comes first, so a widget that would match both is only a source.
// Hidden or disabled ones report nothing.
BookmarkAdditionAnchors BookmarkAdditionAnchor::contribution() const
{
    QWidget* space = m_host ? m_host->parentWidget() : nullptr;
    if (!m_enabled || !space || !m_view->isVisibleTo(space) || !m_view->isVisible())
        return {};
    const auto rectOf = [space](QWidget* widget) {
        return QRectF(QPointF(widget->mapTo(space, QPoint(0, 0))), QSizeF(widget->size()));
    };
    QAbstractScrollArea* area = uikit::scrollAreaHolding(m_view);
    const std::optional<QRectF> viewport = area ? std::optional(rectOf(area->viewport())) : std::nullopt;
    const BookmarkAdditionPresentation* presentation = m_host->presentation();
    // The conditional yields a copy of the request that lives to the end of the function, so the
    // pointers taken into its result below stay valid.
    const auto& addition = presentation ? presentation->request() : std::nullopt;
    if (const auto source = m_source ? m_source() : std::nullopt; source && addition && *source == addition->source)
        return {rectOf(m_view), viewport, std::nullopt, std::nullopt};
    // The wanted destination: the dragged bookmark, else the bookmark the addition carries.
    std::optional<BookmarkFixture::ID> wanted;
    const auto& drag = m_host->drag() ? m_host->drag()->request() : std::nullopt;
    // A drag whose origin is not a bookmark does not count here, and the addition decides instead.
    if (drag && drag->origin.bookmark())
        wanted = drag->origin.bookmark()->id;
    else if (addition) {
        if (const auto* added = std::get_if<BookmarkAddition::Added>(&addition->result.value))
            wanted = added->entry.id;
        else if (const auto* duplicate = std::get_if<BookmarkAddition::Duplicate>(&addition->result.value))
            wanted = duplicate->entry.id;
    }
    // m_destination is tested by itself first because two empty optionals compare equal: a widget
    // without a destination would otherwise match when nothing is wanted.
    if (m_destination && m_destination == wanted)
        return {std::nullopt, std::nullopt, rectOf(m_view), viewport};
    return {};
}

// Serves both the view and its scroll viewport, but only the view's events can mean a different
// scroll area. The result stays false so that the widgets still receive their events.
bool BookmarkAdditionAnchor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched == m_view)
            watchScrolling();
        if (m_host)
            m_host->anchorsChanged();
        break;
    default:
        break;
    }
    return false;
}

// The drag session must not be null. The presentation may be, and an empty Situation callback
// reads as false or as no value.
BookmarkAdditionHost::BookmarkAdditionHost(QWidget* content, BookmarkAdditionPresentation* presentation,
    std::shared_ptr<BookmarkDragSession> drag, Situation situation)
    : QWidget(content)
    , m_content(content)
    , m_presentation(presentation)
    , m_drag(std::move(drag))
    , m_situation(std::move(situation))
{
    setObjectName(QStringLiteral("bookmarks.additionHost"));
    // The layer covers the content entirely while shown, so the mouse has to pass through to the
    // widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_dragOverlay = new BookmarkDragOverlay(m_drag, this);
    m_dragOverlay->setFeedback(presentation);
    m_dragOverlay->setReduceMotion([this] { return m_situation.reduceMotion && m_situation.reduceMotion(); });
    m_dragOverlay->setTheme([this] { return m_situation.theme ? m_situation.theme() : std::nullopt; });
    // Worked out anew at each call, so the overlay gets the slot's present place, or nothing while
    // the slot is scrolled out of sight.
    m_dragOverlay->setDestination([this](const BookmarkDragRequest&) -> std::optional<QRectF> {
        const auto pair = destinationPair();
        return pair ? std::optional(pair->first) : std::nullopt;
    });
    content->installEventFilter(this);
    // A filter on the application sees the events of every widget, which is how menus and dialogs
    // of other windows are noticed.
    qApp->installEventFilter(this);
    m_focusWindow = QGuiApplication::focusWindow();
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) { focusWindowChanged(now); });
    // The first reading of each watched value fires nothing.
    m_plenix = m_situation.plenix ? m_situation.plenix() : std::nullopt;
    m_enabled = m_situation.enabled && m_situation.enabled();
    m_reduceMotion = m_situation.reduceMotion && m_situation.reduceMotion();
    m_previewVisible = m_situation.previewVisible && m_situation.previewVisible();
    m_size = content->size();
    if (m_presentation)
        m_observations.push_back(m_presentation->subscribe([this] { requestsChanged(); }));
    m_observations.push_back(m_drag->observedRequest().subscribe([this] { requestsChanged(); }));
    m_observations.push_back(m_drag->artwork().observedCenter().subscribe([this] { keepAbove(); }));
    place();
}

BookmarkAdditionHost::~BookmarkAdditionHost()
{
    qApp->removeEventFilter(this);
    for (BookmarkAdditionAnchor* anchor : m_anchors)
        anchor->disconnect(this);
}

void BookmarkAdditionHost::add(BookmarkAdditionAnchor* anchor)
{
    m_anchors.push_back(anchor);
    anchorsChanged();
}

void BookmarkAdditionHost::remove(BookmarkAdditionAnchor* anchor)
{
    std::erase(m_anchors, anchor);
    anchorsChanged();
}

BookmarkAdditionAnchors BookmarkAdditionHost::anchors() const
{
    BookmarkAdditionAnchors value;
    // Anchors are merged in the order they registered, so the last one to report a source or
    // destination decides it.
    for (const BookmarkAdditionAnchor* anchor : m_anchors)
        value = BookmarkAdditionAnchors::reduce(value, anchor->contribution());
    return value;
}

// Gives no rectangle when the source sits outside any scroll area or reaches beyond its viewport
// by more than the tolerance.
std::optional<QRectF> BookmarkAdditionHost::sourceRect() const
{
    const auto value = anchors();
    if (!value.source || !value.sourceViewport
        || !containsEntirely(grown(*value.sourceViewport, viewportTolerance), *value.source))
        return std::nullopt;
    return value.source;
}

// The same rule for the destination. The viewport is returned as well because destinationPoint()
// measures from its bottom edge.
std::optional<std::pair<QRectF, QRectF>> BookmarkAdditionHost::destinationPair() const
{
    const auto value = anchors();
    if (!value.destination || !value.destinationViewport
        || !containsEntirely(grown(*value.destinationViewport, viewportTolerance), *value.destination))
        return std::nullopt;
    return std::pair {*value.destination, *value.destinationViewport};
}

std::optional<QPointF> BookmarkAdditionHost::destinationPoint() const
{
    const auto pair = destinationPair();
    if (!pair)
        return std::nullopt;
    // If the viewport ends at the layer's bottom, the result is the slot's own centre. With a
    // height of 600, a viewport bottom of 580 and a centre at 500, y is 600 - 80 = 520.
    const auto& [d, v] = *pair;
    // The slot's distance from the bottom of the dock's viewport, measured from the layer's bottom.
    return QPointF(d.center().x(), height() - (v.bottom() - d.center().y()));
}

void BookmarkAdditionHost::anchorsChanged()
{
    if (m_resolveQueued)
        return;
    m_resolveQueued = true;
    // Runs from the event loop, so ten reports in one event give one resolve. With this object as
    // context, the call is dropped if the host is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { resolve(); }, Qt::QueuedConnection);
}

void BookmarkAdditionHost::resolve()
{
    // Cleared before the work, so a change reported during it queues another pass.
    m_resolveQueued = false;
    if (m_addition)
        m_addition->setAnchors(sourceRect(), destinationPoint());
    m_dragOverlay->destinationChanged();
}

// Brings the addition overlay in line with the model. The model also reports changes that only
// concern notices, so the id comparison is what keeps a running overlay from being rebuilt.
void BookmarkAdditionHost::requestsChanged()
{
    const auto& request = m_presentation ? m_presentation->request() : std::nullopt;
    const auto theme = m_situation.theme ? m_situation.theme() : std::nullopt;
    // A new request gets a new overlay with fresh state.
    if (m_addition && (!request || request->id != m_addition->request().id)) {
        // Hiding takes the old overlay off the screen at once, while deleteLater() keeps the
        // object valid for any of its code still on the call stack.
        m_addition->hide();
        m_addition->deleteLater();
        m_addition = nullptr;
    }
    if (request && !m_addition && theme) {
        // Reduced motion is read once for the overlay's lifetime; turning it on later cancels the
        // addition through situationChanged().
        m_addition = new BookmarkAdditionOverlay(*request, *m_presentation, *theme,
            m_situation.reduceMotion && m_situation.reduceMotion(), this);
        m_addition->setIcon(m_icon);
        connect(m_addition->progressDriver(), &uikit::ChromeProgressAnimation::valueChanged, this,
            [this] { keepAbove(); });
        m_addition->setGeometry(rect());
        m_addition->show();
        // The drag draws above the addition.
        m_dragOverlay->raise();
    }
    place();
    anchorsChanged();
}

// The layer shows only with a theme and either a request or an active drag. A landed request still
// counts, because landing does not clear it.
void BookmarkAdditionHost::place()
{
    if (!m_content)
        return;
    setGeometry(m_content->rect());
    if (m_addition)
        m_addition->setGeometry(rect());
    const bool theme = m_situation.theme && m_situation.theme();
    const bool busy = (m_presentation && m_presentation->request()) || m_drag->isActive();
    setVisible(theme && busy);
    if (isVisible())
        raise();
}

// Qt keeps siblings in stacking order, the last child on top. This runs at each animation step, so
// the test spares a raise when the layer is already there.
void BookmarkAdditionHost::keepAbove()
{
    if (isVisible() && m_content && m_content->children().constLast() != this)
        raise();
}

void BookmarkAdditionHost::endBoth()
{
    // The check matters because cancel() without an id tells observers, and drops a bookmark
    // notice, even when there is no request.
    if (m_presentation && m_presentation->request())
        m_presentation->cancel(std::nullopt);
    endDrag();
}

void BookmarkAdditionHost::endDrag()
{
    if (m_drag->isActive())
        m_drag->cancel(std::nullopt);
}

// Acts on changes against the last reading, not on the values themselves: switching to enabled or
// turning reduced motion off ends nothing. A preview coming into view ends the drag alone and
// leaves an addition running.
void BookmarkAdditionHost::situationChanged()
{
    const auto plenix = m_situation.plenix ? m_situation.plenix() : std::nullopt;
    const bool enabled = m_situation.enabled && m_situation.enabled();
    const bool reduced = m_situation.reduceMotion && m_situation.reduceMotion();
    const bool preview = m_situation.previewVisible && m_situation.previewVisible();
    const bool plenixChanged = plenix != m_plenix;
    const bool disabled = m_enabled && !enabled;
    const bool reducedOn = !m_reduceMotion && reduced;
    const bool previewShown = !m_previewVisible && preview;
    // Stored before anything is cancelled, so a call back into this method during the cancel finds
    // no difference and does not repeat it.
    m_plenix = plenix;
    m_enabled = enabled;
    m_reduceMotion = reduced;
    m_previewVisible = preview;
    if (plenixChanged || disabled || reducedOn)
        endBoth();
    else if (previewShown)
        endDrag();
}

// Judges by the window that loses focus, not the one that gains it. If no window had focus before,
// nothing ends.
void BookmarkAdditionHost::focusWindowChanged(QWindow* now)
{
    // A window resigning key, this one or another, ends both; a menu or tooltip closing is not one.
    const bool resigned = m_focusWindow && m_focusWindow->type() != Qt::Popup && m_focusWindow->type() != Qt::ToolTip;
    m_focusWindow = now;
    if (resigned)
        endBoth();
}

// Installed on both the content and the application, so the content's events pass through here
// twice. On the second pass m_size already holds the new size and the cancels find nothing left to
// end.
bool BookmarkAdditionHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::Resize) {
            const QSize size = m_content->size();
            // Only a layer that is drawn watches its size.
            if (size != m_size && m_situation.theme && m_situation.theme()) {
                endDrag();
                if (m_addition)
                    m_addition->windowResized();
            }
            m_size = size;
            place();
        } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
            // A spontaneous hide, as when the window system minimises the window, does not come
            // here and leaves both running.
            endBoth();
        }
        return false;
    }
    // From here on the watched object can be anything in the application, so the cheap tests come
    // first.
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    // Any menu, and a sheet beginning on any window.
    auto* dialog = qobject_cast<QDialog*>(watched);
    auto* sheet = qobject_cast<uikit::ChromeSheet*>(watched);
    // A dialog counts only when it is modal; a menu or a ChromeSheet counts whenever it is shown.
    if (qobject_cast<QMenu*>(watched) || (dialog && dialog->windowModality() != Qt::NonModal) || sheet)
        endBoth();
    return false;
}

bool BookmarkAdditionHost::event(QEvent* event)
{
    // Anchor rectangles are measured in the parent's coordinates, so a new parent ends what was
    // placed by the old ones.
    if (event->type() == QEvent::ParentChange && parentWidget() != m_content)
        endBoth();
    // Reduced motion turning on, or a new theme.
    if (event->type() == uikit::EnvironmentChangeEvent::eventType()) {
        situationChanged();
        // Comes after situationChanged(), because what that cancels decides whether the layer
        // stays visible.
        place();
    }
    return QWidget::event(event);
}

} // namespace plenix::bookmarks
