/*
 * Checks what one commit to the store writes, refuses and takes back. Batches go in through
 * `commitOK`, which returns the new revision, or through `commitFailure`, which returns the text
 * of the refusal; results are read back with SQL or with the store's own reads. For refusals a
 * dump of the database from before the batch is compared with one from after it. The store's saved
 * bookmark revision and its list of removed bookmark icons are checked too, since they must follow
 * the outcome of the commit. Steps within a test build on the rows of earlier ones, so their order
 * matters.
 */
#include "tests/app/library/store/CommitTesting.h"

#include "app/library/records/RecordCoding.h"

#include <cmath>
#include <functional>
#include <limits>

namespace plenix::library::testing {
namespace {

TEST_F(CommitTest, BatchBoundsAndRevisions)
{
    // A new library starts at revision 1, and even an empty batch moves it on by one.
    EXPECT_EQ(db_->value("SELECT revision FROM library_version"), "1");
    EXPECT_EQ(commitOK({}), 2);

    std::vector<LibraryChange> full;
    // 256 changes are the largest batch allowed; one more is added below to go past it.
    for (int index = 0; index < 256; ++index)
        full.push_back(LibraryChange::frame(webFrame(homeId(), "https://a.test/" + std::to_string(index))));
    EXPECT_EQ(commitOK(full), 3);
    EXPECT_EQ(count("frames"), "256");

    full.push_back(LibraryChange::frame(webFrame(homeId(), "https://a.test/over")));
    EXPECT_EQ(commitFailure(full), "Save batch exceeds 256 records.");
    // A refused batch must not use up a revision number.
    EXPECT_EQ(db_->value("SELECT revision FROM library_version"), "3");
    // SQLite reports autocommit as nonzero when no transaction is open, so the refusal has not
    // left one behind that would hold up the next commit.
    EXPECT_NE(sqlite3_get_autocommit(store_->connection()), 0);
}

// Large batches have their frames' payloads encoded on a helper thread: what is stored, and
// what a refusal late in the batch leaves, must not depend on the batch's size.
TEST_F(CommitTest, FramePayloadsAreTheSameWhateverTheBatchSize)
{
    struct Row {
        const char* name;
        int size;
        int refusedAt; // -1: none
        const char* message;
    };
    // Sizes 15 and 16 lie on either side of the point where the helper thread joins in. The
    // refused record stands first, late or last, so that rows before it have been written, or rows
    // after it encoded, when the batch is given up.
    const Row rows[] = {
        {"one by one", 1, -1, nullptr},
        {"just below the helper", 15, -1, nullptr},
        {"with the helper", 16, -1, nullptr},
        {"full batch", 256, -1, nullptr},
        {"oversized late in a full batch", 256, 200, "A saved record exceeds the 64 KiB limit."},
        {"oversized first in a large batch", 64, 0, "A saved record exceeds the 64 KiB limit."},
        {"oversized last in a small batch", 8, 7, "A saved record exceeds the 64 KiB limit."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<FrameRecord> frames;
        std::vector<LibraryChange> batch;
        for (int index = 0; index < row.size; ++index) {
            frames.push_back(webFrame(homeId(), "https://batch.test/" + std::to_string(index)));
            // 70000 characters are more than the 65536 bytes that a record may take.
            if (index == row.refusedAt)
                frames.back().name = std::string(70000, 'n');
            batch.push_back(LibraryChange::frame(frames.back()));
        }
        // Frames of earlier rows stay in the library, so a refusal is judged by an unchanged dump
        // and not by empty tables.
        const auto before = db_->dump();
        if (row.message != nullptr) {
            EXPECT_EQ(commitFailure(batch), row.message);
            EXPECT_EQ(db_->dump(), before);
            continue;
        }
        commitOK(batch);
        // Each frame is encoded again here, on the test's own thread, and must match the stored
        // payload byte for byte. A row that got its neighbour's payload would fail at once,
        // because the addresses differ.
        for (const FrameRecord& frame : frames) {
            ASSERT_EQ(db_->value("SELECT payload FROM frames WHERE id='" + frame.id.text() + "'"),
                encodeRecord(frame).value());
        }
    }
}

// Every refusal of a change, each in a batch after a change that would have succeeded:
// the text is the user's, and nothing of the batch stays.
TEST_F(CommitTest, EveryRefusalLeavesTheLibraryAsItWas)
{
    const auto other = plenixRecord("Other");
    auto archived = webFrame(homeId(), "https://archived.test/");
    archived.archivedAt = Date {1000};
    const auto stored = webFrame(homeId(), "https://stored.test/");
    const auto origin = webFrame(homeId(), "https://origin.test/");
    const auto secondOrigin = webFrame(homeId(), "https://second-origin.test/");
    const auto child = webFrame(homeId(), "https://child.test/");
    // What the refused changes need to run into: an archived frame, a plain one, and a child that
    // already has an origin. These must be stored first, or the rows below would fail for other
    // reasons.
    commitOK({LibraryChange::plenix(other), LibraryChange::frame(archived), LibraryChange::frame(stored),
        LibraryChange::frame(origin), LibraryChange::frame(secondOrigin),
        LibraryChange::connectedFrame(child, FrameConnector {homeId(), origin.id, child.id, 1})});
    // Home is now the only plenix left, which the "last plenix" row depends on.
    commitOK({LibraryChange::removePlenix(other.id)});

    // One more than the ten places a bookmark list has.
    std::vector<SavedBookmark> eleven;
    for (int index = 0; index < 11; ++index)
        eleven.push_back(bookmark("https://b" + std::to_string(index) + ".test/"));
    auto sameId = bookmark("https://c.test/");
    auto sameAddress = bookmark("https://d.test/");
    HistoryDelta tooLong;
    for (int index = 0; index < 129; ++index)
        tooLong.entries.push_back(historyEntry(stored, index));
    // The entry belongs to `origin` but is sent along with `stored`, so the frame ids do not
    // match.
    HistoryDelta foreign;
    foreign.entries.push_back(historyEntry(origin, 1));
    auto pointsNowhere = stored;
    // A new id that no stored or sent entry has.
    pointsNowhere.historyEntry = Identity<HistoryTag>();
    auto unsupported = rosePreference();
    unsupported.recipe = 2;
    auto oversized = plenixRecord(std::string(70000, 'n'));
    // The plenix id is new and never saved. No check of the store's own catches this one; the
    // foreign key of the database does, so its text is SQLite's.
    auto elsewhere = webFrame(Identity<PlenixTag>(), "https://elsewhere.test/");
    auto inOtherPlenixBranch = LibraryChange::branchPositions(other.id, {FramePosition {stored.id, 1, 2}});

    struct Row {
        const char* name;
        LibraryChange change;
        const char* message;
        LibraryRefusal kind;
    };
    // Positions must be finite. Both values are tried because a test by comparison alone can let
    // NaN through: every ordering comparison with it is false.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Row> rows {
        {"eleven bookmarks", LibraryChange::bookmarks(eleven), "Invalid bookmark collection.",
            LibraryRefusal::invalidBookmarks},
        {"repeated id", LibraryChange::bookmarks({sameId, SavedBookmark {sameId.id, "https://e.test/", ""}}),
            "Invalid bookmark collection.", LibraryRefusal::invalidBookmarks},
        {"repeated address",
            LibraryChange::bookmarks({sameAddress, SavedBookmark {Uuid::random(), sameAddress.address, ""}}),
            "Invalid bookmark collection.", LibraryRefusal::invalidBookmarks},
        {"refused address", LibraryChange::bookmarks({bookmark("ftp://f.test/")}), "Invalid bookmark collection.",
            LibraryRefusal::invalidBookmarks},
        {"no positions", LibraryChange::branchPositions(homeId(), {}), "Invalid branch placement.",
            LibraryRefusal::invalidBranchPlacement},
        {"too many positions",
            LibraryChange::branchPositions(homeId(),
                std::vector<FramePosition>(32769, FramePosition {stored.id, 1, 1})),
            "Invalid branch placement.", LibraryRefusal::invalidBranchPlacement},
        {"not a number", LibraryChange::branchPositions(homeId(), {FramePosition {stored.id, nan, 0}}),
            "A frame in this branch is unavailable.", LibraryRefusal::unavailableBranchFrame},
        {"infinite", LibraryChange::branchPositions(homeId(), {FramePosition {stored.id, 0, -inf}}),
            "A frame in this branch is unavailable.", LibraryRefusal::unavailableBranchFrame},
        {"absent frame", LibraryChange::branchPositions(homeId(), {FramePosition {Identity<FrameTag>(), 1, 1}}),
            "A frame in this branch is unavailable.", LibraryRefusal::unavailableBranchFrame},
        {"frame of another plenix", inOtherPlenixBranch, "A frame in this branch is unavailable.",
            LibraryRefusal::unavailableBranchFrame},
        {"archived, after a good move",
            LibraryChange::branchPositions(homeId(),
                {FramePosition {stored.id, 5, 5}, FramePosition {archived.id, 1, 1}}),
            "A frame in this branch is archived.", LibraryRefusal::archivedBranchFrame},
        {"unsupported theme", LibraryChange::theme(homeId(), unsupported), "Unsupported theme preference.",
            LibraryRefusal::unsupportedTheme},
        {"129 entries", LibraryChange::navigation(stored, tooLong), "Invalid history transaction.",
            LibraryRefusal::invalidHistory},
        {"foreign entry", LibraryChange::navigation(stored, foreign), "Invalid history transaction.",
            LibraryRefusal::invalidHistory},
        {"current entry missing", LibraryChange::navigation(pointsNowhere, {}), "The current history entry is missing.",
            LibraryRefusal::missingCurrentEntry},
        {"connector of another child",
            LibraryChange::connectedFrame(stored, FrameConnector {homeId(), origin.id, child.id, 1}),
            "The connector does not belong to this frame.", LibraryRefusal::foreignConnector},
        {"connector opening order 0",
            LibraryChange::connectedFrame(stored, FrameConnector {homeId(), origin.id, stored.id, 0}),
            "The connector does not belong to this frame.", LibraryRefusal::foreignConnector},
        {"different origin",
            LibraryChange::connectedFrame(child, FrameConnector {homeId(), secondOrigin.id, child.id, 2}),
            "A frame already has a different origin.", LibraryRefusal::differentOrigin},
        {"last plenix", LibraryChange::removePlenix(homeId()), "Keep at least one plenix.", LibraryRefusal::lastPlenix},
        {"record over 64 KiB", LibraryChange::plenix(oversized), "A saved record exceeds the 64 KiB limit.",
            LibraryRefusal::oversizedRecord},
        {"frame of an absent plenix", LibraryChange::frame(elsewhere), "FOREIGN KEY constraint failed",
            LibraryRefusal::database},
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, before either of its two attempts.
        const auto before = db_->dump();
        const auto fine = webFrame(homeId(), "https://fine.test/");
        // The refused change comes last, after one that would have been written.
        EXPECT_EQ(commitFailure({LibraryChange::frame(fine), row.change}), row.message);
        // The same batch goes in a second time to read the kind of refusal. That works only
        // because the first attempt left nothing behind, not even the `fine` frame.
        EXPECT_EQ(commitRefusal({LibraryChange::frame(fine), row.change}), row.kind);
        EXPECT_EQ(db_->dump(), before);
        EXPECT_NE(sqlite3_get_autocommit(store_->connection()), 0);
    }
}

TEST_F(CommitTest, FailureAtThePreparedCheckpointLeavesTheFileByteIdentical)
{
    // Gives the library some content, so that the dump compared below is not that of an empty one.
    commitOK({LibraryChange::frame(webFrame(homeId(), "https://a.test/"))});
    const auto before = db_->dump();
    const auto revision = store_->revision().value();
    std::vector<LibraryStore::CommitCheckpoint> heard;
    // Notes each moment it is told of and fails at every one. The list then shows how far the
    // commit came before it stopped.
    const auto refuse = [&](LibraryStore::CommitCheckpoint moment) -> LibraryStore::Status {
        heard.push_back(moment);
        return failure(StoreFailure(LibraryFailure {"stopped at prepared"}));
    };
    auto frame = webFrame(homeId(), "https://b.test/");
    // Three kinds of change in one batch, with bookmark revision 4, so that the refusal has
    // frames, bookmarks, a theme and a revision to take back.
    auto committed =
        store_->commit({LibraryChange::frame(frame), LibraryChange::bookmarks({bookmark("https://c.test/")}),
                           LibraryChange::theme(homeId(), rosePreference())},
            {}, std::uint64_t(4), refuse);
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().description(), "stopped at prepared");
    // `committed` is missing from the list: a failure at `prepared` ends the commit before that
    // moment is reached.
    EXPECT_EQ(heard, (std::vector {LibraryStore::CommitCheckpoint::prepared}));
    EXPECT_EQ(db_->dump(), before);
    EXPECT_EQ(store_->revision().value(), revision);
    // Still 0 and not 4. The bookmark revision may move only once the batch is stored; otherwise a
    // retry of the same list could be taken for a stale one.
    EXPECT_EQ(store_->savedBookmarkRevision(), 0u);

