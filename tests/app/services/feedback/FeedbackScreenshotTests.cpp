// Screenshots prepared for upload from generated images: the size and area limits, the formats
// admitted by content, truncation, scaling, orientation, flattening, the encoding order and the
// name rules.
#include "app/services/feedback/FeedbackScreenshot.h"

#include "app/services/feedback/FeedbackImages.h"
#include "app/uikit/UikitTestSupport.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace plenix::services {
namespace {

using namespace testing;
using ImportError = FeedbackScreenshot::ImportError;

// Each test gets its own fixture, so the files one test writes can't meet those of another. The
// reference makes sure the Qt application exists before a test body runs, and QTemporaryDir
// removes the folder with its files when the fixture is destroyed.
class FeedbackScreenshotTest : public ::testing::Test {
protected:
    QApplication& application = uikit::testing::testApplication();
    QTemporaryDir folder;

    // Opening with WriteOnly truncates, so a name used twice in one test holds the bytes of the
    // last call. The format table relies on this when it writes two pasted cases to the same name.
    std::filesystem::path file(const QString& name, const QByteArray& bytes)
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // The path is copied out before `out` is destroyed. The destructor then flushes and closes
        // the file, so it is complete on disk by the time the caller hands the path to read().
        return out.fileName().toStdString();
    }
};

// No format is passed, so Qt detects it from the bytes. Bytes that don't decode give a null image
// of size 0 x 0, which fails the size checks of the callers.
QImage decoded(const FeedbackScreenshot& screenshot)
{
    return QImage::fromData(screenshot.data);
}

// Folds three outcomes into two: a success and a std::error_code both come back as nullopt, and an
// ImportError comes back as itself. A test that expects nullopt must therefore also check
// has_value(), or a plain file error would pass for a success.
std::optional<ImportError> refusal(const std::expected<FeedbackScreenshot, FeedbackScreenshot::ReadError>& result)
{
    if (result)
        return std::nullopt;
    const auto* error = std::get_if<ImportError>(&result.error());
    return error ? std::optional(*error) : std::nullopt;
}

TEST_F(FeedbackScreenshotTest, APickedFileIsMeasuredBeforeItIsRead)
{
    // A real PNG padded after its end to exactly the limit still passes; one byte more does not.
    QByteArray padded = png(40, 30);
    // PNG data ends at its own end chunk, so the zeros behind it change the length but not the
    // picture. The size of the real PNG is taken off the limit so that the total is exactly
    // maximumInputBytes.
    padded.append(QByteArray(FeedbackScreenshot::maximumInputBytes - padded.size(), '\0'));
    const auto atLimit = FeedbackScreenshot::read(file("limit.png", padded), QStringLiteral("limit.png"), false);
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_EQ(decoded(*atLimit).size(), QSize(40, 30));
    EXPECT_EQ(atLimit->name, QStringLiteral("limit.png"));

    // The picture inside would still decode, so crop rather than unreadable shows that the length
    // alone refused it.
    EXPECT_EQ(refusal(FeedbackScreenshot::read(file("over.png", padded + '\0'), "over.png", false)), ImportError::crop);
    // A folder exists but is no file to read, which counts as an ImportError. A path with nothing
    // there keeps the system's error code instead, so the variant holds its other alternative.
    EXPECT_EQ(refusal(FeedbackScreenshot::read(folder.path().toStdString(), "folder", false)), ImportError::unreadable);
    const auto missing = FeedbackScreenshot::read(folder.filePath("missing.png").toStdString(), "missing.png", false);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(std::holds_alternative<std::error_code>(missing.error()));

    // Bytes handed over directly meet the same bound.
    EXPECT_EQ(FeedbackScreenshot::prepare(padded + '\0', "over", true).error(), ImportError::crop);
}

