#pragma once

// The private session over the runtime's profile contexts, as the application host holds it:
// one per run of private windows, each with its own private window key and so its own
// off-the-record profile.

#include "app/host/HostServices.h"
#include "app/private/PrivateProfileSession.h"
#include "sdk/core/ChromiumContext.h"

#include <memory>
#include <string>

namespace plenix::sdk {
class ChromiumRuntime;
}

namespace plenix::incognito {

using ChromiumSession = IncognitoSession<sdk::ChromiumContext>;

struct PrivateSessionParts {
    std::shared_ptr<sdk::ChromiumRuntime> runtime;
    std::string profileKey;
    std::shared_ptr<host::CaptureSiteRules> rules;
    std::shared_ptr<PrivateContextCount> count;
    PrivateOpenSwitches switches;
};

class PrivateSession final : public host::IncognitoSession {
public:
    static std::shared_ptr<PrivateSession> create(PrivateSessionParts parts, PrivateSessionTimers clock);

    bool teardownUnderWay() const override { return m_session->teardown() != nullptr; }
    void addMember(sdk::ChromiumUUID browsingID) override { m_session->join(browsingID); }
    // Joining started the open already; the running one is reused.
    void acquire() override { }

    const std::shared_ptr<ChromiumSession>& shared() const { return m_session; }
    const std::string& privateWindowKey() const { return m_privateWindowKey; }

private:
    PrivateSession(std::shared_ptr<ChromiumSession> session, std::string key)
        : m_session(std::move(session))
        , m_privateWindowKey(std::move(key))
    {
    }
    std::shared_ptr<ChromiumSession> m_session;
    std::string m_privateWindowKey;
};

// The runtime's side of the private open and close.
[[nodiscard]] PrivateContextPort<sdk::ChromiumContext> chromiumContextPort(const PrivateSessionParts& parts);

// Fetches the gate once without cookie jar or cache, its body dropped.
void fetchOpenGate(const std::string& address, sdk::ChromiumCancellation cancellation,
    std::function<void(std::optional<SessionError>)> done);

} // namespace plenix::incognito