    // A failing observer after COMMIT cannot take the stored batch back.
    heard.clear();
    // The frame refused above goes in under the same id, and this time only the second moment
    // reports a failure.
    committed = store_->commit({LibraryChange::frame(frame)}, {}, {}, [&](LibraryStore::CommitCheckpoint moment) {
        heard.push_back(moment);
        return moment == LibraryStore::CommitCheckpoint::committed
            ? LibraryStore::Status(failure(StoreFailure(LibraryFailure {"late"})))
            : LibraryStore::Status(std::monostate {});
    });
    // The result is success despite the observer's failure. An error here would tell the caller
    // that a batch now on disk had not been saved.
    ASSERT_TRUE(committed.has_value());
    EXPECT_EQ(*committed, revision + 1);
    EXPECT_EQ(heard,
        (std::vector {LibraryStore::CommitCheckpoint::prepared, LibraryStore::CommitCheckpoint::committed}));
}

TEST_F(CommitTest, OnlyTheLastCurrentBookmarkListIsWritten)
{
    const auto first = bookmark("https://first.test/");
    const auto second = bookmark("https://second.test/");
    // Two lists in one batch: the second replaces the first as a whole, so `second` takes position
    // 0 and `first` moves to 1.
    commitOK({LibraryChange::bookmarks({first}), LibraryChange::bookmarks({second, first})}, 5);
    EXPECT_EQ(db_->rows("SELECT position,address FROM bookmarks ORDER BY position"),
        (std::vector<std::string> {"0|https://second.test/", "1|https://first.test/"}));
    EXPECT_EQ(store_->savedBookmarkRevision(), 5u);

    // Stale: dropped without error, and the rest of the batch is still written.
    const auto frame = webFrame(homeId(), "https://frame.test/");
    // Revision 4 is older than the saved 5, so the empty list is ignored. Had it been applied,
    // both bookmarks would be gone.
    const auto revision = commitOK({LibraryChange::bookmarks({}), LibraryChange::frame(frame)}, 4);
    EXPECT_EQ(revision, store_->revision().value());
    EXPECT_EQ(count("bookmarks"), "2");
    EXPECT_EQ(count("frames"), "1");
    EXPECT_EQ(store_->savedBookmarkRevision(), 5u);

    // The same revision is current; no revision at all is always current.
    commitOK({LibraryChange::bookmarks({first})}, 5);
    // Revision 5 equals the saved one and is accepted, so only lower numbers count as stale.
    EXPECT_EQ(count("bookmarks"), "1");
    commitOK({LibraryChange::bookmarks({})});
    EXPECT_EQ(count("bookmarks"), "0");
    // A list without a revision is written but leaves the saved number alone, so older numbered
    // lists are still recognised afterwards.
    EXPECT_EQ(store_->savedBookmarkRevision(), 5u);
}

TEST_F(CommitTest, BookmarkRowsThatDoNotDecodeAreKept)
{
    const auto first = bookmark("https://first.test/");
    // Puts the readable bookmark at position 0. The damaged rows then take 1 and 3, with a gap at
    // 2.
    commitOK({LibraryChange::bookmarks({first})});
    db_->exec("INSERT INTO bookmarks VALUES(1,'https://damaged.test/',CAST('{not json' AS BLOB))");
    // This payload is valid JSON but not a bookmark, while the one above does not even parse. Both
    // must be skipped on reading and kept on writing.
    db_->exec("INSERT INTO bookmarks VALUES(3,'https://unread.test/',CAST('{\"also\":1}' AS BLOB))");
    ASSERT_EQ(store_->bookmarksForOpening()->skipped.size(), 2u);

    const auto second = bookmark("https://second.test/");
    const auto third = bookmark("https://third.test/");
    // The new list is laid around the kept rows: positions 1 and 3 are taken, so the three
    // bookmarks go to 0, 2 and 4 in their own order.
    commitOK({LibraryChange::bookmarks({second, first, third})});
    EXPECT_EQ(db_->rows("SELECT position,address FROM bookmarks ORDER BY position"),
        (std::vector<std::string> {"0|https://second.test/", "1|https://damaged.test/", "2|https://first.test/",
            "3|https://unread.test/", "4|https://third.test/"}));
    auto read = store_->bookmarksForOpening();
    // The gaps do not show to a reader, who gets the readable bookmarks in the order they were
    // saved.
    EXPECT_EQ(read->records, (std::vector {second, first, third}));

    // Eight readable bookmarks and two kept rows fill all ten places.
    std::vector<SavedBookmark> nine;
    // Nine would fit the limit of ten by themselves, but with the two kept rows they make eleven.
    for (int index = 0; index < 9; ++index)
        nine.push_back(bookmark("https://n" + std::to_string(index) + ".test/"));
    EXPECT_EQ(commitFailure({LibraryChange::bookmarks(nine)}), "Invalid bookmark collection.");
    // Eight and the two kept rows make exactly ten.
    nine.pop_back();
    commitOK({LibraryChange::bookmarks(nine)});
    EXPECT_EQ(count("bookmarks"), "10");
    EXPECT_EQ(db_->value("SELECT address FROM bookmarks WHERE position=3"), "https://unread.test/");
}

TEST_F(CommitTest, RemovedBookmarkIconsComeBackOnUndoAndTheListKeeps64)
{
    // Bookmarks whose addresses no frame shows: their icons go with them.
    std::vector<SavedBookmark> removed;
    // Each commit holds a list of one bookmark, so it also removes the bookmark of the round
    // before. 65 rounds and the empty list after them make 65 removals, one more than the undo
    // list keeps.
    for (int index = 0; index < 65; ++index) {
        auto saved = bookmark("https://r" + std::to_string(index) + ".test/");
        commitOK({LibraryChange::bookmarks({saved}),
            LibraryChange::favicon(Identity<FrameTag>(), Identity<ArtifactTag>(), saved.address,
                raster(std::uint8_t(index)), BookmarkIconUpdate::distinct(raster(200)), saved.id)});
        removed.push_back(saved);
    }
    commitOK({LibraryChange::bookmarks({})});
    // No bookmark and no frame uses the addresses any more, so the icons now exist only in the
    // undo list.
    EXPECT_EQ(count("page_favicons"), "0");
    EXPECT_EQ(count("favicon_images"), "0");
    const auto& undo = store_->removedBookmarkIcons();
    // The oldest removal was pushed out, so the list runs from `removed[1]` to `removed[64]`.
    ASSERT_EQ(undo.size(), 64u);
    EXPECT_EQ(undo.front().address, removed[1].address);
    EXPECT_EQ(undo.back().id, removed[64].id);
    EXPECT_EQ(undo.back().icons, (SavedSiteIcons {raster(64), raster(200)}));

    // Undoing the newest removal restores both its icons; the oldest is gone for good.
    commitOK({LibraryChange::bookmarks({removed[64], removed[0]})});
    auto icons = store_->siteIcons({removed[64].address, removed[0].address}).value();
    EXPECT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[removed[64].address], (SavedSiteIcons {raster(64), raster(200)}));
    // Restoring used up the entry of `removed[64]`: 64 - 1 = 63.
    EXPECT_EQ(store_->removedBookmarkIcons().size(), 63u);

