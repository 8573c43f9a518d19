#pragma once

#include <atomic>
#include <memory>

namespace plenix::platform {

// Read side of a cancellation: long operations check it at their waiting points.
// A default token is never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;
    bool isCancelled() const { return m_flag && m_flag->load(); }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<std::atomic<bool>> flag)
        : m_flag(std::move(flag))
    {
    }

    std::shared_ptr<std::atomic<bool>> m_flag;
};

// Owned by whoever may cancel the operation; cancelling is permanent and thread-safe.
class CancellationSource {
public:
    CancellationSource()
        : m_flag(std::make_shared<std::atomic<bool>>(false))
    {
    }

    CancellationToken token() const { return CancellationToken(m_flag); }
    void cancel() { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace plenix::platform
