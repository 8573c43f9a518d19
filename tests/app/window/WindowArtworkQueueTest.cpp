// The window's artwork over its session, bridge and dock: which frames the thumbnail queue
// takes and how it is bounded, what its writer captures and stores, and which picture a
// cover lookup gives for a frame that is live, stale, archived or moved on meanwhile.

#include "app/window/FramePresentation.h"
#include "app/window/WindowArtworkQueue.h"
#include "tests/app/window/WindowFakes.h"
#include "tests/support/ManualSettle.h"

#include <QImage>

namespace plenix::window::testing {
namespace {

// The plenix half of each target that frame() makes: frame(5) gives {3, 5}.
constexpr std::uint64_t shownPlenix = 3;

// One flat colour, so a single pixel is enough to tell which picture came back. The 200 by 120
// size is checked again after a thumbnail has been stored.
QImage solid(QColor colour)
{
    QImage picture(200, 120, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

class WindowArtworkQueueTest : public ::testing::Test {
public:
    // Tests may call this again to rebind the queue. hasLibrary is read through the callback at
    // each request, so flipping it works at once; isPrivate is copied here, so changing it needs
    // another SetUp().
    void SetUp() override
    {
        ArtworkWindow window;
        window.library = [this]() -> WindowLibrarySession* { return hasLibrary ? &session : nullptr; };
        // Gives null for an unknown target. The pointer belongs to frames and is good until that
        // entry is replaced or erased.
        window.frame = [this](const FrameTarget& target) -> FramePresentation* {
            const auto found = frames.find(target);
            return found == frames.end() ? nullptr : found->second.get();
        };
        window.bridge = &bridge;
        window.dock = &dock;
        window.isPrivate = isPrivate;
        queue.bind(std::move(window));
    }
    // A live web frame showing `address` on page `page` at document `generation`.
    FrameTarget frame(std::uint64_t id, std::uint64_t page = 10, std::uint64_t generation = 1)
    {
        const FrameTarget target {shownPlenix, id};
        library::FrameRecord record;
        record.plenix = plenix;
        record.content = library::FrameContent::webpage("http://127.0.0.1/" + std::to_string(id));
        // Replaces an earlier record of the same id, so calling frame() again starts that frame
        // afresh with a new identity.
        session.records.insert_or_assign(target, record);
        auto presentation = std::make_unique<FramePresentation>(target, native::BrowserFrameInfo {});
        BrowserState state;
        state.placement.page.rawValue = page;
        state.generation = generation;
        presentation->state.set(state);
        presentation->previewReady.set(true);
        // The frame starts out on its first page. A test that needs a later page changes one of
        // the two afterwards.
        presentation->firstPage.set(page);
        frames[target] = std::move(presentation);
        return target;
    }
    // Gives the session's own record, so a change through it is what the queue sees next. Tests
    // archive or move a frame this way.
    library::FrameRecord& record(const FrameTarget& target) { return session.records.at(target); }
    FramePresentation& presentation(const FrameTarget& target) { return *frames.at(target); }
    // The queue holds origins named by frame identity, so each is looked up in the session's
    // records to get back the short number used by the test. An origin whose record is gone is
    // left out, which makes the list shorter than the queue.
    std::vector<std::uint64_t> queuedFrames() const
    {
        std::vector<std::uint64_t> list;
        for (const auto& origin : queue.thumbnailQueue())
            for (const auto& [target, held] : session.records)
                if (held.id == origin.frame)
                    list.push_back(target.frame);
        return list;
    }
    // The full name is needed: inside this namespace, testing means plenix::window::testing, and a
    // plain settle would find this method itself.
    bool settle(const std::function<bool()>& done) { return plenix::testing::settle(main, done); }
    // Asks for the frame's cover; the answer lands in `answer`.
    void askCover(const FrameTarget& target, std::optional<std::string> address,
        std::optional<commandbar::CommandBarVisit::Document> document = std::nullopt,
        std::optional<library::ArtifactIdentity> artifact = std::nullopt)
    {
        // Clears the last answer, so an old picture cannot pass for the new one.
        answer.reset();
        const auto& held = record(target);
        // Asks for the artifact the record holds now unless the caller names another, which is how
        // a test asks for an outdated one.
        queue.cachedCover(held.id, artifact.value_or(held.artifact), address, document, nullptr,
            [this](QImage picture) { answer = std::move(picture); });
    }
    // Gives the frame a bookmark in the dock whose page artwork holds a cover of `colour`.
    void bookmarkWithCover(const FrameTarget& target, QColor colour,
        std::optional<commandbar::CommandBarVisit::Document> document = std::nullopt)
    {
        // The bookmark is tied to the frame in two ways: artworkSource names the frame, and the
        // random fixture id is the key under which the dock finds the artwork. The record must
        // hold a webpage, as std::get throws for other content.
        const auto& held = record(target);
        const std::string address = std::get<library::FrameContent::Webpage>(held.content.value).address;
        auto artwork = bookmarks::SavedFrameArtwork::create(held.id, address, std::nullopt);
        // The cover is kept for this artifact and document. The loader calls done before it
        // returns, so the cover is there as soon as readCover comes back.
        artwork->readCover(held.artifact, document, nullptr,
            [colour](std::function<void(bookmarks::ArtworkImage)> done) {
            done(std::make_shared<const QImage>(solid(colour)));
            return true;
        });
        DockBookmark bookmark;
        bookmark.fixture = {library::Uuid::random().text(), "Page", address};
        dock.artwork[bookmark.fixture.id] = artwork;
        bookmark.artworkSource = held.id;
        bookmark.hasArtwork = true;
        bookmark.hasCover = true;
        dock.bookmarks.push_back(bookmark);
    }

    Log log;
    FakeBridge bridge {log, true};
    FakeSession session {log, {}};
    FakeDock dock {log, BookmarkFixtureSet::empty, 10};
    platform::ManualExecutor main;
    WindowArtworkQueue queue {main};
    std::map<FrameTarget, std::unique_ptr<FramePresentation>> frames;
    library::PlenixIdentity plenix;
    bool hasLibrary = true;
    bool isPrivate = false;
    // Empty means not answered yet, while a null QImage means answered without a picture. Tests
    // check the first before they look at the second.
    std::optional<QImage> answer;
};

TEST_F(WindowArtworkQueueTest, TheQueueHoldsThirtyTwoFramesOncePerFrameReplacedInPlace)
{
    // The executor is not pumped in this test, so the writer takes nothing out and the limit alone
    // decides what stays.
    for (std::uint64_t id = 1; id <= 33; ++id)
        queue.queueThumbnail(frame(id));
    // The 33rd drops the oldest.
    ASSERT_EQ(queue.thumbnailQueue().size(), 32u);
    EXPECT_EQ(queuedFrames().front(), 2u);
    EXPECT_EQ(queuedFrames().back(), 33u);

    // Queued again after a new document: same length, same place, the newest origin.
    auto state = presentation({shownPlenix, 5}).state.peek();
    // peek() is copied into a local, so the new generation counts only once set() puts it back.
    state.generation = 4;
    presentation({shownPlenix, 5}).state.set(state);
    queue.queueThumbnail({shownPlenix, 5});
    ASSERT_EQ(queue.thumbnailQueue().size(), 32u);
    // After frame 1 was dropped the queue starts 2, 3, 4, 5, so frame 5 sits at index 3. A remove
    // and append would have put it at index 31.
    EXPECT_EQ(queuedFrames()[3], 5u);
    EXPECT_EQ(queue.thumbnailQueue()[3].document->generation, 4u);
    // The writer counts as running from the first queueing on, before the executor has run any of
    // its work.
    EXPECT_TRUE(queue.writerRunning());
}

TEST_F(WindowArtworkQueueTest, OnlyALiveWebpageWithAReadyPreviewIsQueued)
{
    struct Case {
        const char* name;
        std::function<void(WindowArtworkQueueTest&, const FrameTarget&)> change;
    };
    // Each row breaks one condition of a frame that would otherwise be queued, so a failure points
    // at that condition.
    const std::vector<Case> cases {
        {"a private window",
            [](WindowArtworkQueueTest& test, const FrameTarget&) {
        test.isPrivate = true;
        test.SetUp();
         }},
        {"no library session", [](WindowArtworkQueueTest& test, const FrameTarget&) { test.hasLibrary = false; }},
        {"the preview not ready",
            [](WindowArtworkQueueTest& test, const FrameTarget& target) {
        test.presentation(target).previewReady.set(false);
         }},
        {"no page yet, so no document",
            [](WindowArtworkQueueTest& test, const FrameTarget& target) {
        // A default state has no page, so no document can be named for the picture.
        test.presentation(target).state.set(BrowserState());
         }},
        {"an archived frame",
            [](WindowArtworkQueueTest& test, const FrameTarget& target) {
        test.record(target).archivedAt = library::Date {};
         }},
        {"an empty address",
            [](WindowArtworkQueueTest& test, const FrameTarget& target) {
        test.record(target).content = library::FrameContent::webpage("");
         }},
        {"no presentation", [](WindowArtworkQueueTest& test, const FrameTarget& target) { test.frames.erase(target); }},
        };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Undoes the row before: the flags are put back and bound again, and frame(1) makes a new
        // record and presentation even if the last row erased or archived them.
        isPrivate = false;
        hasLibrary = true;
        SetUp();
        const auto target = frame(1);
        row.change(*this, target);
        queue.queueThumbnail(target);
        // Nothing has been pumped, so an empty queue means the frame was refused on entry and not
        // dropped later by the writer.
        EXPECT_TRUE(queue.thumbnailQueue().empty());
        EXPECT_FALSE(queue.writerRunning());
    }
}

TEST_F(WindowArtworkQueueTest, TheWriterCapturesEncodesAndStoresEachQueuedFrame)
{
    // The three frames take three ways through the writer: the first is stored, the second is
    // skipped, and the third is captured without a picture.
    const auto first = frame(1), second = frame(2), third = frame(3);
    queue.queueThumbnail(first);
    queue.queueThumbnail(second);
    queue.queueThumbnail(third);
    bool ended = false;
    // Registered before any pumping; it runs once the writer has worked through the queue, not
    // after the first frame.
    queue.awaitThumbnailWriter([&] { ended = true; });
    main.runUntilIdle();
    // Three frames wait but one capture is out: the writer asks for the next only after the
    // current one has been answered.
    ASSERT_EQ(bridge.previewReads.size(), 1u);
    EXPECT_EQ(bridge.previewReads[0].frame, 1u);
    EXPECT_EQ(bridge.previewReads[0].address, "http://127.0.0.1/1");

    // The second frame moves to another artifact before its turn: skipped, never captured.
    record(second).artifact = library::ArtifactIdentity {};
    bridge.previewReads[0].completion(solid(Qt::red));
    ASSERT_TRUE(settle([&] { return bridge.previewReads.size() == 2; }));
    EXPECT_EQ(bridge.previewReads[1].frame, 3u);
    // A capture with no picture stores nothing.
    bridge.previewReads[1].completion(QImage());
    ASSERT_TRUE(settle([&] { return ended; }));
    EXPECT_FALSE(queue.writerRunning());

    // Of three queued frames one is stored, under the frame, artifact and address it was captured
    // for.
    ASSERT_EQ(session.savedThumbnails.size(), 1u);
    const auto& [key, bytes] = session.savedThumbnails[0];
    EXPECT_EQ(key.frame, record(first).id);
    EXPECT_EQ(key.artifact, record(first).artifact);
    EXPECT_EQ(key.address, "http://127.0.0.1/1");
    const QImage stored = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG");
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.size(), QSize(200, 120));
    // JPEG is lossy, so the red need not come back as exactly 255; the middle of the picture has
    // to stay above 230.
    EXPECT_GT(stored.pixelColor(100, 60).red(), 230);

    // A later queueing starts a fresh writer.
    queue.queueThumbnail(first);
    EXPECT_TRUE(queue.writerRunning());
}

TEST_F(WindowArtworkQueueTest, ARefusedCaptureIsSkippedAndTheWriterEnds)
{
    // The bridge turns the request down, so no picture will come. The writer has to move on from
    // the refusal itself, or ended would stay false.
    bridge.acceptsPreviews = false;
    queue.queueThumbnail(frame(1));
    bool ended = false;
    queue.awaitThumbnailWriter([&] { ended = true; });
    ASSERT_TRUE(settle([&] { return ended; }));
    EXPECT_TRUE(session.savedThumbnails.empty());
}

TEST_F(WindowArtworkQueueTest, AFrameThatIsNotItsCurrentSelfGetsAtMostTheBookmarkCoverWithoutTheRenderer)
{
    struct Case {
        const char* name;
        std::function<void(WindowArtworkQueueTest&, const FrameTarget&)> change;
        bool otherArtifact = false;
        std::optional<commandbar::CommandBarVisit::Document> document;
    };
    // The document row names page 10, which is the frame's page, but generation 0 where the frame
    // is at 1. Its frame identity is left blank because it is known only once the frame exists.
    const std::vector<Case> cases {
        {"an archived frame",
            [](WindowArtworkQueueTest& test, const FrameTarget& target) {
        test.record(target).archivedAt = library::Date {};
         }},
        {"another artifact", [](WindowArtworkQueueTest&, const FrameTarget&) {}, true},
        {"a document that is not the current one", [](WindowArtworkQueueTest&, const FrameTarget&) {}, false,
            commandbar::CommandBarVisit::Document {{}, 10, 0}},
        };
    const auto target = frame(1);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A copy, not a reference, so the end of the loop can put the record back after a row has
        // archived it.
        auto kept = record(target);
        auto document = row.document;
        if (document)
            document->frame = kept.id;
        // The dock's cover was read for exactly what is asked.
        dock.bookmarks.clear();
        dock.artwork.clear();
        // Made before the change, so the cover belongs to the frame's own artifact and, in the
        // document row, to the document asked for.
        bookmarkWithCover(target, Qt::blue, document);
        row.change(*this, target);
        // The other-artifact row asks with a fresh identity that matches neither the record nor
        // the cover, so the answer is a null picture.
        askCover(target, "http://127.0.0.1/1", document,
            row.otherArtifact ? std::optional(library::ArtifactIdentity {}) : std::nullopt);
        ASSERT_TRUE(answer) << "answered at once";
        // The bookmark cover stands only for the artifact it was read for.
        if (row.otherArtifact) {
            EXPECT_TRUE(answer->isNull());
        } else {
            ASSERT_FALSE(answer->isNull());
            EXPECT_EQ(answer->pixelColor(10, 10), QColor(Qt::blue));
        }
        // The renderer shows the frame as it is now, so it must not be asked for a frame or
        // document that is something else.
        EXPECT_TRUE(bridge.previewReads.empty());
        record(target) = kept;
    }
}

TEST_F(WindowArtworkQueueTest, TheRenderersPictureIsDroppedWhenTheFrameChangedMeanwhile)
{
    const auto target = frame(1);
    askCover(target, "http://127.0.0.1/1");
    ASSERT_EQ(bridge.previewReads.size(), 1u);
    // The address changes between the request and its reply, so the red picture belongs to a page
    // the frame has left.
    record(target).content = library::FrameContent::webpage("http://127.0.0.1/elsewhere");
    bridge.previewReads[0].completion(solid(Qt::red));
    // The caller still gets an answer, a null picture, rather than waiting for one that will not
    // come.
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isNull());

