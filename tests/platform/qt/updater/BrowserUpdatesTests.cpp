// The update check against a feed the test serves on 127.0.0.1: a newer version offers its
// download page, the same one says up to date, a failed start is shown each time, and the
// command follows the host's rule. Also the feed's address rules, the distribution gate, the
// version order and the automatic-check setting with its change signal.
#include "platform/qt/updater/BrowserUpdates.h"

#include "app/services/LoopbackService.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace plenix::platform {
namespace {

using plenix::testing::waitFor;
using services::testing::LoopbackService;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "updates_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

class RecordingPresenter final : public UpdatePresenter {
public:
    void showError(const QString& text) override { shown.push_back(text); }
    void showAvailable(const UpdateRelease& release) override
    {
        shown.push_back(QStringLiteral("Plenix %1 is available.").arg(release.version));
        page = release.downloadPage;
    }
    void showUpToDate() override { shown.push_back(QStringLiteral("Plenix is up to date.")); }
    std::vector<QString> shown;
    std::optional<QUrl> page;
};

class BrowserUpdatesTest : public ::testing::Test {
protected:
    QCoreApplication& app = application();
    QTemporaryDir folder;
    LoopbackService feed;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    bool allowed = true;

    std::unique_ptr<BrowserUpdates> updates(std::optional<QUrl> url, bool automatic = false)
    {
        auto settings = std::make_unique<UpdateSettings>(folder.filePath(QStringLiteral("Updates.ini")));
        settings->setAutomaticChecks(automatic);
        auto made = std::make_unique<BrowserUpdates>(
            std::move(url), QStringLiteral("1.4.0"), [this] { return allowed; }, presenter, std::move(settings));
        made->start();
        return made;
    }
    void serve(const QByteArray& body) { feed.response = LoopbackService::answer(200, body); }
    void check(BrowserUpdates& checker)
    {
        const std::size_t before = presenter->shown.size();
        checker.checkForUpdates();
        EXPECT_TRUE(waitFor([&] { return presenter->shown.size() > before; }, 20000));
    }
};

TEST_F(BrowserUpdatesTest, ANewerVersionIsOfferedAndTheSameOneIsUpToDate)
{
    auto checker = updates(feed.url(QStringLiteral("/feed.json")));
    EXPECT_TRUE(checker->commandEnabled());
    serve(R"({"version":"1.10.0","downloadPage":"https://plenix.example/download"})");
    check(*checker);
    EXPECT_EQ(presenter->shown.back(), QStringLiteral("Plenix 1.10.0 is available."));
    EXPECT_EQ(presenter->page, QUrl(QStringLiteral("https://plenix.example/download")));
    EXPECT_EQ(feed.requests.back().method, "GET");
    EXPECT_EQ(feed.requests.back().path, "/feed.json");

    serve(R"({"version":"1.4","downloadPage":"http://plenix.example/download"})");
    check(*checker);
    EXPECT_EQ(presenter->shown.back(), QStringLiteral("Plenix is up to date."));

    serve("not a feed");
    check(*checker);
    EXPECT_EQ(presenter->shown.back(), QStringLiteral("The update feed could not be read."));
}

TEST_F(BrowserUpdatesTest, AFailedStartStaysEnabledAndShowsItsErrorEachTime)
{
    auto checker = updates(std::nullopt);
    EXPECT_EQ(checker->startError(), QStringLiteral("No update feed is configured."));
    EXPECT_TRUE(checker->commandEnabled());
    checker->checkForUpdates();
    checker->checkForUpdates();
    EXPECT_EQ(presenter->shown,
        (std::vector<QString> {"No update feed is configured.", "No update feed is configured."}));
    // While a sheet or modal window is up the command is off and does nothing.
    allowed = false;
    EXPECT_FALSE(checker->commandEnabled());
    checker->checkForUpdates();
    EXPECT_EQ(presenter->shown.size(), 2u);
    EXPECT_EQ(feed.connections, 0);
}

TEST_F(BrowserUpdatesTest, AnAutomaticCheckSpeaksOnlyOfANewerVersion)
{
    serve(R"({"version":"1.4.0"})");
    auto same = updates(feed.url(), true);
    ASSERT_TRUE(waitFor([&] { return !same->checking(); }, 20000));
    EXPECT_EQ(feed.requests.size(), 1);
    EXPECT_TRUE(presenter->shown.empty());

    serve(R"({"version":"2.0"})");
    auto newer = updates(feed.url(), true);
    ASSERT_TRUE(waitFor([&] { return !presenter->shown.empty(); }, 20000));
    EXPECT_EQ(presenter->shown.back(), QStringLiteral("Plenix 2.0 is available."));
    EXPECT_EQ(presenter->page, std::nullopt);
}

TEST_F(BrowserUpdatesTest, TheSettingIsKeptInItsFileAndSignalsChanges)
{
    const QString file = folder.filePath(QStringLiteral("Updates.ini"));
    UpdateSettings first(file);
    EXPECT_TRUE(first.automaticChecks());
    QSignalSpy changes(&first, &UpdateSettings::automaticChecksChanged);
    first.setAutomaticChecks(false);
    first.setAutomaticChecks(false);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(UpdateSettings(file).automaticChecks());
}

TEST(UpdateFeed, TheFeedAddressTheDistributionAndTheVersionOrder)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        QString bundleFeed;
        std::optional<QString> url;
    };
    const std::vector<Case> cases {
        {"bundle https", {}, "https://updates.example/feed.json", "https://updates.example/feed.json"},
        {"bundle http", {}, "http://updates.example/feed.json", std::nullopt},
        {"shipped: none", {}, "", std::nullopt},
        {"test URL", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_UPDATE_FEED_URL", "http://127.0.0.1:9/f"}}, "",
            "http://127.0.0.1:9/f"},
        {"test URL elsewhere", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_UPDATE_FEED_URL", "http://localhost:9/f"}}, "",
            std::nullopt},
        {"test mode without one", {{"PLENIX_TEST_MODE", "1"}}, "https://updates.example/feed.json", std::nullopt},
        {"test URL outside test mode", {{"PLENIX_TEST_UPDATE_FEED_URL", "http://127.0.0.1:9/f"}}, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto environment = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? std::nullopt : std::optional(found->second);
        };
        EXPECT_EQ(updateFeedURL({environment, c.bundleFeed}).transform([](const QUrl& url) { return url.toString(); }),
            c.url)
            << c.what;
    }
    EXPECT_TRUE(distributesUpdates("public"));
    for (const auto& other :
        {std::optional<std::string>("Public"), std::optional<std::string>("development"), std::optional<std::string>()})
        EXPECT_FALSE(distributesUpdates(other));
    EXPECT_LT(compareVersions("1.9", "1.10"), 0);
    EXPECT_EQ(compareVersions("1.2", "1.2.0"), 0);
    EXPECT_GT(compareVersions("2", "1.99.99"), 0);
}

} // namespace
} // namespace plenix::platform
