/*
 * Plays the flight of one addition request and moves that request through its phases by calling
 * launch, land or cancel on the presentation. A destination arriving through setAnchors, or the
 * task queued by the constructor, runs flightTask, which either lands the request at once or
 * launches it and queues resumeFlight for the next turn. The driver then feeds m_progress, which
 * painting and artworkRect turn into a place through the same transform, and its completion lands
 * the request. A watchdog restarted at phase changes cancels a request that stays too long in one
 * phase.
 */
#include "app/bookmarks/BookmarkAdditionOverlay.h"

#include "app/uikit/ChromeContentArtwork.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ThemeQt.h"

#include <QPainter>

namespace plenix::bookmarks {

namespace {

// The pointer leads into `result` and is valid as long as that is. Null means neither an added nor
// a duplicate bookmark, and then nothing is drawn.
const BookmarkFixture* carriedBookmark(const BookmarkAddition& result)
{
    if (const auto* added = std::get_if<BookmarkAddition::Added>(&result.value))
        return &added->entry;
    if (const auto* duplicate = std::get_if<BookmarkAddition::Duplicate>(&result.value))
        return &duplicate->entry;
    return nullptr;
}

double artworkSide()
{
    return uikit::ChromeContentArtworkMetrics::of(uikit::ChromeContentArtworkSize::prominent).side;
}

} // namespace

// With a height of 40, c = 1 and a bounce of 0.1, the artwork is 36 high and moves down by 2, so
// its bottom stays 20 below the flight's point.
QTransform BookmarkFlightTransform::effectValue(QSizeF size) const
{
    const auto sample = flight.sample(progress);
    const double c = 0.5 + 0.5 * sample.progress;
    const double k = 1 - sample.bounce;
    const double w = size.width();
    const double h = size.height();
    // Row vectors: centre on the origin, scale, then move to the point with the bottom kept.
    return QTransform::fromTranslate(-w / 2, -h / 2) * QTransform::fromScale(c / k, c * k)
        * QTransform::fromTranslate(sample.point.x(), sample.point.y() + sample.bounce * h * c / 2);
}

BookmarkAdditionOverlay::BookmarkAdditionOverlay(Request request, BookmarkAdditionPresentation& presentation,
    themes::ResolvedTheme theme, bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_presentation(presentation)
    , m_theme(std::move(theme))
    , m_reduceMotion(reduceMotion)
{
    setObjectName(QStringLiteral("bookmarks.additionOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_driver = new uikit::ChromeProgressAnimation(this);
    connect(m_driver, &uikit::ChromeProgressAnimation::valueChanged, this, [this](double value) {
        m_progress = value;
        update();
    });
    connect(m_driver, &uikit::ChromeProgressAnimation::completed, this, [this] { m_presentation.land(m_request.id); });
    m_watchdog.setSingleShot(true);
    m_watchdog.setTimerType(Qt::PreciseTimer);
    // Another request may be current by the time the timer fires, and that one must not be
    // cancelled.
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        if (const auto& current = m_presentation.request(); current && current->id == m_request.id)
            m_presentation.cancel(m_request.id);
    });
    m_observation = m_presentation.subscribe([this] { presentationChanged(); });
    // Both tasks run once the overlay is first shown.
    QMetaObject::invokeMethod(
        this,
        [this] {
        presentationChanged();
        // Unless a destination arriving first has run it already.
        if (m_taskRun == 0)
            flightTask();
        },
        Qt::QueuedConnection);
}

BookmarkAdditionOverlay::~BookmarkAdditionOverlay() = default;

// The flight task runs again only when the destination appears or disappears. A destination that
// merely moves is stored, but a flight under way keeps the end point it was built with.
void BookmarkAdditionOverlay::setAnchors(std::optional<QRectF> source, std::optional<QPointF> destination)
{
    m_source = source;
    const bool had = m_destination.has_value();
    m_destination = destination;
    if (had == destination.has_value())
        return;
    // A destination lost after the start lands at once, even mid-flight.
    if (!destination && m_started) {
        m_driver->stop();
        m_presentation.land(m_request.id);
    }
    flightTask();
}

void BookmarkAdditionOverlay::windowResized()
{
    m_presentation.cancel(m_request.id);
}

void BookmarkAdditionOverlay::flightTask()
{
    // Counted before the early returns, so that even a run that does nothing makes an earlier
    // queued resumeFlight stale.
    const std::uint64_t run = ++m_taskRun;
    if (m_request.transfer == BookmarkAdditionPresentation::Transfer::drag || !m_destination || m_started)
        return;
    // Set before the request is launched or landed, so a destination that goes and comes back
    // cannot start it twice.
    m_started = true;
    if (m_request.transfer == BookmarkAdditionPresentation::Transfer::direct) {
        m_presentation.land(m_request.id);
        return;
    }
    const bool added = std::holds_alternative<BookmarkAddition::Added>(m_request.result.value);
    // Only a newly added bookmark with a known row flies; a duplicate, reduced motion or a missing
    // row lands directly.
    if (!added || m_reduceMotion || !m_source) {
        m_presentation.land(m_request.id);
        return;
    }
    // The flight must exist before the launch, because flying() needs both it and the flying
    // phase.
    m_flight.emplace(m_source->center(), *m_destination);
    m_presentation.launch(m_request.id);
    // One turn of the loop first, so that the new phase is drawn before the motion starts.
    QMetaObject::invokeMethod(
        this, [this, run] { resumeFlight(run); }, Qt::QueuedConnection);
}

void BookmarkAdditionOverlay::resumeFlight(std::uint64_t run)
{
    // The destination's presence changed between the launch and this turn, so the motion must not
    // start.
    if (run != m_taskRun)
        return;
    const auto& current = m_presentation.request();
    if (!current || current->id != m_request.id)
        return;
    m_driver->run(m_flight->duration);
}

void BookmarkAdditionOverlay::presentationChanged()
{
    const auto& current = m_presentation.request();
    if (!current || current->id != m_request.id) {
        m_watchdog.stop();
        update();
        return;
    }
    // m_phase is empty at first, so the first call starts the watchdog. Later notices within the
    // same phase leave it running and do not extend the wait.
    if (m_phase != m_presentation.phase()) {
        m_phase = m_presentation.phase();
        restartWatchdog();
    }
    update();
}

void BookmarkAdditionOverlay::restartWatchdog()
{
    m_watchdog.start(watchdogMs);
}

std::optional<QRectF> BookmarkAdditionOverlay::artworkRect() const
{
    if (!flying() || !carriedBookmark(m_request.result))
        return std::nullopt;
    const double side = artworkSide();
    // The transform only scales and moves, so the mapped rectangle is exactly the drawn square and
    // not a looser bounding box.
    return BookmarkFlightTransform {*m_flight, m_progress}.effectValue({side, side}).mapRect(QRectF(0, 0, side, side));
}

void BookmarkAdditionOverlay::paintEvent(QPaintEvent*)
{
    const BookmarkFixture* bookmark = carriedBookmark(m_request.result);
    if (!flying() || !bookmark)
        return;
    const double side = artworkSide();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(BookmarkFlightTransform {*m_flight, m_progress}.effectValue({side, side}));
    const auto source = m_icon ? m_icon(*bookmark) : uikit::ChromeContentArtworkSource::unavailable();
    const QColor ink = uikit::toQColor(uikit::roleColor(m_theme.shell, themes::ThemeRole::iconSecondary));
    uikit::drawContentArtwork(painter, source, uikit::ChromeContentArtworkSize::prominent, QRectF(0, 0, side, side),
        ink, true, &m_theme);
}

} // namespace plenix::bookmarks
