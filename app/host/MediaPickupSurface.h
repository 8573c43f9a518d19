#pragma once

// The views that draw a pickup over the board: the card under the pointer (`MediaPickupSurface`
// holding the card view `MediaPickupContents`) and the two guides (`MediaPickupGuideSurface`):
// the connector from the source frame to the card and the dashed outline of the landing slot.
// None of them takes pointer input. Rectangles handed to them are in window coordinates.

#include "app/host/PagePickup.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace plenix::host {

class LinkPickupPreview;

// How an image card's rim follows its height while it resizes toward its destination.
struct LandingLayout {
    double startHeight = 0;
    double endHeight = 0;
    double pickupRim = 3;
    double restingRim = 0;
};

namespace MediaPickupArt {
constexpr double margin = 96;
constexpr double rim = 3;
constexpr double cardRadius = 14;
constexpr double linkRadius = 11;
constexpr float alphaGain = 1.3333334f;
constexpr double insertionScale = 0.94;

// Where the picture of an image card of `size` is drawn and how it is clipped; an empty picture
// rectangle draws nothing.
struct ImageArt {
    double rim = 0;
    QRectF picture;
    double clipRadius = 0;
};
ImageArt imageArt(QSizeF size, const std::optional<LandingLayout>& layout);
// The picture with its alpha raised by the carried image's gain, premultiplied.
QImage carriedPicture(const QImage& image);
} // namespace MediaPickupArt

// The card view: the picked-up image or the link's preview on a rounded card, raised while it is
// carried and flat while it lands.
class MediaPickupContents final : public QWidget {
public:
    explicit MediaPickupContents(QWidget* parent);

    // The texts the card gives assistive technologies.
    static QString label(const PickupCard& card);
    static QString identifier(const PickupCard& card, bool landing);

    void show(const PickupCard& card, const std::optional<LandingLayout>& layout);
    void clear();
    bool hasCard() const { return m_card.has_value(); }
    void setColours(QColor card, QColor text, QColor surface);
    // The painter scale of the surface holding it.
    void setMagnification(double magnification);
    // The next change of picture cross-fades from the last one in 0.12 s.
    void dissolve();
    bool dissolvePending() const { return m_dissolvePending; }
    void dropDissolve();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCard(QPainter& painter, const QRectF& card);
    std::optional<PickupCard> m_card;
    std::optional<LandingLayout> m_layout;
    // The card's image with its alpha gain, made once per image.
    QImage m_picture;
    qint64 m_pictureKey = 0;
    QColor m_cardColour = QColor(255, 255, 255);
    QColor m_textColour = QColor(0, 0, 0);
    QColor m_surfaceColour = QColor(255, 255, 255);
    double m_magnification = 1;
    bool m_dissolvePending = false;
    QImage m_previous;
    double m_fade = 1;
    QPointer<QVariantAnimation> m_fader;
};

// The card's surface, covering the window's content; its only child is the card view, whose
// rectangle is the card's outset by the 96-point margin.
class MediaPickupSurface final : public QWidget {
public:
    explicit MediaPickupSurface(QWidget* parent);

    MediaPickupContents& content() const { return *m_content; }
    // The card's press point in the card view, which lies under the pointer while carried.
    QPointF grip() const { return m_grip; }
    double backingMagnification() const { return m_magnification; }
    // Magnifies what the surface holds: its logical size is its size divided by `magnification`.
    void setBackingMagnification(double magnification);
    // A new card: magnification 1, no pending dissolve, the card view sized for it.
    void prepare(const PickupCard& card);
    // Puts the grip under the window point.
    void place(QPointF windowPoint);
    // The card covers the window rectangle; false when its view was already there.
    bool land(QRectF windowRect);
    void dissolveAtDestination() { m_content->dissolve(); }
    // The card's rectangle in the window.
    QRectF cardRect() const;
    // The card view's rectangle in the surface's logical units.
    QRectF contentFrame() const { return m_frame; }

private:
    QPointF fromWindow(QPointF point) const;
    void applyFrame();
    MediaPickupContents* m_content;
    QPointF m_grip;
    QRectF m_frame;
    double m_magnification = 1;
};

// A guide: the connector (1.5 pt, round caps and joins) or the landing outline (1 pt, dashes of 4
// and 3, round joins), fading in and out in 0.12 s.
class MediaPickupGuideSurface final : public QWidget {
public:
    enum class Kind { connector, outline };
    MediaPickupGuideSurface(Kind kind, QWidget* parent);

    Kind kind() const { return m_kind; }
    // The path in the view's coordinates, or a fade out of the one drawn.
    void show(std::optional<QPainterPath> path);
    // The window path of a connector, moved into the view.
    void showWindowPath(std::optional<QPainterPath> windowPath);
    // The rounded outline inside the landing's bounds, or none.
    void showOutline(const std::optional<PickupLanding>& landing);
    void clearOutlineRect() { m_outlineRect.reset(); }
    const std::optional<QRectF>& outlineRect() const { return m_outlineRect; }
    void setStroke(QColor colour);
    QColor stroke() const { return m_colour; }
    // The opacity the stroke heads for and the one on screen.
    double targetOpacity() const { return m_target; }
    double opacity() const { return m_opacity; }
    const QPainterPath& path() const { return m_path; }
    // How many times a path was set.
    int pathsShown() const { return m_pathsShown; }

    // The outline of a slot of `bounds` (view coordinates) at the board's `scale`, for a stroke
    // of `lineWidth`.
    struct Outline {
        QRectF rect;
        double radius = 0;
    };
    static Outline outlineShape(QRectF bounds, double scale, double lineWidth = 1);
    QPen pen() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QPainterPath m_path;
    QColor m_colour;
    double m_opacity = 0;
    double m_target = 0;
    int m_pathsShown = 0;
    std::optional<QRectF> m_outlineRect;
    QPointer<QVariantAnimation> m_fade;
};

} // namespace plenix::host
