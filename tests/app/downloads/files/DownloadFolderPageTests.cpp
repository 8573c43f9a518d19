/*
 * Checks how a folder is read as one bounded window of its files, newest first or ranked by a
 * search. A window pairs a cursor with a limit; reading it gives a page with entries, a total, the
 * entry just above the page and whether older ones remain, and nextWindow turns that page into the
 * window to read next. The fixture builds real folders with set dates so that the order is known.
 * Some tests use the probe, called during a read, to change the folder midway or to measure how
 * many entries are held.
 */
#include "app/downloads/files/DownloadFolderPage.h"

#include "DownloadTestFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace plenix::downloads {
namespace {

using commandbar::FuzzyMatch::Score;
using testing::TempFolder;
using testing::writeFile;

using Window = DownloadFolderPage::Window;

Window first(int limit)
{
    return {DownloadPageCursor {DownloadPageCursor::First {}}, limit};
}

std::string numbered(int index)
{
    // Zero padding makes name order agree with number order up to 9999, so "file-0009.txt" sorts
    // before "file-0010.txt".
    char name[32];
    std::snprintf(name, sizeof name, "file-%04d.txt", index);
    return name;
}

std::vector<std::string> names(const DownloadFolderPage& page)
{
    std::vector<std::string> result;
    for (const auto& entry : page.entries)
        result.push_back(entry.file.url.filename().string());
    return result;
}

std::vector<std::string> numberedRange(int from, int to)
{
    std::vector<std::string> result;
    for (int index = from; index <= to; ++index)
        result.push_back(numbered(index));
    return result;
}

class DownloadFolderPageTest : public ::testing::Test {
protected:
    // `count` files, file-0001.txt the newest.
    void fill(int count)
    {
        for (int index = 1; index <= count; ++index) {
            writeFile(folder / numbered(index), "x");
            // A higher index gets an older date. The dates all differ, so the expected order never
            // rests on the tie-break by name.
            testing::setModified(folder / numbered(index), 1'000'000 - index);
        }
    }

    DownloadResult<DownloadFolderPage> read(const Window& window, std::string_view query = {},
        const DownloadFolderPage::ItemProbe& probe = {})
    {
        return DownloadFolderPage::read(location, window, query, {}, probe);
    }

    // These three must stay in this order: folder is created inside temp, and location is built
    // from folder.
    TempFolder temp;
    std::filesystem::path folder = temp.folder("Downloads");
    DownloadFolderLocation location {folder, false};
};

TEST_F(DownloadFolderPageTest, TheLimitIsClampedToOneThroughOneHundredTwenty)
{
    fill(130);
    struct Row {
        int limit;
        std::size_t entries;
    };
    // Limits 0 and -3 are raised to 1 and 500 is cut to 120. The total still counts all 130 files,
    // so older files remain even on the largest page.
    for (const Row row : {Row {0, 1}, Row {-3, 1}, Row {20, 20}, Row {500, 120}}) {
        const auto page = read(first(row.limit));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->entries.size(), row.entries) << row.limit;
        EXPECT_EQ(page->total, 130);
        EXPECT_TRUE(page->hasOlder);
        EXPECT_EQ(page->previous, std::nullopt);
        EXPECT_EQ(names(*page), numberedRange(1, static_cast<int>(row.entries)));
    }
}

TEST_F(DownloadFolderPageTest, OnlyVisibleFinishedRegularFilesAreListedAndCounted)
{
    // The unfinished-download endings are matched without regard to case and at the end of the
    // name alone, so "d.part.pdf" is listed while "c.PART" is not.
    for (const std::string name : {"keep.txt", "a.crdownload", "b.Download", "c.PART", ".hidden", "d.part.pdf"})
        writeFile(folder / name, "x");
    // The link points to a regular file and the link, directory and pipe all end in ".txt", so it
    // is their type that keeps them out and not their name.
    writeFile(temp / "outside.txt", "x");
    std::filesystem::create_symlink(temp / "outside.txt", folder / "link.txt");
    std::filesystem::create_directory(folder / "sub.txt");
    ASSERT_EQ(::mkfifo((folder / "pipe.txt").c_str(), 0600), 0);
    const auto page = read(first(20));
    ASSERT_TRUE(page);
    auto listed = names(*page);
    // The files are written moments apart without set dates, so their order on the page is not
    // fixed and has to be removed before comparing.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string> {"d.part.pdf", "keep.txt"}));
    EXPECT_EQ(page->total, 2);
    EXPECT_FALSE(page->hasOlder);
}

