#pragma once

// A browser window's pickup views: for each presentation of the window's pickups one connector
// guide, one outline guide and one card surface, in the places the window content gives them,
// each shown while the pickup shows on the board and following its presentation frame by frame.

#include "app/host/MediaPickupSurface.h"
#include "app/window/content/PlenixContentView.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace plenix::host {

class PlenixChromiumWindow;

class MediaPickupViews final : public QObject, public window::content::PickupViews {
public:
    struct Places {
        QWidget* connector = nullptr;
        QWidget* outline = nullptr;
        QWidget* pickups = nullptr;
    };
    // `pickups` answers the window's pickups, none while the content is in no browser window;
    // `showsPickup` whether a pickup lifted on a plenix (0: none) shows now.
    MediaPickupViews(Places places, std::function<PickupLayers*()> pickups,
        std::function<bool(std::uint64_t plenix)> showsPickup);
    ~MediaPickupViews() override;

    void setTheme(const std::optional<themes::ResolvedTheme>& theme) override;
    // Follows the presentations at the next frames, until nothing shows.
    void wake();
    // Brings every view up to its presentation now.
    void refresh();

    struct Views {
        QPointer<MediaPickupGuideSurface> connector;
        QPointer<MediaPickupGuideSurface> outline;
        QPointer<MediaPickupSurface> surface;
        std::string preparedFor;
    };
    const Views* viewsOf(const MediaPickupPresentation* presentation) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind();
    Views make();
    void update(const MediaPickupPresentation& presentation, Views& views);
    Places m_places;
    std::function<PickupLayers*()> m_pickups;
    std::function<bool(std::uint64_t)> m_showsPickup;
    PickupLayers* m_bound = nullptr;
    std::map<const MediaPickupPresentation*, std::pair<std::weak_ptr<MediaPickupPresentation>, Views>> m_views;
    QTimer m_frames;
    QColor m_stroke = QColor(0, 0, 0, 0);
    QColor m_card = QColor(255, 255, 255);
    QColor m_text = QColor(0, 0, 0);
    QColor m_surface = QColor(255, 255, 255);
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace plenix::host
