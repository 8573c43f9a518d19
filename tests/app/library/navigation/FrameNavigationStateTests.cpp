/*
 * Tests FrameNavigationState, which works out from a FrameHistory whether a frame can go back or
 * forward and publishes this as observable values. The history is a plain field, so a change to it
 * reaches the flags only through refresh(). The last test is separate and checks how addresses are
 * split into scheme and host.
 */
#include "app/library/navigation/FrameNavigationState.h"
#include "app/library/navigation/UrlComponents.h"

#include <gtest/gtest.h>

#include <vector>

namespace plenix::library {
namespace {

// No id is set here; the tests rely on each new HistoryEntry having its own.
HistoryEntry entry(std::int64_t order)
{
    HistoryEntry made;
    made.order = order;
    made.content = FrameContent::webpage("https://e" + std::to_string(order) + ".test/");
    return made;
}

TEST(FrameNavigationStateTest, RefreshFollowsTheCurrentEntrysPosition)
{
    const auto first = entry(0);
    const auto second = entry(1);
    struct Row {
        const char* name;
        FrameHistory history;
        bool back;
        bool forward;
    };
    FrameHistory missing({first, second}, first.id);
    // Leaves the current entry held but without a position, a state the constructor does not
    // produce. Both flags must then be false.
    missing.positions.erase(first.id);
    const Row rows[] = {
        {"an empty history", FrameHistory {}, false, false},
        {"position 0 of 2", FrameHistory({first, second}, first.id), false, true},
        {"position 1 of 2", FrameHistory({first, second}, second.id), true, false},
        {"no current entry", FrameHistory({first, second}, std::nullopt), false, false},
        {"a current entry without a position", missing, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The constructor already sets the flags, with no call to refresh().
        const FrameNavigationState state(row.history);
        EXPECT_EQ(state.canBack.peek(), row.back);
        EXPECT_EQ(state.canForward.peek(), row.forward);
        EXPECT_FALSE(state.acquiring.peek());
        EXPECT_EQ(state.progress.peek(), 0);
        EXPECT_EQ(state.error.peek(), std::nullopt);
    }
}

TEST(FrameNavigationStateTest, EqualWritesNotifyNobody)
{
    const auto first = entry(0);
    const auto second = entry(1);
    FrameNavigationState state(FrameHistory({first, second}, first.id));
    int back = 0;
    int forward = 0;
    int error = 0;
    auto backToken = state.canBack.subscribe([&] { ++back; });
    auto forwardToken = state.canForward.subscribe([&] { ++forward; });
    auto errorToken = state.error.subscribe([&] { ++error; });

    state.refresh();
    // set returns false when the value is the one already held, and then no subscriber is called.
    EXPECT_FALSE(state.canBack.set(false));
    EXPECT_EQ(back + forward, 0);

    // Moving from position 0 to 1 of 2 flips both flags, so each counter goes up once.
    state.history.current = second.id;
    state.refresh();
    EXPECT_EQ(back, 1);
    EXPECT_EQ(forward, 1);
    state.refresh();
    EXPECT_EQ(back + forward, 2);

    // The first write and the clearing notify, the repeated text does not: two calls in all.
    state.error.set("gone");
    state.error.set("gone");
    state.error.set(std::nullopt);
    EXPECT_EQ(error, 2);
}

TEST(UrlComponentsTest, HostsAsWrittenAndSchemes)
{
    struct Row {
        const char* address;
        std::optional<std::string> scheme;
        std::optional<std::string> host;
    };
    // Letter case is kept, and the user and port are not part of the host. An empty address still
    // has components, with an empty scheme, while "not a url" has none.
    const Row rows[] = {
        {"HTTPS://Ex.COM/x", "HTTPS", "Ex.COM"},
        {"https://user@host.test:8080/p?q#f", "https", "host.test"},
        {"ftp://files.test/a", "ftp", "files.test"},
        {"file:///tmp/a", "file", std::nullopt},
        {"mailto:someone@mail.test", "mailto", std::nullopt},
        {"not a url", std::nullopt, std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        const auto parts = urlComponents(row.address);
        EXPECT_EQ(parts ? std::optional(parts->scheme) : std::nullopt, row.scheme);
        EXPECT_EQ(urlHost(row.address), row.host);
    }
}

} // namespace
} // namespace plenix::library