TEST_F(DownloadFolderPageTest, NewestComeFirstAndEqualDatesGoByName)
{
    for (const auto& [name, modified] : std::vector<std::pair<std::string, long>> {{"b.txt", 500}, {"a.txt", 500},
             {"c.txt", 500}, {"old.txt", 100}, {"new.txt", 900}}) {
        writeFile(folder / name, "x");
        testing::setModified(folder / name, modified);
    }
    const auto page = read(first(20));
    ASSERT_TRUE(page);
    EXPECT_EQ(names(*page), (std::vector<std::string> {"new.txt", "a.txt", "b.txt", "c.txt", "old.txt"}));
    // The order must be strict, as sorting requires: an entry never precedes itself, and two
    // entries never precede each other.
    EXPECT_TRUE(DownloadFolderEntry::precedes(page->entries[0], page->entries[1]));
    EXPECT_FALSE(DownloadFolderEntry::precedes(page->entries[1], page->entries[0]));
    EXPECT_FALSE(DownloadFolderEntry::precedes(page->entries[1], page->entries[1]));
}

TEST_F(DownloadFolderPageTest, HardLinksAreSeparateRowsAndAPlainFileKeepsItsRowUnderAnyName)
{
    writeFile(folder / "one.txt", "x");
    std::filesystem::create_hard_link(folder / "one.txt", folder / "two.txt");
    writeFile(folder / "solo.txt", "y");
    const auto page = read(first(20));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->entries.size(), 3u);
    // The pointers refer into page->entries, so they hold only while that page is alive and
    // unchanged. The second read goes into a separate variable.
    std::map<std::string, const DownloadFolderEntry*> byName;
    for (const auto& entry : page->entries)
        byName[entry.file.url.filename().string()] = &entry;
    // Both names share one identity, so the link name is what keeps their row identifiers apart. A
    // file with a single link carries no link name, which is why its identifier survives the
    // rename below.
    EXPECT_EQ(byName["one.txt"]->linkName, "one.txt");
    EXPECT_EQ(byName["two.txt"]->linkName, "two.txt");
    EXPECT_EQ(byName["one.txt"]->file.identity, byName["two.txt"]->file.identity);
    EXPECT_NE(byName["one.txt"]->rowID(), byName["two.txt"]->rowID());
    EXPECT_EQ(byName["solo.txt"]->linkName, std::nullopt);

    const auto before = byName["solo.txt"]->rowID();
    std::filesystem::rename(folder / "solo.txt", folder / "renamed.txt");
    const auto after = read(first(20));
    ASSERT_TRUE(after);
    const auto renamed = std::find_if(after->entries.begin(), after->entries.end(),
        [](const auto& entry) { return entry.file.url.filename() == "renamed.txt"; });
    ASSERT_NE(renamed, after->entries.end());
    EXPECT_EQ(renamed->rowID(), before);
}

TEST(DownloadFolderEntry, TheRowIdentifierIsTheHeadOfTheIdentityDigest)
{
    DownloadFolderEntry entry;
    // Fixed values pin the identifier's exact text. A change to the digest, to the way the
    // identity is fed into it or to the part taken from it would show here, as would leaving out
    // the link name.
    entry.file.identity = {1, 2, 3, 4};
    EXPECT_EQ(entry.rowID().text(), "FB627A75-A974-7512-B5ED-FC6A8A37C094");
    entry.linkName = "a.txt";
    EXPECT_EQ(entry.rowID().text(), "95CBA5AF-437D-F20B-2DEB-E2E8778EC472");
}

