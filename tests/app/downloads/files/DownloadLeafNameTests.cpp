#include "app/downloads/files/DownloadFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::downloads {
namespace {

TEST(DownloadLeafName, SuggestedNamesBecomeOneSafeFileName)
{
    struct Row {
        std::string suggested;
        std::string leaf;
    };
    const std::vector<Row> rows {
        {"a/b\\c.txt", "c.txt"}, {"", "Download"}, {"...", "Download"}, {"re:port.pdf", "re_port.pdf"},
        {"  .profile ", "profile"}, {"report.", "report"}, {"archive.tar.gz", "archive.tar.gz"},
        {"../../etc/passwd", "passwd"}, {"invoice\u202Efdp.exe", "invoice_fdp.exe"},
        {std::string("a\0b.txt", 7), "a_b.txt"}, {"line\nbreak.txt", "line_break.txt"}, {"dir/", "Download"},
        {"a." + std::string(219, 'x'), "Download"},                   // a suffix of 220 bytes
        {"a." + std::string(218, 'x'), "a." + std::string(218, 'x')}, // 219 bytes still fits
        {"\xff.txt", "\xEF\xBF\xBD.txt"},                             // not UTF-8: U+FFFD
    };
    for (const Row& row : rows)
        EXPECT_EQ(DownloadFiles::leafName(row.suggested), row.leaf) << row.suggested;
}

TEST(DownloadLeafName, LongStemsAreCutOnCharacterBoundariesToFitTheExtension)
{
    const std::string ascii = DownloadFiles::leafName(std::string(300, 'a') + ".pdf");
    EXPECT_EQ(ascii, std::string(236, 'a') + ".pdf");

    // "é" takes two bytes: 118 fit in 236 bytes, the 119th would pass the limit.
    std::string accented;
    for (int i = 0; i < 200; ++i)
        accented += "\u00e9";
    std::string expected;
    for (int i = 0; i < 118; ++i)
        expected += "\u00e9";
    EXPECT_EQ(DownloadFiles::leafName(accented + ".pdf"), expected + ".pdf");

    // A base letter with its combining mark is one character: never split between them.
    std::string combined = std::string(235, 'a');
    combined += "e\u0301"; // bytes 236..238: the character would pass 236
    EXPECT_EQ(DownloadFiles::leafName(combined + ".pdf"), std::string(235, 'a') + ".pdf");
}

TEST(DownloadLeafName, ExtensionKeepsOnlyTheLastPart)
{
    EXPECT_EQ(DownloadFiles::splitExtension("archive.tar.gz"),
        std::make_pair(std::string_view("archive.tar"), std::string_view(".gz")));
    EXPECT_EQ(DownloadFiles::splitExtension("README"), std::make_pair(std::string_view("README"), std::string_view()));
}

} // namespace
} // namespace plenix::downloads
