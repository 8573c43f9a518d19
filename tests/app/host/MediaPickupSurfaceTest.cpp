// The pickup's views as real Qt widgets in a real window: the card's surface geometry, the
// guides' outline and fades, the card's art, texts and painting, and the window's views following
// its presentations.

#include "app/host/LinkPickup.h"
#include "app/host/MediaPickupSurface.h"
#include "app/host/MediaPickupViews.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/UikitTestSupport.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace plenix::host;

// Builds a card with a plain one-colour picture, so a painted pixel can be told from its
// surroundings by colour alone. The grip is a fraction of the card, from (0, 0) at its top left to
// (1, 1) at its bottom right. The picture's pixel size is the artwork size rounded to whole
// numbers.
PickupCard imageCard(QSizeF artwork, QPointF grip, QColor colour = Qt::red)
{
    PickupCard card;
    card.content = PickupCard::Content::image;
    card.artwork = artwork;
    card.grip = grip;
    card.image = QImage(artwork.toSize(), QImage::Format_ARGB32);
    card.image.fill(colour);
    card.placementSize = artwork;
    return card;
}

// Gives a test a shown 800 by 600 window to parent its widgets to. The constructor waits for
// exposure, and uses EXPECT because gtest's ASSERT macros return from the function and cannot be
// used in a constructor; a failed wait is therefore recorded and the test runs on.
struct Window {
    QWidget top;
    Window()
    {
        top.resize(800, 600);
        top.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
    }
};

TEST(MediaPickupSurface, PrepareSizesTheCardViewWithItsMarginAndPutsTheGripOnTheRimmedCard)
{
    Window window;
    MediaPickupSurface surface(&window.top);
    surface.setGeometry(0, 0, 800, 600);
    // The artwork of 186 by 124 gets a rim of 3 on each side, which makes a card of 192 by 130,
    // and a margin of 96 on each side makes the view 384 by 322. A centred grip is then at 96 + 96
    // = 192 and 96 + 65 = 161, and the bottom right one at 96 + 192 = 288 and 96 + 130 = 226.
    const struct {
        QPointF grip;
        QPointF surfaceGrip;
    } cases[] = {{{0.5, 0.5}, {192, 161}}, {{0, 0}, {96, 96}}, {{1, 1}, {288, 226}}};
    for (const auto& c : cases) {
        surface.prepare(imageCard(QSizeF(186, 124), c.grip));
        EXPECT_EQ(surface.contentFrame().size(), QSizeF(384, 322));
        EXPECT_EQ(surface.grip(), c.surfaceGrip) << c.grip.x();
    }
    // Placed, the grip (here the card's bottom right) is under the window point and the card is
    // the view inset by 96.
    surface.place(QPointF(400, 300));
    // The loop's last case left the grip at (1, 1), so the card's far corner is at (400, 300) and
    // its origin is (208, 170).
    EXPECT_EQ(surface.cardRect(), QRectF(400 - 192, 300 - 130, 192, 130));
}

TEST(MediaPickupSurface, PrepareAfterAMagnifiedLandingRestoresOneAndDropsThePendingDissolve)
{
    Window window;
    MediaPickupSurface surface(&window.top);
    surface.setGeometry(0, 0, 800, 600);
    surface.prepare(imageCard(QSizeF(186, 124), QPointF(0.5, 0.5)));
    // The magnification and the dissolve are both set before the landing, so that the landing is
    // laid out with the first and the second is still pending when the next card is prepared.
    surface.setBackingMagnification(2);
    surface.dissolveAtDestination();
    EXPECT_TRUE(surface.land(QRectF(100, 100, 400, 300)));
    // Magnified twice, the card view is laid out in half-sized units.
    EXPECT_EQ(surface.contentFrame(), QRectF(50 - 96, 50 - 96, 200 + 192, 150 + 192));
    EXPECT_EQ(surface.cardRect(), QRectF(100, 100, 400, 300));
    EXPECT_TRUE(surface.content().dissolvePending());
    // A surface is used again for the next card, so nothing of the last landing may leak into it.
    // At magnification 1 the new artwork gives 100 + 6 + 192 = 298 by 50 + 6 + 192 = 248; a
    // leftover factor of 2 would show here.
    surface.prepare(imageCard(QSizeF(100, 50), QPointF(0, 0)));
    EXPECT_EQ(surface.backingMagnification(), 1);
    EXPECT_FALSE(surface.content().dissolvePending());
    EXPECT_EQ(surface.contentFrame().size(), QSizeF(298, 248));
}

