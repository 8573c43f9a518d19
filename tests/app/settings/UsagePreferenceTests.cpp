/*
 * Exercises the usage-sharing settings pane in a real window, with a store that holds its load and
 * choose callbacks until the test runs them. A click on the switch goes through the statistics
 * service to the store, and the answer comes back to set the switch, its enabled state and the
 * failure line. Tests load a choice first, then click, then answer the held write.
 */
#include "app/settings/UsagePreference.h"
#include "app/services/UsageStatistics.h"
#include "app/settings/ProfileSettingsLayout.h"

#include "app/uikit/UikitTestSupport.h"
#include "support/EventLoopWait.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <QApplication>

#include "app/services/UsageFakes.h"

#include <gtest/gtest.h>

#include <deque>

namespace plenix::services {
namespace {

using testing::at;
using testing::HeldStore;

using plenix::testing::waitFor;
using settings::UsagePreference;

// Puts the pane in a shown window over a held store. The pane has the window as its parent after
// layout, and the service shares ownership of the store.
class UsagePreferenceTest : public ::testing::Test {
protected:
    // First, so the application exists before any widget or socket below.
    QApplication& application = uikit::testing::testApplication();
    UsagePreferenceTest()
    {
        auto held = std::make_shared<HeldStore>();
        // Kept to look inside the store; the service's shared pointer is what keeps it alive after
        // the constructor returns.
        store = held.get();
        UsageSurroundings surroundings;
        // Activation and key-window state are fixed to true, so the tests do not depend on which
        // window the desktop has focused.
        surroundings.applicationActive = [] { return true; };
        surroundings.isKeyWindow = [](const QWidget&) { return true; };
        usage = std::make_unique<UsageStatistics>(held, surroundings);
        pane = new UsagePreference(usage.get(), [this] { ++dismissals; });
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        window.resize(676, 560);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void load(std::expected<UsageChoice, std::string> loaded)
    {
        usage->start(&window);
        // The queue is emptied before the callback runs, so each call answers only its own load.
        // `start` must have queued one, since `front` on an empty container is undefined.
        std::exchange(store->loads, {}).front()(loaded);
    }

    QWidget window;
    HeldStore* store;
    std::unique_ptr<UsageStatistics> usage;
    UsagePreference* pane;
    int dismissals = 0;
};

TEST_F(UsagePreferenceTest, TheSwitchShowsTheLoadedChoice)
{
    QAbstractButton* toggle = pane->toggle();
    EXPECT_EQ(toggle->objectName(), "usage.preference");
    EXPECT_EQ(toggle->accessibleName(), "Share basic usage stats");
    EXPECT_FALSE(toggle->isChecked()) << "unloaded";
    EXPECT_TRUE(toggle->isEnabled());
    struct Row {
        const char* name;
        UsageChoice choice;
        bool on;
    };
    // Enabled comes first so that the switch has to turn on and then off again; undecided must
    // read as off, like disabled.
    for (const Row row : {Row {"enabled", UsageChoice::enabled, true}, Row {"disabled", UsageChoice::disabled, false},
             Row {"undecided", UsageChoice::undecided, false}}) {
        SCOPED_TRACE(row.name);
        load(row.choice);
        EXPECT_EQ(toggle->isChecked(), row.on);
    }
    for (const char* text : {"Usage reporting", "Share basic usage stats", "On by default.", "What gets shared",
             "Plenix sends PostHog your first open and the days you use a regular window. A random ID "
             "connects those days.",
             "What stays private", "Browsing history and private window activity are excluded."}) {
        bool found = false;
        for (const QLabel* label : pane->findChildren<QLabel*>())
            found = found || label->text() == QString::fromUtf8(text);
        EXPECT_TRUE(found) << text;
    }
    QDir().mkpath(PLENIX_ARTIFACTS_DIR);
    // The last row left the choice undecided, so it is loaded as enabled again to picture the
    // switch turned on.
    load(UsageChoice::enabled);
    EXPECT_TRUE(window.grab().toImage().save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/settings-usage.png")));
}

TEST_F(UsagePreferenceTest, AFlipWaitsForTheWriteAndAFailureShowsItsLine)
{
    load(UsageChoice::enabled);
    QAbstractButton* toggle = pane->toggle();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(store->chosen, (std::vector<UsageChoice> {UsageChoice::disabled}));
    EXPECT_TRUE(toggle->isChecked()) << "the previous value while saving";
    EXPECT_FALSE(toggle->isEnabled());
    // Only a successful write moves the switch. The first flip goes from on to off here; the next
    // one tries to turn it on, fails, and leaves it off but enabled for another try.
    std::exchange(store->chooses, {}).front()(std::nullopt);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());

    QTest::mouseClick(toggle, Qt::LeftButton);
    std::exchange(store->chooses, {}).front()(std::string("read-only"));
    EXPECT_FALSE(toggle->isChecked());
    // The store's own error, "read-only", is not shown; the pane uses its fixed sentence.
    EXPECT_EQ(pane->failureText(), QString::fromUtf8("Couldn\u2019t save your choice. Try again."));
    const auto* line = pane->findChild<settings::SettingsDetail*>();
    ASSERT_TRUE(line);
    EXPECT_TRUE(waitFor([&] {
        for (const auto* detail : pane->findChildren<settings::SettingsDetail*>())
            if (detail->text() == pane->failureText() && detail->isVisible())
                return true;
        return false;
    }));
    // This third write is never answered, which proves that the old failure text goes away on the
    // click and not on the result.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(pane->failureText(), QString()) << "hidden at once by a new flip";
    EXPECT_EQ(store->chosen.size(), 3u);
}

TEST_F(UsagePreferenceTest, DoneDismisses)
{
    auto* done = pane->pane()->done();
    ASSERT_TRUE(done);
    QTest::mouseClick(static_cast<QAbstractButton*>(done), Qt::LeftButton);
    // Polls for the dismissal count, so the callback may arrive after the click has returned.
    EXPECT_TRUE(waitFor([&] { return dismissals == 1; }));
}

} // namespace
} // namespace plenix::services
