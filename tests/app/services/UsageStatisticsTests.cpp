/*
 * Covers how the usage configuration is chosen from environment, arguments and token, and how
 * UsageStatistics decides when to tell its store about activity. The fixture replaces time,
 * application state and key window with its own members, which the tests change between calls.
 * HeldStore keeps each callback, so the tests decide when a load or write finishes and with what
 * result.
 */
#include "app/services/UsageStatistics.h"

#include "app/uikit/UikitTestSupport.h"

#include <QDateTime>

#include <QApplication>

#include "UsageFakes.h"

#include <gtest/gtest.h>

#include <deque>

namespace plenix::services {
namespace {

using testing::at;
using testing::HeldStore;

TEST(UsageConfiguration, TheTestFormReachesOnlyLoopbackAndABlankTokenIsNone)
{
    struct Row {
        const char* name;
        std::map<std::string, std::string> environment;
        QStringList arguments;
        std::optional<QString> token;
        std::optional<UsageConfiguration> expected;
    };
    // The test form needs an absolute user-data folder; rows below replace this list to show that
    // a relative folder or none yields no configuration.
    const QStringList absolute {"plenix", "--user-data-dir=/tmp/profile"};
    const std::map<std::string, std::string> test {{"PLENIX_TEST_MODE", "1"},
        {"PLENIX_TEST_USAGE_URL", "http://127.0.0.1:8123/batch/"}};
    const UsageConfiguration loopback {QUrl("http://127.0.0.1:8123/batch/"), "testkey"};
    // The map is taken by value, so each row changes a copy and the shared one stays as it is.
    auto with = [](std::map<std::string, std::string> base, const std::string& key, const std::string& value) {
        base[key] = value;
        return base;
    };
    // Once test mode is "1", a failed condition gives no configuration at all: it does not fall
    // back to the public address, even with a token at hand. Any other mode value, such as "true",
    // leaves the normal path in force.
    const Row rows[] = {
        {"no token", {}, absolute, std::nullopt, std::nullopt},
        {"empty token", {}, absolute, QString(), std::nullopt},
        {"blank token", {}, absolute, QStringLiteral("  \t"), std::nullopt},
        {"bundle token", {}, {"plenix"}, QStringLiteral("phc_1"),
            UsageConfiguration {QUrl("https://us.i.posthog.com/batch/"), "phc_1"}},
        {"test form", test, absolute, std::nullopt, loopback},
        {"bundle token ignored in the test form", test, absolute, QStringLiteral("phc_1"), loopback},
        {"relative user-data folder", test, {"plenix", "--user-data-dir=profile"}, QStringLiteral("phc_1"),
            std::nullopt},
        {"no user-data folder", test, {"plenix"}, std::nullopt, std::nullopt},
        {"https", with(test, "PLENIX_TEST_USAGE_URL", "https://127.0.0.1:8123/batch/"), absolute, std::nullopt,
            std::nullopt},
        {"named host", with(test, "PLENIX_TEST_USAGE_URL", "http://localhost:8123/batch/"), absolute, std::nullopt,
            std::nullopt},
        {"no test address", with(test, "PLENIX_TEST_USAGE_URL", ""), absolute, QStringLiteral("phc_1"), std::nullopt},
        {"test mode other than 1", with(test, "PLENIX_TEST_MODE", "true"), absolute, QStringLiteral("phc_1"),
            UsageConfiguration {QUrl("https://us.i.posthog.com/batch/"), "phc_1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UsageProcess process;
        // A variable set to an empty text is returned as such, not as missing. The row without a
        // test address relies on this.
        process.environment = [&](const char* name) -> std::optional<std::string> {
            const auto found = row.environment.find(name);
            return found == row.environment.end() ? std::nullopt : std::optional(found->second);
        };
        process.arguments = row.arguments;
        process.bundleToken = row.token;
        EXPECT_EQ(usageConfiguration(process), row.expected);
    }
}

class UsageStatisticsTest : public ::testing::Test {
protected:
    // First, so the application exists before any widget or socket below.
    QApplication& application = uikit::testing::testApplication();
    UsageStatisticsTest()
    {
        auto held = std::make_shared<HeldStore>();
        // The raw pointer owns nothing; it is valid as long as the shared one handed to
        // UsageStatistics is kept.
        store = held.get();
        UsageSurroundings surroundings;
        // These read the fixture's members at each call, so a test moves time or focus by
        // assigning to now, active or key.
        surroundings.now = [this] { return now; };
        surroundings.applicationActive = [this] { return active; };
        surroundings.isKeyWindow = [this](const QWidget& window) { return &window == key; };
        usage = std::make_unique<UsageStatistics>(held, surroundings);
        key = &window;
    }
    // Starts in the key window with the store's answer.
    void start(std::expected<UsageChoice, std::string> loaded = UsageChoice::enabled)
    {
        usage->start(&window);
        ASSERT_EQ(store->loads.size(), 1u);
        // The queue is emptied before the callback runs, so a load started from inside the
        // callback would be seen as a new entry.
        std::exchange(store->loads, {}).front()(loaded);
    }

    QWidget window;
    QWidget other;
    const QWidget* key = nullptr;
    bool active = true;
    UsageInstant now = at("2024-03-01T10:00:00Z");
    HeldStore* store;
    std::unique_ptr<UsageStatistics> usage;
};

TEST_F(UsageStatisticsTest, OneStoreCallPerUtcDay)
{
    start();
    EXPECT_EQ(usage->choice(), UsageChoice::enabled);
    ASSERT_EQ(store->dates.size(), 1u) << "the start counts as activity";
    // The store has not answered the first submission yet, so the day must count from the moment
    // it is handed over, not from its success.
    usage->foregroundActivity();
    usage->foregroundActivity();
    EXPECT_EQ(store->dates.size(), 1u);
    now = at("2024-03-01T23:59:59Z");
    usage->foregroundActivity();
    EXPECT_EQ(store->dates.size(), 1u);
    now = at("2024-03-02T00:00:01Z");
    usage->foregroundActivity();
    EXPECT_EQ(store->dates, (std::vector<UsageInstant> {at("2024-03-01T10:00:00Z"), at("2024-03-02T00:00:01Z")}));
}

TEST_F(UsageStatisticsTest, NothingIsSubmittedOutsideTheActiveKeyWindowOrBeforeAnEnabledChoice)
{
    usage->foregroundActivity();
    EXPECT_TRUE(store->dates.empty()) << "not loaded";
    active = false;
    // The choice is now loaded and enabled, which leaves the application state as the one
    // condition still unmet. The steps below lift the remaining conditions one by one.
    start();
    usage->foregroundActivity();
    EXPECT_TRUE(store->dates.empty()) << "inactive application";
    active = true;
    key = &other;
    usage->foregroundActivity();
    EXPECT_TRUE(store->dates.empty()) << "not the key window";
    // The key window stays the same here; the watched window changes to match it, and the next
    // activity goes through.
    usage->setWindow(&other);
    usage->foregroundActivity();
    EXPECT_EQ(store->dates.size(), 1u);
}

TEST_F(UsageStatisticsTest, AFailedSubmissionIsRetriedAtTheNextSign)
{
    start();
    ASSERT_EQ(store->actives.size(), 1u);
    // A failure gives the day back, so the next activity on the same day submits it again.
    std::exchange(store->actives, {}).front()(std::string("disk full"));
    EXPECT_EQ(usage->submittedDay(), std::nullopt);
    usage->foregroundActivity();
    EXPECT_EQ(store->dates.size(), 2u);
    EXPECT_FALSE(usage->saveFailed()) << "nothing is shown";
}

TEST_F(UsageStatisticsTest, ChoicesAreWrittenOneAtATime)
{
    start(UsageChoice::disabled);
    EXPECT_TRUE(store->dates.empty());
    int changes = 0;
    QObject::connect(usage.get(), &UsageStatistics::changed, [&] { ++changes; });
    key = nullptr; // enabling submits today even without a key window
    usage->choose(true);
    EXPECT_TRUE(usage->saving());
    // No write is queued for later: the store sees one choice, and this one is lost.
    usage->choose(false);
    EXPECT_EQ(store->chosen, (std::vector<UsageChoice> {UsageChoice::enabled})) << "ignored while saving";
    EXPECT_EQ(usage->choice(), UsageChoice::disabled) << "the choice changes when written";
    // An empty result means the write succeeded. The choice changes now, and today's activity is
    // submitted with it.
    std::exchange(store->chooses, {}).front()(std::nullopt);
    EXPECT_EQ(usage->choice(), UsageChoice::enabled);
    EXPECT_FALSE(usage->saving());
    EXPECT_EQ(store->dates.size(), 1u);
    // At least one change for the start of saving and one for its end; further signals are
    // allowed.
    EXPECT_GE(changes, 2);

    usage->choose(false);
    // After a failed write the earlier choice stays in force, so the display does not claim
    // something that was not stored.
    std::exchange(store->chooses, {}).front()(std::string("read-only"));
    EXPECT_TRUE(usage->saveFailed());
    EXPECT_EQ(usage->choice(), UsageChoice::enabled);
    usage->choose(false);
    EXPECT_FALSE(usage->saveFailed()) << "a new request clears the failure";
}

TEST_F(UsageStatisticsTest, AFailedLoadShowsTheFailureAndSubmitsNothing)
{
    start(std::unexpected(std::string("corrupt")));
    EXPECT_TRUE(usage->saveFailed());
    EXPECT_EQ(usage->choice(), std::nullopt);
    usage->foregroundActivity();
    EXPECT_TRUE(store->dates.empty());
    // With no choice loaded, choosing must still reach the store, which gives the user a way out
    // of a failed load.
    usage->choose(true);
    EXPECT_EQ(store->chosen.size(), 1u) << "retried through the write";
}

} // namespace
} // namespace plenix::services