TEST_F(FeedbackScreenshotTest, TheFormatIsTakenFromTheContentAlone)
{
    // One plain picture serves the accepted formats, and noise serves the truncated ones. Noise
    // hardly compresses, so half of its bytes ends inside the pixel data and not in some trailing
    // part that a decoder could do without.
    const QByteArray jpeg = encoded(solid(64, 48), "jpeg", 90);
    const QByteArray tiff = encoded(solid(64, 48), "tiff");
    const QByteArray noisyPng = encoded(noise(200, 200), "png");
    const QByteArray noisyJpeg = encoded(noise(200, 200), "jpeg", 90);
    struct Case {
        const char* what;
        QString name;
        QByteArray bytes;
        bool picked;
        // Empty means the screenshot is accepted. An accepted case must use a 64 x 48 picture,
        // because the loop compares with that size.
        std::optional<ImportError> refused;
    };
    // The same TIFF bytes appear twice: refused as a picked file, accepted as a paste. So the last
    // argument of read() widens what is admitted, but not to everything, as the pasted WebP shows.
    const std::vector<Case> cases {
        {"JPEG named like a PNG", "photo.png", jpeg, true, std::nullopt},
        {"GIF named like a JPEG", "anim.jpg", gif(), true, ImportError::unreadable},
        {"TIFF from a file", "scan.tiff", tiff, true, ImportError::unreadable},
        {"TIFF pasted", "Pasted screenshot 1", tiff, false, std::nullopt},
        {"WebP pasted", "Pasted screenshot 1", encoded(solid(64, 48), "webp"), false, ImportError::unreadable},
        {"truncated PNG", "cut.png", noisyPng.left(noisyPng.size() / 2), true, ImportError::unreadable},
        {"truncated JPEG", "cut.jpg", noisyJpeg.left(noisyJpeg.size() / 2), true, ImportError::unreadable},
        {"not an image", "notes.png", QByteArray("just some text"), true, ImportError::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A picked case is written under its own misleading name, so the wrong extension is on
        // disk as well as in the name argument. A pasted case has a neutral file name and passes
        // its display name separately.
        const auto result = c.picked ? FeedbackScreenshot::read(file(c.name, c.bytes), c.name, false)
                                     : FeedbackScreenshot::read(file("pasted", c.bytes), c.name, true);
        // Both checks are needed: the first compares the reason, the second catches a
        // std::error_code, which refusal() reports as nullopt just like a success.
        EXPECT_EQ(refusal(result), c.refused);
        EXPECT_EQ(result.has_value(), !c.refused);
        if (result) {
            EXPECT_EQ(decoded(*result).size(), QSize(64, 48));
            EXPECT_EQ(result->name, c.name);
        }
    }
}

TEST_F(FeedbackScreenshotTest, LargeImagesAreBoundedByAreaAndScaledToTheLongerSide)
{
    struct Case {
        QSize input;
        std::optional<QSize> output; // none: refused with crop
    };
    // The first two rows sit on the area limit: 8000 x 4000 is 32,000,000 pixels and passes, 8001
    // x 4000 is 32,004,000 and is refused. Scaling brings the longer side to 3072 and keeps the
    // proportions: 4000 x 3072 / 6000 = 2048, and 2000 x 3072 / 3500 = 1755.4, which gives 1755. A
    // picture of 1200 x 800 is already within the side limit and is not enlarged.
    const std::vector<Case> cases {
        {{8000, 4000}, QSize(3072, 1536)},
        {{8001, 4000}, std::nullopt},
        {{6000, 4000}, QSize(3072, 2048)},
        {{1200, 800}, QSize(1200, 800)},
        {{2000, 3500}, QSize(1755, 3072)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.input.width()).arg(c.input.height()).toStdString());
        const auto result = FeedbackScreenshot::prepare(png(c.input.width(), c.input.height()), "big.png", false);
        if (!c.output) {
            EXPECT_EQ(result.error(), ImportError::crop);
            continue;
        }
        ASSERT_TRUE(result.has_value());
        const QImage image = decoded(*result);
        EXPECT_EQ(image.size(), *c.output);
        // The comparison is exact, without the tolerance the JPEG test below needs, so neither
        // scaling nor encoding may shift a flat colour.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(40, 120, 200));
    }
}

