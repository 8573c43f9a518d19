/*
 * Keeps a connector, an outline and a card surface for each presentation in the bound pickup
 * layers and feeds them its current state. bind finds the layers and hooks their change callback;
 * a change calls wake, which refreshes at once and makes sure a 16 ms timer runs. Each tick
 * refreshes again: it makes views for new presentations, updates them, deletes the views of those
 * that left, and stops the timer once there is no motion and no visible guide. bind, wake and
 * refresh lead into one another, so m_bound must be set before wake runs.
 */
#include "app/host/MediaPickupViews.h"

#include "app/host/HostLog.h"
#include "app/uikit/ThemeQt.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QEvent>

#include <algorithm>

namespace plenix::host {

MediaPickupViews::MediaPickupViews(Places places, std::function<PickupLayers*()> pickups,
    std::function<bool(std::uint64_t plenix)> showsPickup)
    : QObject(places.pickups)
    , m_places(places)
    , m_pickups(std::move(pickups))
    , m_showsPickup(std::move(showsPickup))
{
    // One step a frame while anything shows.
    m_frames.setInterval(16);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, [this] { refresh(); });
    // The content joins its window later than it is built: the places say when they move.
    for (QWidget* place : {m_places.connector, m_places.outline, m_places.pickups})
        if (place)
            place->installEventFilter(this);
    // Waits for the event loop, so m_pickups is not called inside the constructor. With `this` as
    // context, the call is dropped if these views are destroyed first.
    QTimer::singleShot(0, this, [this] { bind(); });
}

MediaPickupViews::~MediaPickupViews()
{
    // The layers are the window's and may be gone already when its content goes: they are not
    // touched here. Their hook holds only a weak mark of these views, so it goes quiet now.
    for (auto& [key, entry] : m_views) {
        delete entry.second.connector.data();
        delete entry.second.outline.data();
        delete entry.second.surface.data();
    }
}

void MediaPickupViews::setTheme(const std::optional<themes::ResolvedTheme>& theme)
{
    // No theme keeps the last colours. They are stored as members because make gives them to views
    // built later.
    if (theme) {
        m_stroke = uikit::toQColor(uikit::roleColor(theme->content, themes::ThemeRole::connector));
        m_text = uikit::toQColor(uikit::roleColor(theme->content, themes::ThemeRole::textPrimary));
        m_card = uikit::toQColor(theme->raisedLoud.bottom);
        m_surface = uikit::toQColor(theme->webFrameSurface());
    }
    for (auto& [key, entry] : m_views) {
        if (entry.second.connector)
            entry.second.connector->setStroke(m_stroke);
        if (entry.second.outline)
            entry.second.outline->setStroke(m_stroke);
        if (entry.second.surface)
            entry.second.surface->content().setColours(m_card, m_text, m_surface);
    }
}

bool MediaPickupViews::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Resize:
        // A place that joins a window may bring other layers with it, so they are looked up again;
        // bind returns at once when they are the same.
        bind();
        if (event->type() == QEvent::Resize)
            for (auto& [key, entry] : m_views)
                for (QWidget* view : {static_cast<QWidget*>(entry.second.connector),
                         static_cast<QWidget*>(entry.second.outline), static_cast<QWidget*>(entry.second.surface)})
                    if (view && view->parentWidget() == watched)
                        view->setGeometry(QRect(QPoint(0, 0), static_cast<QWidget*>(watched)->size()));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MediaPickupViews::bind()
{
    PickupLayers* layers = m_pickups ? m_pickups() : nullptr;
    // wake below leads back here through refresh, and this test ends the loop because m_bound
    // already holds the new layers.
    if (layers == m_bound)
        return;
    if (m_bound)
        m_bound->changed = {};
    m_bound = layers;
    // The layers can outlive these views, so the weak mark is tested before `this` is used.
    if (m_bound)
        m_bound->changed = [this, alive = std::weak_ptr<int>(m_alive)] {
            if (!alive.expired())
                wake();
        };
    wake();
}

void MediaPickupViews::wake()
{
    refresh();
    // Started even when the refresh found nothing active: the next tick then stops it, at the cost
    // of one extra pass.
    if (!m_frames.isActive())
        m_frames.start();
}

const MediaPickupViews::Views* MediaPickupViews::viewsOf(const MediaPickupPresentation* presentation) const
{
    const auto found = m_views.find(presentation);
    return found != m_views.end() ? &found->second.second : nullptr;
}