    // A bookmark restored under another id is no undo.
    commitOK({LibraryChange::bookmarks({SavedBookmark {Uuid::random(), removed[63].address, ""}})});
    // The entry for this address is still in the list, but it was saved for another id, so the
    // address gets no icon from it.
    EXPECT_TRUE(store_->siteIcons({removed[63].address})->empty());
}

TEST_F(CommitTest, UndoDoesNotOverwriteIconsStoredSince)
{
    // The frame shows the bookmark's address, so the icon has two reasons to be kept and outlives
    // the bookmark.
    auto page = webFrame(homeId(), "https://shown.test/");
    const auto saved = bookmark("https://shown.test/");
    commitOK({LibraryChange::frame(page), LibraryChange::bookmarks({saved}),
        LibraryChange::favicon(page.id, page.artifact, saved.address, raster(1), BookmarkIconUpdate::preserve())});
    commitOK({LibraryChange::bookmarks({})});
    // The frame still shows the address, so its icon stayed.
    ASSERT_EQ(store_->removedBookmarkIcons().size(), 1u);
    // The page gets a newer icon while the undo entry still holds raster 1.
    commitOK(
        {LibraryChange::favicon(page.id, page.artifact, saved.address, raster(2), BookmarkIconUpdate::preserve())});
    commitOK({LibraryChange::bookmarks({saved})});
    // The entry is used up even though nothing was copied from it; raster 2, stored in the
    // meantime, wins.
    EXPECT_TRUE(store_->removedBookmarkIcons().empty());
    EXPECT_EQ(store_->siteIcons({saved.address}).value()[saved.address], (SavedSiteIcons {raster(2), std::nullopt}));
}

