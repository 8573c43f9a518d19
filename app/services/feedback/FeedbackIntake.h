#pragma once

// Posts a feedback report to the product's feedback service and counts it delivered only when the
// service answers with a receipt naming the same report and the same screenshots.

#include "app/services/feedback/FeedbackSubmission.h"

#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace plenix::services {

enum class FeedbackIntakeFailure {
    badURL,            // no endpoint: nothing was made or sent
    badServerResponse, // a status, media type, size or receipt the rules refuse
    unreadableReceipt, // the answer is not a receipt: not JSON, a member missing or mistyped
    transfer,          // the connection, a time limit or a cancellation
};

// What the intake is configured from, read once where the process starts.
struct FeedbackEndpointSource {
    std::function<std::optional<std::string>(const char*)> environment;
    // The bundle's `PlenixFeedbackHost`; empty sends nothing.
    QString bundleHost;
};

// In test mode only PLENIX_TEST_FEEDBACK_URL counts: http on 127.0.0.1 with no user or password.
// Otherwise https on the bundle's host with the path "/api/feedback". None when neither holds.
[[nodiscard]] std::optional<QUrl> feedbackEndpoint(const FeedbackEndpointSource& source);

// "receivedAt": YYYY-MM-DDTHH:MM:SS, a fraction of 1 to 9 digits, then Z or a sign and four digits.
[[nodiscard]] bool parsesReceiptTime(const QString& text);

// A way to send reports; the presentation model holds one.
class FeedbackSender {
public:
    using Outcome = std::expected<void, FeedbackIntakeFailure>;
    virtual ~FeedbackSender() = default;
    // Answers `done` once on the main thread, unless the returned cancel is called first.
    [[nodiscard]] virtual std::function<void()> send(const FeedbackSubmission& submission,
        std::function<void(Outcome)> done) = 0;
};

class FeedbackIntake final : public FeedbackSender {
public:
    explicit FeedbackIntake(std::optional<QUrl> endpoint)
        : m_endpoint(std::move(endpoint))
    {
    }

    // Each send has its own network session without cookies, cache or credentials, refuses every
    // redirection and ends after 25 s overall or 60 s idle. Main thread.
    [[nodiscard]] std::function<void()> send(const FeedbackSubmission& submission,
        std::function<void(Outcome)> done) override;

    static constexpr int overallTimeoutMs = 25000;
    static constexpr int idleTimeoutMs = 60000;
    static constexpr qsizetype maximumReceiptBytes = 1024;

private:
    std::optional<QUrl> m_endpoint;
};

} // namespace plenix::services
