/*
 * Keeps at most one live island inside a container widget and manages its arrival, position and
 * departure. show() builds an island for a session, after handing any current one to retire(),
 * which detaches it and lets it animate out under the host as m_leaving. Successive islands share
 * one swipe presentation and one settle motion, so the swipe is reset between them. The container
 * takes mouse events only while it holds a live island, and layout() sizes it from that island.
 */
#include "app/plenixes/island/PlenixIslandPlace.h"

#include "app/uikit/ChromeMotion.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

namespace plenix::island {

PlenixIslandPlace::PlenixIslandPlace(QWidget* place, QWidget* host, std::function<bool()> reduceMotion)
    : QObject(host)
    , m_place(place)
    , m_host(host)
    , m_reduceMotion(std::move(reduceMotion))
    , m_motion(new PlenixSwipeSettleAnimation(this))
    , m_swipe(std::make_unique<PlenixSwipePresentation>(*m_motion, uptime))
{
    m_place->setAttribute(Qt::WA_TransparentForMouseEvents);
}

PlenixIslandPlace::~PlenixIslandPlace()
{
    // The islands read the presentation, so they go first.
    delete m_island.data();
    // A retired island is a child of the host, not of the container, and may still be
    // mid-animation. Both pointers are guarded, so one that is already gone is null here and its
    // delete does nothing.
    delete m_leaving.data();
}

void PlenixIslandPlace::show(library::PlenixLibrarySession* session, themes::ThemePresentation* theme,
    sheets::PlenixUnloadPrompt* unloadPrompt)
{
    if (!session) {
        if (m_island)
            retire();
        return;
    }
    // The same session keeps its island and view states, so theme and unloadPrompt take effect
    // only when an island is built.
    if (m_island && session == m_session)
        return;
    if (m_island)
        retire();
    m_session = session;
    m_island = new PlenixIsland(*session, *m_swipe, *m_motion, m_reduceMotion, m_place, theme, unloadPrompt);
    connect(m_island, &PlenixIsland::regionChanged, this, &PlenixIslandPlace::regionChanged);
    connect(m_island, &PlenixIsland::themePickerChanged, this, &PlenixIslandPlace::themePickerChanged);
    if (m_scrollHost)
        m_island->trackSwipes(*m_scrollHost);
    m_island->show();
    m_place->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    emit regionChanged();
}

void PlenixIslandPlace::retire()
{
    // Its states go with it, and the swipe it drove ends.
    PlenixIsland* leaving = m_island;
    m_island = nullptr;
    // The window has one chrome-scroll callback: the leaving island lets it go before a new
    // island takes it.
    leaving->stopTrackingSwipes();
    m_swipe->reset();
    m_place->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only one island leaves at a time: a second retirement cuts the first short, and its
    // animation, being its child, goes with it.
    delete m_leaving.data();
    m_leaving = leaving;
    const QPoint at = m_place->pos();
    // Reparenting hides a widget and resets its position, hence the move() and show() below. The
    // island sat at 0, 0 in the container, so the container's own position keeps it in place on
    // screen.
    leaving->setParent(m_host);
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving->move(at);
    leaving->show();
    QPropertyAnimation* animation = nullptr;
    if (m_reduceMotion && m_reduceMotion()) {
        auto* fade = new QGraphicsOpacityEffect(leaving);
        leaving->setGraphicsEffect(fade);
        animation = new QPropertyAnimation(fade, "opacity", leaving);
        animation->setEndValue(0.0);
        uikit::ChromeMotion::emphasis().apply(*animation);
    } else {
        animation = new QPropertyAnimation(leaving, "pos", leaving);
        // Minus its height puts the island just above the host's top edge: one 96 high ends at y =
        // -96.
        animation->setEndValue(QPoint(at.x(), -leaving->height()));
        uikit::ChromeMotion::emphasis().apply(*animation);
        // Set after apply(), so this duration holds.
        animation->setDuration(uikit::ChromeMotion::layout().durationMilliseconds());
    }
    // Deletion is deferred because the animation, a child of the widget, is still emitting this
    // signal.
    connect(animation, &QAbstractAnimation::finished, leaving, &QObject::deleteLater);
    animation->start();
    emit regionChanged();
    emit themePickerChanged();
}

void PlenixIslandPlace::layout(const QRect& area)
{
    if (!m_island) {
        m_place->setGeometry(area.left(), area.top(), area.width(), 0);
        return;
    }
    // The width goes in before size() is read. In an area 1000 wide starting at 0, an island 320
    // wide lands at x = 340.
    m_island->setWindowWidth(area.width());
    const QSize size = m_island->size();
    m_place->setGeometry(area.left() + (area.width() - size.width()) / 2,
        area.top() + int(PlenixIslandWindowRegion::islandTop), size.width(), size.height());
    m_island->move(0, 0);
}

void PlenixIslandPlace::swipeOnceForTest(double fraction)
{
    if (m_testSwipeDone || m_testSwipeQueued || !m_island || !m_session->ready.peek()
        || !m_session->selectedPlenixIndex())
        return;
    // A turn later: the island reacts to the selection that made this call only after it, and a
    // swipe it sees begun before a selection it did not expect is dropped.
    m_testSwipeQueued = true;
    // The conditions are checked again because the island or selection may have gone in the
    // meantime. The test counts as done only once a swipe begins, so a failed attempt can be
    // repeated.
    QTimer::singleShot(0, this, [this, fraction] {
        m_testSwipeQueued = false;
        if (m_testSwipeDone || !m_island || !m_session->ready.peek())
            return;
        const auto index = m_session->selectedPlenixIndex();
        if (!index)
            return;
        m_testSwipeDone = true;
        const double now = uptime();
        m_swipe->begin(std::int64_t(*index), std::int64_t(m_session->navigationItems().peek().size()), now);
        // A width of 1 makes the distance count in whole plenixes.
        m_swipe->move(-fraction, 1, now + 0.05);
    });
}

} // namespace plenix::island