TEST_F(CommitTest, FailedCommitRestoresTheUndoList)
{
    auto saved = bookmark("https://gone.test/");
    commitOK({LibraryChange::bookmarks({saved}),
        LibraryChange::favicon(Identity<FrameTag>(), Identity<ArtifactTag>(), saved.address, raster(3),
            BookmarkIconUpdate::preserve(), saved.id)});
    // Emptying the list would put the bookmark's icons on the undo list, but the other change is
    // refused and the batch fails as a whole.
    EXPECT_EQ(commitFailure({LibraryChange::bookmarks({}), LibraryChange::removePlenix(homeId())}),
        "Keep at least one plenix.");
    // An entry left here would offer an undo for a bookmark that was never removed.
    EXPECT_TRUE(store_->removedBookmarkIcons().empty());
    EXPECT_EQ(count("bookmarks"), "1");
}

TEST_F(CommitTest, FaviconsFollowTheFrameOrTheOwningBookmark)
{
    auto frame = webFrame(homeId(), "https://icon.test/");
    // The icon comes first in the batch, yet its frame is stored when it is applied.
    commitOK({LibraryChange::favicon(frame.id, frame.artifact, "https://icon.test/", raster(1),
                  BookmarkIconUpdate::distinct(raster(1))),
        LibraryChange::frame(frame)});
    // The bookmark icon sent as distinct equals the page icon, so only the page row, purpose 0, is
    // stored.
    EXPECT_EQ(db_->rows("SELECT address,purpose FROM page_favicons"),
        (std::vector<std::string> {"https://icon.test/|0"}));

    // Now the two icons differ, so the bookmark icon gets a row of its own.
    commitOK({LibraryChange::favicon(frame.id, frame.artifact, "https://icon.test/", raster(1),
        BookmarkIconUpdate::distinct(raster(2)))});
    EXPECT_EQ(count("page_favicons"), "2");
    // `preserve` leaves the bookmark icon as it is, where `usePage` below removes its row and,
    // with it, the image nobody else uses.
    commitOK({LibraryChange::favicon(frame.id, frame.artifact, "https://icon.test/", raster(1),
        BookmarkIconUpdate::preserve())});
    EXPECT_EQ(count("page_favicons"), "2");
    commitOK({LibraryChange::favicon(frame.id, frame.artifact, "https://icon.test/", raster(1),
        BookmarkIconUpdate::usePage())});
    EXPECT_EQ(count("page_favicons"), "1");
    EXPECT_EQ(count("favicon_images"), "1");

    // Another address, or another artifact: stored only for the bookmark that owns it.
    const auto owner = bookmark("https://moved.test/");
    // The bookmark must be stored first, since the icons below are checked against its id and
    // address.
    commitOK({LibraryChange::bookmarks({owner})});
    // Three icons that came too late: the frame does not show the address, the artifact is not the
    // frame's, or the id given as owner is not that of the bookmark.
    const std::vector<LibraryChange> late {
        LibraryChange::favicon(frame.id, frame.artifact, "https://moved.test/", raster(5),
            BookmarkIconUpdate::preserve()),
        LibraryChange::favicon(frame.id, Identity<ArtifactTag>(), "https://icon.test/", raster(5),
            BookmarkIconUpdate::preserve()),
        LibraryChange::favicon(frame.id, frame.artifact, "https://moved.test/", raster(5),
            BookmarkIconUpdate::preserve(), Uuid::random()),
    };
    // Late icons are dropped without an error, so they cannot make the rest of a batch fail.
    commitOK(late);
    EXPECT_EQ(count("page_favicons"), "1");
    // The same as the third one above, except that the owner's id is now right.
    commitOK({LibraryChange::favicon(frame.id, frame.artifact, "https://moved.test/", raster(5),
        BookmarkIconUpdate::preserve(), owner.id)});
    EXPECT_EQ(db_->value("SELECT count(*) FROM page_favicons WHERE address='https://moved.test/'"), "1");
}

