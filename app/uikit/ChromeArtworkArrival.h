#pragma once

// The one-off highlight that marks something arriving at a content artwork: a glow that travels
// once round the artwork's rounded outline in 1.5 s, throwing off 14 short-lived particles,
// bending towards a hovering pointer; under reduced motion the outline glows evenly in place.
// Decoration only: it takes no pointer events and is hidden from accessibility.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointF>
#include <QUuid>
#include <QWidget>

#include "app/plenixes/themes/ThemeResolver.h"
#include "app/uikit/ChromeContentArtwork.h"

#include <optional>
#include <vector>

class QVariantAnimation;

namespace plenix::uikit {

struct ArtworkArrivalGeometry {
    double overlay;     // the overlay square's side: the artwork's plus 8 on every side
    double side;        // the artwork's side
    double radius;      // the artwork's corner radius
    double half;        // half the artwork's side
    double reach;       // how far the pointer steers fully
    double gradientEnd; // 0.85 of the side
    static ArtworkArrivalGeometry of(ChromeContentArtworkSize size);
};

// One frame of the highlight, in the overlay's coordinates (origin at its top-left corner).
struct ArtworkArrivalFrame {
    struct Particle {
        QPointF centre;
        double radius = 0;
        double opacity = 0; // already multiplied by the envelope
    };
    double opacity = 0; // the envelope: fades in over 0.12 s and out over the last 0.4 s
    double weight = 0;  // how far the pointer steers the highlight
    QPointF highlight;  // the bright spot
    std::vector<Particle> particles;

    static constexpr double duration = 1.5;
    static constexpr int particleCount = 14;
    static double smoothstep(double x);
    // When particle `index` is born, in seconds into the run.
    static double birth(int index) { return 0.055 * index; }
    // The point of the outline in direction `angle` from its centre, pushed `drift` further out.
    static QPointF outlinePoint(const ArtworkArrivalGeometry& geometry, double angle, double drift);
    // The whole frame at `progress` (0 to 1) with the pointer in the artwork's coordinates.
    static ArtworkArrivalFrame at(ChromeContentArtworkSize size, double progress, QPointF pointer, double tracking,
        bool reduced);
};

// The overlay over one artwork. It plays an arrival when handed a request it has not started
// last; withdrawing the request fades the highlight out.
class ChromeArtworkArrival final : public QWidget {
    Q_OBJECT
public:
    // `artwork` is the artwork it lies over; the overlay centres itself on it.
    ChromeArtworkArrival(QWidget* artwork, ChromeContentArtworkSize size);

    void setRequest(std::optional<QUuid> request);
    void setTheme(std::optional<themes::ResolvedTheme> theme);
    void setReduced(bool reduced) { m_reduced = reduced; }
    // A hover at `pointer` in the artwork's coordinates, or its end.
    void hover(std::optional<QPointF> pointer);

    const std::optional<QUuid>& active() const { return m_active; }
    double progress() const { return m_progress; }
    double visibility() const { return m_visibility; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void finish(const QUuid& id);

    QWidget* m_artwork;
    ChromeContentArtworkSize m_size;
    std::optional<themes::ResolvedTheme> m_theme;
    bool m_reduced = false;
    std::optional<QUuid> m_active;
    std::optional<QUuid> m_consumed;
    double m_progress = 0;
    double m_visibility = 1;
    QPointF m_pointer;
    double m_tracking = 0;
    std::optional<QUuid> m_runId;
    std::optional<QUuid> m_fadeId;
    QVariantAnimation* m_run = nullptr;
    QVariantAnimation* m_fade = nullptr;
};

} // namespace plenix::uikit
