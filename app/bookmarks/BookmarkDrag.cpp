/*
 * Carries a bookmark or tab from press to drop through one shared drag session. The source turns
 * mouse events into a request, pointer positions and a release; the drop target follows the
 * session's location to arm removal, scroll at the edges and commit the drop; the overlay draws
 * the carried artwork and animates its end. They meet only in the session, whose phase decides who
 * acts: tracking follows the pointer, released lets the target commit, and returning, settling or
 * removing lets the overlay play the ending. The overlay's finish then cancels the session, which
 * clears the request and hides the overlay.
 */
#include "app/bookmarks/BookmarkDrag.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/ChromeContentArtwork.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/uikit/ThemeQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace plenix::bookmarks {

namespace {

// Samples older than this are dropped, so the velocity reflects the latest movement and not the
// whole drag.
constexpr qint64 velocityWindowMs = 50;

// Grows by `by` on each side, so a width of 100 grown by 10 becomes 120.
QRectF grown(const QRectF& rect, double by)
{
    return rect.adjusted(-by, -by, by, by);
}

// Inside when min ≤ p < max on both axes; an empty rectangle holds nothing.
bool holds(const QRectF& rect, QPointF point)
{
    return rect.width() > 0 && rect.height() > 0 && point.x() >= rect.left() && point.x() < rect.right()
        && point.y() >= rect.top() && point.y() < rect.bottom();
}

} // namespace

BookmarkDragSource::BookmarkDragSource(QWidget* source, BookmarkDragSpace space, MakeRequest makeRequest, Icon icon)
    : QObject(source)
    , m_source(source)
    , m_space(std::move(space))
    , m_makeRequest(std::move(makeRequest))
    , m_icon(std::move(icon))
{
    m_clock.start();
    source->installEventFilter(this);
}

BookmarkDragSource::~BookmarkDragSource()
{
    // A source that goes ends its drag, unless the drag is removing what it showed.
    if (m_token && m_space.session && m_space.session->phase() != BookmarkDragSession::Phase::removing)
        m_space.session->cancel(m_token);
}

// The token is kept after a drag ends, so it has to be compared with the current request. The
// session must exist, which eventFilter checks first.
bool BookmarkDragSource::owns() const
{
    const auto& request = m_space.session->request();
    return m_token && request && request->id == *m_token;
}

QPointF BookmarkDragSource::inSpace(QPointF global) const
{
    return m_space.view ? m_space.view->mapFromGlobal(global) : global;
}

void BookmarkDragSource::sample(QPointF point)
{
    const qint64 now = m_clock.elapsed();
    m_samples.emplace_back(now, point);
    // Two samples are kept whatever their age, since velocity needs a pair. With samples at 0, 30,
    // 60 and 90 ms, the last call drops those at 0 and 30.
    while (m_samples.size() > 2 && now - m_samples.front().first > velocityWindowMs)
        m_samples.pop_front();
}

// Points per second between the oldest and newest kept samples: 10 points in 50 ms give 200. It is
// zero for fewer than two samples, or for two within the same millisecond.
QSizeF BookmarkDragSource::velocity() const
{
    if (m_samples.size() < 2)
        return {0, 0};
    const auto& [from, first] = m_samples.front();
    const auto& [to, last] = m_samples.back();
    const double seconds = double(to - from) / 1000;
    if (seconds <= 0)
        return {0, 0};
    return {(last.x() - first.x()) / seconds, (last.y() - first.y()) / seconds};
}