TEST_F(CommitTest, FramesNavigationAndConnectors)
{
    // A late interrupted-import record keeps the finished media but takes the new placement.
    auto media = webFrame(homeId(), "");
    const Identity<AssetTag> asset;
    // The asset row is written by SQL, as no import runs here; the stored frame refers to it.
    db_->exec("INSERT INTO assets VALUES('" + asset.text() + "',10,'file.png')");
    media.content = FrameContent::media(MediaSource {asset, MediaKind::image, "file.png", "/tmp/file.png", {}});
    media.restoration = ViewerRestoration::image(2, 0.5, 0.5);
    commitOK({LibraryChange::frame(media)});
    // The same frame id, but with the content it had before the import finished, as if an older
    // save arrived last.
    auto interrupted = media;
    interrupted.content = FrameContent::interruptedImport("file.png", "/tmp/file.png");
    interrupted.restoration = ViewerRestoration::none();
    interrupted.placement.x = 99;
    commitOK({LibraryChange::frame(interrupted)});
    auto stored = store_->records<FrameRecord>(LibraryStore::frameQuery, media.id.text()).value();
    ASSERT_EQ(stored.size(), 1u);
    // Content and restoration come from the stored record and only the placement from the late
    // one. Otherwise the frame would lose its media, and its asset would be left without a
    // reference.
    EXPECT_EQ(stored[0].content, media.content);
    EXPECT_EQ(stored[0].restoration, media.restoration);
    EXPECT_EQ(stored[0].placement.x, 99);
    EXPECT_EQ(db_->value("SELECT asset FROM frames"), asset.text());

    // History with a current entry, then a removal, in one navigation each.
    auto page = webFrame(homeId(), "https://page.test/");
    const auto one = historyEntry(page, 1);
    const auto two = historyEntry(page, 2);
    // The current entry is sent in the same navigation, so it is found even though it was not
    // stored before.
    page.historyEntry = two.id;
    commitOK({LibraryChange::navigation(page, HistoryDelta {{one, two}, {}, {}})});
    EXPECT_EQ(db_->rows("SELECT position FROM history_entries ORDER BY position"),
        (std::vector<std::string> {"1", "2"}));
    // The second list of the delta holds ids to remove. `one` is not the current entry, so the
    // frame still points to a stored one.
    commitOK({LibraryChange::navigation(page, HistoryDelta {{}, {one.id}, {}})});
    EXPECT_EQ(count("history_entries"), "1");
    // A 129-entry navigation fails and its frame record is not written.
    auto renamed = page;
    renamed.name = "renamed";
    HistoryDelta tooLong;
    for (int index = 0; index < 129; ++index)
        tooLong.entries.push_back(historyEntry(page, index));
    commitFailure({LibraryChange::navigation(renamed, tooLong)});
    // The rename came with a history that was refused, and the frame's record must not be saved
    // without it.
    EXPECT_EQ(store_->records<FrameRecord>(LibraryStore::frameQuery, page.id.text()).value()[0].name, "");

    // Connecting the same edge again keeps its first opening order.
    auto child = webFrame(homeId(), "https://child.test/");
    // The first connection sets the opening order to 3; the second one asks for 9 and is ignored
    // on that point, while its history entry is still saved.
    commitOK({LibraryChange::connectedFrame(child, FrameConnector {homeId(), page.id, child.id, 3})});
    commitOK({LibraryChange::connectedFrame(child, FrameConnector {homeId(), page.id, child.id, 9},
        HistoryDelta {{historyEntry(child, 1)}, {}, {}})});
    EXPECT_EQ(db_->value("SELECT origin,opening_order FROM frame_connectors"), page.id.text() + "|3");
    // Entry `two` of the page and the one entry of the child.
    EXPECT_EQ(count("history_entries"), "2");

    // Moving the branch keeps every other field of the records.
    commitOK(
        {LibraryChange::branchPositions(homeId(), {FramePosition {page.id, -5, 7}, FramePosition {child.id, 1, 2}})});
    auto moved = store_->records<FrameRecord>(LibraryStore::frameQuery, page.id.text()).value()[0];
    // Only the coordinates change; size and the last number stay as `webFrame` made them.
    EXPECT_EQ(moved.placement, (Placement {-5, 7, 300, 200, 1}));
    EXPECT_EQ(moved.historyEntry, page.historyEntry);

    // Removing a frame is fine when it is absent; removing the origin drops the edge.
    commitOK({LibraryChange::removeFrame(Identity<FrameTag>()), LibraryChange::removeFrame(page.id)});
    EXPECT_EQ(count("frame_connectors"), "0");
    // The page took its history with it. The entry left is the child's, which stays although its
    // origin is gone.
    EXPECT_EQ(count("history_entries"), "1");
}

