// Tab thumbnails of a session over a real library file: saving once the frame's record is
// written, reading back by exact key, and the reader's passes, publishes and endings.

#include "app/library/media/TabThumbnail.h"
#include "tests/app/library/session/NavigationTesting.h"
#include "tests/app/library/store/CommitTesting.h"

#include <QImage>

#include <chrono>
#include <future>
#include <thread>

namespace plenix::library::testing {
namespace {

// Makes a plain picture of 256 by 160 pixels. The reader tests rely on this shape: scaled to a
// width of 128 it gives a height of 80.
std::vector<std::uint8_t> jpeg(QColor colour)
{
    QImage picture(256, 160, QImage::Format_RGB32);
    picture.fill(colour);
    return *TabThumbnail::encode(picture);
}

// Joins a real library, run by a store actor, with a window whose clock and main queue the test
// drives. Store work takes real time, which the helpers wait for, while the reader's timers move
// only when a test advances the fake clock.
class TabThumbnailTest : public CommitTest {
protected:
    void SetUp() override
    {
        CommitTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would go on without a usable store.
        if (HasFatalFailure())
            return;
        // The plenixes are committed while the fixture still holds the store. The actor takes it
        // over below, and from then on library work has to go through the actor.
        for (const auto& record : window.session().plenixes().peek())
            commitOK({LibraryChange::plenix(record)});
        actor = std::make_shared<LibraryStoreActor>("local.plenix.library", std::move(store_));
        window.session().setStore(actor);
    }
    void TearDown() override
    {
        // Unwinds SetUp in reverse: the reader is stopped first, then the session and the fixture
        // let go of the actor, and the base cleans up last.
        session().thumbnails()->cancel();
        session().setStore({});
        actor.reset();
        CommitTest::TearDown();
    }
    PlenixLibrarySession& session() { return window.session(); }
    TabThumbnailService& thumbnails() { return *session().thumbnails(); }

    // A web frame on the shown plenix, written to the library, with a stored thumbnail
    // when asked; the view wants one of 128 pixels for it.
    FrameRecord storedFrame(std::uint64_t frame, bool withThumbnail = true)
    {
        auto record =
            window.frame({3, frame}, FrameContent::webpage("https://site" + std::to_string(frame) + ".test/"));
        record.placement = Placement {10, 20, 300, 200, 1};
        record.restoration = ViewerRestoration::none();
        // Puts the edited record back into the session, so that the session and the library hold
        // the same frame and keys built from either agree.
        heldFrames(session()).records.insert_or_assign(FrameTarget {3, frame}, record);
        written(record);
        if (withThumbnail)
            save(record);
        // A frame with a size entry is one the view wants a thumbnail for. Tests erase the entry
        // to make a frame unwanted.
        window.bridge().thumbnailSizes[frame] = 128;
        return record;
    }
    void written(const FrameRecord& record)
    {
        bool done = false;
        // The commit runs on the store and its result comes back through the window's main queue,
        // so `done` can change only while `settle` is running that queue.
        actor->async([record](
                         LibraryStore& store) { return store.commit({LibraryChange::frame(record)}, {}).has_value(); },
            window.main,
            [&done](bool ok) {
            EXPECT_TRUE(ok);
            done = true;
        });
        ASSERT_TRUE(settle([&] { return done; }));
    }
    static TabThumbnailKey keyOf(const FrameRecord& record)
    {
        // The key joins the frame, its artifact and its address, and a change in any of them makes
        // a different key. Content that is not a web page makes `std::get` throw.
        return {record.id, record.artifact, std::get<FrameContent::Webpage>(record.content.value).address};
    }
    void save(const FrameRecord& record, QColor colour = Qt::red)
    {
        bool done = false;
        thumbnails().saveThumbnail(jpeg(colour), keyOf(record), [&done] { done = true; });
        ASSERT_TRUE(settle([&] { return done; }));
    }
    // Runs what the store and the decodes post until `done`, at most five seconds.
    bool settle(const std::function<bool()>& done)
    {
        // The limit uses the real clock, since the fake one would stand still while the store
        // works. It is checked when nothing is left to run, and the short sleep gives other
        // threads time to post.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (window.main.runPending() == 0) {
                if (std::chrono::steady_clock::now() > limit)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }
    // Lets the reader run until it waits on a timer or ends.
    void idle()
    {
        // Twenty rounds of 2 milliseconds give other threads about 40 milliseconds of real time to
        // post their results. The fake clock does not move, so a reader waiting on a timer stays
        // there.
        for (int round = 0; round < 20; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            window.main.runUntilIdle();
        }
    }
    void advance(int milliseconds)
    {
        window.clock.advance(std::chrono::milliseconds(milliseconds));
        idle();
    }
    void serve()
    {
        // Demand is raised before the service call, as that call starts a pass for demand that is
        // already there.
        thumbnails().raiseDemand();
        thumbnails().serviceThumbnails(window.shown);
    }
    void holdStore()
    {
        // Posts a task that blocks the store until the promise is set, so reads posted later queue
        // up behind it. The shared future can be copied along with the task.
        held = std::make_shared<std::promise<void>>();
        actor->post([wait = held->get_future().share()](LibraryStore&) { wait.wait(); });
    }
    void releaseStore()
    {
        // Empties `held` before setting the promise, so a second call does nothing; setting the
        // same promise twice would throw.
        if (held)
            std::exchange(held, nullptr)->set_value();
    }