// Returns true only for moves and releases that belong to this source's own drag. The press passes
// through, so a plain click still reaches the widget.
bool BookmarkDragSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_source || !m_space.session || !m_space.view)
        return false;
    BookmarkDragSession& session = *m_space.session;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_press = mouse->globalPosition();
            // Samples of an earlier gesture would distort the velocity of this one.
            m_samples.clear();
        }
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_press || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPointF point = inSpace(mouse->globalPosition());
        sample(point);
        // Once the drag is ours, its moves are swallowed in any phase, but the artwork follows the
        // pointer only while tracking.
        if (owns()) {
            if (session.phase() == BookmarkDragSession::Phase::tracking)
                session.artwork().move(point, velocity());
            return true;
        }
        const QPointF travelled = mouse->globalPosition() - *m_press;
        // Nothing starts while another drag holds the session; the pickup stays the press.
        if (std::hypot(travelled.x(), travelled.y()) < threshold || session.isActive())
            return false;
        // Asked only after the threshold is passed. When there is no request, the press is kept
        // and the next move asks again.
        auto request = m_makeRequest ? m_makeRequest() : std::nullopt;
        if (!request)
            return false;
        // mapTo requires the space's view to be an ancestor of the source widget.
        const QPointF centre = m_source->mapTo(m_space.view.data(), QRectF(m_source->rect()).center());
        // Must come before start, because the overlay reads the artwork's centre when it sees the
        // new request. The pickup is the press point, not the point where the threshold was
        // passed.
        session.artwork().begin(centre, inSpace(*m_press));
        // Copied here because start moves the request away; owns() can then recognise it as soon
        // as it is current.
        m_token = request->id;
        if (m_space.overlay) {
            // Without an icon, a picture of the widget itself is carried.
            if (auto icon = m_icon ? m_icon() : std::nullopt)
                m_space.overlay->carry(std::move(*icon));
            else
                m_space.overlay->carry(m_source->grab());
        }
        session.start(std::move(*request));
        // Makes up for the distance travelled between the press and this event.
        session.artwork().move(point, velocity());
        // The press no longer clicks.
        if (auto* button = qobject_cast<QAbstractButton*>(m_source))
            button->setDown(false);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Cleared even when no drag was started, so later moves cannot begin one from an old
        // press.
        m_press.reset();
        if (!owns())
            return false;
        // The last move comes before the release, because the drop target reads the location when
        // the phase changes. A drag already sent back, by Escape for example, is not released
        // again, yet its mouse release is still swallowed.
        if (session.phase() == BookmarkDragSession::Phase::tracking) {
            session.artwork().move(inSpace(mouse->globalPosition()), velocity());
            session.release();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(m_source))
            button->setDown(false);
        return true;
    }
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        // A gesture abandoned without its end goes back.
        if (owns() && session.phase() == BookmarkDragSession::Phase::tracking && event->type() == QEvent::UngrabMouse)
            session.returnToSource();
        return false;
    default:
        return false;
    }
}

// Without a session nothing is subscribed and the target stays idle; moved and phaseChanged use
// the session without checking it.
BookmarkDropTarget::BookmarkDropTarget(QWidget* strip, BookmarkDragSpace space)
    : QObject(strip)
    , m_strip(strip)
    , m_space(std::move(space))
{
    m_edgeTimer.setInterval(edgeIntervalMs);
    connect(&m_edgeTimer, &QTimer::timeout, this, [this] { scrollEdge(); });
    if (!m_space.session)
        return;
    m_location = m_space.session->artwork().observedLocation().subscribe([this] { moved(); });
    m_phase = m_space.session->observedPhase().subscribe([this] { phaseChanged(); });
}

// Empty while the strip is hidden or the view is gone, so a plain hit test against it fails.
QRectF BookmarkDropTarget::stripInSpace() const
{
    if (!m_space.view || !m_strip->isVisible())
        return {};
    return QRectF(m_strip->mapTo(m_space.view.data(), QPoint(0, 0)), QSizeF(m_strip->size()));
}

