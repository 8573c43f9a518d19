// Caption rasters: measured lines, their cuts, the three-row picture, the record and cut buffer
// sent for it, and the loading element over the caption.
#include "app/frames/header/CaptionRaster.h"
#include "app/frames/header/LoadingAccessibility.h"

#include "HeaderTestSupport.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace plenix::frames {
namespace {

// Renders captions to images and checks them against lines measured separately with the same
// fonts. renderCaption() turns an artwork into a picture of three rows, a metrics record and one
// packed buffer of cuts; CaptionUpload compares artworks and hands these results to a callback
// when something changed. The last test leaves rasters behind and reads the loading element
// through Qt's accessibility interface. This frame target supplies the 3 and 17 that the upload
// and the element's name must carry.
const FrameTarget frame {3, 17};

// The inks are red, blue and half green so that inkSpan() can tell the three rows' text apart by
// colour alone.
CaptionArtwork artwork(QString title, QString domain, double scale = 1)
{
    CaptionArtwork a;
    a.title = std::move(title);
    a.domain = std::move(domain);
    a.idleInk = {1, 0, 0, 1};
    a.titleInk = {0, 0, 1, 1};
    a.suffixInk = {0, 0.5, 0, 1};
    a.scale = scale;
    return a;
}

// The raster carries its cuts as plain bytes. Copying them into floats avoids any assumption about
// the buffer's alignment. The order is idle title, revealed title, domain.
std::vector<float> cutsOf(const CaptionRaster& raster)
{
    std::vector<float> cuts(raster.cuts.size() / sizeof(float));
    std::memcpy(cuts.data(), raster.cuts.data(), cuts.size() * sizeof(float));
    return cuts;
}

// The x range of pixels of `ink` in a row band of the raster, in points; none as (-1, -1).
std::pair<double, double> inkSpan(const QImage& image, double rowTop, const QColor& ink, double fromX = 0)
{
    const double s = image.devicePixelRatio();
    // In premultiplied form a half covered red pixel would read as dark red and miss the colour
    // test; straight alpha gives back the full ink.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    int first = -1;
    int last = -1;
    for (int y = int(rowTop * s); y < int((rowTop + 20) * s); ++y) {
        for (int x = int(fromX * s); x < image.width(); ++x) {
            const QColor c = testing::readColour(straight, x, y);
            // Antialiased ink keeps its hue; only its alpha varies.
            if (c.alpha() > 100 && std::abs(c.red() - ink.red()) < 40 && std::abs(c.green() - ink.green()) < 40
                && std::abs(c.blue() - ink.blue()) < 40) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    // Adding 1 makes the end exclusive before scaling. At scale 2, pixels 50 to 57 give the span
    // 25 to 29.
    return {first < 0 ? -1 : first / s, last < 0 ? -1 : (last + 1) / s};
}

TEST(CaptionRasterTest, TitlesOfEveryDirectionAreMeasuredAndDrawnFromTheirLeadingEdge)
{
    struct Case {
        const char* name;
        QString title;
        QString domain;
    };
    for (const Case& c : {Case {"latin", QStringLiteral("Example Domain"), QStringLiteral("example.com")},
             Case {"rtl", QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"),
                 QStringLiteral("example.co.il")},
             Case {"mixed", QStringLiteral("Hello \u05E9\u05DC\u05D5\u05DD world \u0645\u0631\u062D\u0628\u0627"),
                 QStringLiteral("mixed.example")},
             Case {"no domain", QStringLiteral("Local file"), QString()}}) {
        SCOPED_TRACE(c.name);
        const auto raster = renderCaption(artwork(c.title, c.domain));
        ASSERT_TRUE(raster);
        const PlenixCaptionMetrics& m = raster->metrics;
        // The idle title is measured at 14 normal, the revealed one at 13 medium. Their widths and
        // cuts therefore differ for the same text, and the raster has to carry both sets.
        const CaptionLine idle(c.title, 14, QFont::Normal);
        const CaptionLine revealed(c.title, 13, QFont::Medium);
        const CaptionLine separator(QStringLiteral("/"), 13, QFont::Normal);
        EXPECT_EQ(m.title_width, float(idle.width()));
        // The fields named domain_width and domain_cuts describe the revealed title. The domain's
        // own width is part of suffix_width.
        EXPECT_EQ(m.domain_width, float(revealed.width()));
        EXPECT_EQ(m.domain_x, 62.f);
        EXPECT_EQ(m.title_cuts, idle.cuts().size());
        EXPECT_EQ(m.domain_cuts, revealed.cuts().size());
        EXPECT_GT(m.title_width, 20.f);
        // Widths are whole points, rounded up.
        EXPECT_EQ(m.title_width, std::ceil(m.title_width));

        // Every line's cuts ascend strictly inside its width.
        const std::vector<float> cuts = cutsOf(*raster);
        // Must stop the test on failure: taking a span beyond the vector's end below would be
        // undefined.
        ASSERT_GE(cuts.size(), std::size_t(m.title_cuts + m.domain_cuts));
        const auto inside = [](std::span<const float> line, double width) {
            return std::ranges::is_sorted(line)
                && std::ranges::all_of(line, [width](float cut) { return cut > 0 && cut < width; });
        };
        EXPECT_TRUE(inside(std::span(cuts).first(m.title_cuts), m.title_width));
        EXPECT_TRUE(inside(std::span(cuts).subspan(m.title_cuts, m.domain_cuts), m.domain_width));
        // Two of the three counts are read from the record; the domain's is whatever remains in
        // the buffer.
        const std::size_t domainCuts = cuts.size() - m.title_cuts - m.domain_cuts;
        if (c.domain.isEmpty()) {
            EXPECT_EQ(m.suffix_width, 0.f);
            EXPECT_EQ(domainCuts, 0u);
            // Without a domain the separator does not count towards the natural width either,
            // although its row is still drawn.
            EXPECT_DOUBLE_EQ(raster->naturalWidth, revealed.width() + 10);
        } else {
            const CaptionLine domain(c.domain, 13, QFont::Normal);
            // The suffix is separator, 8 points of space, then domain. With a separator of 5 and a
            // domain of 80 it is 93 wide, and the domain's cuts, measured from its own start, move
            // right by 13.
            EXPECT_EQ(m.suffix_width, float(domain.width() + separator.width() + 8));
            ASSERT_EQ(domainCuts, domain.cuts().size());
            const float shift = float(separator.width() + 8);
            EXPECT_EQ(cuts[m.title_cuts + m.domain_cuts], domain.cuts().front() + shift);
        }
        EXPECT_DOUBLE_EQ(raster->idleWidth, idle.width() + 10);

        // Three 20-point rows: the idle title in its ink from x 25, whatever its direction, ending
        // with its ellipsis cell; the revealed title below it.
        EXPECT_EQ(raster->image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(raster->image.height(), 60);
        const CaptionLine domainLine(c.domain, 13, QFont::Normal);
        // The widest row decides, plus 16 for the ellipsis cell. With an idle title of 100, a
        // revealed one of 95 and a suffix of 93, the rows need 125, 120 and 93, so the image is
        // 141 wide.
        const double widest =
            std::max({25 + idle.width(), 25 + revealed.width(), separator.width() + 8 + domainLine.width()}) + 16;
        EXPECT_EQ(raster->image.width(), int(widest));
        const auto [idleFirst, idleLast] = inkSpan(raster->image, 0, QColor(255, 0, 0), 20);
        EXPECT_GE(idleFirst, 25);
        // The ink may start slightly right of x 25 because of the first glyph's side bearing. The
        // bound of 3 points still catches a right-to-left title that was aligned to the far end.
        EXPECT_LT(idleFirst, 28);
        EXPECT_GT(idleLast, 25 + m.title_width) << "the ellipsis follows the title";
        EXPECT_LE(idleLast, 25 + m.title_width + 16);
        const auto [titleFirst, titleLast] = inkSpan(raster->image, 20, QColor(0, 0, 255));
        EXPECT_GE(titleFirst, 25);
        EXPECT_LT(titleFirst, 28);
        EXPECT_LE(titleLast, 25 + m.domain_width + 16);
        // The suffix row holds the separator and an ellipsis cell even without a domain.
        EXPECT_GE(inkSpan(raster->image, 40, QColor(0, 128, 0)).first, 4);
        testing::saveArtifact(raster->image,
            QStringLiteral("caption-%1").arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))));
    }
}

TEST(CaptionRasterTest, EmptyAndOverlongTitlesStayInsideTheRenderersLimits)
{
    // Empty: no width, no cuts.
    const auto empty = renderCaption(artwork(QString(), QString()));
    // An empty caption is still a valid raster; only a missing result would stop the test here.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->metrics.title_width, 0.f);
    EXPECT_EQ(empty->metrics.domain_width, 0.f);
    EXPECT_EQ(empty->metrics.title_cuts, 0u);
    EXPECT_EQ(empty->metrics.domain_cuts, 0u);
    EXPECT_TRUE(empty->cuts.empty());
    EXPECT_DOUBLE_EQ(empty->idleWidth, 10);

    // Wider than 983 points: capped, cuts only below the cap, an idle row of exactly 1,024 points.
    const QString wide = QString(QStringLiteral("Wide ")).repeated(400);
    const auto capped = renderCaption(artwork(wide, QStringLiteral("wide.example"), 2));
    ASSERT_TRUE(capped);
    // The cap follows from the row: 25 before the title, 983 of title and 16 for the ellipsis make
    // 1,024 points, or 2,048 pixels at scale 2.
    EXPECT_EQ(capped->metrics.title_width, 983.f);
    EXPECT_EQ(capped->image.width(), 2048);
    EXPECT_EQ(capped->image.height(), 120);
    const std::vector<float> cuts = cutsOf(*capped);
    EXPECT_LT(*std::max_element(cuts.begin(), cuts.begin() + capped->metrics.title_cuts), 983.f);
    // Three lines of at most 1,025 cuts each.
    EXPECT_LE(cuts.size(), 3075u);

    // More than 1,024 clusters: only the first 1,024 are kept; 4,096 units bound the text
    // before that, at a cluster boundary, however many marks a cluster carries.
    EXPECT_EQ(keptCaptionText(QString(2000, QLatin1Char('x'))).size(), 1024);
    const QString marks = QStringLiteral("a") + QString(10000, QChar(0x0301));
    // The single cluster has 10,001 units. Cutting it at 4,096 would split it, so nothing is kept;
    // with "ok " in front, those three whole clusters survive.
    EXPECT_EQ(keptCaptionText(marks).size(), 0) << "a cluster past the unit cap goes whole";
    EXPECT_EQ(keptCaptionText(QStringLiteral("ok ") + marks).size(), 3);
    const QString clusters = QString(QStringLiteral("e\u0301")).repeated(3000);
    // The cluster cap acts first here: 1,024 clusters take 2,048 units, half of what the unit cap
    // allows.
    EXPECT_EQ(keptCaptionText(clusters).size(), 2048) << "1,024 clusters of two units";
    const QString surrogates = QString(QStringLiteral("\U0001F600")).repeated(3000);
    const QString keptSurrogates = keptCaptionText(surrogates);
    EXPECT_EQ(keptSurrogates.size(), 2048);
    // Each of these characters is a surrogate pair, so a kept text ending in a high surrogate
    // would mean that a pair was split.
    EXPECT_FALSE(keptSurrogates.back().isHighSurrogate());
}

TEST(CaptionRasterTest, ALineKeepsTheSmallestOf1025Origins)
{
    // Narrow clusters of a letter with marks stacked on it: far more glyph origins than 1,025
    // inside the line, before the wide tail.
    const QString dense = QString(QStringLiteral("i\u0305\u0305\u0305\u0305\u0305\u0305\u0305\u0305")).repeated(150);
    const QString tail = QString(QLatin1Char('W')).repeated(20);
    const CaptionLine line(dense + tail, 14, QFont::Normal);
    ASSERT_EQ(line.cuts().size(), 1025u);
    EXPECT_TRUE(std::ranges::is_sorted(line.cuts()));
    const CaptionLine denseOnly(dense, 14, QFont::Normal);
    // None of the tail's origins made it in: they lie beyond the dense part.
    EXPECT_LT(line.cuts().back(), float(denseOnly.width()));
}

TEST(CaptionRasterTest, RastersAreMadeAtAScaleOfOneToTwo)
{
    struct Case {
        double scale;
        double made;
        int height;
    };
    // Scales outside the range are clamped and fractions within it kept: 60 points at 1.25 are 75
    // pixels. NaN compares false with everything, so it needs its own answer, which is 1.
    for (const Case& c :
        {Case {3, 2, 120}, Case {0.5, 1, 60}, Case {1.25, 1.25, 75}, Case {1.5, 1.5, 90}, Case {std::nan(""), 1, 60}}) {
        SCOPED_TRACE(c.scale);
        const auto raster = renderCaption(artwork(QStringLiteral("Scaled"), QStringLiteral("scale.example"), c.scale));
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->scale, c.made);
        EXPECT_EQ(raster->image.height(), c.height);
        EXPECT_EQ(raster->image.devicePixelRatio(), c.made);
    }
}

