// The shutdown's waiters alone: requests while one runs join it, each completion runs once and
// in order, and a completion may end the waiters' owner.
#include "native/view/ShutdownWaiters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace plenix::view {
namespace {

TEST(ShutdownWaitersAlone, RequestsWhileOneRunsJoinItAndEachCompletionRunsOnce)
{
    ShutdownWaiters waiters;
    std::vector<std::string> ran;
    EXPECT_TRUE(waiters.request([&ran] { ran.push_back("first"); }));
    EXPECT_FALSE(waiters.request(nullptr));
    EXPECT_FALSE(waiters.request([&ran] { ran.push_back("second"); }));
    EXPECT_TRUE(waiters.running());
    EXPECT_TRUE(ran.empty());
    waiters.finished();
    EXPECT_EQ(ran, (std::vector<std::string> {"first", "second"}));
    EXPECT_FALSE(waiters.running());
    waiters.finished();
    EXPECT_EQ(ran.size(), 2u);
    // Once it ended, a request starts another.
    EXPECT_TRUE(waiters.request(nullptr));
}

TEST(ShutdownWaitersAlone, ACompletionMayEndTheOwner)
{
    auto owner = std::make_unique<ShutdownWaiters>();
    int ran = 0;
    owner->request([&owner, &ran] {
        ++ran;
        owner.reset();
    });
    owner->request([&ran] { ++ran; });
    owner->finished();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(owner, nullptr);
}

} // namespace
} // namespace plenix::view
