/*
 * Checks how log categories are named and shared, which levels reach the sink, and how signposts
 * turn into log lines. The fixture installs a sink that keeps the lines in memory, and tests move
 * its threshold to switch levels on and off, even in the middle of an interval. The last test goes
 * without the fixture to see what is written to standard error by default.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace plenix::platform {
namespace {

class CapturingSink final : public LogSink {
public:
    struct Line {
        std::string name;
        LogLevel level;
        std::string message;
    };

    // Works because the levels are ordered by severity: with the threshold at error, debug and
    // info are refused while error and fault pass.
    bool isEnabled(const Log::Category&, LogLevel level) override { return level >= threshold; }
    void write(const Log::Category& category, LogLevel level, std::string_view message) override
    {
        // The lock covers writers only. The tests read lines without it, which holds as long as
        // they log from their own thread.
        std::lock_guard lock(mutex);
        // The message arrives as a view, so its text is copied before the caller's buffer can go
        // away.
        lines.push_back({category.name, level, std::string(message)});
    }

    LogLevel threshold = LogLevel::debug;
    std::mutex mutex;
    std::vector<Line> lines;
};

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { setLogSink(&sink); }
    // The sink is installed by address and is a member of the fixture, so it has to be taken out
    // before the fixture is destroyed.
    void TearDown() override { setLogSink(nullptr); }

    CapturingSink sink;
};

TEST_F(LogTest, CategoriesAreNamedBySubsystemAndCategoryAndShared)
{
    const Log activity("local.plenix.browser", "Activity");
    const Log again("local.plenix.browser", "Activity");
    const Log cookies("local.plenix.browser.chromium-poc", "Cookies");
    EXPECT_EQ(activity.name(), "local.plenix.browser.Activity");
    EXPECT_EQ(activity.category().subsystem, "local.plenix.browser");
    EXPECT_EQ(activity.category().category, "Activity");
    // Comparing addresses shows that both logs refer to one shared category, not to two equal
    // ones.
    EXPECT_EQ(&activity.category(), &again.category());
    EXPECT_EQ(cookies.name(), "local.plenix.browser.chromium-poc.Cookies");
    EXPECT_NE(&activity.category(), &cookies.category());
}

TEST_F(LogTest, LinesBelowTheSinksThresholdAreNotWritten)
{
    sink.threshold = LogLevel::error;
    const Log log("local.plenix.browser", "Activity");
    log.debug("d");
    log.info("i");
    log.error("e");
    log.fault("f");
    // The debug and info lines are dropped, which leaves e at index 0 and f at index 1.
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0].message, "e");
    EXPECT_EQ(sink.lines[1].level, LogLevel::fault);
    EXPECT_FALSE(log.isEnabled(LogLevel::info));
}

TEST_F(LogTest, SignpostIntervalsAndEventsAreWrittenAtDebugLevel)
{
    const Signposter signposter(Log("local.plenix.browser.chromium-poc", "Cookies"));
    ASSERT_TRUE(signposter.isEnabled());
    auto interval = signposter.beginInterval("CookieInventory");
    signposter.endInterval(interval);
    const auto id = signposter.makeSignpostID();
    signposter.emitEvent("BrowserActivity", "kind=3 sequence=7 generation=1", id);
    ASSERT_EQ(sink.lines.size(), 3u);
    for (const auto& line : sink.lines) {
        EXPECT_EQ(line.level, LogLevel::debug);
        EXPECT_EQ(line.name, "local.plenix.browser.chromium-poc.Cookies");
    }
    EXPECT_EQ(sink.lines[0].message, "signpost begin CookieInventory");
    // The duration differs from run to run, so only the text before it is compared.
    EXPECT_TRUE(sink.lines[1].message.starts_with("signpost end CookieInventory duration=")) << sink.lines[1].message;
    // The event was given an identifier, so it stands between the name and the message; the
    // interval was begun without one and its lines show none.
    EXPECT_EQ(sink.lines[2].message,
        "signpost event BrowserActivity id=" + std::to_string(id.value) + " kind=3 sequence=7 generation=1");
}

TEST_F(LogTest, DisabledSignpostsWriteNothingAndEndQuietly)
{
    sink.threshold = LogLevel::info;
    const Signposter signposter(Log("local.plenix.browser", "Activity"));
    EXPECT_FALSE(signposter.isEnabled());
    auto interval = signposter.beginInterval("PasswordImport", signposter.makeSignpostID());
    // The interval itself carries whether its begin was written, so ending it does not depend on
    // the threshold at that later moment.
    EXPECT_FALSE(interval.active);
    // Turning the log on midway does not produce an end without its begin.
    sink.threshold = LogLevel::debug;
    signposter.endInterval(interval);
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(LogTest, SignpostIdentifiersAreUnique)
{
    const Signposter signposter(Log("local.plenix.browser", "Activity"));
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto id = signposter.makeSignpostID();
        // The exclusive identifier is a fixed value, so a generated one must never equal it.
        EXPECT_NE(id, SignpostID::exclusive());
        seen.insert(id.value);
    }
    // A set drops duplicates, so a single repeated identifier would leave fewer than 1000 entries.
    EXPECT_EQ(seen.size(), 1000u);
}

// Uses no fixture, so no capturing sink is installed and the default output is what gets tested.
TEST(LogDefault, WritesInfoAndAboveToStandardError)
{
    const Log log("local.plenix.render", "Draw");
    EXPECT_FALSE(log.isEnabled(LogLevel::debug));
    EXPECT_TRUE(log.isEnabled(LogLevel::info));
    ::testing::internal::CaptureStderr();
    log.debug("hidden");
    log.error("draw failed");
    const auto text = ::testing::internal::GetCapturedStderr();
    // The whole text is compared, which also proves that the debug line was left out. The category
    // stands in brackets here, not after a dot as in name().
    EXPECT_EQ(text, "local.plenix.render[Draw] error: draw failed\n");
}

} // namespace
} // namespace plenix::platform
