#pragma once

// The private session bound to a runtime: how one open attempt and the close of a private
// context run, with the test switches read once from the environment. The steps are written
// over a port of the runtime so that they run over a fake context and a fake clock in tests.

#include "app/private/IncognitoSession.h"
#include "platform/Timers.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::incognito {

enum class PrivateOpenTest { none, failFirst, slow, gated };

// The test switches of the private open, read once where the session is made.
struct PrivateOpenSwitches {
    PrivateOpenTest test = PrivateOpenTest::none;
    // The gate address, only when it is an http address on 127.0.0.1.
    std::optional<std::string> gate;

    using Environment = std::function<std::optional<std::string>(std::string_view)>;
    // The switches act only in test mode.
    [[nodiscard]] static PrivateOpenSwitches read(const Environment& environment);
    bool operator==(const PrivateOpenSwitches&) const = default;
};

// Whether `address` may be fetched as the open gate: http on 127.0.0.1 only.
[[nodiscard]] bool isLoopbackGate(std::string_view address);

// The fresh private window key of a session: a UUID in upper case.
[[nodiscard]] std::string freshPrivateWindowKey();

// The private contexts open in this process; told to the host's log on every change (a count,
// never an address).
class PrivateContextCount {
public:
    using Listener = std::function<void(std::uint64_t)>;
    std::uint64_t value() const { return m_value; }
    void opened();
    void closed();
    // `listener` hears each new value for as long as the answer is kept.
    [[nodiscard]] std::shared_ptr<Listener> listen(Listener listener);

private:
    void changed();
    std::uint64_t m_value = 0;
    std::vector<std::weak_ptr<Listener>> m_listeners;
};

// What the session's open and close ask of the runtime.
template <class Context>
struct PrivateContextPort {
    using Pointer = std::shared_ptr<Context>;
    using Opened = std::function<void(std::expected<Pointer, SessionError>)>;
    std::function<void(const std::string& profileKey, const std::string& privateWindowKey,
        sdk::ChromiumCancellation cancellation, Opened done)>
        open;
    std::function<std::optional<std::string>(const Context&)> privateWindowKey;
    // Completes with true once the context is closed, false when a page kept it open.
    std::function<void(const Pointer&, std::function<void(bool closed)>)> close;
    // Forces the close of every page still open in the context; answers how many.
    std::function<std::size_t(const Pointer&)> forceClosePages;
    // Binds the session's in-memory capture rules to the context.
    std::function<void(const Pointer&)> bindRules;
    // Runs `done` once the capture rules have no save in flight.
    std::function<void(std::function<void()> done)> rulesSettled;
    // One fetch of the gate, its body dropped; completes with the fetch's error, if any.
    std::function<void(const std::string& address, sdk::ChromiumCancellation cancellation,
        std::function<void(std::optional<SessionError>)> done)>
        fetchGate;
    std::shared_ptr<PrivateContextCount> count;
};

struct PrivateSessionTimers {
    platform::TimerService& timers;
    platform::Executor& main;
};

inline constexpr std::chrono::seconds slowOpenDelay {8};
inline constexpr std::chrono::milliseconds closeRetryDelay {100};
// Refusals after which the close forces the remaining pages shut (5 s of asking).
inline constexpr int refusalsBeforeForceClose = 50;

