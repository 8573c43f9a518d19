// The content artwork: the square of each size, how pictures sit in it, and how disabled
// artwork fades.

#include "app/uikit/ChromeContentArtwork.h"

#include "UikitTestSupport.h"

#include <QPainter>

namespace plenix::uikit::testing {
namespace {

using Source = ChromeContentArtworkSource;
using Size = ChromeContentArtworkSize;

// Each call makes a separate image of opaque red, easy to tell from a transparent canvas.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

TEST(ContentArtwork, EverySourceFillsExactlyItsSquare)
{
    testApplication();
    const std::pair<Size, ChromeContentArtworkMetrics> sizes[] = {{Size::caption, {16, 3}}, {Size::recent, {18, 4}},
        {Size::compact, {20, 4}}, {Size::prominent, {40, 10}}};
    // The 30 by 10 picture is not square: an artwork that took its size from its picture would
    // fail here.
    const Source sources[] = {Source {Source::Favicon {"ContentUnavailable"}}, Source::site(picture(30, 10)),
        Source {Source::Cover {"DownloadsImage"}}, Source::image(), Source::pending(), Source::unavailable()};
    for (const auto& [size, metrics] : sizes) {
        EXPECT_EQ(ChromeContentArtworkMetrics::of(size), metrics);
        for (const Source& source : sources) {
            ChromeContentArtwork artwork(source, size);
            EXPECT_EQ(artwork.size(), QSize(int(metrics.side), int(metrics.side)));
        }
    }
}

TEST(ContentArtwork, AWideCoverIsCroppedWhileAFaviconIsLetterBoxed)
{
    const QRectF square(0, 0, 40, 40);
    // Filling takes the larger scale, 40/100 = 0.4, giving 80 by 40; centring puts x at (40 - 80)
    // / 2 = -20.
    EXPECT_EQ(contentArtworkPictureRect(Source {Source::Cover {"x"}}, QSizeF(200, 100), square),
        QRectF(-20, 0, 80, 40));
    // Fitting takes the smaller scale, 40/200 = 0.2, giving 40 by 20 with (40 - 20) / 2 = 10 free
    // above and below.
    EXPECT_EQ(contentArtworkPictureRect(Source {Source::Favicon {"x"}}, QSizeF(200, 100), square),
        QRectF(0, 10, 40, 20));
    // The image is 1 by 1, yet the result follows the 200 by 100 size passed in.
    EXPECT_EQ(contentArtworkPictureRect(Source::site(picture(1, 1)), QSizeF(200, 100), square), QRectF(0, 10, 40, 20));

    // Drawn: the cover reaches the square's top edge in the middle, the favicon leaves a band.
    const Source site = Source::site(picture(200, 100));
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this the alpha check on the band would
    // mean nothing.
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        drawContentArtwork(painter, site, Size::prominent, QRectF(0, 0, 40, 40), Qt::black);
    }
    // The picture covers rows 10 to 29, so row 2 lies in the band and row 20 in the picture.
    EXPECT_EQ(qAlpha(canvas.pixel(20, 2)), 0) << "the favicon's band above it";
    EXPECT_EQ(canvas.pixel(20, 20), qRgb(255, 0, 0));
}

TEST(ContentArtwork, DisabledFaviconsAndCoversFadeAsFarAsADisabledIcon)
{
    const themes::ResolvedTheme theme = presetTheme();
    const double dimmed = theme.iconButton.disabledIcon.alpha;
    // With an alpha of 1 the faded and unfaded cases would expect the same number and prove
    // nothing.
    ASSERT_LT(dimmed, 1);
    struct Case {
        Source source;
        bool enabled;
        bool withTheme;
        double opacity;
    };
    // Fading needs three things together: a favicon or cover source, a disabled control and a
    // theme. The rows after the first two each drop one of them and expect full opacity.
    const Case cases[] = {
        {Source {Source::Favicon {"a"}}, false, true, dimmed},
        {Source {Source::Cover {"a"}}, false, true, dimmed},
        {Source {Source::Favicon {"a"}}, true, true, 1},
        {Source {Source::Favicon {"a"}}, false, false, 1},
        {Source::site(picture(2, 2)), false, true, 1},
        {Source::image(), false, true, 1},
        {Source::pending(), false, true, 1},
        {Source::unavailable(), false, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentArtworkOpacity(c.source, c.enabled, c.withTheme ? &theme : nullptr), c.opacity);
}

TEST(ContentArtwork, SourcesCompareByCaseAndPayload)
{
    EXPECT_NE((Source {Source::Favicon {"x"}}), (Source {Source::Cover {"x"}}));
    EXPECT_EQ((Source {Source::Favicon {"x"}}), (Source {Source::Favicon {"x"}}));
    const QImage image = picture(2, 2);
    EXPECT_EQ(Source::site(image), Source::site(image));
    // Both images hold the same red pixels, so QImage's own comparison would find them equal; the
    // sources still differ, because the images are separate ones.
    EXPECT_NE(Source::site(image), Source::site(picture(2, 2)));
    EXPECT_FALSE(contentArtworkPicture(Source {Source::Favicon {"DownloadsImage"}}).isNull());
}

} // namespace
} // namespace plenix::uikit::testing