MediaPickupViews::Views MediaPickupViews::make()
{
    Views views;
    const auto fill = [](QWidget* view, QWidget* place) {
        view->setGeometry(QRect(QPoint(0, 0), place->size()));
        view->show();
    };
    views.connector = new MediaPickupGuideSurface(MediaPickupGuideSurface::Kind::connector, m_places.connector);
    views.connector->setStroke(m_stroke);
    fill(views.connector, m_places.connector);
    views.outline = new MediaPickupGuideSurface(MediaPickupGuideSurface::Kind::outline, m_places.outline);
    views.outline->setStroke(m_stroke);
    fill(views.outline, m_places.outline);
    views.surface = new MediaPickupSurface(m_places.pickups);
    views.surface->content().setColours(m_card, m_text, m_surface);
    fill(views.surface, m_places.pickups);
    return views;
}

void MediaPickupViews::refresh()
{
    PLENIX_ASSERT_MAIN_THREAD();
    bind();
    bool active = false;
    std::vector<const MediaPickupPresentation*> present;
    if (m_bound) {
        for (const auto& presentation : m_bound->presentations) {
            present.push_back(presentation.get());
            auto found = m_views.find(presentation.get());
            // The key is a raw address, which a new presentation may be given after an old one is
            // freed. The weak mark stored beside it tells the two apart.
            if (found == m_views.end() || found->second.first.expired()) {
                if (found != m_views.end())
                    m_views.erase(found);
                found = m_views.emplace(presentation.get(), std::make_pair(presentation, make())).first;
            }
            update(*presentation, found->second.second);
            const Views& views = found->second.second;
            // Guide opacity counts too, so the timer outlives the motion until the fade out has
            // ended.
            active = active || presentation->motion != PickupMotion::none
                || (views.connector && views.connector->opacity() > 0)
                || (views.outline && views.outline->opacity() > 0);
        }
    }
    // A presentation that left the list takes its views with it.
    for (auto it = m_views.begin(); it != m_views.end();) {
        // With no bound layers `present` is empty, so the remaining views all go.
        if (std::find(present.begin(), present.end(), it->first) != present.end()) {
            ++it;
            continue;
        }
        delete it->second.second.connector.data();
        delete it->second.second.outline.data();
        delete it->second.second.surface.data();
        it = m_views.erase(it);
    }
    if (!active && m_frames.isActive()) {
        hostLog().debug("The pickup views rest");
        m_frames.stop();
    }
}

void MediaPickupViews::update(const MediaPickupPresentation& presentation, Views& views)
{
    if (!views.connector || !views.outline || !views.surface)
        return;
    const bool shows = !m_showsPickup || m_showsPickup(presentation.placedOnPlenix);
    for (QWidget* view : {static_cast<QWidget*>(views.connector), static_cast<QWidget*>(views.outline),
             static_cast<QWidget*>(views.surface)})
        view->setVisible(shows);

    MediaPickupContents& content = views.surface->content();
    const bool landing = presentation.motion == PickupMotion::landing;
    // A landing card is drawn from shownAt and needs no pointer; otherwise the pickup must be
    // inside and have a pointer. Leaving the board therefore clears the card while the motion goes
    // on.
    const bool carried = presentation.motion != PickupMotion::none && presentation.card
        && (landing ? presentation.shownAt.has_value() : presentation.isInside && presentation.pointer.has_value());
    if (!carried) {
        if (content.hasCard())
            hostLog().debug("The pickup card leaves the board");
        content.clear();
        views.preparedFor.clear();
    } else {
        if (!content.hasCard())
            hostLog().debug("The pickup card shows over the board");
        // prepare runs once per pickup, and again after the card was cleared. Run on each frame,
        // it would drop a pending cross-fade and put the magnification back to 1.
        if (views.preparedFor != presentation.trackingID || !content.hasCard()) {
            views.surface->prepare(*presentation.card);
            views.preparedFor = presentation.trackingID;
        }
        std::optional<LandingLayout> layout;
        if (landing) {
            views.surface->land(*presentation.shownAt);
            const auto to = presentation.destination ? presentation.destination() : std::nullopt;
            const double magnification = views.surface->backingMagnification();
            // Heights are divided by the magnification to match the logical card size that
            // paintCard passes to imageArt. Artwork 100 high at magnification 1 starts at 106, and
            // with a destination 206 high the rim shrinks from 3 to 0 between them. Without a
            // destination the height shown now is taken as the end.
            layout = LandingLayout {(presentation.card->artwork.height() + 2 * MediaPickupArt::rim) / magnification,
                (to ? to->height() : presentation.shownAt->height()) / magnification, MediaPickupArt::rim, 0};
        } else if (presentation.pointer) {
            views.surface->place(*presentation.pointer);
        }
        content.show(*presentation.card, layout);
    }
    // The guides are fed even without a card: an empty path or outline is what starts their fade
    // out.
    views.connector->showWindowPath(presentation.connectorPath);
    views.outline->showOutline(presentation.outline);
}

} // namespace plenix::host