TEST(CaptionRasterTest, AnUploadSendsOnlyWhenTheArtworkChanged)
{
    // Holds copies of what the callback received. Of the image and the cuts it keeps just presence
    // and size, so nothing here points into a raster after the call.
    struct Sent {
        bool image;
        double scale;
        PlenixCaptionMetrics metrics;
        std::size_t cutBytes;
        std::uint64_t plenix, frame;
    };
    std::vector<Sent> sent;
    CaptionUpload upload(frame,
        [&](const QImage* image, double scale, const PlenixCaptionMetrics& metrics, std::span<const std::uint8_t> cuts,
            std::uint64_t plenix, std::uint64_t id) {
        sent.push_back({image != nullptr, scale, metrics, cuts.size(), plenix, id});
    });
    CaptionArtwork a = artwork(QStringLiteral("Title"), QStringLiteral("site.example"));
    EXPECT_TRUE(upload.update(a));
    EXPECT_FALSE(upload.update(a)) << "an equal artwork sends nothing";
    // The smallest visible change must count: inks are compared without a tolerance.
    a.titleInk.green = 0.01;
    EXPECT_TRUE(upload.update(a)) << "one ink component changed";
    // The icon alone changed, with the text and inks as before.
    a.icon = uikit::ChromeContentArtworkSource::pending();
    EXPECT_TRUE(upload.update(a));
    // Four updates, three sends; the repeated artwork is the one left out.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].plenix, 3u);
    EXPECT_EQ(sent[0].frame, 17u);
    EXPECT_GT(sent[0].cutBytes, 0u);
    EXPECT_GT(upload.idleWidth(), 10);
    // The natural width covers the revealed title and its suffix, the idle width the idle title
    // alone.
    EXPECT_GT(upload.naturalWidth(), upload.idleWidth());

    // A clear sends no image, scale 1, an all-zero record and no cuts.
    upload.clear();
    ASSERT_EQ(sent.size(), 4u);
    const PlenixCaptionMetrics zero {};
    EXPECT_FALSE(sent[3].image);
    EXPECT_EQ(sent[3].scale, 1);
    // Compares bytes, so a field added to the record later is covered without a change here.
    EXPECT_EQ(std::memcmp(&sent[3].metrics, &zero, sizeof zero), 0);
    EXPECT_EQ(sent[3].cutBytes, 0u);
}

