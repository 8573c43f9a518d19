// The report and its intake: the body a loopback service receives, the answers that count as
// delivered, the endpoint rules, and when a resend keeps the report id.
#include "app/services/feedback/FeedbackIntake.h"

#include "app/services/LoopbackService.h"
#include "app/services/feedback/FeedbackImages.h"
#include "app/uikit/UikitTestSupport.h"
#include "support/EventLoopWait.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>

namespace plenix::services {
namespace {

using plenix::testing::waitFor;
using testing::LoopbackService;

// The report sends this id in upper case and `receipt` answers in lower case, so a receipt has to
// be matched by value and not by its text.
const QUuid reportID = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));

// Each call makes a new attachment id, so two shots with the same pixels still count as different
// screenshots; a test keeps the returned value when it needs the id later.
FeedbackScreenshot shot(const char* name)
{
    return {QUuid::createUuid(), QString::fromLatin1(name), QStringLiteral("image/png"), testing::png(4, 3)};
}

// The spaces around the address have to be gone from the sent report, while the message has to
// keep its leading space and final newline. The umlaut, slash and check mark show whether the JSON
// writer escapes them.
FeedbackDraft draft(std::vector<FeedbackScreenshot> screenshots = {})
{
    return {QStringLiteral("  me@example.com "), QStringLiteral(" Hällo / ✓\n"), std::move(screenshots)};
}

// Builds the raw response. The length is taken from the body, so a body padded to 1,025 bytes is
// announced as 1,025. `Connection: close` rules out reuse, so a second request would need a second
// connection and show up in the count.
QByteArray answer(const QByteArray& status, const QByteArray& type, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

std::string lower(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower().toStdString();
}

// The `extra` member stands in for members the intake doesn't know, which must not spoil a
// receipt.
QByteArray receipt(const QUuid& id, const std::vector<QUuid>& attachments,
    const char* receivedAt = "2025-01-31T12:00:00.000Z")
{
    nlohmann::json body {{"id", lower(id)}, {"receivedAt", receivedAt}, {"extra", true}};
    // The first `push_back` turns the missing member into an array. With no attachments the loop
    // never runs, and the receipt has no `attachmentIds` member at all rather than an empty list.
    for (const QUuid& attachment : attachments)
        body["attachmentIds"].push_back(lower(attachment));
    return QByteArray::fromStdString(body.dump());
}

class FeedbackIntakeTest : public ::testing::Test {
protected:
    QApplication& application = uikit::testing::testApplication();
    LoopbackService service;

    // Turns the callback into a return value by running the event loop until the answer comes. The
    // intake is a local that stays alive for the whole wait.
    FeedbackSender::Outcome send(const FeedbackSubmission& submission, std::optional<QUrl> endpoint)
    {
        FeedbackIntake intake(std::move(endpoint));
        // The outer optional tells "not answered yet" from an answer, which may itself be a
        // failure.
        std::optional<FeedbackSender::Outcome> outcome;
        (void)intake.send(submission, [&](FeedbackSender::Outcome answered) { outcome = answered; });
        // An ASSERT can't be used in a function that returns a value, so a timeout is recorded
        // here and the function goes on.
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }, 20000));
        // After a timeout this gives `transfer`, a failure that no test in this file expects, so
        // it can't pass for the right answer.
        return outcome.value_or(std::unexpected(FeedbackIntakeFailure::transfer));
    }
    FeedbackSender::Outcome send(const FeedbackSubmission& submission)
    {
        return send(submission, service.url(QStringLiteral("/api/feedback")));
    }
};

