/*
 * Checks PendingPopups, which tracks popups under a key made of two numbers until they are taken,
 * created or gone.
 */
#include "native/bridge/PendingPopups.h"

#include "native/bridge/BrowserPage.h"
#include "native/bridge/TestEnvironment.h"

#include <gtest/gtest.h>

namespace plenix::native {
namespace {

TEST(PendingPopupsTest, APopupIsTakenOnceAndOnlyUnderItsOwnKey)
{
    testing::TestEnvironment environment;
    auto popup = BrowserPage::create("https://example.test/", nullptr, PageSwitches::read(environment.lookup()));
    // Both pages have the same address, so only the identity of the page object can tell them
    // apart.
    auto other = BrowserPage::create("https://example.test/", nullptr, PageSwitches::read(environment.lookup()));
    const std::string key = PendingPopups::key(4, 2);
    EXPECT_EQ(key, "4:2");

    PendingPopups popups;
    popups.track(key, popup);
    EXPECT_FALSE(popups.takeIf(key, *other)); // another page under the key stays pending
    EXPECT_FALSE(popups.takeIf("", *popup));
    EXPECT_EQ(popups.take(PendingPopups::key(4, 3)), nullptr);
    EXPECT_EQ(popups.take(key), popup);
    EXPECT_EQ(popups.take(key), nullptr);

    popups.track(key, popup);
    EXPECT_TRUE(popups.takeIf(key, *popup));
    EXPECT_FALSE(popups.takeIf(key, *popup));

    // A created popup, or one that went, is no longer pending.
    popups.track(key, popup);
    popups.created(key);
    EXPECT_EQ(popups.take(key), nullptr);
    popups.track(key, other);
    // Tracking does not keep a popup alive: dropping this last pointer ends the page, and the
    // entry then yields null.
    other.reset();
    EXPECT_EQ(popups.take(key), nullptr);
}

} // namespace
} // namespace plenix::native