// The result of land says whether the card moved. Repeating a rectangle must return false and
// leave the view's geometry as it was, while a shift of one unit already counts as a new landing.
TEST(MediaPickupSurface, TheSameLandingTwiceChangesNothing)
{
    Window window;
    MediaPickupSurface surface(&window.top);
    surface.setGeometry(0, 0, 800, 600);
    surface.prepare(imageCard(QSizeF(186, 124), QPointF(0.5, 0.5)));
    const QRectF to(120, 80, 300, 200);
    EXPECT_TRUE(surface.land(to));
    const QRect placed = surface.content().geometry();
    EXPECT_FALSE(surface.land(to));
    EXPECT_EQ(surface.content().geometry(), placed);
    EXPECT_EQ(surface.cardRect(), to);
    EXPECT_TRUE(surface.land(to.translated(1, 0)));
}

TEST(MediaPickupSurface, TheCardIsPaintedUnderThePointerAndNothingAroundIt)
{
    Window window;
    MediaPickupSurface surface(&window.top);
    surface.setGeometry(0, 0, 800, 600);
    surface.show();
    const PickupCard card = imageCard(QSizeF(186, 124), QPointF(0.5, 0.5), QColor(0, 0, 255));
    surface.prepare(card);
    // With the centred grip at (400, 300) the 192 by 130 card covers x from 304 to 496 and y from
    // 235 to 365, which is what the pixel positions below are worked out from.
    surface.place(QPointF(400, 300));
    surface.content().show(card, std::nullopt);
    EXPECT_EQ(surface.content().accessibleName(), QStringLiteral("Image drag preview"));
    // The grab renders the surface with its children. Its pixels are read at widget coordinates,
    // which match at a device pixel ratio of 1.
    const QImage shot = surface.grab().toImage();
    shot.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/media-pickup-card.png"));
    EXPECT_EQ(QColor(shot.pixel(400, 300)), QColor(0, 0, 255));
    // The rounded corner of the picture clips it: the corner pixel of the rim is not blue.
    EXPECT_NE(QColor(shot.pixel(400 - 96 + 3, 300 - 64 + 3)), QColor(0, 0, 255));
    // The pixel (10, 10) lies in the 96 wide margin. It is read from the card view's own grab,
    // because in the surface's grab whatever lies behind the view could hide a margin that is not
    // transparent.
    EXPECT_EQ(qAlpha(surface.content().grab().toImage().pixel(10, 10)), 0) << "the margin is clear";
    surface.content().clear();
    EXPECT_NE(QColor(surface.grab().toImage().pixel(400, 300)), QColor(0, 0, 255));
}

// The outline is inset by half a unit, or by a quarter of the side when the slot is tiny: a 1 by 1
// slot keeps a 0.5 by 0.5 outline. The radius is 24 times the scale, but at most half the smaller
// side, so 39 high gives 19.5 and not 24.
TEST(MediaPickupGuideSurface, TheOutlineLiesInsideItsSlotWithCornersOf24TimesTheScale)
{
    const struct {
        QRectF bounds;
        double scale;
        QRectF rect;
        double radius;
    } cases[] = {
        {{0, 0, 100, 40}, 1, {0.5, 0.5, 99, 39}, 19.5},
        {{10, 20, 200, 200}, 0.5, {10.5, 20.5, 199, 199}, 12},
        {{0, 0, 1, 1}, 1, {0.25, 0.25, 0.5, 0.5}, 0.25},
    };
    for (const auto& c : cases) {
        const auto shape = MediaPickupGuideSurface::outlineShape(c.bounds, c.scale);
        EXPECT_EQ(shape.rect, c.rect) << c.bounds.width();
        EXPECT_DOUBLE_EQ(shape.radius, c.radius) << c.bounds.width();
    }
}