// Removal is for drags that began as a bookmark, with the pointer inside the view but outside the
// strip grown by the reach.
bool BookmarkDropTarget::canRemove(QPointF location) const
{
    const auto& request = m_space.session->request();
    if (!request || !request->origin.bookmark() || !m_space.view)
        return false;
    if (!holds(QRectF(m_space.view->rect()), location))
        return false;
    // The reach depends on whether removal is already armed, so one location may give different
    // answers before and after arming.
    const double reach = m_space.session->removalArmed() ? armedReach : removalReach;
    return !holds(grown(stripInSpace(), reach), location);
}

// The leading edge is tested first, so it wins where both zones overlap in a narrow strip. With
// the strip's left at 100, x = 115 is in the leading zone and x = 116 is not.
std::optional<BookmarkScrollEdge> BookmarkDropTarget::zone(QPointF location) const
{
    const QRectF strip = stripInSpace();
    if (!m_configuration.enabled || !holds(strip, location))
        return std::nullopt;
    // Strictly within the zone: 16 points in is no longer an edge.
    if (m_configuration.edges.leading && location.x() - strip.left() < edgeZone)
        return BookmarkScrollEdge::leading;
    if (m_configuration.edges.trailing && strip.right() - location.x() < edgeZone)
        return BookmarkScrollEdge::trailing;
    return std::nullopt;
}

void BookmarkDropTarget::moved()
{
    BookmarkDragSession& session = *m_space.session;
    if (!session.isActive() || session.phase() != BookmarkDragSession::Phase::tracking) {
        m_zone.reset();
        m_edgeTimer.stop();
        return;
    }
    const QPointF location = session.artwork().location();
    if (m_configuration.enabled)
        session.armRemoval(canRemove(location));
    // Entering another zone starts the wait again; leaving every zone ends it.
    const auto now = zone(location);
    // Starting the timer on every move would push the next tick back for as long as the pointer
    // kept moving within the zone.
    if (now != m_zone) {
        m_zone = now;
        if (now)
            m_edgeTimer.start();
        else
            m_edgeTimer.stop();
    }
    if (!m_configuration.update)
        return;
    const QRectF strip = stripInSpace();
    const bool inside = m_configuration.enabled && holds(strip, location);
    // The dock gets the pointer in strip coordinates, or none while it is outside or the target is
    // disabled.
    m_configuration.update(inside ? std::optional(location - strip.topLeft()) : std::nullopt);
}

void BookmarkDropTarget::scrollEdge()
{
    const BookmarkDragSession& session = *m_space.session;
    const bool tracking = session.isActive() && session.phase() == BookmarkDragSession::Phase::tracking;
    // When scroll reports false the timer stops but the zone is kept, so scrolling resumes only
    // after the pointer has changed zones.
    if (!tracking || !m_zone || !m_configuration.scroll || !m_configuration.scroll(*m_zone)) {
        m_edgeTimer.stop();
        return;
    }
    // The strip moved under a resting pointer: the dock hears of the pointer again.
    if (m_configuration.update) {
        const QRectF strip = stripInSpace();
        m_configuration.update(session.artwork().location() - strip.topLeft());
    }
}

void BookmarkDropTarget::phaseChanged()
{
    BookmarkDragSession& session = *m_space.session;
    if (session.phase() != BookmarkDragSession::Phase::tracking) {
        m_zone.reset();
        m_edgeTimer.stop();
    }
    // A copy, because removing or dropping may change the session's request while it is still
    // being passed on.
    const auto request = session.request();
    if (!request || session.phase() != BookmarkDragSession::Phase::released)
        return;
    const QPointF location = session.artwork().location();
    const QRectF strip = stripInSpace();
    if (m_configuration.enabled) {
        // Tested again at the release point, since the armed flag alone only tells of an earlier
        // location. Removal is considered before a drop.
        if (session.removalArmed() && canRemove(location)) {
            if (m_configuration.remove)
                m_configuration.remove(*request);
        } else if (m_configuration.accepts && holds(strip, location) && m_configuration.drop) {
            m_configuration.drop(*request, location - strip.topLeft());
        }
    }
    // No effect once the commit settled or removed it.
    session.returnToSource();
}