// Checks the request at two levels: the raw bytes for how the JSON is escaped, then the parsed
// body for its members and values.
TEST_F(FeedbackIntakeTest, AMatchingReceiptDeliversTheReportAsWritten)
{
    const auto submission = FeedbackSubmission::make(draft({shot("one.png"), shot("two/three.png")}), reportID);
    ASSERT_TRUE(submission.has_value());
    // Set before the send, because the service replies with whatever `response` holds. The receipt
    // repeats the attachment ids in the order of the submission.
    service.response =
        answer("201 Created", "application/json; charset=utf-8", receipt(reportID, submission->attachmentIDs()));
    EXPECT_TRUE(send(*submission).has_value());

    ASSERT_EQ(service.requests.size(), 1);
    const auto& request = service.requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/feedback");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_FALSE(request.headers.contains("cookie"));
    // `\/` is valid JSON for a slash and would parse to the same text, so only the raw bytes can
    // show it. The same goes for the next check, which an escaped umlaut would fail.
    EXPECT_FALSE(request.body.contains("\\/"));
    EXPECT_TRUE(request.body.contains("Hällo"));
    // `ordered_json` keeps the members in the order received. Plain `nlohmann::json` sorts its
    // keys and would give attachments, email, id, message whatever was sent.
    const auto body = nlohmann::ordered_json::parse(request.body.toStdString());
    std::vector<std::string> members;
    for (const auto& [key, value] : body.items())
        members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string> {"id", "email", "message", "attachments"}));
    EXPECT_EQ(body["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(body["email"], "me@example.com");
    EXPECT_EQ(body["message"], " Hällo / ✓\n");
    ASSERT_EQ(body["attachments"].size(), 2u);
    const auto& second = body["attachments"][1];
    // Only the first member's position is checked here; the others are looked up by name.
    EXPECT_EQ(second.begin().key(), "id");
    EXPECT_EQ(second["id"], uuidText(submission->attachments->at(1).id).toStdString());
    EXPECT_EQ(second["name"], "two/three.png");
    EXPECT_EQ(second["contentType"], "image/png");
    // Encoding the same solid 4 × 3 image again gives the bytes that `shot` attached, so the
    // expected Base64 needs no stored copy.
    EXPECT_EQ(QByteArray::fromStdString(second["data"].get<std::string>()), testing::png(4, 3).toBase64());
}

// Sends one of two reports per row, one with two screenshots and one with none, against a canned
// response, and compares the outcome with the row's failure.
TEST_F(FeedbackIntakeTest, OnlyAnOkJsonReceiptForTheSameReportAndScreenshotsCounts)
{
    const auto first = shot("a.png");
    const auto second = shot("b.png");
    const auto withShots = *FeedbackSubmission::make(draft({first, second}), reportID);
    const auto plain = *FeedbackSubmission::make(draft(), reportID);
    // This JSON is 98 bytes long, so `sized(1024)` adds 926 spaces and `sized(1025)` adds 927.
    // Whitespace after the value is legal JSON, which leaves the size as the only difference.
    const QByteArray ok = receipt(reportID, {});
    // Padded with spaces after the JSON to exactly `size` bytes.
    const auto sized = [&](qsizetype size) { return ok + QByteArray(size - ok.size(), ' '); };
    struct Case {
        const char* what;
        // A reference, so the two submissions must be declared before the table and outlive it.
        const FeedbackSubmission& submission;
        QByteArray response;
        // Empty means the response counts as delivered.
        std::optional<FeedbackIntakeFailure> failure;
    };
    using enum FeedbackIntakeFailure;
    // `unreadableReceipt` is for a body that isn't JSON, or whose id is missing or malformed. A
    // wrong status, media type or size, and a readable receipt with the wrong ids or time, give
    // `badServerResponse`. Null `attachmentIds` count as none, but ids in another order don't
    // match.
    const std::vector<Case> cases {
        {"200 without attachments", plain, answer("200 OK", "application/json", ok), std::nullopt},
        {"204", plain, answer("204 No Content", "application/json", ok), badServerResponse},
        {"302", plain, "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
            badServerResponse},
        {"500", plain, answer("500 Oops", "application/json", ok), badServerResponse},
        {"text media type", plain, answer("200 OK", "text/plain", ok), badServerResponse},
        {"1,024 bytes", plain, answer("200 OK", "application/json", sized(1024)), std::nullopt},
        {"1,025 bytes", plain, answer("200 OK", "application/json", sized(1025)), badServerResponse},
        {"ids in another order", withShots,
            answer("201 Created", "application/json", receipt(reportID, {second.id, first.id})), badServerResponse},
        {"ids missing", withShots, answer("201 Created", "application/json", ok), badServerResponse},
        {"ids null", plain,
            answer("201 Created", "application/json",
                R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","receivedAt":"2025-01-31T12:00:00.000+0100","attachmentIds":null})"),
            std::nullopt},
        {"another report", plain, answer("201 Created", "application/json", receipt(QUuid::createUuid(), {})),
            badServerResponse},
        {"a bare date", plain, answer("201 Created", "application/json", receipt(reportID, {}, "2025-01-31")),
            badServerResponse},
        {"not JSON", plain, answer("201 Created", "application/json", "received"), unreadableReceipt},
        {"no id", plain, answer("201 Created", "application/json", R"({"receivedAt":"2025-01-31T12:00:00.000Z"})"),
            unreadableReceipt},
        {"a braced id", plain,
            answer("201 Created", "application/json",
                R"({"id":"{0F8FAD5B-D9CB-469F-A165-70867728950E}","receivedAt":"2025-01-31T12:00:00.000Z"})"),
            unreadableReceipt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.response = c.response;
        // Reset for each row, so the check at the end counts this row's connections alone.
        service.connections = 0;
        const auto outcome = send(c.submission);
        EXPECT_EQ(outcome.has_value(), !c.failure);
        // `error()` may only be read when there is no value. A mismatch between the two sides has
        // already been reported by the check above.
        if (!outcome && c.failure) {
            EXPECT_EQ(outcome.error(), *c.failure);
        }
        // No redirection is followed and nothing is retried.
        EXPECT_EQ(service.connections, 1);
    }
}

// The environment is a map handed to `feedbackEndpoint`, so the variables of the machine running
// the tests play no part.
TEST_F(FeedbackIntakeTest, TheEndpointComesFromTheTestURLOrTheBundleHostAlone)
{
    // The port of the running service, so a request sent by mistake would reach it and be counted.
    const QString port = QString::number(service.url().port());
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        QString bundleHost;
        std::optional<QString> endpoint;
    };
    const QString test = "http://127.0.0.1:" + port + "/api/feedback";
    const std::vector<Case> cases {
        {"test URL", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_FEEDBACK_URL", test.toStdString()}}, "", test},
        {"https",
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_FEEDBACK_URL", "https://127.0.0.1:" + port.toStdString() + "/"}},
            "", std::nullopt},
        {"a host name",
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_FEEDBACK_URL", "http://localhost:" + port.toStdString() + "/"}},
            "", std::nullopt},
        {"credentials",
            {{"PLENIX_TEST_MODE", "1"},
                {"PLENIX_TEST_FEEDBACK_URL", "http://me:pw@127.0.0.1:" + port.toStdString() + "/"}},
            "", std::nullopt},
        {"unset in test mode", {{"PLENIX_TEST_MODE", "1"}}, "feedback.example", std::nullopt},
        {"test URL outside test mode", {{"PLENIX_TEST_MODE", "true"}, {"PLENIX_TEST_FEEDBACK_URL", test.toStdString()}},
            "", std::nullopt},
        {"bundle host", {}, "feedback.example", "https://feedback.example/api/feedback"},
        {"shipped: no host", {}, "", std::nullopt},
        {"a host with a path", {}, "feedback.example/x", std::nullopt},
    };
    const auto report = *FeedbackSubmission::make(draft(), reportID);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Returns no value for a variable that isn't in the map, which differs from one set to an
        // empty string.
        const auto environment = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? std::nullopt : std::optional(found->second);
        };
        const auto endpoint = feedbackEndpoint({environment, c.bundleHost});
        // Both sides become optional strings, so "no endpoint" compares equal to `std::nullopt`
        // without a special case.
        EXPECT_EQ(endpoint.transform([](const QUrl& url) { return url.toString(); }), c.endpoint);
        if (endpoint)
            continue;
        // Without an endpoint nothing is made or sent.
        service.connections = 0;
        const auto outcome = send(report, endpoint);
        // Stops the test here on a success, because the next line reads `error()`.
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), FeedbackIntakeFailure::badURL);
        EXPECT_EQ(service.connections, 0);
    }
}

