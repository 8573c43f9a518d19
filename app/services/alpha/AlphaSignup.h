#pragma once

// Joining the alpha: one address posted to the sign-up service, a small JSON receipt accepted, and
// the profile's empty marker written so that the launcher starts the browser from then on.

#include "launcher/AlphaSignupRecord.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

namespace plenix::services {

// The two hosts of the hosted script service: the one answering the sign-up, and the one it may
// redirect to once for the receipt. Empty names follow nothing.
struct SignupHosts {
    QString script;
    QString content;
};

namespace SignupRedirect {
// Whether a redirect is followed: 302 or 303 from the script host to https on the content host,
// with no user, password or port (not even 443).
bool follows(const SignupHosts& hosts, const QUrl& from, int status, const QUrl& to);
} // namespace SignupRedirect

class AlphaSignup {
public:
    enum class Failure { unavailable, receipt };
    // A failure of the service or of the marker, or any other error by its description.
    using Error = std::variant<Failure, QString>;

    AlphaSignup(launcher::AlphaSignupRecord record, SignupHosts hosts);

    // The sign-up of this process with the bundle's hosts; none when no sign-up is asked for.
    static std::optional<AlphaSignup> current();

    const launcher::AlphaSignupRecord& record() const { return m_record; }

    // Sends `email` as given and answers `done` once, on the calling thread, with none when the
    // sign-up is recorded. The exchange runs asynchronously; destroying `context` cancels it and
    // `done` is not called.
    void registerEmail(const QString& email, QObject* context, std::function<void(std::optional<Error>)> done) const;

    static constexpr int overallTimeoutMs = 25000;
    static constexpr int idleTimeoutMs = 60000;
    static constexpr qsizetype maximumReceiptBytes = 1024;

private:
    launcher::AlphaSignupRecord m_record;
    SignupHosts m_hosts;
};

} // namespace plenix::services
