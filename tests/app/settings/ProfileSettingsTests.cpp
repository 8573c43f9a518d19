/*
 * Drives the settings model against engine fakes that hold their completions until the test
 * answers them, so the states between a request and its reply can be checked. The fixture gives
 * both fakes to the model and keeps raw pointers to them; a test selects a section or starts an
 * import, answers the held call and checks signals, listing counts and phases. The last three
 * tests cover closing the profile, where the cookie work has to end before the importer is asked
 * to finish.
 */
#include "app/settings/ProfileSettings.h"

#include "SettingsFakes.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace plenix::settings {
namespace {

using Section = ProfileSettings::Section;

class ProfileSettingsTest : public ::testing::Test {
protected:
    ProfileSettingsTest()
    {
        auto cookieFake = std::make_unique<testing::HeldCookieSites>();
        auto passwordFake = std::make_unique<testing::HeldPasswordImport>();
        // Taken before the moves below, which leave both unique_ptrs null. The model owns the
        // fakes from then on, so these pointers are usable only while `settings` lives.
        cookieEngine = cookieFake.get();
        passwordEngine = passwordFake.get();
        settings = std::make_unique<ProfileSettings>(std::move(cookieFake), std::move(passwordFake));
    }
    // Opens Cookies and lets its first listing arrive.
    void openCookies()
    {
        // Works only if Cookies is not open yet: entering it makes the listing call that the next
        // line answers, and answering takes the front of a queue that must not be empty.
        settings->select(Section::cookies);
        cookieEngine->answerListing(std::vector<sdk::ChromiumCookieSite> {{"a.test", 2}});
    }
    // Starts an import of one file that the engine holds.
    void startImport()
    {
        const auto ticket = settings->passwords().choose();
        ASSERT_TRUE(ticket);
        // The ticket from choose() ties this answer to that choice, so it has to be handed back
        // unchanged.
        settings->passwords().selected(std::vector<QUrl> {QUrl::fromLocalFile("/tmp/logins.csv")}, *ticket);
        ASSERT_EQ(passwordEngine->held.size(), 1u);
    }

