// The focused page's own pinch alone: which sequences reach the page, what the rest of a sequence
// does once the page's pinch ended or was cancelled, and the pinches kept per live page.
#include "native/view/FocusPinchRoute.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace plenix::view {
namespace {

// The tests feed a FocusPinchRoute hand-made magnify records and read back what it asked of the
// page's pinch. The fixture gives the route a maker whose pinches write their calls into one
// shared log, and a fake host whose fields a test flips between records to change what the route
// is told. The log also keeps the completion handed over by the latest beginning, so a test can
// fire it at a moment of its choosing, even after the pinch was cancelled. The fixture's counter
// then shows whether the return action ran.
struct PinchLog {
    std::vector<std::string> calls;
    std::function<void()> completion;
    int made = 0;
};

struct RecordingPinch final : FocusPagePinch {
    RecordingPinch(PinchLog& log, std::uint64_t page)
        : log(log)
        , page(page)
    {
    }
    void beginEmbedded(std::uint64_t, QPointF, std::function<void()> completion) override
    {
        log.calls.push_back("begin " + std::to_string(page));
        log.completion = std::move(completion);
    }
    void update(double magnification, bool ended) override
    {
        // Tenths cut to an int keep the logged text exact to compare: 0.2 is logged as "update 2",
        // and an ending 0.3 as "update 3 ended".
        log.calls.push_back("update " + std::to_string(int(magnification * 10)) + (ended ? " ended" : ""));
    }
    void cancel() override { log.calls.push_back("cancel " + std::to_string(page)); }
    bool pageExists() const override { return exists; }
    PinchLog& log;
    std::uint64_t page;
    bool exists = true;
};

struct FakePinchHost final : FocusPinchHost {
    bool focus = true;
    bool free = true;
    std::uint64_t current = 5;
    bool overPage = true;
    std::set<std::uint64_t> listed {5, 6};

