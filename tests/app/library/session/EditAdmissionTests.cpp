/*
 * Checks when a session accepts new edits and what it tells the user when it does not. Six
 * conditions each refuse by themselves, and so do two counts, 32768 frame records and 3840 pending
 * save keys, which the tests approach from one below. Delay depends on the age of the queue: the
 * tests advance the fake clock and then call updateSaveAge, since the stored state changes only at
 * that check. The remaining tests cover which reads refresh an observing view, repeated error
 * texts, and a private window that queues nothing.
 */
#include "tests/app/library/session/SessionTesting.h"

namespace plenix::library::testing {
namespace {

class EditAdmissionTest : public ::testing::Test {
protected:
    // Sessions start out not ready, so without this each check would be refused for that reason
    // alone.
    void SetUp() override { session().ready.set(true); }
    PlenixLibrarySession& session() { return *window.session; }

    void fillRecords(std::size_t count)
    {
        // Clearing first makes the total exactly count, whatever an earlier call left behind.
        heldFrames(session()).records.clear();
        for (std::size_t frame = 1; frame <= count; ++frame)
            heldFrames(session()).records.emplace(FrameTarget {3, frame}, FrameRecord {});
    }
    // `count` distinct keys, each a removal queued now.
    void queueKeys(std::size_t count)
    {
        for (std::size_t index = 0; index < count; ++index) {
            // A default-built identity is new each time, so no two removals share a key and merge
            // into one entry.
            const Identity<FrameTag> frame;
            session().enqueue(LibraryChange::removeFrame(frame), session().recordKey(frame.rawValue));
        }
    }

    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
    Window window {&windows};
};

TEST_F(EditAdmissionTest, EachConditionRefusesByItself)
{
    struct Row {
        const char* name;
        std::function<void(PlenixLibrarySession&)> apply;
    };
    const Row rows[] = {
        {"not ready", [](auto& s) { s.ready.set(false); }},
        {"loading", [](auto& s) { s.loading.set(true); }},
        {"creating", [](auto& s) { s.creating.set(true); }},
        {"creation sheet open", [](auto& s) { s.temporaryPlenix.set(temporaryPlenix(Identity<PlenixTag>())); }},
        {"saving delayed", [](auto& s) { s.saveDelayed.set(true); }},
        {"deleting", [](auto& s) { s.deletingPlenix.set(Identity<PlenixTag>()); }},
    };
    for (const auto& row : rows) {
        // A new window per row keeps one condition from carrying over to the next. The check
        // before apply shows that the row's own change caused the refusal.
        Window fresh(&windows);
        fresh.session->ready.set(true);
        EXPECT_TRUE(fresh.session->canEdit());
        row.apply(*fresh.session);
        EXPECT_FALSE(fresh.session->canEdit()) << row.name;
    }
}

TEST_F(EditAdmissionTest, NotReadyRefusesWhateverTheCounts)
{
    session().ready.set(false);
    EXPECT_FALSE(session().canEdit());
    session().ready.set(true);
    EXPECT_TRUE(session().canEdit());
}

TEST_F(EditAdmissionTest, FrameRecordBoundary)
{
    fillRecords(32767);
    EXPECT_TRUE(session().canEdit());
    // The 32768th record sits on another plenix, so the limit covers the records of all plenixes
    // together.
    heldFrames(session()).records.emplace(FrameTarget {4, 1}, FrameRecord {});
    EXPECT_FALSE(session().canEdit());
}

TEST_F(EditAdmissionTest, PendingKeyBoundaryAndTheBacklogStatus)
{
    // One key below the limit: editing still goes on and the status is the ordinary one.
    queueKeys(3839);
    EXPECT_TRUE(session().canEdit());
    EXPECT_EQ(session().status.peek(), "Saving…");

    // A change to a key already pending never raises the count.
    const auto& [key, pending] = *session().saveQueue().pending().begin();
    // Copied because enqueue changes the map that the reference points into.
    const auto again = key;
    session().enqueue(LibraryChange::removeFrame(Identity<FrameTag>()), again);
    EXPECT_EQ(session().saveQueue().pending().size(), 3839u);
    EXPECT_TRUE(session().canEdit());

    // A new key, unlike the repeated one above, takes the count from 3839 to 3840 and pauses
    // editing.
    queueKeys(1);
    EXPECT_EQ(session().saveQueue().pending().size(), 3840u);
    EXPECT_FALSE(session().canEdit());
    EXPECT_EQ(session().status.peek(), "Saving backlog — new edits paused");
}

TEST_F(EditAdmissionTest, TwoSecondsOldIsNotDelayedAMomentMoreIs)
{
    queueKeys(1);
    // Exactly two seconds is still accepted. The single nanosecond added later shows that the
    // comparison is strict.
    window.clock.advance(std::chrono::seconds(2));
    session().updateSaveAge();
    EXPECT_FALSE(session().saveDelayed.peek());
    EXPECT_TRUE(session().canEdit());

    window.clock.advance(std::chrono::nanoseconds(1));
    session().updateSaveAge();
    EXPECT_TRUE(session().saveDelayed.peek());
    EXPECT_FALSE(session().canEdit());
    EXPECT_EQ(session().status.peek(), "Saving delayed — new edits paused");

    // The queue caught up: editing resumes at the next age check.
    withdrawPending(session().saveQueue());
    // The queue is empty but saveDelayed is a stored flag, so editing stays refused until
    // updateSaveAge looks again.
    EXPECT_FALSE(session().canEdit());
    session().updateSaveAge();
    EXPECT_FALSE(session().saveDelayed.peek());
    EXPECT_TRUE(session().canEdit());
}

TEST_F(EditAdmissionTest, DelayWithAPersistenceErrorKeepsTheStatus)
{
    queueKeys(1);
    session().persistenceError.set("Could not save: disk I/O error");
    session().status.set("Unsaved changes");
    window.clock.advance(std::chrono::seconds(3));
    session().updateSaveAge();
    EXPECT_TRUE(session().saveDelayed.peek());
    // The delay still sets its flag and pauses editing, but its message must not replace the one
    // that goes with the save error.
    EXPECT_EQ(session().status.peek(), "Unsaved changes");
}

TEST_F(EditAdmissionTest, AViewThatReadCanEditIsRefreshedByWhatItRead)
{
    session().ready.set(false);
    int refreshes = 0;
    // The first function is run and its reads are tracked; the second runs when one of them
    // changes. Here canEdit returns at ready, so that is the only value tracked.
    auto token = trackObservation([&] { EXPECT_FALSE(session().canEdit()); }, [&] { ++refreshes; });
    session().loading.set(true); // not read: evaluation stopped at `ready`
    EXPECT_EQ(refreshes, 0);
    session().ready.set(true);
    EXPECT_EQ(refreshes, 1);
    session().ready.set(false);
    EXPECT_EQ(refreshes, 1); // one refresh per tracking

    // Counts are read without observation.
    session().ready.set(true);
    session().loading.set(false);
    // The earlier tracking is used up, so a second one starts and the counter goes on from 1. This
    // time canEdit passes each condition and so reads them all.
    auto counts = trackObservation([&] { EXPECT_TRUE(session().canEdit()); }, [&] { ++refreshes; });
    // This reaches the record limit and would make canEdit false, yet no refresh follows, because
    // the record map is not observable.
    fillRecords(32768);
    EXPECT_EQ(refreshes, 1);
    session().deletingPlenix.set(Identity<PlenixTag>());
    EXPECT_EQ(refreshes, 2);
}

TEST_F(EditAdmissionTest, RefusedDropNotifiesOncePerNewText)
{
    int changes = 0;
    auto token = session().operationError.subscribe([&] { ++changes; });
    session().refuseImageDrop("Four links are still landing. Try again when one finishes.");
    // The same text again is no change, so the subscriber is not called a second time.
    session().refuseImageDrop("Four links are still landing. Try again when one finishes.");
    EXPECT_EQ(changes, 1);
    session().refuseImageDrop("Chromium could not provide the original image.");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(session().operationError.peek(), "Chromium could not provide the original image.");
}

TEST(PrivateEditAdmission, APrivateWindowQueuesNothingAndTellsNobody)
{
    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
    Window regular(&windows);
    // The regular window joins the shared library so that it would receive the new plenix if the
    // private one announced it.
    windows.attach(regular.session, {});
    Window secret(nullptr);
    secret.session->ready.set(true);
    const auto record = plenix("Private");
    secret.session->enqueue(LibraryChange::plenix(record), secret.session->recordKey(record.id.rawValue));
    EXPECT_TRUE(secret.session->saveQueue().pending().empty());
    // The change is dropped before it gets a sequence number, not queued and then removed.
    EXPECT_EQ(secret.session->saveQueue().sequence(), 0u);
    EXPECT_EQ(secret.session->status.peek(), "Opening library…");
    EXPECT_TRUE(regular.session->plenixes().peek().empty());
    // With nothing pending, the private window never runs into the backlog or delay limits through
    // its own edits.
    EXPECT_TRUE(secret.session->canEdit());
}

} // namespace
} // namespace plenix::library::testing
