/*
 * Lets a test decide when the island's asynchronous steps finish. The animator keeps each settle
 * with its two callbacks, and the library keeps each selection with its completion, until the test
 * calls finishLatest or answer. Both also record what was asked of them, so a test can check that
 * nothing was requested. The library's public fields are the state that its overrides report, and
 * a test may change them between calls.
 */
#pragma once

// Stand-ins for the island's tests: a settle animator the test completes by hand, and a library
// whose selections wait until the test answers them.

#include "app/plenixes/island/PlenixIslandState.h"
#include "app/plenixes/island/PlenixSwipePresentation.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace plenix::island {

// Readable in a failed expectation.
inline void PrintTo(const PlenixSwipeAction& action, std::ostream* out)
{
    // Indexed by the kind's integer value, so the order must match the enum's.
    static const char* const kinds[] = {"begin", "move", "end", "pass", "consume", "cancel"};
    *out << kinds[int(action.kind)];
    if (action.kind == PlenixSwipeAction::Kind::begin || action.kind == PlenixSwipeAction::Kind::move
        || action.kind == PlenixSwipeAction::Kind::end)
        *out << " " << action.distance;
}

} // namespace plenix::island

namespace plenix::island::testing {

class ManualAnimator final : public PlenixSwipeAnimator {
public:
    struct Run {
        PlenixSwipeSettle settle;
        std::function<void()> logicallyComplete;
        std::function<void()> removed;
    };
    void run(const PlenixSwipeSettle& settle, std::function<void()> logicallyComplete,
        std::function<void()> removed) override
    {
        runs.push_back({settle, std::move(logicallyComplete), std::move(removed)});
    }
    // Only counts; the stopped run stays in the list with its callbacks uncalled.
    void stop() override { ++stops; }
    // Completes the latest motion: logically, then removed.
    void finishLatest()
    {
        // Needs at least one recorded run.
        Run& run = runs.back();
        run.logicallyComplete();
        run.removed();
    }

    std::vector<Run> runs;
    int stops = 0;
};

class FakeLibrary final : public PlenixIslandLibrary {
public:
    std::vector<PlenixNavigationItem> items;
    std::optional<PlenixIdentity> shown;
    std::uint64_t revision = 7;
    bool canSelect = true;
    bool temporaryPlenix = false;
    bool deletionLanding = false;
    bool refusesNames = false;
    // Selections asked for and not yet answered.
    struct Selection {
        PlenixIdentity plenix;
        std::function<void(bool)> completion;
    };
    std::vector<Selection> selections;
    std::vector<std::string> renames;

    std::vector<PlenixNavigationItem> navigationItems() const override { return items; }
    std::uint64_t navigationRevision() const override { return revision; }
    std::optional<PlenixIdentity> selected() const override { return shown; }
    std::optional<std::size_t> selectedPlenixIndex() const override
    {
        // Empty both when nothing is shown and when the shown plenix is not among the items.
        return shown ? navigationIndex(*shown) : std::nullopt;
    }
    std::optional<std::size_t> navigationIndex(const PlenixIdentity& plenix) const override
    {
        for (std::size_t index = 0; index < items.size(); ++index)
            if (items[index].id == plenix)
                return index;
        return std::nullopt;
    }
    bool canSelectPlenix() const override { return canSelect; }
    bool hasTemporaryPlenix() const override { return temporaryPlenix; }
    bool hasDeletionLanding() const override { return deletionLanding; }
    void selectPlenix(const PlenixIdentity& plenix, std::function<void(bool)> completion) override
    {
        selections.push_back({plenix, std::move(completion)});
    }
    bool rename(std::string_view name, const PlenixIdentity&) override
    {
        // Records refused names too, and leaves the items unchanged even when it accepts.
        renames.emplace_back(name);
        return !refusesNames;
    }

    // Answers the oldest selection; a true answer shows the plenix.
    void answer(bool selected)
    {
        // Needs a waiting selection. It is taken off the list before its completion runs, so the
        // completion may ask for another, and shown is set first so that the completion sees the
        // new selection.
        Selection selection = std::move(selections.front());
        selections.erase(selections.begin());
        if (selected)
            shown = selection.plenix;
        selection.completion(selected);
    }
};

inline std::vector<PlenixNavigationItem> threeItems()
{
    // The tests look items up by id, so they rely on each default-built identity being different.
    return {{PlenixIdentity(), "Work", "🌊"}, {PlenixIdentity(), "Untitled Plenix", "🏡"},
        {PlenixIdentity(), "Trips", "🔥"}};
}

} // namespace plenix::island::testing
