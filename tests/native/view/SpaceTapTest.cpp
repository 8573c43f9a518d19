// The Space tap alone over a recording host: which frame a tap enters, and what between its
// press and release drops it.
#include "native/view/SpaceTap.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace plenix::view {
namespace {

// A host whose answers are plain fields, so a test can change them between press and release and
// see whether the tap notices. Any frame but mediaFrame counts as a page.
struct RecordingSpaceHost final : SpaceTapHost {
    bool spaceTapAllowed() const override { return allowed; }
    std::uint64_t spaceTapPlenix() const override { return plenix; }
    std::uint64_t spaceTapSelection() const override { return selection; }
    bool spaceTapIsPage(std::uint64_t frame) const override { return frame != mediaFrame; }
    std::uint64_t spaceTapPointedFrame() const override { return pointed; }

    bool allowed = true;
    std::uint64_t plenix = 4;
    std::uint64_t selection = 0;
    std::uint64_t mediaFrame = 0;
    std::uint64_t pointed = 0;
};

// Models the two steps of an action: it is asked at the press and returns what the release will
// run. The functions keep a pointer to this object, so it must stay in place while a tap may call
// them.
struct Entries {
    // Asked for (plenix, frame); each answered action records its entry.
    SpaceTap::Action action()
    {
        return [this](std::uint64_t plenix, std::uint64_t frame) -> std::function<void()> {
            asked.emplace_back(plenix, frame);
            // The question is noted before the refusal, so a declined tap shows up as asked but
            // not entered. An empty function is how an action declines.
            if (refuse)
                return {};
            return [this, frame] { entered.push_back(frame); };
        };
    }
    bool refuse = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
    std::vector<std::uint64_t> entered;
};

TEST(SpaceTapAlone, ATapEntersThePointedFrameOrTheSelectedPage)
{
    struct Row {
        const char* name;
        std::uint64_t selection;
        std::uint64_t mediaFrame;
        std::uint64_t pointed;
        bool allowed;
        bool refuse;
        std::vector<std::uint64_t> asked;
        std::vector<std::uint64_t> entered;
    };
    // A pointed frame wins over the selection, as in the first row, where 9 is entered although 7
    // is selected. A selected media frame blocks the tap even when another frame is pointed at.
    const Row rows[] = {
        {"the frame under the pointer", 7, 0, 9, true, false, {9}, {9}},
        {"the selected page without a pointed frame", 7, 0, 0, true, false, {7}, {7}},
        {"nothing selected or pointed", 0, 0, 0, true, false, {}, {}},
        {"a selected media frame takes no tap", 7, 7, 9, true, false, {}, {}},
        {"not allowed now", 7, 0, 9, false, false, {}, {}},
        {"an action that declines", 7, 0, 9, true, true, {9}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSpaceHost host;
        host.selection = row.selection;
        host.mediaFrame = row.mediaFrame;
        host.pointed = row.pointed;
        host.allowed = row.allowed;
        Entries entries;
        entries.refuse = row.refuse;
        SpaceTap tap(host);
        tap.setAction(entries.action());
        tap.press(false);
        EXPECT_TRUE(tap.held());
        // A tap is pending only if the action returned something to run. Space counts as held in
        // all rows, whether or not a tap began.
        EXPECT_EQ(tap.pending(), !row.entered.empty());
        std::vector<std::uint64_t> asked;
        for (const auto& [plenix, frame] : entries.asked) {
            EXPECT_EQ(plenix, 4u);
            asked.push_back(frame);
        }
        // The question was put at the press, so these entries are complete before the release.
        EXPECT_EQ(asked, row.asked);
        // The release is claimed because Space was held, even in the rows where no tap was
        // pending.
        EXPECT_TRUE(tap.release(false));
        EXPECT_FALSE(tap.held());
        EXPECT_FALSE(tap.pending());
        EXPECT_EQ(entries.entered, row.entered);
    }
}

TEST(SpaceTapAlone, WhatComesBetweenPressAndReleaseDropsTheTap)
{
    using Between = void (*)(SpaceTap&, RecordingSpaceHost&, Entries&);
    // Each step gets the tap, the host and the entries, so it can act on the tap directly or
    // change what the host will answer at the release. The two flags are kept apart because a tap
    // can be dropped while Space stays held.
    struct Row {
        const char* name;
        Between between;
        bool entered;
        bool heldAfter;
    };
    // The pending tap is for plenix 4 and frame 9, and a targeted drop needs both to match: (4, 9)
    // drops it, while (4, 8) and (5, 9) leave it. A changed selection drops it although the tap
    // was for the pointed frame.
    const Row rows[] = {
        {"nothing", [](SpaceTap&, RecordingSpaceHost&, Entries&) {}, true, true},
        {"an auto-repeat keeps Space held but drops the tap",
            [](SpaceTap& t, RecordingSpaceHost&, Entries&) { t.press(true); }, false, true},
        {"another event", [](SpaceTap& t, RecordingSpaceHost&, Entries&) { t.drop(); }, false, true},
        {"a drop for that frame", [](SpaceTap& t, RecordingSpaceHost&, Entries&) { t.dropFor(4, 9); }, false, true},
        {"a drop for another frame", [](SpaceTap& t, RecordingSpaceHost&, Entries&) { t.dropFor(4, 8); }, true, true},
        {"a drop for another plenix", [](SpaceTap& t, RecordingSpaceHost&, Entries&) { t.dropFor(5, 9); }, true, true},
        {"a cancel lets Space go", [](SpaceTap& t, RecordingSpaceHost&, Entries&) { t.cancel(); }, false, false},
        {"the selection changed", [](SpaceTap&, RecordingSpaceHost& h, Entries&) { h.selection = 8; }, false, true},
        {"the view switched plenix", [](SpaceTap&, RecordingSpaceHost& h, Entries&) { h.plenix = 5; }, false, true},
        {"no longer allowed at the release", [](SpaceTap&, RecordingSpaceHost& h, Entries&) { h.allowed = false; },
            false, true},
        {"a new action", [](SpaceTap& t, RecordingSpaceHost&, Entries& e) { t.setAction(e.action()); }, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSpaceHost host;
        host.selection = 7;
        host.pointed = 9;
        Entries entries;
        SpaceTap tap(host);
        tap.setAction(entries.action());
        tap.press(false);
        // Without a pending tap the rows that expect no entry would pass for the wrong reason.
        ASSERT_TRUE(tap.pending());
        row.between(tap, host, entries);
        EXPECT_EQ(tap.held(), row.heldAfter);
        // A release while Space is not held, or an auto-repeated one, is not the tap's.
        EXPECT_FALSE(tap.release(true));
        // After a cancel the release is no longer the tap's to claim; in the other rows it is,
        // even when the tap was dropped.
        EXPECT_EQ(tap.release(false), row.heldAfter);
        // Frame 9 must be entered exactly once or not at all.
        EXPECT_EQ(entries.entered, row.entered ? std::vector<std::uint64_t> {9} : std::vector<std::uint64_t> {});
    }
}

TEST(SpaceTapAlone, WithoutAnActionSpaceIsOnlyHeld)
{
    RecordingSpaceHost host;
    host.selection = 7;
    SpaceTap tap(host);
    EXPECT_FALSE(tap.hasAction());
    tap.press(false);
    EXPECT_TRUE(tap.held());
    EXPECT_FALSE(tap.pending());
    // A second press while held starts no tap.
    Entries entries;
    // The action arrives while Space is already down. It must wait for a fresh press, so the press
    // that follows does not even ask it.
    tap.setAction(entries.action());
    tap.press(false);
    EXPECT_FALSE(tap.pending());
    EXPECT_TRUE(entries.asked.empty());
    // The first release ends the hold, so the second finds nothing to claim.
    EXPECT_TRUE(tap.release(false));
    EXPECT_FALSE(tap.release(false));
}

} // namespace
} // namespace plenix::view
