/*
 * Sends usage events through PostHogCapture to a real socket on the loopback service, then checks
 * both what arrived and what the sender reports. The fixture's send() wraps one whole exchange,
 * and the tests look at service.requests afterwards or set service.response beforehand. Client and
 * server live on the test's thread, so both make progress only while waitFor runs the event loop.
 */
#include "app/services/PostHogCapture.h"

#include "LoopbackService.h"
#include "app/uikit/UikitTestSupport.h"
#include "support/EventLoopWait.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QApplication>

#include "UsageFakes.h"

#include <gtest/gtest.h>

namespace plenix::services {
namespace {

using testing::at;

using plenix::testing::waitFor;
using testing::LoopbackService;

class PostHogCaptureTest : public ::testing::Test {
protected:
    // First, so the application exists before any widget or socket below.
    QApplication& application = uikit::testing::testApplication();

    // Sends and waits for the answer: none on success, else the failure.
    std::optional<std::string> send(const std::vector<UsageEvent>& events)
    {
        // A local object is enough because the function waits for the answer before it returns.
        const PostHogCapture capture {service.url(), QStringLiteral("testkey")};
        bool answered = false;
        std::optional<std::string> failure;
        capture.send(install, events, [&](std::optional<std::string> error) {
            answered = true;
            failure = error;
        });
        EXPECT_TRUE(waitFor([&] { return answered; }));
        return failure;
    }

    LoopbackService service;
    // Upper case on purpose: the batch test expects the same id in lower case, which an already
    // lower-case value could not show.
    const QUuid install = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
};

TEST_F(PostHogCaptureTest, TheBatchCarriesLowerCaseIdsAndWholeSecondsInUtc)
{
    // The 750 milliseconds are there to be cut off: the timestamp expected below is 10:00:00Z,
    // without a fraction and not rounded up to 10:00:01Z.
    const UsageInstant when = at("2024-03-01T10:00:00.750Z");
    const QUuid day = QUuid::createUuid();
    ASSERT_EQ(send({{UsageEvent::Name::firstOpen, install, when}, {UsageEvent::Name::activeDay, day, when}}),
        std::nullopt);
    ASSERT_EQ(service.requests.size(), 1);
    const auto& request = service.requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/batch/");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_FALSE(request.headers.contains("cookie"));
    EXPECT_FALSE(request.headers.contains("authorization"));
    // Shows that the JSON is written compactly, on one line.
    EXPECT_FALSE(request.body.contains('\n'));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // keys() returns sorted names, so this compares the exact set of top-level keys, not their
    // order in the text.
    EXPECT_EQ(body.keys(), (QStringList {"api_key", "batch"}));
    EXPECT_EQ(body.value("api_key").toString(), "testkey");
    const QJsonArray batch = body.value("batch").toArray();
    ASSERT_EQ(batch.size(), 2);
    const QString distinct = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QJsonObject first = batch[0].toObject();
    EXPECT_EQ(first.value("event").toString(), "plenix_first_opened");
    // The first open uses the install id as its own event id, so sending it twice gives the same
    // uuid. The active day below has an id of its own.
    EXPECT_EQ(first.value("uuid").toString(), distinct);
    EXPECT_EQ(first.value("timestamp").toString(), "2024-03-01T10:00:00Z");
    const QJsonObject second = batch[1].toObject();
    EXPECT_EQ(second.value("event").toString(), "plenix_active_day");
    EXPECT_EQ(second.value("uuid").toString(), day.toString(QUuid::WithoutBraces).toLower());
    for (const auto& event : {first, second}) {
        const QJsonObject properties = event.value("properties").toObject();
        EXPECT_EQ(properties.value("distinct_id").toString(), distinct);
        EXPECT_EQ(properties.value("$process_person_profile"), QJsonValue(false));
        EXPECT_EQ(properties.value("$geoip_disable"), QJsonValue(true));
        EXPECT_EQ(properties.value("$ip").toString(), "127.0.0.1");
    }
    // Without a token and events the body still has both keys, with an empty string and an empty
    // array.
    EXPECT_EQ(PostHogCapture {}.body(install, {}), R"({"api_key":"","batch":[]})");
}

TEST_F(PostHogCaptureTest, OnlyAnOkStatusIn200Succeeds)
{
    struct Row {
        const char* name;
        QByteArray response;
        bool accepted;
    };
    // Success needs both halves: status 200 and a JSON "status" of exactly "Ok". The 400 and 500
    // rows carry a good body to show that the HTTP status counts too, and the first row shows that
    // other keys do no harm.
    const Row rows[] = {
        {"Ok", LoopbackService::answer(200, R"({"status":"Ok","other":1})"), true},
        {"ok in lower case", LoopbackService::answer(200, R"({"status":"ok"})"), false},
        {"empty 200", LoopbackService::answer(200, ""), false},
        {"200 without status", LoopbackService::answer(200, R"({"state":"Ok"})"), false},
        {"204", LoopbackService::answer(204, ""), false},
        {"400", LoopbackService::answer(400, R"({"status":"Ok"})"), false},
        {"500", LoopbackService::answer(500, R"({"status":"Ok"})"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        service.response = row.response;
        const auto failure = send({{UsageEvent::Name::activeDay, QUuid::createUuid(), 1}});
        EXPECT_EQ(!failure, row.accepted);
    }
}

TEST_F(PostHogCaptureTest, ARedirectIsAnsweredOnceAndNotFollowed)
{
    // The target is this same service, so a followed redirect would show up as a second entry in
    // requests.
    service.response =
        LoopbackService::answer(302, "", "Location: " + service.url(QStringLiteral("/other/")).toEncoded() + "\r\n");
    // The 302 itself counts as a failure, since it is not a 200.
    EXPECT_NE(send({{UsageEvent::Name::activeDay, QUuid::createUuid(), 1}}), std::nullopt);
    // Time for a second request to come if one were made.
    waitFor([&] { return service.requests.size() > 1; }, 500);
    EXPECT_EQ(service.requests.size(), 1);
}

TEST_F(PostHogCaptureTest, AnAbortedSendAnswersNothing)
{
    const PostHogCapture capture {service.url(), QStringLiteral("testkey")};
    bool answered = false;
    const auto abort = capture.send(install, {}, [&](std::optional<std::string>) { answered = true; });
    // Called before the event loop has run again, so no answer can have been handled yet. The wait
    // below then gives a late callback half a second to appear.
    abort();
    waitFor([&] { return answered; }, 500);
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace plenix::services
