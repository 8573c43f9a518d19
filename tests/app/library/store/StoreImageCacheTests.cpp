/*
 * Saves bookmark covers and tab thumbnails through the store and checks which are kept, refused or
 * trimmed. Bookmarks or frames are committed first, because an image whose owner is absent is
 * dropped while the save still reports success. The tests therefore read the image back or count
 * rows after a save instead of trusting its result. Raw SQL on the same database sets up states
 * that the saving calls would not produce, such as altered bytes or covers of removed bookmarks.
 */
#include "tests/app/library/store/CommitTesting.h"

namespace plenix::library::testing {
namespace {

// The bytes are one repeated value, not a real picture, so the fill alone tells which save a later
// read returns.
std::vector<std::uint8_t> image(std::uint8_t fill, std::size_t size = 16)
{
    return std::vector<std::uint8_t>(size, fill);
}

class StoreImageCacheTest : public CommitTest {
protected:
    // value() throws when the store reports an error, so std::nullopt from here means that no
    // cover was found, not that reading failed.
    std::optional<std::vector<std::uint8_t>> cover(const SavedBookmark& saved)
    {
        return store_->bookmarkCover(BookmarkCoverKey {saved.id, saved.address}).value();
    }
    // Checks only that the call succeeded. Ignored saves succeed too, so a caller has to look at
    // cover() or the row count to learn whether anything was stored.
    void saveCover(const SavedBookmark& saved, std::uint8_t fill)
    {
        ASSERT_TRUE(store_->saveBookmarkCover(image(fill), BookmarkCoverKey {saved.id, saved.address}).has_value());
    }
    TabThumbnailKey keyOf(const FrameRecord& frame)
    {
        // std::get throws for a frame whose content is not a web page, so pass frames made by
        // webFrame().
        return TabThumbnailKey {frame.id, frame.artifact, std::get<FrameContent::Webpage>(frame.content.value).address};
    }
    void saveThumbnail(const FrameRecord& frame, std::uint8_t fill)
    {
        ASSERT_TRUE(store_->saveTabThumbnail(image(fill), keyOf(frame)).has_value());
    }
};

TEST_F(StoreImageCacheTest, CoversBelongToBookmarksAtTheirAddress)
{
    std::vector<SavedBookmark> bookmarks;
    for (int index = 0; index < 10; ++index)
        bookmarks.push_back(bookmark("https://c" + std::to_string(index) + ".test/"));
    commitOK({LibraryChange::bookmarks(bookmarks)});
    saveCover(bookmarks[0], 1);
    EXPECT_EQ(cover(bookmarks[0]), image(1));
    // A second cover for the same bookmark keeps the first.
    saveCover(bookmarks[0], 2);
    EXPECT_EQ(cover(bookmarks[0]), image(1));
    // No such bookmark, or another address: nothing stored.
    saveCover(bookmark("https://absent.test/"), 3);
    // The id exists but the address differs from the committed one, so this fails on the address
    // alone, while the save above fails on the id.
    saveCover(SavedBookmark {bookmarks[1].id, "https://elsewhere.test/", ""}, 3);
    EXPECT_EQ(count("bookmark_covers"), "1");
    // Empty or oversized images are ignored without failure.
    EXPECT_TRUE(store_->saveBookmarkCover({}, BookmarkCoverKey {bookmarks[1].id, bookmarks[1].address}).has_value());
    // 262145 is 256 * 1024 + 1, one byte more than 256 KiB.
    EXPECT_TRUE(store_->saveBookmarkCover(image(1, 262145), BookmarkCoverKey {bookmarks[1].id, bookmarks[1].address})
                    .has_value());
    EXPECT_EQ(count("bookmark_covers"), "1");

    // Altered bytes read as none, and the row stays.
    db_->exec("UPDATE bookmark_covers SET image=x'FF'");
    EXPECT_EQ(cover(bookmarks[0]), std::nullopt);
    EXPECT_EQ(count("bookmark_covers"), "1");
}

TEST_F(StoreImageCacheTest, TwentyCoversAtMostUntilPruningMakesRoom)
{
    const auto current = bookmark("https://current.test/");
    commitOK({LibraryChange::bookmarks({current})});
    // Twenty covers of removed bookmarks, kept for undo.
    std::vector<Uuid> removed;
    for (int index = 0; index < 20; ++index) {
        removed.push_back(Uuid::random());
        // Written with SQL because saveBookmarkCover() stores nothing for a bookmark that does not
        // exist.
        db_->exec("INSERT INTO bookmark_covers VALUES('" + removed.back().text() + "','https://gone"
            + std::to_string(index) + ".test/',zeroblob(32),x'01')");
    }
    // With twenty rows present the new cover is skipped, and no older one is evicted to make room.
    // The save itself still succeeds.
    saveCover(current, 5);
    EXPECT_EQ(cover(current), std::nullopt);
    EXPECT_EQ(count("bookmark_covers"), "20");

    // Of a retaining list of twelve only the last ten protect their covers.
    ASSERT_TRUE(store_->pruneBookmarkCovers(std::vector(removed.begin(), removed.begin() + 12)).has_value());
    // The list names removed[0] to removed[11], and its last ten are 2 to 11. Covers 0 and 1 go
    // although listed, 12 to 19 go as unlisted, and 20 - 2 - 8 leaves 10.
    EXPECT_EQ(db_->rows("SELECT bookmark FROM bookmark_covers ORDER BY rowid").size(), 10u);
    for (int index = 0; index < 12; ++index)
        EXPECT_EQ(db_->value("SELECT count(*) FROM bookmark_covers WHERE bookmark='"
                      + removed[std::size_t(index)].text() + "'"),
            index < 2 ? "0" : "1");
    // The same save that was skipped at twenty rows is stored now that ten are left.
    saveCover(current, 5);
    EXPECT_EQ(cover(current), image(5));
}

TEST_F(StoreImageCacheTest, ThumbnailsFollowTheirFrameAndKeepTheNewest128)
{
    std::vector<FrameRecord> frames;
    std::vector<LibraryChange> changes;
    // One frame more than the 128 thumbnails kept, so that the last save has to push one out.
    for (int index = 0; index < 129; ++index) {
        frames.push_back(webFrame(homeId(), "https://t" + std::to_string(index) + ".test/"));
        changes.push_back(LibraryChange::frame(frames.back()));
    }
    // The frames must be committed before their thumbnails, since a thumbnail for an absent frame
    // is not saved.
    commitOK(changes);
    for (std::size_t index = 0; index < 128; ++index)
        saveThumbnail(frames[index], std::uint8_t(index));
    // Saved again, the first frame is the newest and survives the trimming.
    saveThumbnail(frames[0], 200);
    // Saving frame 0 again replaced its row, so 128 rows exist here and this one is the 129th. The
    // oldest is now frame 1, and it is the one trimmed.
    saveThumbnail(frames[128], 128);
    // The list runs from newest to oldest: frame 128, then frame 0, then 127 down to 2.
    auto listed = store_->tabThumbnailFrames().value();
    ASSERT_EQ(listed.size(), 128u);
    EXPECT_EQ(listed.front(), frames[128].id);
    EXPECT_EQ(listed[1], frames[0].id);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), frames[1].id), listed.end());
    EXPECT_EQ(store_->tabThumbnail(keyOf(frames[0])).value(), image(200));

    // A stale artifact or address reads as none; an archived or absent frame saves nothing.
    auto stale = keyOf(frames[2]);
    // A default-made identity is a fresh one, so it differs from the artifact the thumbnail was
    // saved under.
    stale.artifact = Identity<ArtifactTag>();
    EXPECT_EQ(store_->tabThumbnail(stale).value(), std::nullopt);
    stale = keyOf(frames[2]);
    stale.address = "https://other.test/";
    EXPECT_EQ(store_->tabThumbnail(stale).value(), std::nullopt);
    auto archived = frames[2];
    archived.archivedAt = Date {1};
    commitOK({LibraryChange::frame(archived)});
    const auto before = count("tab_thumbnails");
    saveThumbnail(frames[2], 9);
    // Archiving blocks new saves but leaves the stored thumbnail readable: fill 2 from the first
    // round is still there, not 9.
    EXPECT_EQ(store_->tabThumbnail(keyOf(frames[2])).value(), image(2));
    EXPECT_TRUE(store_->saveTabThumbnail(image(1), TabThumbnailKey {Identity<FrameTag>(), Identity<ArtifactTag>(), "x"})
                    .has_value());
    EXPECT_EQ(count("tab_thumbnails"), before);
    EXPECT_TRUE(store_->saveTabThumbnail({}, keyOf(frames[3])).has_value());

    // A frame payload that is not JSON fails the save and rolls it back.
    db_->exec("UPDATE frames SET payload=CAST('{broken' AS BLOB) WHERE id='" + frames[3].id.text() + "'");
    const auto unbroken = count("tab_thumbnails");
    auto broken = store_->saveTabThumbnail(image(7), keyOf(frames[3]));
    ASSERT_FALSE(broken.has_value());
    // Autocommit is nonzero when no transaction is open. Zero would mean that the failed save left
    // its transaction behind, and later statements would run inside it.
    EXPECT_NE(sqlite3_get_autocommit(store_->connection()), 0);
    EXPECT_EQ(count("tab_thumbnails"), unbroken);
}

} // namespace
} // namespace plenix::library::testing
