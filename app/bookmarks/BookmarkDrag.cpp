#include "app/bookmarks/BookmarkDrag.h"

#include "app/uikit/ChromeMotion.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace plenix::bookmarks {

namespace {

constexpr qint64 velocityWindowMs = 50;

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

// Inside when min ≤ p < max on both axes; an empty rectangle holds nothing.
bool holds(const QRectF& rect, QPointF point)
{
    return rect.width() > 0 && rect.height() > 0 && point.x() >= rect.left() && point.x() < rect.right()
        && point.y() >= rect.top() && point.y() < rect.bottom();
}

} // namespace

BookmarkDragSource::BookmarkDragSource(QWidget* source, BookmarkDragSpace space, MakeRequest makeRequest)
    : QObject(source)
    , m_source(source)
    , m_space(std::move(space))
    , m_makeRequest(std::move(makeRequest))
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
    while (m_samples.size() > 2 && now - m_samples.front().first > velocityWindowMs)
        m_samples.pop_front();
}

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
        if (owns()) {
            if (session.phase() == BookmarkDragSession::Phase::tracking)
                session.artwork().move(point, velocity());
            return true;
        }
        const QPointF travelled = mouse->globalPosition() - *m_press;
        // Nothing starts while another drag holds the session; the pickup stays the press.
        if (std::hypot(travelled.x(), travelled.y()) < threshold || session.isActive())
            return false;
        auto request = m_makeRequest ? m_makeRequest() : std::nullopt;
        if (!request)
            return false;
        const QPointF centre = m_source->mapTo(m_space.view.data(), QRectF(m_source->rect()).center());
        session.artwork().begin(centre, inSpace(*m_press));
        m_token = request->id;
        if (m_space.overlay)
            m_space.overlay->carry(m_source->grab());
        session.start(std::move(*request));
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
        m_press.reset();
        if (!owns())
            return false;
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

BookmarkDropTarget::BookmarkDropTarget(QWidget* strip, BookmarkDragSpace space)
    : QObject(strip)
    , m_strip(strip)
    , m_space(std::move(space))
{
    if (!m_space.session)
        return;
    m_location = m_space.session->artwork().observedLocation().subscribe([this] { moved(); });
    m_phase = m_space.session->observedPhase().subscribe([this] { phaseChanged(); });
}

QRectF BookmarkDropTarget::stripInSpace() const
{
    if (!m_space.view || !m_strip->isVisible())
        return {};
    return QRectF(m_strip->mapTo(m_space.view.data(), QPoint(0, 0)), QSizeF(m_strip->size()));
}

bool BookmarkDropTarget::canRemove(QPointF location) const
{
    const auto& request = m_space.session->request();
    if (!request || !request->origin.bookmark() || !m_space.view)
        return false;
    if (!holds(QRectF(m_space.view->rect()), location))
        return false;
    const double reach = m_space.session->removalArmed() ? armedReach : removalReach;
    return !holds(grown(stripInSpace(), reach), location);
}

void BookmarkDropTarget::moved()
{
    BookmarkDragSession& session = *m_space.session;
    if (!session.isActive() || session.phase() != BookmarkDragSession::Phase::tracking)
        return;
    const QPointF location = session.artwork().location();
    if (m_configuration.enabled)
        session.armRemoval(canRemove(location));
    if (!m_configuration.update)
        return;
    const QRectF strip = stripInSpace();
    const bool inside = m_configuration.enabled && holds(strip, location);
    m_configuration.update(inside ? std::optional(location - strip.topLeft()) : std::nullopt);
}

