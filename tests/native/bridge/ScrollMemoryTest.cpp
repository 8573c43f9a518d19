/*
 * Checks when a remembered scroll position is given back after a page load, and how stored entries
 * are dropped. Positions are kept by frame key, such as "1:3", with the address they were read on,
 * while a load's destination is kept by page number, 7 here. A round runs remember, loading,
 * perhaps userScrolled, then finishedLoading, which yields the position only if all three
 * addresses agree and the user has not scrolled.
 */
#include "native/bridge/ScrollMemory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace plenix::native {
namespace {

const std::string page = "https://example.test/a";
const std::string other = "https://example.test/b";

TEST(ScrollMemoryTest, APositionComesBackOnlyForTheAddressItWasReadOnAndThePageWasMadeFor)
{
    struct Case {
        const char* name;
        std::string readOn;
        std::string madeFor;
        std::string finished;
        bool userScrolled;
        bool restores;
    };
    const Case cases[] = {
        {"same address throughout", page, page, page, false, true},
        {"the user scrolled meanwhile", page, page, page, true, false},
        {"read on another address", other, page, page, false, false},
        {"made for another address", page, other, page, false, false},
        {"finished another address", page, page, other, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScrollMemory memory;
        memory.remember("1:3", QPointF(0, 240), test.readOn);
        memory.loading(7, test.madeFor);
        if (test.userScrolled)
            memory.userScrolled(7);
        const auto restored = memory.finishedLoading(7, "1:3", test.finished);
        EXPECT_EQ(restored.has_value(), test.restores);
        // A missing position compares as the default point, so one check covers both outcomes
        // without reading an empty optional.
        EXPECT_EQ(restored.value_or(QPointF()), test.restores ? QPointF(0, 240) : QPointF());
        // The page's destination is used once.
        EXPECT_EQ(memory.destination(7), "");
        // Even the first case, which has just yielded (0, 240), yields nothing the second time.
        EXPECT_FALSE(memory.finishedLoading(7, "1:3", test.finished).has_value());
    }
}

TEST(ScrollMemoryTest, FramesAndPagesAreForgottenByKey)
{
    ScrollMemory memory;
    memory.remember("1:3", QPointF(0, 10), page);
    memory.remember("1:4", QPointF(0, 20), page);
    memory.remember("12:3", QPointF(0, 30), page);
    std::set<std::string> frames;
    // The colon keeps plenix 12 out: "12:3" starts with "1" but not with "1:".
    memory.framesStartingWith("1:", frames);
    EXPECT_EQ(frames, (std::set<std::string> {"1:3", "1:4"}));

    memory.forgetFrame("1:3");
    EXPECT_EQ(memory.positions().size(), 2u);
    memory.loading(7, page);
    // The page gets a destination and a user scroll first, so the empty results below come from a
    // page that was in use.
    memory.userScrolled(7);
    memory.forgetPage(7);
    EXPECT_EQ(memory.destination(7), "");
    EXPECT_TRUE(memory.restoreCanceled().empty());
}

} // namespace
} // namespace plenix::native
