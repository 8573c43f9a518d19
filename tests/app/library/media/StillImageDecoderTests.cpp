/*
 * Drives StillImageDecoder through its two ways in, bytes held in memory and a file written to a
 * temporary folder, and expects the same rules from both. A success carries the drawn image and
 * the intrinsic size of the source; a failure carries a MediaError whose description is compared
 * with a fixed message. The tests go through size limits, animation, orientation, recognition of
 * the format, SVG content and cancellation.
 */
#include "app/library/media/StillImageDecoder.h"

#include "MediaTestSupport.h"
#include "app/library/imports/AssetFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::library {
namespace {

using testing::encoded;
using testing::filled;

// The length is passed explicitly, so the copy takes the whole text and does not stop at a NUL
// inside it.
QByteArray bytesOf(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The prologue goes before the root because XML allows a declaration and a DOCTYPE nowhere else.
// The root declares the xlink prefix, so a body may use xlink:href and still be well formed.
std::string svgDocument(const std::string& body, const std::string& prologue = "")
{
    return prologue
        + R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="50">)svg"
        + body + "</svg>";
}

class StillImageDecoderTest : public ::testing::Test {
protected:
    static std::string message(const MediaError& error) { return error.description(); }
    testing::TemporaryFolder folder_;
    // 2048 is the longest side a decoded picture may have; sources beyond it are scaled down in
    // proportion.
    StillImageDecoder decoder_ {2048};
};

TEST_F(StillImageDecoderTest, RastersWithinTheAxisAndAreaLimitsDecode)
{
    // Gray and alpha decodes to 4 bytes a pixel: 400 MB, over Qt's default allocation limit.
    const auto decoded = decoder_.image(folder_.write("wide.png", testing::pngOfSize(100000, 1000, true)));
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a success.
    ASSERT_TRUE(decoded.has_value()) << message(decoded.error());
    EXPECT_EQ(decoded->intrinsicSize, QSizeF(100000, 1000));
    // The scale is 2048 / 100000, which takes the height of 1000 to 20.48 and so to 20 pixels.
    EXPECT_EQ(decoded->image.size(), QSize(2048, 20));
}

TEST_F(StillImageDecoderTest, RastersOverTheLimitsAreRefusedFromTheirHeader)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
    };
    // The first two sizes are one pixel over the longest axis accepted above. The third has short
    // axes but 10001 * 10000 = 100,010,000 pixels, while the accepted picture had exactly
    // 100,000,000.
    for (const Case c : {Case {100001, 1}, Case {1, 100001}, Case {10001, 10000}}) {
        const auto png = testing::pngOfSize(c.width, c.height, false);
        for (const auto& decoded : {decoder_.image(png), decoder_.image(folder_.write("large.png", png))}) {
            ASSERT_FALSE(decoded.has_value()) << c.width << " × " << c.height;
            EXPECT_EQ(message(decoded.error()), media_messages::imageDimensions);
        }
    }
}

// A moving GIF or WebP gives an error with its own message, not a still of its first frame.
TEST_F(StillImageDecoderTest, AnimatedImagesAreRefused)
{
    for (const char* name : {"animated.gif", "animated.webp"}) {
        const auto decoded = decoder_.image(testing::fixture(name));
        ASSERT_FALSE(decoded.has_value()) << name;
        EXPECT_EQ(message(decoded.error()), media_messages::animatedImage) << name;
    }
}

TEST_F(StillImageDecoderTest, OrientationTurnsThePictureAndItsIntrinsicSize)
{
    // Orientation 6 is a quarter turn, so 4000 by 3000 is reported as 3000 by 4000. Fitting that
    // into 2048 gives 3000 * 2048 / 4000 = 1536 by 2048. A decoder that turned the pixels but not
    // the reported size would fail here.
    const QByteArray jpeg = testing::withOrientation(encoded(filled(4000, 3000, Qt::green), "jpeg", 50), 6);
    const auto decoded = decoder_.image(jpeg);
    ASSERT_TRUE(decoded.has_value()) << message(decoded.error());
    EXPECT_EQ(decoded->intrinsicSize, QSizeF(3000, 4000));
    EXPECT_EQ(decoded->image.size(), QSize(1536, 2048));
}