void BookmarkDropTarget::phaseChanged()
{
    BookmarkDragSession& session = *m_space.session;
    const auto request = session.request();
    if (!request || session.phase() != BookmarkDragSession::Phase::released)
        return;
    const QPointF location = session.artwork().location();
    const QRectF strip = stripInSpace();
    if (m_configuration.enabled) {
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
    m_flight = new uikit::ChromeSpringAnimation(
        uikit::SpringAnimation {uikit::Spring::fromResponse(flightSeconds, 0.88), 0, {}}, this);
    m_flight->setLogicalDuration(flightSeconds);
    connect(m_flight, &uikit::ChromeSpringAnimation::valueChanged, this, [this](const QVariant& value) {
        const QRectF at = value.toRectF();
        m_center = at.topLeft();
        m_scale = at.width();
        update();
    });
    connect(m_flight, &uikit::ChromeSpringAnimation::logicallyComplete, this, [this] {
        if (m_playing)
            finish(*m_playing);
    });
    m_safety.setSingleShot(true);
    connect(&m_safety, &QTimer::timeout, this, [this] {
        if (m_playing)
            finish(*m_playing);
    });
    m_observations.push_back(m_session->observedRequest().subscribe([this] { refresh(); }));
    m_observations.push_back(m_session->observedPhase().subscribe([this] { refresh(); }));
    m_observations.push_back(m_session->artwork().observedCenter().subscribe([this] { refresh(); }));
    hide();
}

BookmarkDragOverlay::~BookmarkDragOverlay() = default;

void BookmarkDragOverlay::carry(QPixmap picture) { m_picture = std::move(picture); }

void BookmarkDragOverlay::refresh()
{
    const auto& request = m_session->request();
    if (!request) {
        m_carrying = false;
        m_playing.reset();
        m_safety.stop();
        m_flight->stop();
        hide();
        return;
    }
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    raise();
    show();
    m_carrying = true;
    const auto phase = m_session->phase();
    if (phase == BookmarkDragSession::Phase::tracking || phase == BookmarkDragSession::Phase::released) {
        m_playing.reset();
        m_center = m_session->artwork().center();
        m_scale = 1;
        m_flight->setValue(QRectF(m_center, QSizeF(m_scale, m_scale)));
        update();
        return;
    }
    if (m_playing == request->id || m_queued == request->id)
        return;
    // After the dock has laid out what the drop changed, so that the destination tile stands.
    m_queued = request->id;
    QMetaObject::invokeMethod(this, [this, id = request->id] {
        m_queued.reset();
        const auto& current = m_session->request();
        if (current && current->id == id && !m_playing)
            play(m_session->phase());
    }, Qt::QueuedConnection);
}

void BookmarkDragOverlay::play(BookmarkDragSession::Phase phase)
{
    const BookmarkDragRequest request = *m_session->request();
    m_playing = request.id;
    QPointF target = m_session->artwork().origin();
    double scale = 1;
    if (phase == BookmarkDragSession::Phase::settling)
        target = (m_destination ? m_destination(request) : std::nullopt).value_or(m_session->artwork().center());
    else if (phase == BookmarkDragSession::Phase::removing) {
        target = m_session->artwork().center();
        scale = 0;
    }
    if (m_reduced && m_reduced()) {
        finish(request.id);
        return;
    }
    m_safety.start(int(safetySeconds * 1000));
    m_flight->animateTo(QRectF(target, QSizeF(scale, scale)));
    m_flight->start();
}

void BookmarkDragOverlay::finish(const platform::Uuid& id)
{
    m_playing.reset();
    m_safety.stop();
    // A tab dragged into the dock lands its addition with the artwork.
    if (m_feedback && m_session->phase() == BookmarkDragSession::Phase::settling)
        if (const auto& addition = m_feedback->request();
            addition && addition->transfer == BookmarkAdditionPresentation::Transfer::drag)
            m_feedback->land(addition->id);
    m_session->cancel(id);
}

void BookmarkDragOverlay::paintEvent(QPaintEvent*)
{
    if (!m_carrying || m_picture.isNull() || m_scale <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = QSizeF(m_picture.deviceIndependentSize()) * m_scale;
    const QRectF where(m_center - QPointF(size.width() / 2, size.height() / 2), size);
    painter.setOpacity(0.92);
    painter.drawPixmap(where, m_picture, QRectF(m_picture.rect()));
}

} // namespace plenix::bookmarks
