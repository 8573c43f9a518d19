/*
 * Drives a page client through the bridge's host adapter and checks both ends: the events that the
 * window's delegate receives and the protection bits that the page registry stores. A test first
 * gets a live page from the window fixture, then builds a client over it with clientOf, which
 * leaves the host in the fixture so that the test can also call it directly.
 */
#include "native/bridge/BridgePageClientHost.h"

#include "native/bridge/WindowBridgeTest.h"
#include "renderer/capi/plenix.h"

namespace plenix::native::testing {
namespace {

using devhost::PageClient;
using devhost::ProtectionReason;
using devhost::WindowDisposition;

class BridgePageClient : public WindowBridgeTest {
protected:
    // Replaces the fixture's host, so after a second call the host member belongs to the newer
    // client. The probe flag is read from the environment here, so switches have to be set before
    // the call.
    std::shared_ptr<PageClient> clientOf(const std::shared_ptr<BrowserPage>& page)
    {
        host = std::make_shared<BridgePageClientHost>(page);
        return PageClient::create(host, false, queue, PageSwitches::read(environment.lookup()).remoteProbe);
    }

    // Frame 3 is fixed here and matches the livePage(3) call in the tests.
    std::uint32_t protections() { return pages_status(bridge().registry(), windowPlenix, 3).protections; }

    std::shared_ptr<BridgePageClientHost> host;
};

TEST_F(BridgePageClient, APopupWithoutAGestureIsCancelledWithTheBridgesNotice)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    const auto client = clientOf(page);
    sdk::ChromiumPopupRequest request;
    request.targetURL = "https://b.test/";
    request.disposition = WindowDisposition::newPopup;
    EXPECT_EQ(client->onBeforePopup(4, request), nullptr);
    // Calling back() on an empty vector is undefined, so the test has to stop here if no event
    // came.
    ASSERT_FALSE(delegate.events.empty());
    EXPECT_EQ(delegate.events.back().kind, static_cast<std::int64_t>(BrowserEventKind::notice));
    EXPECT_EQ(delegate.events.back().value, "Popup blocked: the page did not report a user action.");
    EXPECT_EQ(delegate.events.back().pageID, page->pageID);

    // Off the record reaches the app as the page's notice too.
    EXPECT_TRUE(client->onOpenURLFromTab("https://b.test/", WindowDisposition::offTheRecord, true));
    EXPECT_EQ(delegate.events.back().value, "Private browsing is not available.");
}

TEST_F(BridgePageClient, ProtectionsReachTheRegistryOnlyForAPlenixPage)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->usesPlenix());
    const auto client = clientOf(page);
    const std::uint32_t before = protections();
    host->protect(ProtectionReason::busy, true);
    // busy is bit 6, mask 64. Comparing against the earlier mask lets the page carry other
    // protections and shows that they stay as they were.
    EXPECT_EQ(protections(), before | (1u << 6));
    host->protect(ProtectionReason::busy, false);
    EXPECT_EQ(protections(), before);

    // Once the page is gone nothing reaches anything.
    std::weak_ptr<BrowserPage> weak = page;
    BridgePageClientHost orphan {std::weak_ptr<BrowserPage>()};
    EXPECT_FALSE(orphan.protects());
    EXPECT_FALSE(orphan.usesPlenix());
    EXPECT_EQ(orphan.reserveNewContext("https://b.test/", true, true, 0), nullptr);
}

} // namespace
} // namespace plenix::native::testing