TEST_F(CommitTest, RemovingAPlenixTakesEverythingOfIt)
{
    const auto other = plenixRecord("Other");
    auto frame = webFrame(other.id, "https://other.test/");
    auto child = webFrame(other.id, "https://other-child.test/");
    const auto entry = historyEntry(frame, 1);
    // Fills each table that hangs on a plenix, so that the zero counts below mean something was
    // removed.
    commitOK({LibraryChange::plenix(other), LibraryChange::theme(other.id, rosePreference()),
        LibraryChange::navigation(frame, HistoryDelta {{entry}, {}, {}}),
        LibraryChange::connectedFrame(child, FrameConnector {other.id, frame.id, child.id, 1}),
        LibraryChange::favicon(frame.id, frame.artifact, "https://other.test/", raster(9),
            BookmarkIconUpdate::usePage())});
    // The thumbnail is added by SQL under the frame's id, and only removing the frame can take it
    // away.
    db_->exec(
        "INSERT INTO tab_thumbnails(frame,artifact,address,image) VALUES('" + frame.id.text() + "','a','b',x'01')");
    commitOK({LibraryChange::removePlenix(other.id)});
    // Whole tables are counted, which works because the home plenix has nothing in any of them.
    for (const char* table : {"frames", "history_entries", "frame_connectors", "plenix_themes", "tab_thumbnails",
             "page_favicons", "favicon_images"})
        EXPECT_EQ(count(table), "0") << table;
    // The home plenix is left untouched.
    EXPECT_EQ(count("plenixes"), "1");
}