BookmarkDragOverlay::BookmarkDragOverlay(std::shared_ptr<BookmarkDragSession> session, QWidget* space)
    : QWidget(space)
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("bookmarks.dragOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_lift = new uikit::ChromeProgressAnimation(this);
    // The driver's value is a share of the spring's duration, turned into seconds for the spring.
    // Going from scale 0.5 to 1, a spring value of 0.5 gives 0.75. Once there is a target the
    // flight owns the scale, and the lift must not write it.
    connect(m_lift, &uikit::ChromeProgressAnimation::valueChanged, this, [this](double value) {
        if (m_target)
            return;
        const uikit::Spring& spring = uikit::ChromeMotion::artworkPickup().spring;
        const double f = spring.value(value * spring.settlingDuration());
        m_scale = m_liftFrom + (m_liftTo - m_liftFrom) * f;
        update();
    });
    m_flight = new uikit::ChromeProgressAnimation(this);
    connect(m_flight, &uikit::ChromeProgressAnimation::valueChanged, this, [this](double value) {
        const double f = m_curve ? m_curve(value * m_seconds) : value;
        m_center = m_from.center + (m_to.center - m_from.center) * f;
        m_scale = m_from.scale + (m_to.scale - m_from.scale) * f;
        // A spring can overshoot 1. Centre and scale may follow it past the end, but opacity has
        // to stay between 0 and 1.
        m_opacity = std::clamp(m_from.opacity + (m_to.opacity - m_from.opacity) * f, 0.0, 1.0);
        update();
    });
    connect(m_flight, &uikit::ChromeProgressAnimation::completed, this,
        [this](std::uint64_t) { completed(m_runRevision); });
    m_safety.setSingleShot(true);
    connect(&m_safety, &QTimer::timeout, this, [this] {
        // The timer may fire after another drag has begun, which must not be closed.
        const auto& request = m_session->request();
        if (request && request->id == m_id)
            finish();
    });
    m_announcer = new commandbar::Announcer(this);
    m_observations.push_back(m_session->observedRemovalArmed().subscribe([this] { showCapsule(); }));
    m_observations.push_back(m_session->observedRequest().subscribe([this] { refresh(); }));
    m_observations.push_back(m_session->observedPhase().subscribe([this] { phaseChanged(); }));
    // The artwork follows the pointer until it has a target; from then on the flight sets the
    // centre.
    m_observations.push_back(m_session->artwork().observedCenter().subscribe([this] {
        if (m_carrying && !m_target) {
            m_center = m_session->artwork().center();
            showCapsule();
            update();
        }
    }));
    hide();
}

BookmarkDragOverlay::~BookmarkDragOverlay()
{
    // Needed when the overlay goes in the middle of a drag, before refresh has taken the filter
    // off.
    qApp->removeEventFilter(this);
}

// The two kinds of carried image exclude each other, so setting one clears the other and nothing
// of the previous drag is painted.
void BookmarkDragOverlay::carry(uikit::ChromeContentArtworkSource artwork)
{
    m_artwork = std::move(artwork);
    m_picture = {};
}

void BookmarkDragOverlay::carry(QPixmap picture)
{
    m_artwork.reset();
    m_picture = std::move(picture);
}

// The pointer's speed along the path, as shares of the path per second: 300 points a second
// straight towards a target 100 points away gives 3. Moving away gives a negative value, and
// moving sideways gives 0.
double BookmarkDragOverlay::releaseVelocity(QSizeF velocity, QPointF center, QPointF target)
{
    const QPointF d = target - center;
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    // So close to the target, the division would blow up a small speed.
    if (!(lengthSquared > 1))
        return 0;
    const double along = (velocity.width() * d.x() + velocity.height() * d.y()) / lengthSquared;
    return std::clamp(along, -velocityLimit, velocityLimit);
}