TEST(MediaPickupGuideSurface, StrokesAndShowing)
{
    Window window;
    MediaPickupGuideSurface connector(MediaPickupGuideSurface::Kind::connector, &window.top);
    MediaPickupGuideSurface outline(MediaPickupGuideSurface::Kind::outline, &window.top);
    EXPECT_DOUBLE_EQ(connector.pen().widthF(), 1.5);
    EXPECT_EQ(connector.pen().capStyle(), Qt::RoundCap);
    EXPECT_EQ(connector.pen().joinStyle(), Qt::RoundJoin);
    EXPECT_DOUBLE_EQ(outline.pen().widthF(), 1);
    // Qt counts dash lengths in pen widths, so with this pen of width 1 the dashes are 4 long and
    // the gaps 3.
    EXPECT_EQ(outline.pen().dashPattern(), QList<qreal>({4, 3}));
    EXPECT_EQ(outline.pen().joinStyle(), Qt::RoundJoin);
    // The guides lie over other widgets, so mouse events have to pass through them to whatever is
    // below.
    EXPECT_TRUE(connector.testAttribute(Qt::WA_TransparentForMouseEvents));

    // No path on a hidden stroke does nothing; a path shows; another is swapped in while shown.
    connector.show(std::nullopt);
    EXPECT_EQ(connector.pathsShown(), 0);
    EXPECT_EQ(connector.targetOpacity(), 0);
    QPainterPath line(QPointF(0, 0));
    line.lineTo(100, 50);
    connector.show(line);
    EXPECT_EQ(connector.targetOpacity(), 1);
    QPainterPath other(QPointF(10, 0));
    other.lineTo(30, 70);
    connector.show(other);
    // Counts one for the first path and one for its replacement; the earlier call without a path
    // added nothing.
    EXPECT_EQ(connector.pathsShown(), 2);
    EXPECT_EQ(connector.path(), other);
    // Hidden, it fades out as it was drawn.
    connector.show(std::nullopt);
    EXPECT_EQ(connector.targetOpacity(), 0);
    EXPECT_EQ(connector.path(), other);
    // The target changes at once, but the opacity gets there through a fade, so the test has to
    // run the event loop until it reaches 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return connector.opacity() == 0; }));

    // The same landing twice draws once; cleared, it draws again.
    outline.setGeometry(0, 0, 800, 600);
    const PickupLanding landing {QPointF(), 1, QRectF(100, 100, 100, 40)};
    outline.showOutline(landing);
    outline.showOutline(landing);
    // A landing equal to the remembered one is skipped, which spares a redraw when the same
    // landing is reported again.
    EXPECT_EQ(outline.pathsShown(), 1);
    EXPECT_EQ(outline.path().boundingRect(), QRectF(100.5, 100.5, 99, 39));
    // Forgetting the remembered rectangle is what makes an equal landing count as new.
    outline.clearOutlineRect();
    outline.showOutline(landing);
    EXPECT_EQ(outline.pathsShown(), 2);
    outline.showOutline(std::nullopt);
    EXPECT_FALSE(outline.outlineRect());
    EXPECT_EQ(outline.targetOpacity(), 0);
}