TEST(DownloadFolderPage, NextWindowsGrowByTwentyUpToOneHundredTwenty)
{
    const auto pageOf = [](int count, bool previous, bool hasOlder) {
        DownloadFolderPage page;
        for (int index = 0; index < count; ++index) {
            DownloadFolderEntry entry;
            entry.file.url = numbered(index + 1);
            // Distinct inodes make the entries differ in identity as well as in name, so a window
            // anchored at the wrong entry does not compare equal.
            entry.file.identity.inode = static_cast<std::uint64_t>(index + 1);
            page.entries.push_back(entry);
        }
        if (previous)
            page.previous = DownloadFolderEntry {};
        page.hasOlder = hasOlder;
        return page;
    };
    const auto after = [](const DownloadFolderEntry& entry, int limit) {
        return Window {DownloadPageCursor {DownloadPageCursor::After {entry}}, limit};
    };
    const auto endingAt = [](const DownloadFolderEntry& entry, int limit) {
        return Window {DownloadPageCursor {DownloadPageCursor::EndingAt {entry}}, limit};
    };

    // Growing 110 by 20 gives 130, which is 10 over the cap. Going down, the first 10 entries are
    // dropped, so the window starts after index 9; going up, the last 10 are dropped, so it ends
    // at index 99. Either way 100 entries stay and there is room for 20 new ones.
    const auto big = pageOf(110, true, true);
    EXPECT_EQ(big.nextWindow(true), after(big.entries[9], 120));
    EXPECT_EQ(big.nextWindow(false), endingAt(big.entries[99], 120));

    // Below the cap nothing is dropped and 30 simply grows to 50. The top of the page stays put:
    // the window starts at the first file when nothing lies above, or after the previous entry
    // when something does.
    const auto small = pageOf(30, false, true);
    EXPECT_EQ(small.nextWindow(true), first(50));
    EXPECT_EQ(small.nextWindow(false), std::nullopt);
    const auto smallBelow = pageOf(30, true, true);
    EXPECT_EQ(smallBelow.nextWindow(true), after(*smallBelow.previous, 50));
    EXPECT_EQ(smallBelow.nextWindow(false), endingAt(smallBelow.entries[29], 50));

    // There is no window down without older files. An empty page has no entry to end at, so it
    // gives no window up even though a previous entry is set.
    EXPECT_EQ(pageOf(30, true, false).nextWindow(true), std::nullopt);
    EXPECT_EQ(pageOf(0, true, false).nextWindow(false), std::nullopt);
}

TEST_F(DownloadFolderPageTest, WindowsSlideOverTheFolderBothWays)
{
    fill(150);
    auto page = read(first(20));
    ASSERT_TRUE(page);
    // The limit grows 20, 40, 60 and so on to 120. This ends because the folder holds 150 files,
    // so older ones remain at each step.
    while (page->entries.size() < 120) {
        const auto window = page->nextWindow(true);
        ASSERT_TRUE(window);
        page = read(*window);
        ASSERT_TRUE(page);
    }
    EXPECT_EQ(names(*page), numberedRange(1, 120));
    EXPECT_EQ(page->previous, std::nullopt);

    // The page is already full, so a step down drops the first 20: the window starts after
    // file-0020 and reaches file-0140.
    page = read(*page->nextWindow(true));
    ASSERT_TRUE(page);
    EXPECT_EQ(names(*page), numberedRange(21, 140));
    ASSERT_TRUE(page->previous);
    EXPECT_EQ(page->previous->file.url.filename(), numbered(20));
    EXPECT_TRUE(page->hasOlder);

    // Starting after file-0040 leaves 110 files, fewer than the limit of 120, which marks the end
    // of the folder.
    page = read(*page->nextWindow(true));
    ASSERT_TRUE(page);
    EXPECT_EQ(names(*page), numberedRange(41, 150));
    EXPECT_FALSE(page->hasOlder);
    EXPECT_EQ(page->nextWindow(true), std::nullopt);

    // Going back from 110 entries, 130 is again 10 over the cap. The window ends at index 99,
    // which is file-0140, and 120 entries up from there begin at file-0021.
    page = read(*page->nextWindow(false));
    ASSERT_TRUE(page);
    EXPECT_EQ(names(*page), numberedRange(21, 140));
    ASSERT_TRUE(page->previous);
    EXPECT_EQ(page->previous->file.url.filename(), numbered(20));
    EXPECT_TRUE(page->hasOlder);
}