TEST_F(StillImageDecoderTest, SmallPicturesAreNeverEnlargedAndWebPDecodes)
{
    // Both sides are below 2048, so no scaling applies. Sizes are compared and not pixels, since
    // JPEG and WebP may change colours.
    for (const char* format : {"png", "jpeg", "webp"}) {
        const auto decoded = decoder_.image(encoded(filled(300, 200, Qt::blue), format, 90));
        ASSERT_TRUE(decoded.has_value()) << format << ": " << message(decoded.error());
        EXPECT_EQ(decoded->image.size(), QSize(300, 200)) << format;
        EXPECT_EQ(decoded->intrinsicSize, QSizeF(300, 200)) << format;
    }
}

TEST_F(StillImageDecoderTest, BytesOfAnotherKindAreRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string_view message;
    };
    // A PDF is a known kind in the wrong place, while empty or plain text input is no known kind
    // at all. The broken JPEG has a valid start and so gets as far as the dimensions message. The
    // space after \xE0 in its literal ends the escape; a b right behind it would be read as
    // another hex digit.
    const std::vector<Case> cases {
        {"a PDF", testing::pdfDocument({{}}), media_messages::wrongFormat},
        {"nothing", QByteArray(), AssetFiles::unsupportedMessage},
        {"text", "hello, world", AssetFiles::unsupportedMessage},
        {"a broken JPEG", QByteArray("\xFF\xD8\xFF\xE0 broken", 12), media_messages::imageDimensions},
    };
    for (const Case& c : cases) {
        const auto decoded = decoder_.image(c.bytes);
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(message(decoded.error()), c.message) << c.name;
    }
}

