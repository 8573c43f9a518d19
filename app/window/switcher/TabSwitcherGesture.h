#pragma once

// The state of one recent-tab switching gesture as a plain value: the tabs taken when it began,
// the highlighted one, how many gestures have begun, and where the gesture stands.

#include "app/window/FrameMenuItems.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace plenix::window::switcher {

// "tabSwitcher.next" / "tabSwitcher.previous": the menu commands and their accessibility ids.
constexpr const char* commandID(TabSwitchDirection direction)
{
    return direction == TabSwitchDirection::forward ? "tabSwitcher.next" : "tabSwitcher.previous";
}

using Deadline = std::chrono::steady_clock::time_point;

struct SwitcherWaiting {
    Deadline until {};
    friend bool operator==(const SwitcherWaiting&, const SwitcherWaiting&) = default;
};
struct SwitcherIdle {
    friend bool operator==(const SwitcherIdle&, const SwitcherIdle&) = default;
};
struct SwitcherBrowsing {
    friend bool operator==(const SwitcherBrowsing&, const SwitcherBrowsing&) = default;
};
struct SwitcherPreviewing {
    friend bool operator==(const SwitcherPreviewing&, const SwitcherPreviewing&) = default;
};

// Item needs `id()` returning something equality-comparable.
template <class Item>
struct TabSwitcherGesture {
    static constexpr std::size_t mostItems = 5;
    using Phase = std::variant<SwitcherWaiting, SwitcherIdle, SwitcherBrowsing, SwitcherPreviewing>;
    using ID = std::decay_t<decltype(std::declval<const Item&>().id())>;

    std::vector<Item> snapshot;
    std::size_t index = 0;
    int invocation = 0;
    Phase phase = SwitcherIdle {};

    bool idle() const { return std::holds_alternative<SwitcherIdle>(phase); }
    bool waiting() const { return std::holds_alternative<SwitcherWaiting>(phase); }
    bool browsing() const { return std::holds_alternative<SwitcherBrowsing>(phase); }
    bool previewing() const { return std::holds_alternative<SwitcherPreviewing>(phase); }
    // A keyboard gesture, held by Ctrl.
    bool engaged() const { return waiting() || browsing(); }
    const Item* highlighted() const { return idle() || index >= snapshot.size() ? nullptr : &snapshot[index]; }

    void step(TabSwitchDirection direction)
    {
        if (idle() || snapshot.empty())
            return;
        const std::size_t n = snapshot.size();
        index = direction == TabSwitchDirection::forward ? (index + 1) % n : (index + n - 1) % n;
        if (waiting())
            phase = SwitcherBrowsing {};
    }

    // Begins a keyboard gesture from idle with at least two candidates, waiting until the
    // deadline when one is given and else browsing; false otherwise.
    bool begin(const std::vector<Item>& candidates, TabSwitchDirection direction, const std::optional<ID>& current,
        std::optional<Deadline> waitUntil)
    {
        if (!idle() || candidates.size() < 2)
            return false;
        ++invocation;
        snapshot.assign(candidates.begin(), candidates.begin() + std::min(candidates.size(), mostItems));
        const std::size_t n = snapshot.size();
        index = 0;
        if (current) {
            for (std::size_t i = 0; i < n; ++i) {
                if (snapshot[i].id() == *current) {
                    index = direction == TabSwitchDirection::forward ? (i + 1) % n : (i + n - 1) % n;
                    break;
                }
            }
        }
        if (waitUntil)
            phase = SwitcherWaiting {*waitUntil};
        else
            phase = SwitcherBrowsing {};
        return true;
    }

    void preview(const std::vector<Item>& cards)
    {
        if (!idle() || cards.empty())
            return;
        ++invocation;
        snapshot.assign(cards.begin(), cards.begin() + std::min(cards.size(), mostItems));
        // The tab visited before the current one, or the only card.
        index = snapshot.size() < 2 ? snapshot.size() - 1 : 1;
        phase = SwitcherPreviewing {};
    }

    void select(const ID& id)
    {
        if ((!browsing() && !previewing()) || snapshot.empty())
            return;
        for (std::size_t i = 0; i < snapshot.size(); ++i) {
            if (snapshot[i].id() == id) {
                index = i;
                return;
            }
        }
    }

    // Refreshes the snapshot from current values; false (and no change) when the highlighted
    // item is gone.
    bool reconcile(const std::function<std::optional<Item>(const ID&)>& lookup)
    {
        if (idle() || index >= snapshot.size())
            return false;
        const ID highlightedID = snapshot[index].id();
        std::vector<Item> fresh;
        std::optional<std::size_t> position;
        for (const Item& item : snapshot) {
            if (std::optional<Item> found = lookup(item.id())) {
                if (item.id() == highlightedID)
                    position = fresh.size();
                fresh.push_back(std::move(*found));
            }
        }
        if (!position)
            return false;
        snapshot = std::move(fresh);
        index = *position;
        return true;
    }

    friend bool operator==(const TabSwitcherGesture&, const TabSwitcherGesture&) = default;
};

} // namespace plenix::window::switcher
