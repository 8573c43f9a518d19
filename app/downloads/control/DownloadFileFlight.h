#pragma once

// The flight of a file's tile from the click that started a download into the downloads button:
// a layer over the window content that takes no pointer input and is hidden from assistive
// technologies. While the shelf's receipt is a flight and the button's centre is known it flies
// the receipt item's tile along a thrown arc, one animation of its progress over the contact
// time, and tells the shelf when the tile is caught. With reduced motion, or without a start
// point, the catch plays at once and nothing flies. Main thread only.

// A Qt header first: moc stops at <concepts> when it comes before any Qt header.
#include <QWidget>

#include "app/bookmarks/BookmarkDragSession.h"
#include "app/downloads/panel/DownloadShelf.h"
#include "app/library/observation/Observation.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace plenix::downloads {

// Where the tile stands at a point of its flight.
struct DownloadTileTravel {
    struct Sample {
        QPointF centre;
        double scaleX = 1;
        double scaleY = 1;
        double opacity = 0;
    };
    // `progress` runs from 0 at take-off to 1 at contact.
    [[nodiscard]] static Sample sample(const bookmarks::BookmarkFlightAnimation& flight, double progress);
};

class DownloadFileFlight : public QWidget {
    Q_OBJECT
public:
    // Over `parent`, filling it; the target is the button's centre in the parent's coordinates.
    explicit DownloadFileFlight(QWidget* parent);
    ~DownloadFileFlight() override;

    void setShelf(DownloadShelf* shelf);
    void setTheme(const themes::ResolvedTheme& theme);
    void setReduced(bool reduced);
    // The downloads button's centre; none while it is not placed. A change during a flight retires it.
    void setTarget(std::optional<QPointF> target);

    bool flying() const;
    std::optional<DownloadTileTravel::Sample> shownTile() const;
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void start(const DownloadTransferRef& item, std::optional<DownloadPoint> origin);
    void stop();

    DownloadShelf* m_shelf = nullptr;
    std::optional<themes::ResolvedTheme> m_theme;
    bool m_reduced = false;
    std::optional<QPointF> m_target;
    DownloadTransferRef m_item;
    std::optional<bookmarks::BookmarkFlightAnimation> m_flight;
    double m_progress = 0;
    QVariantAnimation* m_animation;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::downloads