TEST(CaptionRasterTest, TheArtworkComesFromTheFrameAndTheTheme)
{
    const themes::ResolvedTheme theme = testing::theme(themes::ThemeMode::light);
    const CaptionArtwork a = captionArtwork(QStringLiteral("T"), QStringLiteral("d"), {}, theme, 3);
    // The scale is already clamped in the artwork, not just when rendering. Screens at 3 and at 2
    // thus give the same scale to compare, and moving between them is no reason to send again.
    EXPECT_EQ(a.scale, 2);
    EXPECT_EQ(a.idleInk, theme.webFrameCaptionInk());
    EXPECT_EQ(a.titleInk, theme.content[themes::ThemeRole::textPrimary].display);
    EXPECT_EQ(a.suffixInk, theme.content[themes::ThemeRole::textSecondary].display);
    EXPECT_EQ(captionArtwork(QStringLiteral("T"), QStringLiteral("d"), {}, theme, 0.5).scale, 1);
}

TEST(CaptionRasterTest, TheLoadingElementReadsTheFramesProgress)
{
    QWidget host;
    host.resize(300, 40);
    // The host owns the element and deletes it, which is why there is no delete here.
    auto* element = new FrameLoadingAccessibility(frame, &host);
    host.show();
    EXPECT_EQ(element->objectName(), QStringLiteral("webpage.loading.3.17"));

    // The percent text follows the default locale, so it is fixed for this test and set to the C
    // locale at the end. An early return from a failed ASSERT skips that last step.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    element->update(true, 0.42, QStringLiteral("Example"));
    EXPECT_TRUE(element->isVisible());
    // Fetched once and used again after the later updates, so the interface must read the
    // element's current state and not a copy from its creation.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(element);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Loading Example"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("42%"));
    ASSERT_NE(accessible->valueInterface(), nullptr);
    // The numeric value stays a fraction of 1; only the text is turned into a percentage.
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->currentValue().toDouble(), 0.42);
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->maximumValue().toDouble(), 1.0);

    // Without a known progress the value text falls back to a word, and the number becomes an
    // invalid QVariant instead of a 0 that would read as no progress made.
    element->update(true, std::nullopt, QStringLiteral("Other"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Loading Other"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Loading"));
    EXPECT_FALSE(accessible->valueInterface()->currentValue().isValid()) << "indeterminate";

    // A progress of 0.5 is passed along on purpose: the loading flag alone decides whether the
    // element shows.
    element->update(false, 0.5, QStringLiteral("Other"));
    EXPECT_FALSE(element->isVisible()) << "gone with the loading status";

    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace plenix::frames