TEST_F(FeedbackScreenshotTest, ARotatedPhotoComesOutUprightAndTransparencyOverWhite)
{
    // Stored lying down, 60 x 40, with red at x 0 to 29 and blue at x 30 to 59. Once turned it is
    // 40 x 60, with red at y 0 to 29 and blue below.
    QImage halves = solid(60, 40, Qt::red);
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 60; ++x)
            halves.setPixelColor(x, y, Qt::blue);
    // Turned a quarter clockwise to show: the stored left half becomes the top.
    const auto upright =
        FeedbackScreenshot::prepare(withOrientation(encoded(halves, "jpeg", 95), 6), "photo.jpg", false);
    ASSERT_TRUE(upright.has_value());
    const QImage turned = decoded(*upright);
    ASSERT_EQ(turned.size(), QSize(40, 60));
    // Both samples lie 20 or so rows from the seam at y 30, where JPEG blends the two colours. The
    // loss in encoding is also why the test asks for more than 200 and not for 255.
    EXPECT_GT(turned.pixelColor(20, 10).red(), 200);
    EXPECT_GT(turned.pixelColor(20, 50).blue(), 200);

    // A 20 x 20 transparent picture with a half-covered green square at 5 to 14 in both
    // directions. The corner then shows pure background and (10, 10) shows the blend.
    QImage clear(20, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x)
            clear.setPixelColor(x, y, QColor(0, 128, 0, 128));
    const auto flattened = FeedbackScreenshot::prepare(encoded(clear, "png"), "clear.png", false);
    ASSERT_TRUE(flattened.has_value());
    EXPECT_EQ(flattened->contentType, QStringLiteral("image/png"));
    const QImage opaque = decoded(*flattened);
    // This asks about the pixel format, so a result whose pixels are all opaque but which still
    // carries an alpha channel would fail.
    EXPECT_FALSE(opaque.hasAlphaChannel());
    EXPECT_EQ(opaque.pixelColor(0, 0), QColor(Qt::white));
    // Half-covered green over white.
    const QColor middle = opaque.pixelColor(10, 10);
    // Alpha 128 of 255 covers about 0.502. Red is 0 x 0.502 + 255 x 0.498 = 127, green is 128 x
    // 0.502 + 255 x 0.498 = 191. The 3 allows for rounding on the way.
    EXPECT_NEAR(middle.red(), 127, 3);
    EXPECT_NEAR(middle.green(), 191, 3);
    EXPECT_EQ(opaque.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST_F(FeedbackScreenshotTest, EncodingsAreTriedFromPNGDownToTheSmallestJPEG)
{
    const QByteArray noisy = encoded(noise(700, 700), "png");
    // A precondition of the test: if this noise fitted as a PNG, the PNG would be kept and the
    // step down to JPEG would not run.
    ASSERT_GT(noisy.size(), FeedbackScreenshot::maximumEncodedBytes);
    const auto smaller = FeedbackScreenshot::prepare(noisy, "noise.png", false);
    ASSERT_TRUE(smaller.has_value());
    EXPECT_EQ(smaller->contentType, QStringLiteral("image/jpeg"));
    // The name keeps its .png although the data is now a JPEG, so a reader of the result must go
    // by contentType and not by the extension.
    EXPECT_EQ(smaller->name, QStringLiteral("noise.png"));
    EXPECT_LE(smaller->data.size(), FeedbackScreenshot::maximumEncodedBytes);
    EXPECT_EQ(QImage::fromData(smaller->data, "jpeg").size(), QSize(700, 700));

    // 2600 x 2600 is 6.76 million pixels, far below the area limit, and its sides are under 3072,
    // so it is neither refused for its area nor scaled down. The refusal comes from the number of
    // bytes.
    const QByteArray huge = encoded(noise(2600, 2600), "jpeg", 100);
    EXPECT_EQ(FeedbackScreenshot::prepare(huge, "huge.jpg", false).error(), ImportError::crop);

    // The same bytes prepared twice are two screenshots.
    const QByteArray small = png(10, 10);
    const auto first = FeedbackScreenshot::prepare(small, "a", false);
    const auto second = FeedbackScreenshot::prepare(small, "a", false);
    ASSERT_TRUE(first && second);
    // The id is made anew by each call and doesn't depend on the input, so equal bytes under an
    // equal name still compare as different.
    EXPECT_NE(first->id, second->id);
    EXPECT_FALSE(*first == *second);
}

TEST(FeedbackScreenshotName, TheNameRules)
{
    const QString a239(239, QLatin1Char('a'));
    // Each forbidden or invisible character becomes one hyphen, while plain spaces at the ends are
    // trimmed away. That is why a tab at the start leaves a hyphen, two control characters give
    // "--", and blanks alone fall back to "Screenshot". The limit is 240 bytes of UTF-8: 238
    // letters plus "e" and its two-byte mark make 241, so both are dropped although the "e" alone
    // would fit, while 237 letters leave exactly enough room for the pair.
    const std::vector<std::pair<QString, QString>> cases {
        {"shot/one\\two:three.png", "shot-one-two-three.png"},
        {"\tname.png\n", "-name.png-"},
        {"  spaced.png  ", "spaced.png"},
        {"   ", "Screenshot"},
        {"", "Screenshot"},
        {QStringLiteral("\u0001\u0002"), "--"},
        {QStringLiteral("zero\u200Bwidth"), "zero-width"},
        {QString(300, QLatin1Char('x')), QString(240, QLatin1Char('x'))},
        // The 240th byte falls inside "é": the cut comes before it.
        {a239 + QStringLiteral("\u00e9"), a239},
        // A letter with its combining mark is one character, kept or dropped whole.
        {QString(238, QLatin1Char('a')) + QStringLiteral("e\u0301"), QString(238, QLatin1Char('a'))},
        {QString(237, QLatin1Char('a')) + QStringLiteral("e\u0301"),
            QString(237, QLatin1Char('a')) + QStringLiteral("e\u0301")},
    };
    for (const auto& [typed, cleaned] : cases)
        EXPECT_EQ(FeedbackScreenshot::cleanedName(typed), cleaned) << typed.toStdString();
    // The messages are compared word for word, including the curly apostrophe, so rewording one
    // means changing it here too.
    EXPECT_EQ(describe(ImportError::unreadable),
        QStringLiteral("Couldn’t read this screenshot. Choose a PNG or JPEG, or paste an image."));
    EXPECT_EQ(describe(ImportError::crop), QStringLiteral("This screenshot is too large. Crop it and try again."));
}

} // namespace
} // namespace plenix::services
