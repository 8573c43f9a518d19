#pragma once

// The icon inside the window's downloads button: a folder with its arrow cut out while nothing
// happens, the arrow bobbing while downloads receive, the arrow dipping when a flying tile lands,
// and for a moment after the last download of a run is saved, the folder morphing into a disc
// with a check mark cut out of it. It reads the window's shelf and changes nothing outside
// itself; hidden from assistive technologies, since the button carries the label.

// A Qt header first: moc stops at <concepts> when it comes before any Qt header.
#include <QWidget>

#include "app/downloads/panel/DownloadShelf.h"
#include "app/library/observation/Observation.h"

#include <QPainterPath>
#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace plenix::downloads {

// The outline from the folder (progress 0) to the disc with its check (progress 1), in a
// 24-unit design box fitted into the largest square centred in the rectangle.
struct DownloadCompletionShape {
    static constexpr double checkStart = 0.18;

    // Clamped into 0…1; not a number counts as 0.
    [[nodiscard]] static double clampedProgress(double progress);
    // The share of the check mark's length drawn: none up to 0.18, all of it at 1.
    [[nodiscard]] static double checkFraction(double progress);
    [[nodiscard]] static QPainterPath path(const QRectF& rect, double progress);
    // The check mark's open polyline, trimmed to `fraction` of its length, in design units.
    [[nodiscard]] static QPainterPath check(double fraction);
};

// How the glyph's image reacts to a catch `elapsed` seconds ago: moved down by a share of its
// height, or with reduced motion dimmed in place.
struct DownloadContact {
    struct Sample {
        double offset = 0; // points down
        double opacity = 1;
    };
    [[nodiscard]] static Sample sample(double elapsed, double height, bool reduced);
};

class DownloadReceiverGlyph : public QWidget {
    Q_OBJECT
public:
    // The bob moves the arrow down by 0.6 of the 24 design units.
    static constexpr double bobUnits = 0.6;

    DownloadReceiverGlyph(DownloadShelf* shelf, bool reduced, QWidget* parent = nullptr);
    ~DownloadReceiverGlyph() override;

    void setShelf(DownloadShelf* shelf);
    void setReduced(bool reduced);
    // The button is shown; a hidden button keeps the mark it showed last.
    void setButtonVisible(bool visible);

    bool complete() const { return m_complete; }
    // Downloads receive with nothing flying or being caught: the arrow bobs.
    bool receiving() const;
    double shownProgress() const { return m_progress; }
    // The arrow's bob and the catch's offset as drawn now, in points down.
    double arrowOffset() const;

    QSize sizeHint() const override { return QSize(20, 20); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void setComplete(bool complete);

    DownloadShelf* m_shelf = nullptr;
    bool m_reduced = false;
    bool m_visible = true;
    bool m_complete = false;
    double m_progress = 0;
    double m_bob = 0;
    QVariantAnimation* m_morph;
    QVariantAnimation* m_bobbing;
    QTimer* m_catchFrames;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::downloads