    // Unchanged, the renderer's picture is the cover.
    record(target).content = library::FrameContent::webpage("http://127.0.0.1/1");
    askCover(target, "http://127.0.0.1/1");
    ASSERT_EQ(bridge.previewReads.size(), 2u);
    bridge.previewReads[1].completion(solid(Qt::red));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(WindowArtworkQueueTest, AStoredThumbnailStandsOnlyForTheFirstDocumentOfTheFirstPage)
{
    struct Case {
        const char* name;
        std::uint64_t page;
        std::uint64_t generation;
        bool withDocument;
        bool admitted;
    };
    // The first page is 10 in all rows. Page 10 at generation 1 is admitted and at generation 2
    // refused. Page 11 is refused even at generation 0, so a low generation does not make up for a
    // different page. The last row's page and generation are wiped below, which leaves an origin
    // without document.
    const std::vector<Case> cases {
        {"the first page at generation 1", 10, 1, true, true},
        {"the first page at generation 2", 10, 2, true, false},
        {"another page than the first", 11, 0, true, false},
        {"an origin without document", 11, 5, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        session.records.clear();
        frames.clear();
        const auto target = frame(1, row.page, row.generation);
        // frame() took the row's page as the first page, so it is set back to 10 here; otherwise
        // page 11 would count as the first.
        presentation(target).firstPage.set(10);
        if (!row.withDocument)
            presentation(target).state.set(BrowserState());
        const auto& held = record(target);
        // The key matches the frame, artifact and address exactly, so only the document rule can
        // refuse the picture.
        session.storedThumbnails = {{{held.id, held.artifact, "http://127.0.0.1/1"}, solid(Qt::green)}};
        const auto origin = queue.previewSource(held.id);
        ASSERT_TRUE(origin);
        EXPECT_EQ(queue.canUseStoredThumbnail(*origin, target), row.admitted);

        // Through the cover lookup, with the renderer giving nothing.
        bridge.previewReads.clear();
        askCover(target, "http://127.0.0.1/1");
        ASSERT_EQ(bridge.previewReads.size(), 1u);
        // The renderer is asked first, and its empty reply makes the lookup turn to the stored
        // thumbnail.
        bridge.previewReads[0].completion(QImage());
        ASSERT_TRUE(answer);
        // No bookmark was added to the dock in this test, so a picture here can come only from the
        // stored thumbnail.
        EXPECT_EQ(!answer->isNull(), row.admitted);
    }
}

} // namespace
} // namespace plenix::window::testing