    bool inFocusMode() const override { return focus; }
    bool focusPinchFree() const override { return free; }
    std::optional<Start> focusPinchStart(const MagnifyRecord&) const override
    {
        // An empty start stands for a pointer beside the page's shown part; otherwise the start
        // names whichever page is current at that moment.
        return overPage ? std::optional(Start {current, {10, 10}}) : std::nullopt;
    }
    std::uint64_t focusPinchCurrentPage() const override { return current; }
    bool focusPinchPageListed(std::uint64_t page) const override { return listed.contains(page); }
};

MagnifyRecord step(std::uint32_t phase, double magnification = 0)
{
    MagnifyRecord pinch;
    pinch.phase = phase;
    pinch.magnification = magnification;
    return pinch;
}

struct FocusPinchRouteAlone : ::testing::Test {
    FocusPinchRouteAlone()
    {
        route.setMaker([this](std::uint64_t page) {
            // Counts pinches made, not beginnings, so reuse shows as a count that stays while the
            // log gains another begin.
            ++log.made;
            return std::make_unique<RecordingPinch>(log, page);
        });
        route.setReturnAction([this] { ++returns; });
    }
    PinchLog log;
    FakePinchHost host;
    // Declared after the log and the host because members are destroyed in reverse order: the
    // route and the pinches it keeps go first, while what they refer to still exists.
    FocusPinchRoute route {host};
    int returns = 0;
};

TEST_F(FocusPinchRouteAlone, ASequenceOverTheFocusedPageZoomsItAndItsRestIsSwallowed)
{
    EXPECT_TRUE(route.route(step(phaseBegan, 0.1)));
    EXPECT_EQ(route.owner(), FocusPinchRoute::pageOwner);
    EXPECT_TRUE(route.route(step(phaseChanged, 0.2)));
    EXPECT_TRUE(route.route(step(phaseEnded, 0.3)));
    // A beginning both opens the pinch and passes on its own magnification, so two entries come
    // before the first change.
    EXPECT_EQ(log.calls, (std::vector<std::string> {"begin 5", "update 1", "update 2", "update 3 ended"}));
    EXPECT_EQ(route.owner(), FocusPinchRoute::swallowed);
    // After the end, a further change is still answered with true but the page hears nothing of
    // it; a record without a phase is let through.
    EXPECT_TRUE(route.route(step(phaseChanged, 0.4)));
    EXPECT_FALSE(route.route(step(phaseNone, 0.4)));
    EXPECT_EQ(log.calls.size(), 4u);
}

TEST_F(FocusPinchRouteAlone, ABeginningThePageCannotTakeGoesElsewhere)
{
    struct Row {
        const char* name;
        bool focus;
        bool free;
        bool returnAction;
        bool overPage;
        std::int32_t owner;
    };
    const Row rows[] = {
        {"outside focus mode", false, true, true, true, FocusPinchRoute::noOwner},
        {"while something else holds the input", true, false, true, true, FocusPinchRoute::focusOwner},
        {"without a way back to the plenix", true, true, false, true, FocusPinchRoute::focusOwner},
        {"beside the page's shown part", true, true, true, false, FocusPinchRoute::focusOwner},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One route serves all rows, so every condition is set afresh. Each row spoils just one of
        // them, and only the row outside focus mode leaves the sequence without an owner.
        host.focus = row.focus;
        host.free = row.free;
        host.overPage = row.overPage;
        route.setReturnAction(row.returnAction ? std::function<void()>([this] { ++returns; }) : nullptr);
        EXPECT_FALSE(route.route(step(phaseBegan, 0.1)));
        EXPECT_EQ(route.owner(), row.owner);
        EXPECT_FALSE(route.route(step(phaseChanged, 0.2)));
        EXPECT_TRUE(log.calls.empty());
    }
}

TEST_F(FocusPinchRouteAlone, APageChangeCancelsThePinchAndSwallowsTheRest)
{
    ASSERT_TRUE(route.route(step(phaseBegan, 0.1)));
    // The page changes between two records, so the route finds out when the next one arrives: the
    // change to 0.2 cancels page 5 where it would have updated it.
    host.current = 6;
    EXPECT_TRUE(route.route(step(phaseChanged, 0.2)));
    EXPECT_EQ(log.calls, (std::vector<std::string> {"begin 5", "update 1", "cancel 5"}));
    EXPECT_EQ(route.owner(), FocusPinchRoute::swallowed);
    EXPECT_EQ(route.page(), 0u);
    // A cancelled phase cancels the same way.
    host.current = 5;
    ASSERT_TRUE(route.route(step(phaseBegan, 0.1)));
    EXPECT_TRUE(route.route(step(phaseCancelled)));
    EXPECT_EQ(log.calls.back(), "cancel 5");
}

TEST_F(FocusPinchRouteAlone, TheCompletionReturnsOnlyWhileItsPinchRunsAndIsPermitted)
{
    ASSERT_TRUE(route.route(step(phaseBegan, 0.1)));
    // Permission is asked when the completion runs, not when the pinch begins. A refusal leaves
    // the pinch running, so the same completion can still return later.
    host.free = false;
    log.completion();
    EXPECT_EQ(returns, 0);
    host.free = true;
    log.completion();
    EXPECT_EQ(returns, 1);
    route.cancel();
    log.completion();
    EXPECT_EQ(returns, 1);
    // No way back disables the pinch that runs.
    ASSERT_TRUE(route.route(step(phaseBegan, 0.1)));
    route.setReturnAction(nullptr);
    EXPECT_EQ(log.calls.back(), "cancel 5");
    EXPECT_EQ(route.page(), 0u);
}

TEST_F(FocusPinchRouteAlone, PinchesAreKeptPerLivePageAndRemadeForARemadePage)
{
    ASSERT_TRUE(route.route(step(phaseBegan)));
    ASSERT_TRUE(route.route(step(phaseBegan)));
    EXPECT_EQ(log.made, 1);
    host.current = 6;
    ASSERT_TRUE(route.route(step(phaseBegan)));
    EXPECT_EQ(route.pinches(), 2u);
    // Page 5 left the table: its pinch goes at the next beginning.
    host.listed.erase(5);
    // Page 6 is still current and listed, so its pinch is reused while that of page 5 goes: one is
    // kept, and two stay the total ever made.
    ASSERT_TRUE(route.route(step(phaseBegan)));
    EXPECT_EQ(route.pinches(), 1u);
    EXPECT_EQ(log.made, 2);
}

} // namespace
} // namespace plenix::view
