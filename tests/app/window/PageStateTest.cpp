/*
 * Checks how BrowserState::receive folds page events into the state a window shows: load, address,
 * readiness, notice, history flags and artifact. An event from an older generation is dropped, a
 * closing state ignores even newer ones, and a cancelled navigation goes back one level. The table
 * tests apply one event to a fresh state per row, while the cancellation test chains events on one
 * state because its result depends on what came before. A last test covers equality of the small
 * value types.
 */
#include "app/window/PageState.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace plenix::window {
namespace {

// The history flags default to false, so an event that leaves them out still carries "cannot go
// back, cannot go forward" rather than "unchanged".
PageEvent event(PageEvent::Kind kind, std::uint64_t generation, bool back = false, bool forward = false)
{
    return PageEvent {std::move(kind), generation, back, forward};
}

// Sets the fields directly, without sending events, so a row can start from any load state. The
// fixed address shows up in the result whenever an event leaves the address alone.
BrowserState stateAt(std::uint64_t generation, LoadState load)
{
    BrowserState state(PagePlacement {});
    state.generation = generation;
    state.load = std::move(load);
    state.address = "https://before.test/";
    return state;
}

TEST(BrowserStateReceive, KindTable)
{
    struct Row {
        const char* name;
        LoadState before;
        PageEvent event;
        LoadState load;
        std::string address;
        bool ready;
        std::optional<std::string> notice;
    };
    // The state starts at generation 1, so events at 2 are newer, 0 is stale, and 9 shows that
    // closing wins over any newer number. A notice of "kept" means untouched and nullopt means
    // cleared, which navigation does. Loaded depends on the state before it: stopped becomes
    // loaded, but failed("offline") stays failed.
    const Row rows[] = {
        {"navigation", LoadState::loaded(), event(PageEvent::Navigation {"https://next.test/", std::nullopt}, 2),
            LoadState::loading(), "https://next.test/", false, std::nullopt},
        {"address", LoadState::loaded(), event(PageEvent::Address {"https://moved.test/"}, 2), LoadState::loaded(),
            "https://moved.test/", false, "kept"},
        {"failed", LoadState::loading(), event(PageEvent::Failed {"offline"}, 2), LoadState::failed("offline"),
            "https://before.test/", false, "kept"},
        {"unsupported", LoadState::loading(), event(PageEvent::Unsupported {"No PDF"}, 2), LoadState::loading(),
            "https://before.test/", false, "No PDF"},
        {"created", LoadState::starting(), event(PageEvent::Created {}, 2), LoadState::starting(),
            "https://before.test/", true, "kept"},
        {"loading", LoadState::stopped(), event(PageEvent::Loading {}, 2), LoadState::loading(), "https://before.test/",
            false, "kept"},
        {"loaded after failure", LoadState::failed("offline"), event(PageEvent::Loaded {}, 2),
            LoadState::failed("offline"), "https://before.test/", false, "kept"},
        {"loaded after stop", LoadState::stopped(), event(PageEvent::Loaded {}, 2), LoadState::loaded(),
            "https://before.test/", false, "kept"},
        {"stopped", LoadState::loading(), event(PageEvent::Stopped {}, 2), LoadState::stopped(), "https://before.test/",
            false, "kept"},
        {"closed", LoadState::loaded(), event(PageEvent::Closed {}, 2), LoadState::closing(), "https://before.test/",
            false, "kept"},
        {"older generation", LoadState::loaded(), event(PageEvent::Failed {"late"}, 0), LoadState::loaded(),
            "https://before.test/", false, "kept"},
        {"closing ignores newer", LoadState::closing(),
            event(PageEvent::Navigation {"https://next.test/", library::ArtifactIdentity {}}, 9), LoadState::closing(),
            "https://before.test/", false, "kept"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BrowserState state = stateAt(1, row.before);
        // Set before the event, because with an empty notice a cleared one and an untouched one
        // would look alike.
        state.notice = "kept";
        state.receive(row.event);
        EXPECT_EQ(state.load, row.load);
        EXPECT_EQ(state.address, row.address);
        EXPECT_EQ(state.ready, row.ready);
        EXPECT_EQ(state.notice, row.notice);
    }
}

TEST(BrowserStateReceive, GenerationAndHistoryFlags)
{
    struct Row {
        const char* name;
        PageEvent event;
        std::uint64_t generation;
        bool canGoBack;
        bool canGoForward;
    };
    // Each row meets a state at generation 3 that can go back but not forward. An equal generation
    // still applies, so 3 with flags false, true gives exactly those flags. Generation 2 changes
    // nothing. Unsupported at 4 raises the generation to 4 but leaves the flags at true, false,
    // although the event carries false, true.
    const Row rows[] = {
        {"same generation applies", event(PageEvent::Loaded {}, 3, false, true), 3, false, true},
        {"newer generation applies", event(PageEvent::Loaded {}, 5, false, false), 5, false, false},
        {"older generation changes nothing", event(PageEvent::Loaded {}, 2, false, false), 3, true, false},
        {"unsupported keeps flags but raises generation", event(PageEvent::Unsupported {"no"}, 4, false, true), 4, true,
            false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BrowserState state = stateAt(3, LoadState::loading());
        // The opposite of what the events in the table carry, so it is visible whether the flags
        // were taken over.
        state.canGoBack = true;
        state.receive(row.event);
        EXPECT_EQ(state.generation, row.generation);
        EXPECT_EQ(state.canGoBack, row.canGoBack);
        EXPECT_EQ(state.canGoForward, row.canGoForward);
    }
}

TEST(BrowserStateReceive, CancelledNavigationRestoresOneLevel)
{
    BrowserState state = stateAt(1, LoadState::loaded());
    // The test relies on default-made identities differing from one another; x is the one the
    // state began with.
    const library::ArtifactIdentity x = state.placement.artifact;
    const library::ArtifactIdentity a;
    const library::ArtifactIdentity b;
    state.receive(event(PageEvent::Navigation {"https://a.test/", a}, 1));
    state.receive(event(PageEvent::Loaded {}, 1));
    state.receive(event(PageEvent::Navigation {"https://b.test/", b}, 1));
    EXPECT_EQ(state.placement.artifact, b);
    // Undoes the step to b as a whole: artifact, address and loaded state are those of a again.
    // The prior level is used up by this.
    state.receive(event(PageEvent::NavigationCancelled {}, 1));
    EXPECT_EQ(state.placement.artifact, a);
    EXPECT_EQ(state.address, "https://a.test/");
    EXPECT_EQ(state.load, LoadState::loaded());
    EXPECT_FALSE(state.priorNavigation().has_value());
    // A second cancel finds no prior level, so the state stays at a and does not fall back further
    // to x.
    state.receive(event(PageEvent::NavigationCancelled {}, 1));
    EXPECT_EQ(state.placement.artifact, a);
    EXPECT_NE(state.placement.artifact, x);

    // A navigation within the document keeps the prior level and the artifact.
    BrowserState within = stateAt(1, LoadState::loaded());
    const auto artifact = within.placement.artifact;
    within.receive(event(PageEvent::Navigation {"https://before.test/#part", std::nullopt}, 1));
    EXPECT_EQ(within.placement.artifact, artifact);
    EXPECT_FALSE(within.priorNavigation().has_value());
}

TEST(FrameSelectionEquality, EveryFieldCounts)
{
    // wider differs from this in one number, 101 against 100. swapped holds the same two ids in
    // the other order, which catches a comparison that mixes them up.
    const FrameSelection base {{1, 2}, true, false, "A", 100, 50};
    FrameSelection wider = base;
    wider.width = 101;
    FrameSelection swapped = base;
    swapped.target = {2, 1};
    EXPECT_EQ(base, base);
    EXPECT_NE(base, wider);
    EXPECT_NE(base, swapped);
    EXPECT_NE((FrameTarget {1, 2}), (FrameTarget {2, 1}));
    EXPECT_NE(LoadState::failed("a"), LoadState::failed("b"));
    // Same text under two kinds: the kind has to count, not just the message.
    EXPECT_NE(LoadState::waiting("a"), LoadState::failed("a"));
}

} // namespace
} // namespace plenix::window
