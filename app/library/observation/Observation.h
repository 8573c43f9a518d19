#pragma once

// Observation of the session's state without Qt: a property notifies its observers when an
// assignment changes it, and a reader can ask to hear once of a change of whatever it read.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace plenix::library {

class ObservableBase;

// Ends its observation when destroyed or cancelled; outliving the property is harmless.
class ObservationToken {
public:
    ObservationToken() = default;
    ObservationToken(ObservationToken&&) noexcept = default;
    ObservationToken& operator=(ObservationToken&& other) noexcept
    {
        cancel();
        m_cancel = std::move(other.m_cancel);
        return *this;
    }
    ~ObservationToken() { cancel(); }

    void cancel()
    {
        if (m_cancel)
            std::exchange(m_cancel, nullptr)();
    }

    explicit ObservationToken(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }

private:
    std::function<void()> m_cancel;
};

// The properties read while a tracking scope is open, so that a view can be refreshed when
// any of them changes. Main thread only, like every observed model.
class ObservationScope {
public:
    ObservationScope();
    ~ObservationScope();
    ObservationScope(const ObservationScope&) = delete;
    ObservationScope& operator=(const ObservationScope&) = delete;

    const std::vector<const ObservableBase*>& accessed() const { return m_accessed; }
    static void recordAccess(const ObservableBase* property);

private:
    ObservationScope* m_outer;
    std::vector<const ObservableBase*> m_accessed;
};

class ObservableBase {
public:
    ObservableBase() = default;
    // A copied model gets observers of its own.
    ObservableBase(const ObservableBase&)
        : ObservableBase()
    {
    }
    ObservableBase& operator=(const ObservableBase&) { return *this; }

    [[nodiscard]] ObservationToken subscribe(std::function<void()> observer) const;

protected:
    void accessed() const { ObservationScope::recordAccess(this); }
    void notify() const;

private:
    struct Observers {
        std::uint64_t next = 0;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> entries;
    };
    std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
};

// A value whose assignment notifies only when it changes the value.
template <class T>
class Observable : public ObservableBase {
public:
    Observable() = default;
    explicit Observable(T value)
        : m_value(std::move(value))
    {
    }

    // The observing read: an open tracking scope learns of it.
    const T& get() const
    {
        accessed();
        return m_value;
    }
    // A read that no scope records.
    const T& peek() const { return m_value; }

    // False, and nobody is told, when the value is already held.
    bool set(T value)
    {
        if (m_value == value)
            return false;
        m_value = std::move(value);
        notify();
        return true;
    }

    // An in-place change; it always notifies.
    template <class Change>
    void mutate(Change&& change)
    {
        std::forward<Change>(change)(m_value);
        notify();
    }

private:
    T m_value {};
};

// Runs `read` and calls `changed` once, at the first later change of any property it read
// through an observing accessor. Dropping the token ends the wait.
[[nodiscard]] ObservationToken trackObservation(const std::function<void()>& read, std::function<void()> changed);

} // namespace plenix::library