TEST_F(StillImageDecoderTest, OnlyStaticSelfContainedSVGDecodes)
{
    struct Case {
        const char* name;
        std::string document;
        bool passes;
    };
    // References may point only to a fragment in an href. A url( value is refused in any letter
    // case, even when it names a local id, and a namespace prefix does not hide an href or a
    // script. The row without an svg element has the text <svg in a comment, so a plain text
    // search would not be enough.
    const std::vector<Case> cases {
        {"plain", svgDocument(R"svg(<rect width="100" height="50" fill="red"/>)svg"), true},
        {"a fragment href",
            svgDocument(
                R"svg(<defs><rect id="a" width="10" height="10"/></defs><use href="#a"/><use xlink:href="#a"/>)svg"),
            true},
        {"a url( value", svgDocument(R"svg(<rect width="10" height="10" fill="URL(#g)"/>)svg"), false},
        {"an external xlink:href", svgDocument(R"svg(<image xlink:href="other.png" width="10" height="10"/>)svg"),
            false},
        {"an external href under another prefix",
            R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:x="http://www.w3.org/1999/xlink" width="10" height="10"><image x:href="file:///etc/passwd"/></svg>)svg",
            false},
        {"onload", R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" onLoad="alert(1)"/>)svg",
            false},
        {"a style element", svgDocument("<style>rect { fill: red }</style>"), false},
        {"a script element", svgDocument("<script>alert(1)</script>"), false},
        {"a prefixed script element",
            R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:s="http://www.w3.org/2000/svg" width="10" height="10"><s:script>alert(1)</s:script></svg>)svg",
            false},
        {"animation", svgDocument(R"svg(<rect width="10" height="10"><animate attributeName="x" to="5"/></rect>)svg"),
            false},
        {"an entity DTD",
            svgDocument("<text>&e;</text>", R"svg(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY e "boom">]>)svg"),
            false},
        {"an external entity",
            svgDocument("<text>&e;</text>",
                R"svg(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY e SYSTEM "file:///etc/passwd">]>)svg"),
            false},
        {"a parameter entity", svgDocument("", R"svg(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY % p "x">]>)svg"),
            false},
        {"no svg element", R"svg(<?xml version="1.0"?><g><!-- <svg --></g>)svg", false},
        {"broken XML", R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect></svg>)svg", false},
        {"no size", R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0"/>)svg", false},
    };
    for (const Case& c : cases) {
        const auto decoded = decoder_.image(bytesOf(c.document));
        // This can fail with a picture in hand, when a row that should be refused decodes, so
        // error() is read only if there is no value.
        ASSERT_EQ(decoded.has_value(), c.passes) << c.name << ": " << (decoded ? "" : message(decoded.error()));
        if (!c.passes) {
            // Broken XML and a zero size share this message with the forbidden content.
            EXPECT_EQ(message(decoded.error()), media_messages::unsafeSVG) << c.name;
        }
        // A file meets the same checks, although Qt's image reader could read SVG itself.
        EXPECT_EQ(decoder_.image(folder_.write("picture.svg", bytesOf(c.document))).has_value(), c.passes) << c.name;
    }
}

TEST_F(StillImageDecoderTest, SVGIsDrawnAtMostAtItsOwnSize)
{
    const QByteArray document = bytesOf(svgDocument(R"svg(<rect width="100" height="50" fill="red"/>)svg"));
    const auto whole = decoder_.image(document);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->image.size(), QSize(100, 50));
    EXPECT_EQ(whole->intrinsicSize, QSizeF(100, 50));
    EXPECT_EQ(whole->image.pixelColor(50, 25), QColor(Qt::red));
    // The side limit of 40 scales 100 by 50 down to 40 by 20, and the intrinsic size still tells
    // the document's own size.
    const auto small = StillImageDecoder {40}.image(document);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->image.size(), QSize(40, 20));
    EXPECT_EQ(small->intrinsicSize, QSizeF(100, 50));
}

TEST_F(StillImageDecoderTest, SVGFilesMustBeSmallerThan16MiB)
{
    // Cutting 6 characters removes the closing </svg>, so the comment opens inside the root
    // element. The tail closes the comment and then the root.
    const std::string head = svgDocument("").substr(0, svgDocument("").size() - 6) + "<!--";
    const std::string tail = "--></svg>";
    // Spaces inside the comment bring the document to an exact byte count and keep it valid. The
    // size must be at least that of head and tail together, or the unsigned subtraction wraps.
    const auto ofSize = [&](std::size_t size) {
        return head + std::string(size - head.size() - tail.size(), ' ') + tail;
    };
    // Exactly 16 * 1024 * 1024 = 16,777,216 bytes still decodes; the next byte is one too many.
    const auto exact = decoder_.image(folder_.write("exact.svg", bytesOf(ofSize(16'777'216))));
    EXPECT_TRUE(exact.has_value()) << message(exact.error());
    // An empty file named .svg gets the size message, whereas empty bytes in memory, which carry
    // no name, are refused as unsupported.
    for (const auto& [name, bytes] :
        {std::pair {"over.svg", bytesOf(ofSize(16'777'217))}, std::pair {"empty.svg", QByteArray()}}) {
        const auto decoded = decoder_.image(folder_.write(name, bytes));
        ASSERT_FALSE(decoded.has_value()) << name;
        EXPECT_EQ(message(decoded.error()), media_messages::svgSize) << name;
    }
    const auto overBytes = decoder_.image(bytesOf(ofSize(16'777'217)));
    ASSERT_FALSE(overBytes.has_value());
    EXPECT_EQ(message(overBytes.error()), media_messages::svgSize);
    EXPECT_TRUE(decoder_.image(bytesOf(ofSize(16'777'216))).has_value());
}

TEST_F(StillImageDecoderTest, CancellationComesFirst)
{
    platform::CancellationSource source;
    source.cancel();
    // The picture itself is valid, so the error can come only from the cancelled token.
    const QByteArray png = encoded(filled(10, 10, Qt::red), "png");
    EXPECT_TRUE(decoder_.image(png, source.token()).error().cancelled());
    EXPECT_TRUE(decoder_.image(folder_.write("red.png", png), source.token()).error().cancelled());
}

} // namespace
} // namespace plenix::library