// The rim and the clip radius shrink in step between the layout's two heights. At 230, halfway
// from 130 to 330, the rim is 3 × 0.5 = 1.5 and the radius 11 × 0.5 = 5.5. Heights outside that
// range are held at its ends, so 100 gives the full rim and 400 none.
TEST(MediaPickupContents, TheImageArtsRimFollowsTheCardsHeightAsItLands)
{
    const auto plain = MediaPickupArt::imageArt(QSizeF(192, 130), std::nullopt);
    EXPECT_EQ(plain.rim, 3);
    EXPECT_EQ(plain.picture, QRectF(3, 3, 186, 124));
    EXPECT_EQ(plain.clipRadius, 11);
    const LandingLayout layout {130, 330, 3, 0};
    const struct {
        double height;
        double rim;
        double clip;
    } cases[] = {{230, 1.5, 5.5}, {100, 3, 11}, {400, 0, 0}, {130, 3, 11}, {330, 0, 0}};
    for (const auto& c : cases) {
        const auto art = MediaPickupArt::imageArt(QSizeF(300, c.height), layout);
        EXPECT_DOUBLE_EQ(art.rim, c.rim) << c.height;
        EXPECT_DOUBLE_EQ(art.clipRadius, c.clip) << c.height;
    }
    // Without a rim the picture takes the whole card, so a landed image fills its destination edge
    // to edge.
    EXPECT_EQ(MediaPickupArt::imageArt(QSizeF(300, 400), layout).picture, QRectF(0, 0, 300, 400));
    // Heights too close to tell apart: the resting rim at every height.
    EXPECT_EQ(MediaPickupArt::imageArt(QSizeF(300, 50), LandingLayout {130, 130.005, 3, 1}).rim, 1);
    // A rim of half the smaller side leaves nothing to draw.
    EXPECT_TRUE(MediaPickupArt::imageArt(QSizeF(6, 40), std::nullopt).picture.isEmpty());
}

TEST(MediaPickupContents, TheCarriedPictureRaisesItsAlphaByAThird)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 150));
    image.setPixel(1, 0, qRgba(10, 20, 30, 255));
    // Converted to a known format first, so that the pixels compared below do not depend on the
    // format the picture comes back in.
    const QImage raised = MediaPickupArt::carriedPicture(image).convertToFormat(QImage::Format_ARGB32);
    // 150 × 4 / 3 = 200. The opaque pixel would come to 340 and is held at 255. Red may be off by
    // one, because changing alpha and converting can round the colours.
    EXPECT_EQ(qAlpha(raised.pixel(0, 0)), 200);
    EXPECT_NEAR(qRed(raised.pixel(0, 0)), 200, 1);
    EXPECT_EQ(raised.pixel(1, 0), qRgba(10, 20, 30, 255));
}

TEST(MediaPickupContents, LabelsAndIdentifiers)
{
    PickupCard image = imageCard(QSizeF(10, 10), QPointF());
    PickupCard link;
    link.content = PickupCard::Content::link;
    // The card shares its preview, so the states set on it below change the label without touching
    // the card. A link's label follows the preview's state, while its identifier depends on the
    // flag passed in.
    link.preview = std::make_shared<LinkPickupPreview>(QSizeF(400, 300));
    EXPECT_EQ(MediaPickupContents::label(image), QStringLiteral("Image drag preview"));
    EXPECT_EQ(MediaPickupContents::label(link), QStringLiteral("Loading link preview"));
    link.preview->setState(LinkPickupPreview::Painted {QImage(4, 4, QImage::Format_RGB32), "Docs"});
    EXPECT_EQ(MediaPickupContents::label(link), QStringLiteral("Link drag preview, Docs"));
    link.preview->setState(LinkPickupPreview::Unavailable {"The server did not answer."});
    EXPECT_EQ(MediaPickupContents::label(link), QStringLiteral("Page unavailable, The server did not answer."));
    EXPECT_EQ(MediaPickupContents::identifier(image, false), QStringLiteral("webpage.mediaPickup"));
    EXPECT_EQ(MediaPickupContents::identifier(image, true), QStringLiteral("webpage.mediaPickup"));
    EXPECT_EQ(MediaPickupContents::identifier(link, false), QStringLiteral("webpage.linkPickup"));
    EXPECT_EQ(MediaPickupContents::identifier(link, true), QStringLiteral("webpage.linkLanding"));
}

