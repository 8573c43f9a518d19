// The pinch script of test runs: which environments make a fixture, how F18 uses up its
// groups, and what each group posts, with a recording poster and Qt's timers.

#include "app/frames/focus/PinchEventFixture.h"

#include "tests/support/EventLoopWait.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>

namespace plenix::frames {
namespace {

using Phase = PinchStep::Phase;

// Plays scripted pinches without a trackpad, on replaced inputs: a map serves as the environment,
// a recorder as the poster and a flag as the key-window check. A script is cut into groups at "|"
// and into steps at ",", and each F18 press uses up one group. A group posts at once unless it
// begins with "after=", which hands it to a Qt timer, so those tests must run the event loop
// before they look at `posted`.
struct Posted {
    QWidget* window;
    std::vector<PinchStep> steps;
};

class PinchEventFixtureTest : public ::testing::Test {
protected:
    // The lookup keeps its own copy of the map and may outlive this call. The recorder and the key
    // check go through `this`, so a test can change `key` after the fixture was made.
    std::unique_ptr<PinchEventFixture> make(std::map<std::string, std::string> values)
    {
        return PinchEventFixture::create(
            [values](std::string_view name) -> std::optional<std::string> {
                const auto found = values.find(std::string(name));
                return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
            },
            [this](QWidget* window, const std::vector<PinchStep>& steps) {
            posted.push_back({window, steps});
            },
            [this](const QWidget*) { return key; });
    }
    std::unique_ptr<PinchEventFixture> script(const std::string& text)
    {
        return make({{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PINCH_SEQUENCE", text}});
    }
    std::vector<Posted> posted;
    bool key = true;
    QWidget window;
};

TEST_F(PinchEventFixtureTest, OnlyTheTestModeWithAScriptOfAtMost4096BytesMakesAFixture)
{
    EXPECT_EQ(make({{"PLENIX_TEST_PINCH_SEQUENCE", "begin"}}), nullptr);
    EXPECT_EQ(make({{"PLENIX_TEST_MODE", "true"}, {"PLENIX_TEST_PINCH_SEQUENCE", "begin"}}), nullptr);
    EXPECT_EQ(make({{"PLENIX_TEST_MODE", "1"}}), nullptr);
    EXPECT_EQ(script(std::string(4097, ',')), nullptr);
    const auto largest = script(std::string(4096, ','));
    // 4,096 commas hold no usable step and no "|", yet they count as one group: the number of
    // groups depends on the separators, not on their content.
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->remainingGroups(), 1);
}

TEST_F(PinchEventFixtureTest, EachF18PlaysTheNextGroupUntilNoneRemains)
{
    // Five groups, the second one empty. The word "x" and the values inf and nan are dropped
    // singly, and the steps around them still play.
    const auto fixture = script("begin,0.5,end||begin,x,end|begin,inf,nan,end|begin,-0.5,cancel");
    ASSERT_NE(fixture, nullptr);
    EXPECT_FALSE(fixture->play(Qt::Key_F17, &window));
    EXPECT_FALSE(fixture->play(Qt::Key_F18, nullptr)) << "without a window no group is used";
    EXPECT_EQ(fixture->remainingGroups(), 5);
    for (int press = 0; press < 5; ++press)
        EXPECT_TRUE(fixture->play(Qt::Key_F18, &window)) << press;
    EXPECT_FALSE(fixture->play(Qt::Key_F18, &window)) << "after the last group F18 is a key again";

    const std::vector<std::vector<PinchStep>> expected {
        {{Phase::began, 0}, {Phase::changed, 0.5}, {Phase::ended, 0}},
        // The empty group posts nothing.
        {{Phase::began, 0}, {Phase::ended, 0}},
        {{Phase::began, 0}, {Phase::ended, 0}},
        {{Phase::began, 0}, {Phase::changed, -0.5}, {Phase::cancelled, 0}},
    };
    // Five presses but four posts, since the empty group takes its key press without reaching the
    // poster.
    ASSERT_EQ(posted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(posted[i].steps, expected[i]) << i;
        EXPECT_EQ(posted[i].window, &window);
    }
}

TEST_F(PinchEventFixtureTest, DelaysFromZeroToTenSecondsPlayLaterOthersDropTheirGroupButTakeTheKey)
{
    // Both ends of the range count: 0 and 10 are accepted, while 10.5, -1, "x" and an empty delay
    // lose their whole group, "begin" included.
    const auto fixture =
        script("after=10.5,begin|after=-1,begin|after=x,begin|after=,begin|after=0,begin,end|after=10,end");
    ASSERT_NE(fixture, nullptr);
    for (int press = 0; press < 6; ++press)
        EXPECT_TRUE(fixture->play(Qt::Key_F18, &window)) << press;
    // Even a delay of 0 goes through a timer, so nothing can be posted before the event loop runs.
    EXPECT_TRUE(posted.empty()) << "delayed groups wait for their timer";
    EXPECT_TRUE(plenix::testing::waitFor([&] { return !posted.empty(); }, 5000));
    // The wait is capped at 5 seconds, below the 10 of the last group, so one post is all that can
    // have arrived.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].steps, (std::vector<PinchStep> {{Phase::began, 0}, {Phase::ended, 0}}));
}

TEST_F(PinchEventFixtureTest, ADelayedGroupForAWindowNoLongerKeyPostsNothing)
{
    const auto fixture = script("after=0,begin,end|begin,end");
    ASSERT_NE(fixture, nullptr);
    // Set after both groups were parsed and before either plays, so the outcome rests on the check
    // made at posting time.
    key = false;
    EXPECT_TRUE(fixture->play(Qt::Key_F18, &window));
    EXPECT_TRUE(fixture->play(Qt::Key_F18, &window));
    ASSERT_EQ(posted.size(), 1u) << "an immediate group posts even when the window is not key";
    bool waited = false;
    // Keeps the event loop running well past the zero delay. Without it, a count of 1 could mean
    // that the delayed group was still waiting rather than dropped.
    QTimer::singleShot(200, [&] { waited = true; });
    EXPECT_TRUE(plenix::testing::waitFor([&] { return waited; }, 5000));
    EXPECT_EQ(posted.size(), 1u);
}

} // namespace
} // namespace plenix::frames