TEST_F(CommitTest, CoversOfRemovedBookmarksArePrunedAfterTheReplacement)
{
    const auto kept = bookmark("https://kept.test/");
    const auto undone = bookmark("https://undone.test/");
    const auto gone = bookmark("https://gone.test/");
    commitOK({LibraryChange::bookmarks({kept, undone, gone})});
    // The three covers are written by SQL after the bookmarks, so each one has an owner at first.
    for (const auto* saved : {&kept, &undone, &gone})
        db_->exec("INSERT INTO bookmark_covers VALUES('" + saved->id.text() + "','" + saved->address
            + "',zeroblob(32),x'FF')");
    // The last argument names bookmarks whose covers are spared although they are not in the new
    // list. `undone` keeps its cover that way, and `gone` loses its own.
    commitOK({LibraryChange::bookmarks({kept})}, std::nullopt, {undone.id});
    EXPECT_EQ(db_->rows("SELECT address FROM bookmark_covers ORDER BY address"),
        (std::vector<std::string> {"https://kept.test/", "https://undone.test/"}));
    // A batch without a bookmark list prunes nothing.
    commitOK({});
    // The cover of `undone` has no bookmark now and no id to spare it, but without a bookmark list
    // there is no pruning.
    EXPECT_EQ(count("bookmark_covers"), "2");
}

