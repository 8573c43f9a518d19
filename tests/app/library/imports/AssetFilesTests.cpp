/*
 * Checks that AssetFiles::classify tells a file's media kind from its content. Each table row is
 * written to a temporary folder, read back with or without a size cap, and classified; the answer
 * is either a kind or an error with one fixed text. Names and contents often disagree on purpose,
 * and several rows are cut just short of what a format needs. A second test without files covers
 * rule order and the byte-span form.
 */
#include <cstdlib>
#include "app/library/imports/AssetFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace plenix::library {
namespace {

using namespace std::string_literals;

// Writes a fixture file under a given name and reads back what a caller would hand
// in: at most the first 4,096 bytes for a fetched file, all of it otherwise.
class AssetFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable
        // string, and the real folder name is known only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "plenix-sniff-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string fixture(const std::string& name, const std::string& bytes, std::optional<std::size_t> limit)
    {
        const auto path = folder_ / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading.
        std::ofstream(path, std::ios::binary) << bytes;
        std::ifstream in(path, std::ios::binary);
        std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (limit && read.size() > *limit)
            read.resize(*limit);
        return read;
    }

    std::filesystem::path folder_;
};

std::string pngSignature()
{
    return "\x89PNG\r\n\x1A\n"s;
}

TEST_F(AssetFilesTest, SniffsByBytesOnly)
{
    struct Row {
        const char* name;
        std::string file;
        std::string bytes;
        std::optional<MediaKind> kind;
        // The default lets rows that read the whole file leave the limit out.
        std::optional<std::size_t> limit = std::nullopt;
    };
    // The declaration takes 21 bytes, so the svg tag starts at offset 21 + 4096 = 4117, beyond
    // what a fetched file is sniffed for. The same bytes are therefore refused with the limit and
    // accepted without it.
    const std::string farSVG = "<?xml version=\"1.0\"?>" + std::string(4096, ' ') + "<svg/>";
    // The s suffix keeps null bytes inside a literal; converted from a plain char pointer, the
    // text would end at the first one. The ftyp literals are split in two because f is a
    // hexadecimal digit and would otherwise be read as part of the escape before it. The 11-byte
    // rows for WebP and ftyp fall one byte short of the 12 bytes in the shortest accepted ftyp
    // rows.
    const std::vector<Row> rows {
        {"pdf", "paper.bin", "%PDF-1.7\n%..."s, MediaKind::pdf},
        {"pdf without hyphen", "paper.pdf", "%PDF1.7 nothing else"s, std::nullopt},
        {"png named as pdf", "picture.pdf", pngSignature() + "\0\0\0\rIHDR"s, MediaKind::image},
        {"png signature alone", "p", pngSignature(), MediaKind::image},
        {"jpeg", "photo.txt", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, MediaKind::image},
        {"two jpeg bytes", "photo.jpg", "\xFF\xD8"s, std::nullopt},
        {"webp", "anim.mp4", "RIFF\x24\0\0\0WEBPVP8 "s, MediaKind::image},
        {"riff wave", "sound.webp", "RIFF\x24\0\0\0WAVEfmt "s, std::nullopt},
        {"webp cut to 11 bytes", "cut.webp", "RIFF\0\0\0\0WEB"s, std::nullopt},
        {"svg", "drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", MediaKind::image},
        {"svg after blank lines", "drawing", "\n\n  \t\r\n<svg/>", MediaKind::image},
        {"svg after unicode spaces", "drawing", "\u00A0\u3000\u2028<svg/>", MediaKind::image},
        {"svg after byte-order mark", "drawing.svg", "\xEF\xBB\xBF<svg/>", std::nullopt},
        {"svg in capitals", "drawing.svg", "<SVG/>", std::nullopt},
        {"xml then svg", "drawing.xml", "<?xml version=\"1.0\"?>\n<!-- c -->\n<svg/>", MediaKind::image},
        {"xml without svg", "feed.xml", "<?xml version=\"1.0\"?><rss/>", std::nullopt},
        {"xml with svg past the sniffed bytes", "far.svg", farSVG, std::nullopt, AssetFiles::remoteSniffBytes},
        {"xml with svg, whole file", "far.svg", farSVG, MediaKind::image},
        {"svg after invalid bytes", "odd.svg", "\xFF\xFE<svg/>"s, std::nullopt},
        {"mp4", "movie.pdf",
            "\0\0\0\x20"
            "ftypisom"s,
            MediaKind::video},
        {"mov", "clip",
            "\0\0\0\x14"
            "ftypqt  "s,
            MediaKind::video},
        {"ftyp in 11 bytes", "movie.mp4",
            "\0\0\0\x0B"
            "ftypiso"s,
            std::nullopt},
        {"html page", "page.png", "<!DOCTYPE html><html><body>hi</body></html>", std::nullopt},
        {"empty file", "empty.pdf", "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto bytes = fixture(row.file, row.bytes, row.limit);
        // Only the bytes are passed on, so the file name in the row cannot influence the answer.
        const auto kind = AssetFiles::classify(bytes);
        if (row.kind) {
            ASSERT_TRUE(kind.has_value()) << kind.error().message;
            EXPECT_EQ(*kind, *row.kind);
        } else {
            // Stops the test when a kind came back after all, since there would be no error to
            // read in the next step.
            ASSERT_FALSE(kind.has_value());
            EXPECT_EQ(kind.error().message, "Unsupported file. Choose PDF, PNG, JPEG, WebP, SVG, or MP4/MOV video.");
        }
    }
}

TEST(AssetFilesBytesTest, FirstMatchingRuleDecides)
{
    // A PDF header wins over a later "ftyp" at bytes 4 to 7.
    const std::string pdfFtyp = "%PDF-ftyp and more";
    EXPECT_EQ(AssetFiles::classify(pdfFtyp).value(), MediaKind::pdf);
    // The byte-span and text forms agree.
    const std::vector<std::uint8_t> png {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // These are the same eight bytes that pngSignature returns as text, here passed through the
    // span overload.
    EXPECT_EQ(AssetFiles::classify(std::span<const std::uint8_t>(png)).value(), MediaKind::image);
}

} // namespace
} // namespace plenix::library