// A tab is carried at full size, and reduced motion gives a bookmark the same size.
double BookmarkDragOverlay::liftedScale(const BookmarkDragRequest& request) const
{
    return request.origin.tab() || reduced() ? 1.0 : bookmarkLiftedScale;
}

void BookmarkDragOverlay::showCapsule()
{
    const bool armed = m_session->isActive() && m_session->removalArmed();
    // This runs at each move of the artwork as well, so the announcement is made only when removal
    // becomes armed.
    if (armed && !m_armedShown)
        m_announcer->announce(QStringLiteral("Release to remove bookmark"));
    m_armedShown = armed;
    const auto theme = m_theme ? m_theme() : std::nullopt;
    if (!armed || !theme) {
        if (m_capsule)
            m_capsule->hide();
        return;
    }
    uikit::ChromeTooltipLabel::Content content {QStringLiteral("Remove"), uikit::ChromeTooltipSize::small, *theme,
        uikit::ChromeTooltipLabel::Format::capsule, {}, {}};
    if (!m_capsule)
        m_capsule = new uikit::ChromeTooltipLabel(content, this);
    else
        m_capsule->setContent(content);
    // Below the artwork's square, above it where there is no room, kept 8 points from the edges.
    const double side = uikit::ChromeContentArtworkMetrics::of(uikit::ChromeContentArtworkSize::prominent).side;
    const QRectF anchor(m_session->artwork().center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const uikit::ChromeTooltipPlacement placement {anchor, capsuleInset, capsuleGap};
    const std::vector<uikit::ChromeTooltipPlacement::Subview> subviews {
        [label = m_capsule](std::optional<double> width) { return label->bubbleSizeThatFits(width); }};
    if (const auto placed = placement.placeSubviews(QRectF(rect()), subviews))
        m_capsule->setBubbleGeometry(*placed);
    m_capsule->show();
    m_capsule->raise();
}

// Follows the session's request: none clears the drag's state and hides the overlay, a new id
// begins a drag, and a change within the same drag is ignored.
void BookmarkDragOverlay::refresh()
{
    const auto& request = m_session->request();
    if (!request) {
        showCapsule();
        m_carrying = false;
        m_id.reset();
        m_phase.reset();
        m_target.reset();
        m_safety.stop();
        m_lift->stop();
        m_flight->stop();
        qApp->removeEventFilter(this);
        hide();
        return;
    }
    if (request->id != m_id)
        begin(*request);
}

void BookmarkDragOverlay::begin(const BookmarkDragRequest& request)
{
    // Every drag starts with fresh state.
    m_id = request.id;
    m_phase.reset();
    m_target.reset();
    m_completionRevision = 0;
    m_flight->stop();
    m_safety.stop();
    m_opacity = 1;
    m_center = m_session->artwork().center();
    // A tab starts at its initial scale and is lifted to full size. A bookmark starts at its
    // lifted scale already, so its lift normally changes nothing.
    m_scale = request.origin.tab() ? tabInitialScale : liftedScale(request);
    m_carrying = true;
    // Covering the whole parent keeps the overlay's coordinates equal to the space's.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    raise();
    show();
    // Installed on the application because the keyboard focus may be in any widget while the mouse
    // drags.
    qApp->installEventFilter(this);
    // The lift runs once the overlay is shown.
    QMetaObject::invokeMethod(
        this,
        [this, id = request.id] {
        // By this turn the drag may have ended, given way to another or started its final flight.
        const auto& current = m_session->request();
        if (!current || current->id != id || m_target)
            return;
        m_liftFrom = m_scale;
        m_liftTo = liftedScale(*current);
        if (reduced()) {
            m_scale = m_liftTo;
            update();
            return;
        }
        m_lift->run(uikit::ChromeMotion::artworkPickup().spring.settlingDuration());
        },
        Qt::QueuedConnection);
    // m_phase was just cleared, so this takes up whatever phase the session is already in.
    phaseChanged();
    showCapsule();
    update();
}

// A returning tab goes back to where its artwork began. A returning bookmark, or anything
// settling, goes to the centre of its destination, if that is known. Other phases have no target.
std::optional<QPointF> BookmarkDragOverlay::releaseTarget() const
{
    const auto& request = m_session->request();
    if (!request)
        return std::nullopt;
    const auto phase = m_session->phase();
    if (phase == BookmarkDragSession::Phase::returning && request->origin.tab())
        return m_session->artwork().origin();
    if (phase != BookmarkDragSession::Phase::returning && phase != BookmarkDragSession::Phase::settling)
        return std::nullopt;
    const auto destination = m_destination ? m_destination(*request) : std::nullopt;
    if (!destination)
        return std::nullopt;
    return destination->center();
}

void BookmarkDragOverlay::phaseChanged()
{
    const auto& request = m_session->request();
    // The phase may be reported before refresh has taken up the new request; begin calls this
    // again once it has.
    if (!request || request->id != m_id)
        return;
    const auto phase = m_session->phase();
    // A repeated report would restart both the safety timer and the flight.
    if (m_phase == phase)
        return;
    m_phase = phase;
    // However the end goes, the drag closes at the latest a second after its last phase change.
    if (phase == BookmarkDragSession::Phase::tracking)
        m_safety.stop();
    else
        m_safety.start(int(safetySeconds * 1000));
    if (phase == BookmarkDragSession::Phase::removing) {
        remove();
        return;
    }
    // With no target yet, the artwork waits: destinationChanged can still start the flight, and
    // otherwise the safety timer closes the drag.
    if (const auto target = releaseTarget())
        fly(*target);
}

// The destination may appear or move after the release. The flight is then aimed anew from the
// pose drawn at that moment, and differences under 0.01 points do not restart it.
void BookmarkDragOverlay::destinationChanged()
{
    const auto target = releaseTarget();
    if (!target || !m_carrying)
        return;
    if (m_target && std::hypot(target->x() - m_target->x(), target->y() - m_target->y()) < 0.01)
        return;
    fly(*target);
}

void BookmarkDragOverlay::fly(QPointF target)
{
    // Makes completions that carry an earlier revision stale.
    const std::uint64_t revision = ++m_completionRevision;
    m_lift->stop();
    const bool tabReturning =
        m_session->request()->origin.tab() && m_session->phase() == BookmarkDragSession::Phase::returning;
    const double endScale = tabReturning ? tabInitialScale : 1.0;
    m_target = target;
    // With reduced motion the artwork jumps to its end and the drag closes within this call.
    if (reduced()) {
        m_flight->stop();
        m_center = target;
        m_scale = endScale;
        update();
        completed(revision);
        return;
    }
    // Each flight starts from what is drawn now, its speed measured from the pointer's.
    const auto& artwork = m_session->artwork();
    const double v0 = releaseVelocity(artwork.velocity(), artwork.center(), target);
    const uikit::Spring spring = uikit::Spring::fromResponse(flightSeconds, flightDamping);
    animate(
        {target, endScale, m_opacity}, [spring, v0](double t) { return spring.value(t, v0); },
        spring.settlingDuration(v0));
}

void BookmarkDragOverlay::remove()
{
    ++m_completionRevision;
    m_lift->stop();
    // Having a target, even its own centre, keeps the pointer and the lift from changing the pose.
    m_target = m_center;
    // Shrinks to nothing where it was let go; with reduced motion it fades at its size.
    if (reduced()) {
        const auto& emphasis = uikit::ChromeMotion::emphasis();
        // The emphasis curve takes a share from 0 to 1, so seconds are divided by the duration; a
        // duration of zero counts as finished.
        animate(
            {m_center, m_scale, 0},
            [curve = emphasis.curve, seconds = emphasis.duration](double t) {
            return curve.valueForProgress(seconds > 0 ? std::clamp(t / seconds, 0.0, 1.0) : 1.0);
            },
            emphasis.duration);
        return;
    }
    const uikit::Spring spring = uikit::ChromeMotion::layout().spring;
    animate(
        {m_center, 0, m_opacity}, [spring](double t) { return spring.value(t); }, spring.settlingDuration());
}

// Starts from the pose drawn now, so a flight that replaces another continues without a jump.
void BookmarkDragOverlay::animate(Pose to, std::function<double(double)> curve, double seconds)
{
    m_from = {m_center, m_scale, m_opacity};
    m_to = to;
    m_curve = std::move(curve);
    m_seconds = seconds;
    // Passed to completed when the driver ends. A later jump in fly raises the latest revision
    // without a run, so this one no longer matches.
    m_runRevision = m_completionRevision;
    m_flight->run(seconds);
}

void BookmarkDragOverlay::completed(std::uint64_t revision)
{
    // Only the latest end closes, and only the drag it was played for.
    const auto& request = m_session->request();
    if (revision == m_completionRevision && request && request->id == m_id)
        finish();
}

void BookmarkDragOverlay::finish()
{
    m_safety.stop();
    // Copied because cancelling leads to refresh, which resets m_id.
    const auto id = m_id;
    // A tab dragged into the dock lands its addition with the artwork.
    if (m_feedback)
        if (const auto& addition = m_feedback->request();
            addition && addition->transfer == BookmarkAdditionPresentation::Transfer::drag)
            m_feedback->land(addition->id);
    m_session->cancel(id);
}

bool BookmarkDragOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Escape sends a carried item back, before any shortcut of the window sees the key.
    const auto type = event->type();
    // Qt sends ShortcutOverride before it matches shortcuts, and accepting it makes the key arrive
    // as an ordinary press.
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* target = qobject_cast<QWidget*>(watched);
    // Only a plain Escape for a widget in this overlay's window counts; other windows keep theirs.
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !target || target->window() != window())
        return false;
    if (!m_session->isActive() || m_session->phase() != BookmarkDragSession::Phase::tracking)
        return false;
    event->accept();
    // Both events are swallowed, but the press alone sends the item back, so that it happens once
    // for each key stroke.
    if (type == QEvent::KeyPress)
        m_session->returnToSource();
    return true;
}