TEST_F(CommitTest, ABusyJournalRefusesTheBatchBeforeItStarts)
{
    commitOK({LibraryChange::frame(webFrame(homeId(), "https://a.test/"))});
    // A second connection to the same file, standing for another reader of the library.
    RawDatabase reader(databaseFile());
    // A plain `BEGIN` takes no snapshot yet; the first read does, so the count below is needed to
    // pin the journal.
    reader.exec("BEGIN");
    EXPECT_EQ(reader.value("SELECT count(*) FROM frames"), "1");
    // In WAL mode a reader does not block a writer, so this commit succeeds while the snapshot is
    // open. It also puts frames into the log that the reader cannot see.
    commitOK({LibraryChange::frame(webFrame(homeId(), "https://b.test/"))});
    // A log this large must be checkpointed first, which the old snapshot forbids.
    std::filesystem::resize_file(root_ / "library.sqlite-wal", 40 * 1024 * 1024);
    const auto revision = store_->revision().value();
    EXPECT_EQ(commitFailure({LibraryChange::frame(webFrame(homeId(), "https://c.test/"))}),
        "The library journal is busy. Close other readers and retry saving.");
    // Ends the snapshot, so that the journal can be checkpointed again.
    reader.exec("COMMIT");
    // The refusal came before anything was written, so the revision has not moved.
    EXPECT_EQ(store_->revision().value(), revision);
    EXPECT_EQ(count("frames"), "2");
    // The same store saves again once the reader is gone, without being reopened.
    EXPECT_EQ(commitOK({}), revision + 1);
}

} // namespace
} // namespace plenix::library::testing