    NavigatingWindow window;
    std::shared_ptr<LibraryStoreActor> actor;
    std::shared_ptr<std::promise<void>> held;
};

TEST_F(TabThumbnailTest, WithNoStoredThumbnailsOnePassWaitsFiftyMillisecondsAndEnds)
{
    serve();
    idle();
    EXPECT_EQ(thumbnails().framesPlenix(), window.shown);
    EXPECT_TRUE(thumbnails().frames().empty());
    // The pass has used up the demand, yet the reader stays alive through its wait so that new
    // demand can be met without starting another one.
    EXPECT_FALSE(thumbnails().demand());
    EXPECT_TRUE(thumbnails().readerRunning());
    // 49 milliseconds leave the reader waiting, and one more reaches the 50 at which it ends.
    advance(49);
    EXPECT_TRUE(thumbnails().readerRunning());
    advance(1);
    EXPECT_FALSE(thumbnails().readerRunning());
    // Demand raised during the wait makes another pass.
    serve();
    idle();
    thumbnails().raiseDemand();
    advance(50);
    // After the same 50 milliseconds the reader is still there, because the demand raised during
    // the wait was taken up by a second pass with a wait of its own.
    EXPECT_TRUE(thumbnails().readerRunning());
    EXPECT_FALSE(thumbnails().demand());
}

TEST_F(TabThumbnailTest, AStoredThumbnailIsPublishedAtTheWantedSizeOnlyForItsFrame)
{
    const auto wanted = storedFrame(1);
    storedFrame(2);
    // Frame 2 has a stored thumbnail but is not wanted by the view, and frame 3 below is wanted
    // but archived. That leaves frame 1 to publish.
    window.bridge().thumbnailSizes.erase(2);
    auto archived = storedFrame(3);
    archived.archivedAt = Date {5};
    heldFrames(session()).records.insert_or_assign(FrameTarget {3, 3}, archived);
    serve();
    ASSERT_TRUE(settle([&] { return !window.bridge().published.empty(); }));
    // The first publish has already been seen; this extra time would let a wrong second one arrive
    // before the count is checked.
    idle();
    ASSERT_EQ(window.bridge().published.size(), 1u);
    const auto& published = window.bridge().published[0];
    EXPECT_EQ(published.frame, 1u);
    EXPECT_EQ(published.address, keyOf(wanted).address);
    // 256 by 160 is halved to 128 by 80, and at 4 bytes a pixel that makes 40,960 bytes.
    EXPECT_EQ(published.width, 128u);
    EXPECT_EQ(published.height, 80u);
    EXPECT_EQ(published.bytes, 128u * 80 * 4);
    // The list of stored thumbnails still holds all three frames. What is wanted or archived
    // limits publishing, not this list.
    EXPECT_EQ(thumbnails().frames().size(), 3u);
}

TEST_F(TabThumbnailTest, APlenixSwitchMidPassEndsTheReaderAndTheNextCallReloads)
{
    storedFrame(1);
    storedFrame(2);
    serve();
    ASSERT_TRUE(settle([&] { return window.bridge().published.size() == 2; }));
    // Ends the first reader, so the one seen below belongs to the second pass.
    advance(50);
    ASSERT_FALSE(thumbnails().readerRunning());
    // The next pass waits on its first read while the user switches.
    holdStore();
    serve();
    idle();
    ASSERT_TRUE(thumbnails().readerRunning());
    // The switch happens while the read is stuck behind the held store. Once the store is
    // released, the reader has to notice that its plenix is no longer shown and drop the result.
    session().selected.set(window.other);
    releaseStore();
    idle();
    EXPECT_FALSE(thumbnails().readerRunning());
    // Still the two publishes of the first pass: the read that finished after the switch was not
    // published.
    EXPECT_EQ(window.bridge().published.size(), 2u);
    thumbnails().raiseDemand();
    thumbnails().serviceThumbnails(window.other);
    idle();
    EXPECT_EQ(thumbnails().framesPlenix(), window.other);
}

TEST_F(TabThumbnailTest, MemoryPressureEndsTheReaderWithDemandClearedAndTheRetryStartsANewOne)
{
    storedFrame(1);
    storedFrame(2);
    serve();
    ASSERT_TRUE(settle([&] { return window.bridge().published.size() == 2; }));
    advance(50);
    holdStore();
    serve();
    idle();
    ASSERT_TRUE(thumbnails().readerRunning());
    // Pressure is raised while a read is under way, so the reader meets it when that read returns.
    window.window->dock.pressure = true;
    releaseStore();
    idle();
    EXPECT_FALSE(thumbnails().readerRunning());
    // Demand is cleared as well, so the reader does not start again by itself while memory is
    // short.
    EXPECT_FALSE(thumbnails().demand());
    EXPECT_EQ(window.bridge().published.size(), 2u);
    EXPECT_FALSE(thumbnails().thumbnailRequest({3, 1}, window.shown).has_value());
    window.window->dock.pressure = false;
    // The retry needs no separate service call: it starts the reader, which publishes both frames
    // again and brings the total from 2 to 4.
    session().retryVisibleThumbnails();
    EXPECT_TRUE(thumbnails().readerRunning());
    ASSERT_TRUE(settle([&] { return window.bridge().published.size() == 4; }));
}

TEST_F(TabThumbnailTest, AMissingThumbnailIsRemovedOnceAndNotAskedForAgain)
{
    auto moved = storedFrame(1);
    // Gives the held record another artifact. The picture is stored under the old one, so the key
    // the reader now builds finds nothing.
    moved.artifact = Identity<ArtifactTag>();
    heldFrames(session()).records.insert_or_assign(FrameTarget {3, 1}, moved);
    serve();
    idle();
    // The failed read takes the frame off the list, so the second pass below has no reason to ask
    // for it.
    EXPECT_TRUE(thumbnails().frames().empty());
    advance(50);
    serve();
    idle();
    EXPECT_TRUE(window.bridge().published.empty());
}

TEST_F(TabThumbnailTest, EightRefusedPublishesLeaveDemandSetAndNoReader)
{
    storedFrame(1);
    // The fake still records each publish it refuses, so `published` counts attempts here.
    window.bridge().acceptsThumbnails = false;
    serve();
    ASSERT_TRUE(settle([&] { return window.bridge().published.size() == 1; }));
    // The first attempt plus seven retries, 8 milliseconds apart, makes eight. The reader then
    // gives up but leaves demand set, so a later service call can try again.
    for (int retry = 0; retry < 7; ++retry)
        advance(8);
    EXPECT_EQ(window.bridge().published.size(), 8u);
    EXPECT_FALSE(thumbnails().readerRunning());
    EXPECT_TRUE(thumbnails().demand());
    // Another 8 milliseconds must not bring a ninth attempt.
    advance(8);
    EXPECT_EQ(window.bridge().published.size(), 8u);
}

TEST_F(TabThumbnailTest, ASaveForAQueuedRecordWaitsAndGivesUpOnAPersistenceError)
{
    const auto record = storedFrame(1, false);
    // Queues a change for the frame, which makes its record count as not yet written. The
    // thumbnail save has to wait until that change is through.
    session().enqueue(LibraryChange::frame(record), session().recordKey(record.id.rawValue));
    bool done = false;
    thumbnails().saveThumbnail(jpeg(Qt::blue), keyOf(record), [&done] { done = true; });
    idle();
    EXPECT_FALSE(done);
    EXPECT_GE(window.store->commits, 1);
    // Lets the window's fake save store finish the commit. The waiting save goes on after the
    // clock has moved, then stores the picture through the actor.
    window.store->drain();
    advance(20);
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(thumbnails().frames(), (std::vector {record.id}));

    const auto failing = storedFrame(2, false);
    // With the error already set, the wait for the record has no prospect of ending, so the save
    // gives up inside the call and `done` is true without running the queue.
    session().persistenceError.set("The disk is full.");
    session().enqueue(LibraryChange::frame(failing), session().recordKey(failing.id.rawValue));
    done = false;
    thumbnails().saveThumbnail(jpeg(Qt::blue), keyOf(failing), [&done] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(thumbnails().frames(), (std::vector {record.id}));

    // A save still waiting when the session retires ends without storing.
    session().persistenceError.set(std::nullopt);
    done = false;
    thumbnails().saveThumbnail(jpeg(Qt::blue), keyOf(failing), [&done] { done = true; });
    EXPECT_FALSE(done);
    session().retired.set(true);
    thumbnails().cancel();
    advance(20);
    // The completion runs even though nothing was stored, so a caller waiting for it is not left
    // hanging.
    EXPECT_TRUE(done);
    EXPECT_EQ(thumbnails().frames(), (std::vector {record.id}));
}

TEST_F(TabThumbnailTest, SavesKeepTheNewest128FramesWithoutDuplicates)
{
    std::vector<FrameRecord> saved;
    // One more than the list holds. The newest frame stands first, so after 129 saves the very
    // first frame is the one that dropped out.
    for (std::uint64_t frame = 1; frame <= 129; ++frame)
        saved.push_back(storedFrame(frame));
    ASSERT_EQ(thumbnails().frames().size(), 128u);
    EXPECT_EQ(thumbnails().frames().front(), saved.back().id);
    EXPECT_EQ(std::count(thumbnails().frames().begin(), thumbnails().frames().end(), saved.front().id), 0);
    // Saving frame 6 again moves it to the front. The size stays at 128 and the frame appears
    // once, so the old entry was moved and not added to.
    save(saved[5]);
    EXPECT_EQ(thumbnails().frames().front(), saved[5].id);
    EXPECT_EQ(thumbnails().frames().size(), 128u);
    EXPECT_EQ(std::count(thumbnails().frames().begin(), thumbnails().frames().end(), saved[5].id), 1);
}

TEST_F(TabThumbnailTest, AStoredThumbnailIsReadOnlyUnderItsExactKey)
{
    const auto record = storedFrame(1);
    const auto read = [this](const TabThumbnailKey& key) {
        // Empty until the callback has run, which keeps "no answer yet" apart from the null image
        // that means nothing was found.
        std::optional<QImage> picture;
        thumbnails().storedThumbnail(key, [&picture](QImage image) { picture = std::move(image); });
        EXPECT_TRUE(settle([&] { return picture.has_value(); }));
        return picture.value_or(QImage());
    };
    const auto picture = read(keyOf(record));
    // A direct read gives the picture at its stored size; the 128 pixels the view asked for apply
    // to publishing.
    EXPECT_EQ(picture.size(), QSize(256, 160));
    auto elsewhere = keyOf(record);
    // The frame and the artifact still match, so a different address alone is enough to make the
    // read come back null.
    elsewhere.address = "https://elsewhere.test/";
    EXPECT_TRUE(read(elsewhere).isNull());
}

// A private session does have a thumbnail service, so callers need no special case; raising demand
// and calling for service simply start no reader.
TEST(PrivateTabThumbnails, APrivateSessionNeverStartsTheReader)
{
    NavigatingWindow window(false);
    auto* thumbnails = window.session().thumbnails();
    ASSERT_NE(thumbnails, nullptr);
    thumbnails->raiseDemand();
    thumbnails->serviceThumbnails(window.shown);
    EXPECT_FALSE(thumbnails->readerRunning());
}

} // namespace
} // namespace plenix::library::testing