void BookmarkDragOverlay::paintEvent(QPaintEvent*)
{
    // A removal shrinks the scale or opacity to zero, and a spring may even take the scale below
    // it; nothing is drawn then.
    if (!m_carrying || (!m_artwork && m_picture.isNull()) || m_scale <= 0 || m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_artwork) {
        painter.setRenderHint(QPainter::Antialiasing);
        const auto theme = m_theme ? m_theme() : std::nullopt;
        const QColor ink = theme ? uikit::toQColor(theme->iconButton.icon) : palette().color(QPalette::WindowText);
        const double side = uikit::ChromeContentArtworkMetrics::of(uikit::ChromeContentArtworkSize::prominent).side;
        painter.setOpacity(m_opacity);
        // Moving before scaling, with the square centred on the origin, makes the artwork grow and
        // shrink about its centre.
        painter.translate(m_center);
        painter.scale(m_scale, m_scale);
        uikit::drawContentArtwork(painter, *m_artwork, uikit::ChromeContentArtworkSize::prominent,
            QRectF(-side / 2, -side / 2, side, side), ink, true, theme ? &*theme : nullptr);
        return;
    }
    // A picture of 200 by 80 pixels at a device pixel ratio of 2 counts as 100 by 40 points, and
    // at scale 0.9 is drawn 90 by 36. The source rectangle below stays in pixels.
    const QSizeF size = QSizeF(m_picture.deviceIndependentSize()) * m_scale;
    const QRectF where(m_center - QPointF(size.width() / 2, size.height() / 2), size);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(where, m_picture, QRectF(m_picture.rect()));
}

} // namespace plenix::bookmarks