TEST(MediaPickupViews, EachPresentationGetsItsGuidesAndCardWhileItShows)
{
    Window window;
    QWidget connector(&window.top), outline(&window.top), pickups(&window.top);
    // The three places have the same geometry, so one set of coordinates serves the card, the
    // connector and the outline.
    for (QWidget* place : {&connector, &outline, &pickups}) {
        place->setGeometry(0, 0, 800, 600);
        place->show();
    }
    PickupLayers layers;
    bool shows = true;
    // The views get a way to look up the layers and to ask whether a plenix shows, not fixed
    // values. Both lambdas read the locals by reference, so a later change of shows takes effect
    // at the next refresh.
    MediaPickupViews views(
        {&connector, &outline, &pickups}, [&] { return &layers; },
        [&](std::uint64_t plenix) { return shows && plenix == 7; });
    auto& top = layers.top();
    top.motion = PickupMotion::tracking;
    top.trackingID = "lift";
    top.placedOnPlenix = 7;
    top.card = imageCard(QSizeF(186, 124), QPointF(0.5, 0.5));
    top.pointer = QPointF(300, 200);
    top.isInside = true;
    QPainterPath path(QPointF(10, 10));
    path.lineTo(300, 200);
    top.connectorPath = path;
    top.outline = PickupLanding {QPointF(), 1, QRectF(200, 150, 200, 100)};
    views.refresh();
    const auto* made = views.viewsOf(&top);
    ASSERT_TRUE(made && made->surface && made->connector && made->outline);
    // The centred grip is at the pointer (300, 200), which puts the 192 by 130 card at (204, 135).
    EXPECT_EQ(made->surface->cardRect(), *top.cardRect());
    EXPECT_TRUE(made->surface->content().hasCard());
    EXPECT_EQ(made->surface->content().objectName(), QStringLiteral("webpage.mediaPickup"));
    EXPECT_EQ(made->connector->path(), path);
    EXPECT_EQ(made->connector->targetOpacity(), 1);
    EXPECT_EQ(made->outline->outlineRect(), QRectF(200, 150, 200, 100));
    EXPECT_TRUE(made->surface->isVisible());
    // Both guides stroke in the theme's content connector colour.
    const auto theme = plenix::uikit::testing::presetTheme();
    // A new theme recolours the strokes already made, with no refresh in between.
    views.setTheme(theme);
    const QColor connectorColour =
        plenix::uikit::toQColor(plenix::uikit::roleColor(theme.content, plenix::themes::ThemeRole::connector));
    EXPECT_EQ(made->connector->stroke(), connectorColour);
    EXPECT_EQ(made->outline->stroke(), connectorColour);

    // Out of the window's content the card goes; on another plenix nothing shows.
    top.isInside = false;
    views.refresh();
    // Leaving the content drops the card but keeps the surface, so the same widgets serve when the
    // pointer comes back.
    EXPECT_FALSE(made->surface->content().hasCard());
    shows = false;
    views.refresh();
    EXPECT_FALSE(made->surface->isVisible());
    EXPECT_FALSE(made->connector->isVisible());

    // A released pickup keeps its views; its landing card covers where it flies to.
    shows = true;
    top.isInside = true;
    layers.releaseCurrent();
    // Copying the shared pointer keeps the presentation alive after it is erased below, so the
    // last lookup by address asks about a live object.
    auto released = layers.presentations.front();
    released->motion = PickupMotion::landing;
    released->shownAt = QRectF(500, 300, 240, 160);
    views.refresh();
    // Views are found by the presentation's address, so releasing must keep the object and move on
    // to a new current one, which gets views of its own.
    ASSERT_EQ(views.viewsOf(released.get()), made);
    EXPECT_EQ(made->surface->cardRect(), QRectF(500, 300, 240, 160));
    EXPECT_EQ(made->surface->content().objectName(), QStringLiteral("webpage.mediaPickup"));
    ASSERT_TRUE(views.viewsOf(&layers.top()));
    // Gone from the list, its views go.
    const QPointer<MediaPickupSurface> surface = made->surface;
    layers.presentations.erase(layers.presentations.begin());
    views.refresh();
    EXPECT_FALSE(views.viewsOf(released.get()));
    EXPECT_FALSE(surface);
}

} // namespace
