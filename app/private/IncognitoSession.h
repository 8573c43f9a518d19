#pragma once

// The one private profile context that all private windows alive together share: opened once
// when the first holder joins, handed to every holder that asks, closed after the last holder
// has left. Generic over the context type so that its rules run over a fake context in tests;
// the construction for the runtime's contexts is in PrivateProfileSession.h.

#include "platform/Log.h"
#include "platform/Uuid.h"
#include "sdk/core/ChromiumCancellation.h"
#include "sdk/core/ChromiumError.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace plenix::incognito {

// A holder that is not (or no longer) a member, or whose request was cancelled. Kept apart from
// an open failure: the controller treats it as no context for its window, never as an error to show.
struct SessionCancelled {
    bool operator==(const SessionCancelled&) const = default;
};
using SessionError = std::variant<SessionCancelled, sdk::ChromiumError>;

inline bool isCancellation(const SessionError& error)
{
    return std::holds_alternative<SessionCancelled>(error);
}

// Something that finishes once and never fails; waiters added later run at once.
class SessionTask {
public:
    void whenDone(std::function<void()> waiter)
    {
        if (m_done)
            return waiter();
        m_waiters.push_back(std::move(waiter));
    }
    void complete()
    {
        if (m_done)
            return;
        m_done = true;
        for (auto& waiter : std::exchange(m_waiters, {}))
            waiter();
    }
    bool isDone() const { return m_done; }

private:
    std::vector<std::function<void()>> m_waiters;
    bool m_done = false;
};

inline const platform::Log& sessionLog()
{
    static const platform::Log log("local.plenix.browser", "PrivateSession");
    return log;
}

template <class Context>
class IncognitoSession : public std::enable_shared_from_this<IncognitoSession<Context>> {
public:
    using ContextPointer = std::shared_ptr<Context>;
    using Outcome = std::expected<ContextPointer, SessionError>;
    using Completion = std::function<void(Outcome)>;
    // One open attempt: completes once, with a new context or the attempt's error. The
    // cancellation fires when the last holder leaves while the attempt runs.
    using Open = std::function<void(sdk::ChromiumCancellation cancellation, Completion done)>;
    // Returns once the context is closed; never fails.
    using Close = std::function<void(ContextPointer context, std::function<void()> done)>;

    static std::shared_ptr<IncognitoSession> create(Open open, Close close)
    {
        return std::shared_ptr<IncognitoSession>(new IncognitoSession(std::move(open), std::move(close)));
    }

    // Adds a holder and starts the open unless one runs or has succeeded.
    void join(platform::Uuid id)
    {
        if (m_teardown) {
            // Joining a finished session is the caller's mistake; the window gets no context.
            sessionLog().error("A holder tried to join a private session that is tearing down");
            return;
        }
        m_members.insert(id);
        (void)acquire(); // started now, awaited by the holders' requests
    }

    // The shared context for a member. Cancellation when `id` is not a member before or after
    // the wait, or when `caller` was cancelled by the time the open succeeded.
    void context(platform::Uuid id, Completion done,
        sdk::ChromiumCancellation caller = sdk::ChromiumCancellation::none())
    {
        if (!m_members.contains(id))
            return done(std::unexpected(SessionCancelled {}));
        const auto acquisition = acquire();
        const std::weak_ptr<IncognitoSession> weak = this->shared_from_this();
        acquisition->await([weak, acquisition, id, caller, done = std::move(done)](const Outcome& outcome) {
            const auto self = weak.lock();
            if (!outcome) {
                // The first holder to see the failure clears it, so the next request opens anew;
                // a newer acquisition is left alone.
                if (self && self->m_acquisition == acquisition)
                    self->m_acquisition.reset();
                return done(std::unexpected(outcome.error()));
            }
            if (caller.isCancelled() || !self || !self->m_members.contains(id))
                return done(std::unexpected(SessionCancelled {}));
            done(outcome);
        });
    }

    // Removes a holder; the last one starts the teardown. A holder may leave twice.
    void leave(platform::Uuid id)
    {
        if (m_members.erase(id) == 0 || !m_members.empty())
            return;
        auto taken = std::exchange(m_acquisition, nullptr);
        m_teardown = std::make_shared<SessionTask>();
        // The teardown holds only the acquisition and `close`, so it finishes even after the
        // session itself is gone.
        const auto teardown = m_teardown;
        if (!taken)
            return teardown->complete();
        taken->cancellation.cancel();
        taken->await([close = m_close, teardown](const Outcome& outcome) {
            if (!outcome)
                return teardown->complete();
            close(*outcome, [teardown] { teardown->complete(); });
        });
    }

    // A holder that is not a window: joins under a fresh id until the release is called.
    std::function<void()> lease()
    {
        const auto id = platform::Uuid::random();
        join(id);
        const std::weak_ptr<IncognitoSession> weak = this->shared_from_this();
        return [weak, id] {
            if (const auto self = weak.lock())
                self->leave(id);
        };
    }

    // Set once, when the last member leaves; a session with a teardown is finished.
    const std::shared_ptr<SessionTask>& teardown() const { return m_teardown; }
    bool hasMember(platform::Uuid id) const { return m_members.contains(id); }
    std::size_t memberCount() const { return m_members.size(); }

private:
    struct Acquisition {
        std::optional<Outcome> outcome;
        std::vector<Completion> waiters;
        sdk::ChromiumCancellation cancellation;

        void await(Completion waiter)
        {
            if (outcome)
                return waiter(*outcome);
            waiters.push_back(std::move(waiter));
        }
        void settle(Outcome value)
        {
            if (outcome)
                return;
            outcome = std::move(value);
            for (auto& waiter : std::exchange(waiters, {}))
                waiter(*outcome);
        }
    };

    IncognitoSession(Open open, Close close)
        : m_open(std::move(open))
        , m_close(std::move(close))
    {
    }

    // The single start of the open, shared by `join` and `context`.
    std::shared_ptr<Acquisition> acquire()
    {
        if (m_acquisition)
            return m_acquisition;
        auto acquisition = std::make_shared<Acquisition>();
        m_acquisition = acquisition;
        // The running open keeps its acquisition, not the session, alive.
        m_open(acquisition->cancellation, [acquisition](Outcome outcome) { acquisition->settle(std::move(outcome)); });
        return acquisition;
    }

    Open m_open;
    Close m_close;
    std::set<platform::Uuid> m_members;
    std::shared_ptr<Acquisition> m_acquisition;
    std::shared_ptr<SessionTask> m_teardown;
};

} // namespace plenix::incognito
