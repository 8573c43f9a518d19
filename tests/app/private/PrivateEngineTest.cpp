// The private session over the real engine: a private context opened by the session, a
// loopback page in it that stores a persistent cookie and localStorage, and the session's
// close. Nothing of that page may reach the disk or the regular profile; the same page in the
// regular profile, the control, puts its token on disk.

#include "app/host/EngineFixture.h"
#include "app/host/EngineTestMain.h"
#include "app/private/PrivateSession.h"
#include "app/uikit/ChromeClock.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/services/ChromiumWebsiteData.h"
#include "support/FilesHolding.h"
#include "support/LoopbackHttp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::incognito {
namespace {

using host::testing::engine;
using host::testing::waitFor;
using plenix::testing::LoopbackHttp;

std::string freshToken()
{
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

// A page under /<token>/ that keeps the token in a cookie for a day and in localStorage, then
// says in its title whether the page sees the cookie.
class StoringPages {
public:
    StoringPages()
        : m_server([](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
            const QByteArray token = path.mid(1).chopped(path.endsWith('/') ? 1 : 0);
            const QByteArray body = "<!doctype html><script>localStorage.setItem('token', '" + token
                + "');document.title = document.cookie.includes('" + token + "') ? 'stored' : 'no cookie';</script>";
            LoopbackHttp::respond(socket, "text/html", body, "200 OK",
                "Set-Cookie: token=" + token + "; Max-Age=86400; Path=/\r\n");
        })
    {
    }
    std::string url(const std::string& token) const { return m_server.url(("/" + token + "/").c_str()); }

private:
    LoopbackHttp m_server;
};

// Files under the engine's data root and the test's home that hold `token`.
std::vector<std::string> filesHolding(const std::string& token)
{
    return plenix::testing::filesHolding(token,
        {QString::fromStdString(host::testing::userDataRoot()), QDir::homePath()});
}

std::vector<std::string> cookieSites(sdk::ChromiumContext& context)
{
    std::optional<std::vector<std::string>> sites;
    sdk::listCookieSites(context, [&](auto listed) {
        sites.emplace();
        if (listed)
            for (const auto& site : *listed)
                sites->push_back(site.site);
    });
    EXPECT_TRUE(waitFor([&] { return sites.has_value(); }));
    return sites.value_or(std::vector<std::string> {});
}

bool listed(const std::vector<std::string>& sites, const std::string& site)
{
    return std::ranges::find(sites, site) != sites.end();
}

// Loads `url` in `context` and waits for the page to report its storage done.
std::shared_ptr<sdk::ChromiumPage> storeIn(sdk::ChromiumContext& context, const std::string& url, platform::Uuid window)
{
    auto page = context.makePage(std::nullopt, window);
    EXPECT_TRUE(page.has_value());
    if (!page)
        return nullptr;
    EXPECT_TRUE((*page)->load(url).has_value());
    EXPECT_TRUE(waitFor([&] { return (*page)->title() == "stored"; }, 20000));
    return *page;
}

TEST(PrivateEngine, APrivateContextLeavesNothingBehind)
{
    ASSERT_TRUE(engine().failure.empty()) << engine().failure;
    StoringPages pages;
    const std::string token = freshToken();
    const auto count = std::make_shared<PrivateContextCount>();
    const auto clock = uikit::ChromeClock::system();
    const auto session =
        PrivateSession::create({engine().runtime, "", nullptr, count, {}}, {*clock.timers, *clock.executor});
    const auto window = platform::Uuid::random();
    EXPECT_EQ(count->value(), 0u);
    session->addMember(window);
    std::optional<ChromiumSession::Outcome> opened;
    session->shared()->context(window, [&](ChromiumSession::Outcome outcome) { opened = std::move(outcome); });
    ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
    ASSERT_TRUE(opened->has_value());
    const auto context = **opened;
    EXPECT_EQ(context->privateWindowKey(), std::optional(session->privateWindowKey()));
    EXPECT_EQ(count->value(), 1u);

    auto page = storeIn(*context, pages.url(token), window);
    ASSERT_TRUE(page);
    page.reset();

    session->shared()->leave(window);
    const auto teardown = session->shared()->teardown();
    ASSERT_TRUE(teardown);
    ASSERT_TRUE(waitFor([&] { return teardown->isDone(); }, 20000));
    EXPECT_TRUE(context->isClosed());
    EXPECT_EQ(count->value(), 0u);
    EXPECT_TRUE(session->teardownUnderWay());

    EXPECT_FALSE(listed(cookieSites(*engine().regular), "127.0.0.1"));
    EXPECT_EQ(filesHolding(token), std::vector<std::string> {});
}

TEST(PrivateEngine, TheSamePageInTheRegularProfileReachesTheDisk)
{
    ASSERT_TRUE(engine().failure.empty()) << engine().failure;
    StoringPages pages;
    const std::string token = freshToken();
    const auto page = storeIn(*engine().regular, pages.url(token), host::testing::hostWindow());
    ASSERT_TRUE(page);
    // The cookie store learns of the page's cookie a little after the page has set it.
    EXPECT_TRUE(waitFor([&] { return listed(cookieSites(*engine().regular), "127.0.0.1"); }, 10000));
    // The engine writes its stores a few seconds after the change.
    EXPECT_TRUE(waitFor([&] { return !filesHolding(token).empty(); }, 40000)) << "the token never reached the disk";
}

} // namespace
} // namespace plenix::incognito

int main(int argc, char** argv)
{
    return plenix::host::testing::runEngineTests(argc, argv);
}
