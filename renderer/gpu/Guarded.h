#pragma once

// A value behind a mutex that remembers when a holder left by an exception: the value may
// then be half-changed, and the one reader that can recover (the statistics) asks.

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace plenix::renderer {

template <typename T>
class Guarded {
public:
    class Lock {
    public:
        explicit Lock(Guarded& owner)
            : m_owner(&owner)
            , m_lock(owner.m_mutex)
            , m_exceptions(std::uncaught_exceptions())
        {
        }
        ~Lock()
        {
            if (std::uncaught_exceptions() > m_exceptions)
                m_owner->m_poisoned.store(true, std::memory_order_release);
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        T& operator*() { return m_owner->m_value; }
        T* operator->() { return &m_owner->m_value; }

    private:
        Guarded* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    template <typename... Arguments>
    explicit Guarded(Arguments&&... arguments)
        : m_value(std::forward<Arguments>(arguments)...)
    {
    }

    Lock lock() { return Lock(*this); }
    bool poisoned() const { return m_poisoned.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_poisoned {false};
    T m_value;
};

} // namespace plenix::renderer