    testing::HeldCookieSites* cookieEngine;
    testing::HeldPasswordImport* passwordEngine;
    std::unique_ptr<ProfileSettings> settings;
};

TEST(ProfileSettingsSection, OnlyTheFiveRawValuesExactlyAsWrittenMakeASection)
{
    // The match is exact: "Site permissions" fails on one letter's case and "Cookies " on its
    // trailing space.
    const struct {
        const char* raw;
        std::optional<Section> section;
    } rows[] = {
        {"Cookies", Section::cookies},
        {"Passwords", Section::passwords},
        {"Site Permissions", Section::sitePermissions},
        {"Usage Stats", Section::usageStats},
        {"Updates", Section::updates},
        {"cookies", std::nullopt},
        {"COOKIES", std::nullopt},
        {"Site permissions", std::nullopt},
        {"Cookies ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ProfileSettings::fromRawValue(row.raw), row.section) << row.raw;
        // The way back is checked only where a section exists. toStdString() makes the comparison
        // one of text, not of pointers.
        if (row.section) {
            EXPECT_EQ(ProfileSettings::rawValue(*row.section).toStdString(), row.raw);
        }
    }
}

TEST_F(ProfileSettingsTest, SelectingWhatIsAlreadySelectedNotifiesNobody)
{
    QSignalSpy sections(settings.get(), &ProfileSettings::sectionChanged);
    // The model starts without a section, so selecting none is already no change.
    settings->select(std::nullopt);
    EXPECT_EQ(sections.count(), 0) << "none while closed";
    settings->select(Section::passwords);
    ASSERT_EQ(sections.count(), 1);
    // Attached after the first select, so it sees only what the repeated one does.
    QSignalSpy cookieChanges(&settings->cookies(), &SiteCookies::changed);
    settings->select(Section::passwords);
    EXPECT_EQ(sections.count(), 1);
    EXPECT_EQ(cookieChanges.count(), 0);
    EXPECT_EQ(cookieEngine->listings, 0);
}

TEST_F(ProfileSettingsTest, EnteringCookiesWhileTheInventoryIsOpenStartsNoSecondRefresh)
{
    // Opens the inventory without going through a section. Its listing stays held, so the select
    // below meets an open inventory and the count has to stay at 1.
    settings->cookies().open();
    ASSERT_EQ(cookieEngine->listings, 1);
    settings->select(Section::cookies);
    EXPECT_EQ(cookieEngine->listings, 1);
    EXPECT_EQ(settings->section(), Section::cookies);
}

TEST_F(ProfileSettingsTest, CookiesIsOpenBeforeItShowsAndDismissedBeforeAnotherSectionShows)
{
    std::vector<std::pair<std::optional<Section>, bool>> seen;
    // Reads both values while the signal is being emitted, which is what proves the order.
    // {cookies, true} means the inventory was opened before the signal, and {passwords, false}
    // that it was dismissed before it.
    QObject::connect(settings.get(), &ProfileSettings::sectionChanged,
        [&] { seen.emplace_back(settings->section(), settings->cookies().isOpen()); });
    openCookies();
    ASSERT_EQ(settings->cookies().sites().size(), 1u);
    settings->select(Section::passwords);
    EXPECT_TRUE(settings->cookies().sites().empty()) << "dismissed: the list is cleared";
    // This second listing is left unanswered; only its start is counted.
    settings->select(Section::cookies);
    EXPECT_EQ(cookieEngine->listings, 2) << "coming back refreshes";
    settings->select(std::nullopt);
    const std::vector<std::pair<std::optional<Section>, bool>> expected {{Section::cookies, true},
        {Section::passwords, false}, {Section::cookies, true}, {std::nullopt, false}};
    EXPECT_EQ(seen, expected);
}

TEST_F(ProfileSettingsTest, PasswordsToSitePermissionsTouchesNeitherModel)
{
    settings->select(Section::passwords);
    QSignalSpy cookieChanges(&settings->cookies(), &SiteCookies::changed);
    QSignalSpy phases(&settings->passwords(), &PasswordImport::phaseChanged);
    settings->select(Section::sitePermissions);
    EXPECT_EQ(settings->section(), Section::sitePermissions);
    EXPECT_EQ(cookieChanges.count(), 0);
    EXPECT_EQ(phases.count(), 0);
    EXPECT_EQ(cookieEngine->listings, 0);
}

TEST_F(ProfileSettingsTest, UsageAndUpdatesNotifyOnlyWhenAnotherObjectIsSet)
{
    // makePane can return null because these setters are judged by which object they get, and no
    // pane is built here.
    struct Source final : SettingsSectionSource {
        QWidget* makePane(std::function<void()>) override { return nullptr; }
    };
    QSignalSpy usage(settings.get(), &ProfileSettings::usageChanged);
    QSignalSpy updates(settings.get(), &ProfileSettings::updatesChanged);
    const auto one = std::make_shared<Source>();
    settings->setUsage(one);
    settings->setUsage(one);
    // Updates starts out null, so setting null again is no change and gives no signal.
    settings->setUpdates(nullptr);
    EXPECT_EQ(usage.count(), 1);
    EXPECT_EQ(updates.count(), 0);
    settings->setUsage(std::make_shared<Source>());
    EXPECT_EQ(usage.count(), 2);
}

TEST_F(ProfileSettingsTest, FinishingWaitsForTheCookieWorkerThenTheRunningImport)
{
    // Leaves the listing held, which stands for a cookie worker that has not ended.
    settings->select(Section::cookies);
    ASSERT_EQ(cookieEngine->heldListings.size(), 1u) << "the worker runs";
    startImport();
    bool done = false;
    settings->finishBeforeClosingProfile([&] { done = true; });
    // The section and the inventory close at once; only the callback waits.
    EXPECT_EQ(settings->section(), std::nullopt);
    EXPECT_FALSE(settings->cookies().isOpen());
    EXPECT_FALSE(done);
    cookieEngine->answerListing(std::vector<sdk::ChromiumCookieSite> {});
    EXPECT_FALSE(done) << "the import still runs";
    EXPECT_TRUE(std::holds_alternative<PasswordImport::Importing>(settings->passwords().phase()));
    passwordEngine->answer(sdk::ChromiumPasswordImportCounts {});
    EXPECT_TRUE(done);
    // The late listing must not have opened the inventory again.
    EXPECT_FALSE(settings->cookies().isOpen());
}

TEST_F(ProfileSettingsTest, TheImporterIsAskedToFinishOnlyAfterTheCookieWorkHasEnded)
{
    settings->select(Section::cookies);
    // A choice without a file: the importer is Choosing, yet the engine has nothing to run.
    ASSERT_TRUE(settings->passwords().choose());
    bool done = false;
    settings->finishBeforeClosingProfile([&] { done = true; });
    EXPECT_TRUE(std::holds_alternative<PasswordImport::Choosing>(settings->passwords().phase()))
        << "the pending choice stands while the cookie worker runs";
    cookieEngine->answerListing(std::vector<sdk::ChromiumCookieSite> {});
    // Ending the cookie work drops the pending choice. As no import runs, the callback comes
    // within the same answerListing call.
    EXPECT_TRUE(std::holds_alternative<PasswordImport::Ready>(settings->passwords().phase()));
    EXPECT_TRUE(done);
}

TEST_F(ProfileSettingsTest, FinishingWithNothingRunningReturnsAtOnceAndLeavesTheModelUsable)
{
    bool done = false;
    settings->finishBeforeClosingProfile([&] { done = true; });
    // With nothing to wait for, the callback runs before finishBeforeClosingProfile returns.
    EXPECT_TRUE(done);
    settings->select(Section::cookies);
    EXPECT_TRUE(settings->cookies().isOpen());
}

} // namespace
} // namespace plenix::settings
