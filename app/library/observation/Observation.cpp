/*
 * Records which properties a reader touches and tells it once when one of them changes. Tracking
 * opens a scope, runs the reader, then subscribes to each property recorded; the first
 * notification cancels the other subscriptions before calling back. Scopes form a per-thread
 * stack, so they must close in reverse order of opening.
 */
#include "app/library/observation/Observation.h"

#include <algorithm>

namespace plenix::library {

namespace {
thread_local ObservationScope* currentScope = nullptr;
}

ObservationScope::ObservationScope()
    : m_outer(currentScope)
{
    currentScope = this;
}

ObservationScope::~ObservationScope()
{
    currentScope = m_outer;
}

// Only the innermost scope records the read; an enclosing one does not hear of it.
void ObservationScope::recordAccess(const ObservableBase* property)
{
    if (!currentScope)
        return;
    auto& accessed = currentScope->m_accessed;
    if (std::find(accessed.begin(), accessed.end(), property) == accessed.end())
        accessed.push_back(property);
}

ObservationToken ObservableBase::subscribe(std::function<void()> observer) const
{
    const auto id = m_observers->next++;
    m_observers->entries.emplace_back(id, std::make_shared<std::function<void()>>(std::move(observer)));
    // Held weakly so that cancelling after the property is gone does nothing.
    std::weak_ptr<Observers> observers = m_observers;
    return ObservationToken([observers, id] {
        if (auto held = observers.lock())
            std::erase_if(held->entries, [id](const auto& entry) { return entry.first == id; });
    });
}

void ObservableBase::notify() const
{
    // A copy, so observers may subscribe or cancel while they are told; the observers
    // object itself is held in case an observer destroys the model.
    auto observers = m_observers;
    const auto entries = observers->entries;
    for (const auto& [id, observer] : entries) {
        // Skips an observer that an earlier one cancelled in this round; one added during the
        // round waits for the next.
        const bool stillSubscribed = std::any_of(observers->entries.begin(), observers->entries.end(),
            [id = id](const auto& entry) { return entry.first == id; });
        if (stillSubscribed)
            (*observer)();
    }
}

ObservationToken trackObservation(const std::function<void()>& read, std::function<void()> changed)
{
    std::vector<const ObservableBase*> accessed;
    {
        ObservationScope scope;
        read();
        accessed = scope.accessed();
    }
    struct Wait {
        std::function<void()> changed;
        std::vector<ObservationToken> tokens;
        bool fired = false;
    };
    auto wait = std::make_shared<Wait>();
    wait->changed = std::move(changed);
    // Subscriptions hold the wait weakly, leaving the returned token as its owner.
    std::weak_ptr<Wait> weak = wait;
    for (const auto* property : accessed)
        wait->tokens.push_back(property->subscribe([weak] {
            auto held = weak.lock();
            if (!held || held->fired)
                return;
            // Set before anything else runs, so a nested notification cannot fire the callback
            // twice.
            held->fired = true;
            // Moved to a local so the callback survives even if it drops the token.
            auto changed = std::move(held->changed);
            for (auto& token : held->tokens)
                token.cancel();
            changed();
        }));
    return ObservationToken([wait] {
        wait->fired = true;
        for (auto& token : wait->tokens)
            token.cancel();
    });
}

} // namespace plenix::library