namespace detail {

// Completes at most once; the later calls are dropped.
template <class... Args>
std::function<void(Args...)> once(std::function<void(Args...)> done)
{
    auto slot = std::make_shared<std::function<void(Args...)>>(std::move(done));
    return [slot](Args... args) {
        if (auto taken = std::exchange(*slot, nullptr))
            taken(std::forward<Args>(args)...);
    };
}

// Waits `delay`; `done(false)` when the cancellation fires first.
inline void wait(const PrivateSessionTimers& clock, platform::Duration delay,
    const sdk::ChromiumCancellation& cancellation, std::function<void(bool elapsed)> done)
{
    auto finish = once<bool>(std::move(done));
    auto timer = std::make_shared<platform::Timer>();
    const auto handler = cancellation.onCancel([timer, finish, &main = clock.main] {
        // The cancellation may fire on any thread; the wait ends on the main queue.
        main.post([timer, finish] {
            timer->cancel();
            finish(false);
        });
    });
    *timer = clock.timers.after(delay, clock.main, [timer, finish, cancellation, handler] {
        cancellation.removeHandler(handler);
        finish(true);
    });
}

template <class Context>
void askToClose(const PrivateContextPort<Context>& port, PrivateSessionTimers clock,
    const std::shared_ptr<Context>& context, int refusals, std::function<void()> done)
{
    port.close(context, [port, clock, context, refusals, done = std::move(done)](bool closed) mutable {
        if (closed) {
            if (port.count)
                port.count->closed();
            return done();
        }
        const int refused = refusals + 1;
        // A page that never closes would hold the quit for ever: after five seconds of asking
        // its pages are forced shut, and the asking goes on until the context reports closed.
        if (refused % refusalsBeforeForceClose == 0) {
            const auto forced = port.forceClosePages ? port.forceClosePages(context) : 0;
            sessionLog().notice("A private context refused to close " + std::to_string(refused) + " times; forcing "
                + std::to_string(forced) + " pages closed");
        }
        // A cancelled wait is ignored: the next request follows at once.
        wait(clock, closeRetryDelay, sdk::ChromiumCancellation::none(),
            [port, clock, context, refused, done = std::move(done)](bool) mutable {
            askToClose(port, clock, context, refused, std::move(done));
        });
    });
}

template <class Context>
void openContext(const PrivateContextPort<Context>& port, const std::string& profileKey, const std::string& key,
    const std::string& sessionKey, sdk::ChromiumCancellation cancellation,
    typename IncognitoSession<Context>::Completion done)
{
    port.open(profileKey, key, cancellation,
        [port, sessionKey, done = std::move(done)](std::expected<std::shared_ptr<Context>, SessionError> opened) {
        if (!opened.has_value())
            return done(std::unexpected(opened.error()));
        const std::shared_ptr<Context> context = std::move(opened).value();
        if (context == nullptr || port.privateWindowKey(*context) != std::optional<std::string>(sessionKey)) {
            if (context)
                port.close(context, [](bool) {});
            return done(std::unexpected(sdk::ChromiumError::unavailable("Private session unavailable.")));
        }
        if (port.bindRules)
            port.bindRules(context);
        if (port.count)
            port.count->opened();
        done(context);
    });
}

} // namespace detail

// A session whose open asks the runtime for the private context of `privateWindowKey` and whose
// close asks until the context is closed.
template <class Context>
std::shared_ptr<IncognitoSession<Context>> makePrivateProfileSession(PrivateContextPort<Context> port,
    std::string profileKey, std::string privateWindowKey, PrivateOpenSwitches switches, PrivateSessionTimers clock)
{
    using Session = IncognitoSession<Context>;
    // Only the session's first attempt sees the fail-first switch.
    auto failFirst = std::make_shared<bool>(switches.test == PrivateOpenTest::failFirst);
    typename Session::Open open =
        [port, profileKey, privateWindowKey, switches, clock, failFirst](sdk::ChromiumCancellation cancellation,
            typename Session::Completion done) {
        const bool emptyKey = std::exchange(*failFirst, false);
        const std::string key = emptyKey ? std::string() : privateWindowKey;
        // The runtime refuses the empty key; the context must come back under the session's key.
        auto ask = [port, profileKey, key, privateWindowKey, cancellation, done]() {
            detail::openContext<Context>(port, profileKey, key, privateWindowKey, cancellation, done);
        };
        switch (switches.test) {
        case PrivateOpenTest::slow:
            return detail::wait(clock, slowOpenDelay, cancellation, [ask, done](bool elapsed) {
                if (!elapsed)
                    return done(std::unexpected(SessionCancelled {}));
                ask();
            });
        case PrivateOpenTest::gated:
            if (switches.gate && port.fetchGate)
                return port.fetchGate(*switches.gate, cancellation, [ask, done](std::optional<SessionError> failed) {
                    if (failed)
                        return done(std::unexpected(*failed));
                    ask();
                });
            return ask();
        case PrivateOpenTest::none:
        case PrivateOpenTest::failFirst:
            return ask();
        }
    };
    typename Session::Close close = [port, clock](std::shared_ptr<Context> context, std::function<void()> done) {
        auto ask = [port, clock, context, done] { detail::askToClose<Context>(port, clock, context, 0, done); };
        if (port.rulesSettled)
            return port.rulesSettled(ask);
        ask();
    };
    return Session::create(std::move(open), std::move(close));
}

} // namespace plenix::incognito