TEST_F(DownloadFolderPageTest, ASearchRanksByTheFoldedMatch)
{
    for (const std::string name : {"report.pdf", "a-b", "ab", "Repertoire.txt", "other.txt"})
        writeFile(folder / name, "x");
    // Equal scores go by name before the date: the older name that sorts first leads.
    testing::setModified(folder / "Repertoire.txt", 100);
    testing::setModified(folder / "report.pdf", 900);
    struct Row {
        std::string query;
        std::vector<std::pair<std::string, Score>> ranked;
    };
    // The second query matches like "rep", so both case and accent are folded. The letters need
    // not be adjacent: "rp" finds both names. Files without a match are left out of the total as
    // well as the entries.
    const std::vector<Row> rows {
        {"rep", {{"Repertoire.txt", {1, 2, 1}}, {"report.pdf", {1, 2, 1}}}},
        {"R\u00c9P", {{"Repertoire.txt", {1, 2, 1}}, {"report.pdf", {1, 2, 1}}}},
        {"rp", {{"Repertoire.txt", {0, 0, 1}}, {"report.pdf", {0, 0, 1}}}},
        {"pd", {{"report.pdf", {0, 0, 0}}}},
        {"b", {{"a-b", {0, 0, 1}}, {"ab", {0, 0, 0}}}},
    };
    for (const Row& row : rows) {
        const auto page = read(first(20), row.query);
        ASSERT_TRUE(page) << row.query;
        std::vector<std::pair<std::string, Score>> ranked;
        for (const auto& entry : page->entries) {
            ASSERT_TRUE(entry.score);
            ranked.emplace_back(entry.file.url.filename().string(), *entry.score);
        }
        EXPECT_EQ(ranked, row.ranked) << row.query;
        EXPECT_EQ(page->total, static_cast<int>(row.ranked.size()));
        EXPECT_EQ(page->query, row.query);
    }
    // An empty query is no search: all five files are listed and the entries carry no score.
    const auto all = read(first(20), "");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->total, 5);
    EXPECT_EQ(all->entries.front().score, std::nullopt);
}

TEST_F(DownloadFolderPageTest, AFolderReplacedDuringTheReadFailsIt)
{
    fill(5);
    std::size_t items = 0;
    const auto page = read(first(20), {}, [&](std::size_t) {
        // The swap happens once, at the third probe call. The renamed folder still holds its five
        // files, so a read that did not check the path again could finish with files that are no
        // longer in the folder it names.
        if (items++ == 2) {
            std::filesystem::rename(folder, temp / "away");
            std::filesystem::create_directory(folder);
        }
    });
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), DownloadFileError::of(DownloadFileCode::readNoSuchFile));
}

TEST_F(DownloadFolderPageTest, AMissingFolderOrACancelledReadGivesNoPage)
{
    fill(3);
    const DownloadFolderLocation missing {temp / "missing", false};
    const auto gone = DownloadFolderPage::read(missing, first(20), {});
    ASSERT_FALSE(gone);
    // A folder missing from the start is reported as a permission error, unlike one replaced
    // during a read.
    EXPECT_EQ(gone.error(), DownloadFileError::of(DownloadFileCode::readNoPermission));

    platform::CancellationSource cancel;
    // Cancelled before the read begins, so even a small folder that could be read at once must
    // give no page.
    cancel.cancel();
    const auto cancelled = DownloadFolderPage::read(location, first(20), {}, cancel.token());
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), DownloadFileError::of(DownloadFileCode::cancelled));
}

TEST_F(DownloadFolderPageTest, AReadHoldsAtMostTwiceTheLimit)
{
    fill(1000);
    // The probe reports how many entries are held, and the largest value is kept. The bound
    // follows the clamped limit, so 500 allows 240 entries and 20 allows 40, while the total still
    // counts all 1000 files.
    for (const Window& window : {first(120), first(500), first(20)}) {
        std::size_t most = 0;
        const auto page = read(window, {}, [&](std::size_t held) { most = std::max(most, held); });
        ASSERT_TRUE(page);
        EXPECT_LE(most, 2 * static_cast<std::size_t>(std::clamp(window.limit, 1, 120)));
        EXPECT_EQ(page->total, 1000);
        EXPECT_EQ(page->entries.front().file.url.filename(), numbered(1));
    }
    const auto top = read(first(120));
    ASSERT_TRUE(top);
    std::size_t most = 0;
    // The same bound must hold for a window that ends at a given entry, here with a query that
    // matches all 1000 names, so the search itself does not thin out what is held.
    const auto middle = read({DownloadPageCursor {DownloadPageCursor::EndingAt {top->entries.back()}}, 120}, "file",
        [&](std::size_t held) { most = std::max(most, held); });
    ASSERT_TRUE(middle);
    EXPECT_LE(most, 240u);
}

} // namespace
} // namespace plenix::downloads
