/*
 * Flies one tile at a time across the window and reports its landing to the shelf. Changes of the
 * shelf's receipt or its item, a new shelf and a new target lead to follow(), which starts a
 * flight, stops it or leaves it alone. A running flight keeps its arc in m_flight and its position
 * in m_progress, which the animation advances and paintEvent() turns into a drawn tile.
 */
#include "app/downloads/control/DownloadFileFlight.h"

#include "app/downloads/views/DownloadFileTile.h"
#include "app/uikit/AccessibleFactory.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace plenix::downloads {

namespace {

QAccessibleInterface* flightAccessible(const QString& className, QObject* object)
{
    // The string must stay equal to the class's full name, namespace included. Null leaves an
    // object to Qt's other accessibility factories.
    if (className == QLatin1String("plenix::downloads::DownloadFileFlight") && object && object->isWidgetType())
        return uikit::hiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

constexpr double tileSize = 28;

} // namespace

DownloadTileTravel::Sample DownloadTileTravel::sample(const bookmarks::BookmarkFlightAnimation& flight, double progress)
{
    // With a contactTime of 0.5 s, progress 0.91 gives t = 0.455, so fade is 0.045 / 0.09 = 0.5, k
    // is 0.675 and opacity 0.5. The tile shrinks towards 0.35 of its size as it fades out.
    const double t = progress * flight.contactTime;
    const auto arc = flight.sample(flight.duration > 0 ? t / flight.duration : 1);
    const double fade = std::clamp((flight.contactTime - t) / 0.09, 0.0, 1.0);
    const double k = 0.35 + 0.65 * fade;
    const double b = arc.bounce;
    Sample shown;
    shown.centre = arc.point;
    // Reciprocal factors keep the tile's area while it squashes: b = 0.2 stretches it by 1.25
    // across and 0.8 down.
    shown.scaleX = k / (1 - b);
    shown.scaleY = k * (1 - b);
    shown.opacity = std::min(t / 0.06, 1.0) * fade;
    return shown;
}

DownloadFileFlight::DownloadFileFlight(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    uikit::installAccessibleFactory(flightAccessible);
    setObjectName(QStringLiteral("downloads.flight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // sample() reads progress as a share of elapsed time, so easing here would distort the arc's
    // own timing.
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Copied because catchFile() may change the receipt, and follow() can then clear m_item
        // during the call.
        const DownloadTransferRef item = m_item;
        if (m_shelf && item)
            m_shelf->catchFile(item);
    });
}

DownloadFileFlight::~DownloadFileFlight() = default;

void DownloadFileFlight::setShelf(DownloadShelf* shelf)
{
    // Unsubscribing first keeps the old shelf from calling follow() during the switch. The shelf
    // is not owned: replace it here before it is destroyed.
    m_observations.clear();
    stop();
    m_shelf = shelf;
    if (m_shelf) {
        m_observations.push_back(m_shelf->receipt.subscribe([this] { follow(); }));
        m_observations.push_back(m_shelf->receiptItemProperty().subscribe([this] { follow(); }));
    }
    follow();
}

void DownloadFileFlight::setTheme(const themes::ResolvedTheme& theme)
{
    m_theme = theme;
    update();
}

void DownloadFileFlight::setReduced(bool reduced)
{
    m_reduced = reduced;
}

void DownloadFileFlight::setTarget(std::optional<QPointF> target)
{
    const std::optional<QPointF> previous = std::exchange(m_target, target);
    if (m_item && previous && target && *previous != *target) {
        // The button moved under the flight: no catch plays.
        const DownloadTransferRef item = m_item;
        stop();
        if (m_shelf)
            m_shelf->retireReceipt(item);
        return;
    }
    follow();
}

bool DownloadFileFlight::flying() const
{
    return m_item && m_flight;
}

std::optional<DownloadTileTravel::Sample> DownloadFileFlight::shownTile() const
{
    if (!m_flight)
        return std::nullopt;
    return DownloadTileTravel::sample(*m_flight, m_progress);
}

void DownloadFileFlight::follow()
{
    const auto* flight = m_shelf ? std::get_if<DownloadReceipt::Flight>(&m_shelf->receipt.peek().value) : nullptr;
    const DownloadTransferRef item = m_shelf ? m_shelf->receiptItem() : nullptr;
    if (!flight || !item || !m_target) {
        // Losing the target alone lets a running flight go on, since its arc already holds the end
        // point.
        if (!flight || !item)
            stop();
        return;
    }
    // Further notices about the tile in flight must not restart it.
    if (item == m_item)
        return;
    start(item, flight->origin);
}

void DownloadFileFlight::start(const DownloadTransferRef& item, std::optional<DownloadPoint> origin)
{
    stop();
    m_item = item;
    if (m_reduced || !origin) {
        // Nothing to fly: the button plays the catch at once.
        m_item = nullptr;
        m_shelf->catchFile(item);
        return;
    }
    m_flight.emplace(QPointF(origin->x, origin->y), *m_target);
    m_progress = 0;
    raise();
    show();
    // Seconds become milliseconds: 0.35 gives 350, and a time that rounds to 0 is raised to 1.
    m_animation->setDuration(std::max(1, int(std::lround(m_flight->contactTime * 1000))));
    m_animation->start();
    update();
}

void DownloadFileFlight::stop()
{
    // Stopping midway does not emit finished, so a cancelled flight reports no catch.
    m_animation->stop();
    m_item = nullptr;
    m_flight.reset();
    m_progress = 0;
    update();
}

void DownloadFileFlight::paintEvent(QPaintEvent*)
{
    const auto tile = shownTile();
    if (!tile || !m_item || !m_theme || tile->opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(tile->opacity);
    painter.translate(tile->centre);
    painter.scale(tile->scaleX, tile->scaleY);
    DownloadFileTile::paint(painter, QPointF(0, 0), m_item->tileKind.peek(), m_theme->downloadRow, tileSize);
}

} // namespace plenix::downloads
