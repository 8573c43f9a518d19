/*
 * Checks how closes of several pages are lined up so that one runs while the others wait in order.
 * A page is admitted, started, and then either goes or stays, and that outcome lets takeNext hand
 * out the next waiting page. Page 0 stands for no page, both as an argument and as a result.
 */
#include "native/bridge/CloseQueue.h"

#include <gtest/gtest.h>

#include <deque>

namespace plenix::native {
namespace {

TEST(CloseQueueTest, OnePageClosesAtATimeAndTheOthersWaitOnceEach)
{
    CloseQueue queue;
    EXPECT_FALSE(queue.admit(0));
    ASSERT_TRUE(queue.admit(1));
    queue.start(1);
    EXPECT_FALSE(queue.admit(1)); // already closing: does not wait behind itself
    EXPECT_FALSE(queue.admit(2));
    EXPECT_FALSE(queue.admit(3));
    // Page 2 already waits, so asking again must not add a second entry: the queue stays {2, 3}.
    EXPECT_FALSE(queue.admit(2));
    EXPECT_EQ(queue.closing(), 1u);
    EXPECT_EQ(queue.waiting(), (std::deque<std::uint64_t> {2, 3}));
    EXPECT_EQ(queue.takeNext(), 0u); // not while a page closes

    queue.gone(1);
    EXPECT_EQ(queue.closing(), 0u);
    EXPECT_EQ(queue.takeNext(), 2u);
    EXPECT_EQ(queue.waiting(), (std::deque<std::uint64_t> {3}));
}

TEST(CloseQueueTest, APageThatStaysOrGoesFreesTheQueueOnlyForItself)
{
    struct Case {
        const char* name;
        bool refuse;
        std::uint64_t page;
        std::uint64_t closingAfter;
        std::deque<std::uint64_t> waitingAfter;
    };
    const Case cases[] = {
        {"the closing page stays", true, 1, 0, {2, 3}},
        {"another page stays", true, 2, 1, {2, 3}},
        {"the closing page goes", false, 1, 0, {2, 3}},
        {"a waiting page goes", false, 2, 1, {3}},
    };
    // Each case rebuilds the same state, page 1 closing with 2 and 3 waiting, then applies one
    // outcome.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CloseQueue queue;
        ASSERT_TRUE(queue.admit(1));
        queue.start(1);
        queue.admit(2);
        queue.admit(3);
        if (test.refuse)
            queue.refused(test.page);
        else
            queue.gone(test.page);
        EXPECT_EQ(queue.closing(), test.closingAfter);
        EXPECT_EQ(queue.waiting(), test.waitingAfter);
    }
}

} // namespace
} // namespace plenix::native
