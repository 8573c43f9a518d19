/*
 * Runs the reduce-motion reader from raw text to published value. First the parser alone is fed
 * sample gsettings output, then the default query is checked, then a reader is run on small shell
 * commands and watched through its two signals until it finishes.
 */
#include "app/uikit/SystemReduceMotion.h"

#include "UikitTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace plenix::uikit {
namespace {

TEST(UikitSystemReduceMotion, readsGnomesEnableAnimations)
{
    // The answer is the inverse of the setting: false gives true. Surrounding spaces and newlines
    // are dropped, but quotes are not, so 'false' in quotes is no answer.
    const struct {
        const char* output;
        std::optional<bool> reduceMotion;
    } rows[] = {
        {"false\n", true},
        {"true\n", false},
        {"  true  ", false},
        {"", std::nullopt},
        {"No such schema “org.gnome.desktop.interface”\n", std::nullopt},
        {"'false'", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(reduceMotionFromEnableAnimations(QByteArrayView(row.output)), row.reduceMotion) << row.output;
}

TEST(UikitSystemReduceMotion, gnomeQueryAsksForEnableAnimations)
{
    const auto query = SystemReduceMotion::gnomeQuery();
    EXPECT_EQ(query.program, "gsettings");
    EXPECT_EQ(query.arguments, (QStringList {"get", "org.gnome.desktop.interface", "enable-animations"}));
    EXPECT_LE(query.timeout.count(), 2000);
}

// `answered` separates a real "off" from the fallback, since `reduceMotion` is false for both.
struct ReadRow {
    const char* name;
    SystemReduceMotion::Query query;
    bool reduceMotion;
    bool answered;
};

TEST(UikitSystemReduceMotion, readsInTheBackgroundAndCountsFailuresAsOff)
{
    testing::testApplication();
    using namespace std::chrono_literals;
    // In the last row `exec` puts the sleep in the shell's own process, and 50 ms runs out long
    // before its 30 s.
    const ReadRow rows[] = {
        {"animations off", {"/bin/sh", {"-c", "echo false"}, 5000ms}, true, true},
        {"animations on", {"/bin/sh", {"-c", "echo true"}, 5000ms}, false, true},
        {"failing command", {"/bin/sh", {"-c", "echo false; exit 1"}, 5000ms}, false, false},
        {"missing program", {"/nonexistent/gsettings", {}, 5000ms}, false, false},
        {"hanging command", {"/bin/sh", {"-c", "exec sleep 30"}, 50ms}, false, false},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        SystemReduceMotion reader(row.query);
        QSignalSpy finished(&reader, &SystemReduceMotion::readFinished);
        QSignalSpy changed(&reader, &SystemReduceMotion::reduceMotionChanged);
        reader.refresh();
        // Nothing is known until the command answers: start-up does not wait for it.
        EXPECT_FALSE(reader.reduceMotion());
        // A read that finished before this line would leave wait() without a signal, so the count
        // is looked at first.
        ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
        EXPECT_EQ(reader.reduceMotion(), row.reduceMotion);
        EXPECT_EQ(reader.hasAnswered(), row.answered);
        EXPECT_EQ(changed.count(), row.reduceMotion ? 1 : 0);
    }
}

} // namespace
} // namespace plenix::uikit
