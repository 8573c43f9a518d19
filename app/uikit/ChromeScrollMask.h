#pragma once

#include <QGradientStops>
#include <QGraphicsEffect>

namespace plenix::uikit {

// At which ends a scrolling strip has more content than it shows.
struct ChromeScrollEdges {
    bool leading = false;
    bool trailing = false;

    friend bool operator==(const ChromeScrollEdges&, const ChromeScrollEdges&) = default;
};

// Fades a scrolling strip out over 16 points at each end named by its edges, by composing the
// strip with an axial white-to-clear gradient (DestinationIn). With no edge set the content shows
// unchanged.
class ChromeScrollMask : public QGraphicsEffect {
public:
    static constexpr double fadeLength = 16;

    explicit ChromeScrollMask(Qt::Orientation axis, QObject* parent = nullptr);

    Qt::Orientation axis() const { return m_axis; }
    ChromeScrollEdges edges() const { return m_edges; }
    void setEdges(ChromeScrollEdges edges);
    // The masked extent along the axis in points; 0 (not measured yet) takes the content's own.
    double length() const { return m_length; }
    void setLength(double length);

    // The fade's share of the length: 16 / length, at most a half, and a half below one point.
    static double fadeFraction(double length);
    // The mask's four stops, from the leading end (the top of a vertical strip) to the trailing.
    static QGradientStops stops(ChromeScrollEdges edges, double length);

protected:
    void draw(QPainter* painter) override;

private:
    Qt::Orientation m_axis;
    ChromeScrollEdges m_edges;
    double m_length = 0;
};

} // namespace plenix::uikit
