/*
 * Checks that an actor runs its work on its own serial queue, delivers each reply on the executor
 * passed with the call, and destroys its state on that queue whoever lets go of it last. Work goes
 * in through async, post or submit. An empty sync waits for the queue, and a ManualExecutor holds
 * the replies until runUntilIdle runs them on the test thread. The state types report from their
 * destructors which thread released them, through variables that have to outlive the actor.
 */
#include "platform/Actor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace plenix::platform {
namespace {

struct Store {
    explicit Store(std::thread::id* releasedOn)
        : releasedOn(releasedOn)
    {
    }
    ~Store() { *releasedOn = std::this_thread::get_id(); }

    std::vector<std::string> rows;
    std::thread::id* releasedOn;
};

TEST(Actor, WorkRunsOnItsQueueAndRepliesArriveOnTheGivenExecutorInOrder)
{
    ManualExecutor main;
    std::thread::id releasedOn;
    std::thread::id queueThread;
    std::vector<std::size_t> replies;
    bool repliedOnMain = true;
    {
        Actor<Store> actor("local.plenix.library", std::make_unique<Store>(&releasedOn));
        // sync returns after the closure has run on the actor's queue, so queueThread can be read
        // later without a lock.
        actor.queue().sync([&] { queueThread = std::this_thread::get_id(); });
        for (int i = 0; i < 3; ++i) {
            actor.async(
                [&, i](Store& store) {
                EXPECT_TRUE(actor.queue().isCurrent());
                store.rows.push_back("row " + std::to_string(i));
                return store.rows.size();
                },
                main,
                [&](std::size_t count) {
                repliedOnMain = repliedOnMain && main.isCurrent();
                replies.push_back(count);
            });
        }
        // The queue is serial, so when this empty task has run, the three before it have finished
        // and their replies are waiting in main.
        actor.queue().sync([] {});
        EXPECT_TRUE(replies.empty()) << "replies wait for the main executor";
        main.runUntilIdle();
        // Each task adds a row before returning the size, so tasks 0, 1 and 2 reply 1, 2 and 3. A
        // lost row or a reply out of order changes the list.
        EXPECT_EQ(replies, (std::vector<std::size_t> {1, 2, 3}));
        EXPECT_TRUE(repliedOnMain);

        bool voidReplied = false;
        actor.async([](Store& store) { store.rows.clear(); }, main, [&] { voidReplied = true; });
        actor.queue().sync([] {});
        main.runUntilIdle();
        EXPECT_TRUE(voidReplied);
    }
    EXPECT_EQ(releasedOn, queueThread) << "the state is released on the actor's queue";
}

TEST(Actor, DestructionFinishesSubmittedWorkBeforeReleasingTheState)
{
    ManualExecutor main;
    std::thread::id releasedOn;
    int done = 0;
    {
        Actor<Store> actor("local.plenix.library", std::make_unique<Store>(&releasedOn));
        for (int i = 0; i < 100; ++i)
            actor.post([&](Store& store) {
                store.rows.push_back("x");
                // A plain int is enough: the serial queue makes the increments one at a time, and
                // the test reads the total only after the actor's destructor has returned.
                ++done;
            });
    }
    EXPECT_EQ(done, 100);
    EXPECT_NE(releasedOn, std::this_thread::get_id());
}

// As when a task holds the last owner of what owns the actor: the actor goes on its own queue.
TEST(Actor, ReleasedByOneOfItsOwnTasksFinishesTheRestAndReleasesTheStateOnce)
{
    struct Counted {
        Counted(std::atomic<int>& released, std::promise<std::thread::id>& gone)
            : released(released)
            , gone(gone)
        {
        }
        ~Counted()
        {
            // fetch_add returns the count before the addition, so only the first release sees 0
            // and fills the promise. A second set_value would throw out of a destructor and end
            // the program before the count could be checked.
            if (released.fetch_add(1) == 0)
                gone.set_value(std::this_thread::get_id());
        }
        std::atomic<int>& released;
        std::promise<std::thread::id>& gone;
        std::vector<std::string> rows;
    };
    std::atomic<int> released = 0;
    std::promise<std::thread::id> gone;
    auto releasedOn = gone.get_future();
    std::promise<void> gate;
    auto opened = gate.get_future();
    std::atomic<bool> laterRan = false;
    auto actor = std::make_shared<Actor<Counted>>("local.plenix.test", std::make_unique<Counted>(released, gone));
    std::thread::id queueThread;
    actor->queue().sync([&] { queueThread = std::this_thread::get_id(); });
    // The captured copy of the pointer makes this task an owner, and the gate keeps it running
    // until the test has dropped its own pointer.
    actor->post([keep = actor, &opened](Counted&) { opened.wait(); });
    actor->post([&](Counted& state) {
        state.rows.push_back("after");
        laterRan = true;
    });
    // The reset has to come before the gate opens. Otherwise the task could finish first, leaving
    // this thread as the last owner.
    actor.reset();
    gate.set_value();
    ASSERT_EQ(releasedOn.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(releasedOn.get(), queueThread);
    EXPECT_TRUE(laterRan) << "work submitted before the release still runs against the state";
    // Nothing reaches the released actor afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(released, 1);
}

TEST(Submit, MovesResultsThatCannotBeCopied)
{
    SerialQueue queue("local.plenix.test");
    ManualExecutor main;
    std::unique_ptr<int> received;
    // A unique_ptr can only be moved, so this compiles only if submit never copies the result on
    // its way to the reply.
    submit(
        queue, [] { return std::make_unique<int>(42); }, main,
        [&](std::unique_ptr<int> value) { received = std::move(value); });
    queue.sync([] {});
    main.runUntilIdle();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(*received, 42);
}

} // namespace
} // namespace plenix::platform
