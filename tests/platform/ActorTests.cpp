#include "platform/Actor.h"

#include <gtest/gtest.h>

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
        actor.queue().sync([] {});
        EXPECT_TRUE(replies.empty()) << "replies wait for the main executor";
        main.runUntilIdle();
        EXPECT_EQ(replies, (std::vector<std::size_t>{1, 2, 3}));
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
                ++done;
            });
    }
    EXPECT_EQ(done, 100);
    EXPECT_NE(releasedOn, std::this_thread::get_id());
}

TEST(Submit, MovesResultsThatCannotBeCopied)
{
    SerialQueue queue("local.plenix.test");
    ManualExecutor main;
    std::unique_ptr<int> received;
    submit(queue, [] { return std::make_unique<int>(42); }, main, [&](std::unique_ptr<int> value) { received = std::move(value); });
    queue.sync([] {});
    main.runUntilIdle();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(*received, 42);
}

} // namespace
} // namespace plenix::platform