// The fraction of a second and the zone are both required, and the zone is either Z or an offset
// without a colon.
TEST(FeedbackReceiptTime, TheFormOfReceivedAt)
{
    // The fraction may have one, three or six digits. 29 February passes because 2024 is a leap
    // year.
    for (const char* good :
        {"2025-01-31T12:00:00.000Z", "2024-02-29T23:59:59.5+0530", "2025-01-31T12:00:00.123456-0800"})
        EXPECT_TRUE(parsesReceiptTime(QString::fromLatin1(good))) << good;
    // The date and hour have to exist, not just have the right digits: 30 February and hour 24 are
    // refused. So are a missing fraction, a missing zone, "+01:00" with its colon, and a space in
    // place of the T.
    for (const char* bad :
        {"2025-01-31", "2025-01-31T12:00:00Z", "2025-01-31T12:00:00.000", "2025-01-31T12:00:00.000+01:00",
            "2025-02-30T12:00:00.000Z", "2025-01-31T24:00:00.000Z", "2025-01-31 12:00:00.000Z", "yesterday", ""})
        EXPECT_FALSE(parsesReceiptTime(QString::fromLatin1(bad))) << bad;
}

// A version remembers what was sent, and `matchingID` gives back the old report id only if a draft
// would send the same content again.
TEST(FeedbackSubmission, AnUnchangedDraftKeepsItsReportID)
{
    const auto one = shot("one.png");
    const auto two = shot("two.png");
    const FeedbackDraft sent = {QStringLiteral("me@example.com"), QStringLiteral("Caf\u00e9"), {one, two}};
    const auto submission = FeedbackSubmission::make(sent, reportID);
    ASSERT_TRUE(submission.has_value());
    EXPECT_EQ(submission->message, QStringLiteral("Caf\u00e9"));
    // The version identifies screenshots by their ids, in order.
    const auto version = submission->version();
    EXPECT_EQ(version.imageIDs, (std::vector<QUuid> {one.id, two.id}));

    struct Case {
        const char* what;
        FeedbackDraft draft;
        bool matches;
    };
    // The address is compared after trimming, but with its case. The message is compared by code
    // points: "e" followed by U+0301 looks like U+00E9 and still counts as a change. "me@" can't
    // match, since that draft is not complete.
    const std::vector<Case> cases {
        {"unchanged", sent, true},
        {"spaces around the address", {QStringLiteral(" me@example.com\t"), sent.message, sent.screenshots}, true},
        {"address case", {QStringLiteral("Me@example.com"), sent.message, sent.screenshots}, false},
        {"a changed character", {sent.email, QStringLiteral("Cafe"), sent.screenshots}, false},
        {"decomposed accent", {sent.email, QStringLiteral("Cafe\u0301"), sent.screenshots}, false},
        {"reordered screenshots", {sent.email, sent.message, {two, one}}, false},
        {"a screenshot removed", {sent.email, sent.message, {one}}, false},
        {"an address no longer valid", {QStringLiteral("me@"), sent.message, sent.screenshots}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version.matchingID(c.draft), c.matches ? std::optional(reportID) : std::nullopt) << c.what;

    // Only a complete draft makes a report, and one without screenshots carries no list.
    EXPECT_FALSE(FeedbackSubmission::make({QStringLiteral("me@example.com"), QStringLiteral("  "), {}}, reportID));
    const auto plain = FeedbackSubmission::make({QStringLiteral("me@example.com"), QStringLiteral("hi"), {}}, reportID);
    // The lines below dereference the optional, so the test has to stop here if no report was
    // made.
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->attachments.has_value());
    // The list missing from the report becomes an empty one in the version.
    EXPECT_TRUE(plain->version().imageIDs.empty());
    EXPECT_FALSE(plain->json().contains("attachments"));
}

} // namespace
} // namespace plenix::services
