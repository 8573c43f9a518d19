/*
 * Drives the cookie-site inventory through a fake engine that holds each listing and removal until
 * the test answers it, so the states in between can be checked. A test opens the inventory, makes
 * further requests while a call is held, then answers and looks at the sites, the busy and
 * removing flags and the message. The order of answers matters: one engine call runs at a time,
 * and a removal is followed by a new listing as long as the inventory is still open.
 */
#include "app/settings/SiteCookies.h"

#include "SettingsFakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace plenix::settings {
namespace {

using sdk::ChromiumCookieSite;
using Sites = std::vector<ChromiumCookieSite>;

class SiteCookiesTest : public ::testing::Test {
protected:
    SiteCookiesTest()
    {
        auto fake = std::make_unique<testing::HeldCookieSites>();
        // The inventory takes ownership of the fake below, so this raw pointer is valid only while
        // `cookies` lives.
        engine = fake.get();
        cookies = std::make_unique<SiteCookies>(std::move(fake));
    }
    // Opens and settles on a first listing.
    void openWith(const Sites& sites)
    {
        cookies->open();
        engine->answerListing(sites);
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_FALSE(cookies->busy());
    }

    testing::HeldCookieSites* engine;
    std::unique_ptr<SiteCookies> cookies;
    const Sites twoSites {{"a.test", 2}, {"b.test", 1}};
};

TEST_F(SiteCookiesTest, AClosedInventoryAsksNothingAndASecondOpenListsNothingMore)
{
    // Before the first open both requests are dropped, not queued: the later open still counts as
    // listing number one.
    cookies->refresh();
    cookies->requestRemoval({"a.test", 2});
    EXPECT_FALSE(cookies->busy());
    EXPECT_FALSE(cookies->confirmation());
    EXPECT_EQ(engine->listings, 0);

    cookies->open();
    cookies->open();
    EXPECT_TRUE(cookies->busy());
    EXPECT_EQ(engine->listings, 1);
    engine->answerListing(twoSites);
    EXPECT_EQ(cookies->sites(), twoSites);
    EXPECT_FALSE(cookies->busy());
}

TEST_F(SiteCookiesTest, RefreshesDuringAListingCollapseIntoOneMoreListing)
{
    cookies->open();
    // Three refreshes during the first listing leave one pending flag, not three calls: the total
    // ends at 2, and answering the second listing starts no third.
    for (int i = 0; i < 3; ++i)
        cookies->refresh();
    EXPECT_EQ(engine->inFlight(), 1u) << "one engine call at a time";
    engine->answerListing(twoSites);
    EXPECT_EQ(engine->listings, 2);
    EXPECT_TRUE(cookies->busy());
    engine->answerListing(Sites {{"b.test", 1}});
    EXPECT_EQ(engine->listings, 2);
    EXPECT_EQ(cookies->sites(), (Sites {{"b.test", 1}}));
    EXPECT_FALSE(cookies->busy());
}

TEST_F(SiteCookiesTest, DismissDuringAListingDropsItsResult)
{
    cookies->open();
    // Closing cannot recall the held call, so busy stays true until the answer arrives, and that
    // answer is then thrown away.
    cookies->dismiss();
    EXPECT_TRUE(cookies->busy()) << "a running worker is not stopped";
    engine->answerListing(twoSites);
    EXPECT_TRUE(cookies->sites().empty());
    EXPECT_FALSE(cookies->busy());
    EXPECT_EQ(engine->listings, 1);
}

TEST_F(SiteCookiesTest, ConfirmDuringAListingRemovesThenListsAfresh)
{
    openWith(twoSites);
    // Listing 2 is held here, so the confirmed removal has to queue behind it. Its answer is
    // dropped, the removal of a.test starts, and listing 3 supplies the sites that are finally
    // shown.
    cookies->refresh();
    cookies->requestRemoval({"a.test", 2});
    ASSERT_EQ(cookies->confirmation(), (ChromiumCookieSite {"a.test", 2}));
    cookies->confirm();
    EXPECT_FALSE(cookies->confirmation());
    EXPECT_TRUE(cookies->removing());
    engine->answerListing(Sites {{"stale.test", 9}});
    EXPECT_EQ(cookies->sites(), twoSites) << "the listing from before the confirmation is dropped";
    ASSERT_EQ(engine->removed, std::vector<std::string> {"a.test"});
    EXPECT_TRUE(cookies->removing());
    engine->answerRemoval();
    EXPECT_TRUE(cookies->removing()) << "until the listing after the removal is applied";
    EXPECT_EQ(engine->listings, 3);
    engine->answerListing(Sites {{"b.test", 1}});
    EXPECT_EQ(cookies->sites(), (Sites {{"b.test", 1}}));
    EXPECT_FALSE(cookies->removing());
    EXPECT_FALSE(cookies->busy());
}

TEST_F(SiteCookiesTest, ARemovalConfirmedThenDismissedStillRunsAndListsNothing)
{
    cookies->open(); // a listing in flight, so the removal waits for the worker
    engine->answerListing(twoSites);
    cookies->refresh();
    cookies->requestRemoval({"a.test", 2});
    cookies->confirm();
    // Dismissing closes the view but does not withdraw a confirmed removal. The two listings
    // counted at the end are the one from open and the one from refresh.
    cookies->dismiss();
    engine->answerListing(twoSites);
    ASSERT_EQ(engine->removed, std::vector<std::string> {"a.test"});
    EXPECT_TRUE(cookies->removing());
    engine->answerRemoval();
    EXPECT_FALSE(cookies->removing());
    EXPECT_FALSE(cookies->busy());
    EXPECT_EQ(engine->listings, 2) << "a closed inventory lists nothing after the removal";
}

TEST_F(SiteCookiesTest, ConfirmIsRefusedWithoutAConfirmationOrDuringARemoval)
{
    openWith(twoSites);
    cookies->confirm();
    EXPECT_FALSE(cookies->removing());
    cookies->requestRemoval({"a.test", 2});
    cookies->confirm();
    // The first removal is still held by the engine, so this request is ignored, and the cancel
    // after it does not undo the removal already sent.
    cookies->requestRemoval({"b.test", 1});
    EXPECT_FALSE(cookies->confirmation()) << "no second question during a removal";
    cookies->cancel();
    EXPECT_EQ(engine->removed.size(), 1u);
}

TEST_F(SiteCookiesTest, FailuresCombineInTheMessage)
{
    // One combination of engine answers with the message and sites expected once both have been
    // applied. A default-constructed removal stands for success.
    struct Row {
        const char* name;
        CookieSitesContext::Removal removal;
        CookieSitesContext::Listing listing;
        std::optional<std::string> message;
        Sites sites;
    };
    // The removal text comes first and the listing text follows after a space. A failed listing
    // also empties the two sites shown before it, while an empty successful listing adds no text
    // of its own.
    const Row rows[] = {
        {"removal failed, listing fine", std::unexpected("Gone."), Sites {{"b.test", 1}},
            "Removal for a.test could not be confirmed. Gone.", {{"b.test", 1}}},
        {"both failed", std::unexpected("Gone."), std::unexpected("Down."),
            "Removal for a.test could not be confirmed. Gone. Could not refresh cookies. Down.", {}},
        {"listing failed", {}, std::unexpected("Down."), "Could not refresh cookies. Down.", {}},
        {"empty listing", std::unexpected("Gone."), Sites {}, "Removal for a.test could not be confirmed. Gone.", {}},
        {"all fine", {}, Sites {{"b.test", 1}}, std::nullopt, {{"b.test", 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto fake = std::make_unique<testing::HeldCookieSites>();
        auto* held = fake.get();
        // Each row gets its own inventory, so no message or site from an earlier row can leak into
        // the next.
        SiteCookies inventory(std::move(fake));
        inventory.open();
        held->answerListing(twoSites);
        inventory.requestRemoval({"a.test", 2});
        inventory.confirm();
        held->answerRemoval(row.removal);
        held->answerListing(row.listing);
        EXPECT_EQ(inventory.message(), row.message);
        EXPECT_EQ(inventory.sites(), row.sites);
        EXPECT_FALSE(inventory.removing());
        // Reopening after a dismissal starts without the old texts.
        inventory.dismiss();
        EXPECT_EQ(inventory.message(), std::nullopt);
    }
}

TEST_F(SiteCookiesTest, AnUnchangedListingNotifiesNobody)
{
    openWith(twoSites);
    // The spy is attached after the first listing has settled, so only the refresh is counted.
    // Applying equal sites must add no signal beyond the one for busy.
    QSignalSpy changes(cookies.get(), &SiteCookies::changed);
    cookies->refresh();
    const int afterStart = changes.count(); // busy turned true
    engine->answerListing(twoSites);
    EXPECT_EQ(changes.count(), afterStart + 1) << "only busy turning false";
}

TEST_F(SiteCookiesTest, ClosingTheProfileWaitsForTheWorker)
{
    cookies->open();
    bool finished = false;
    // The inventory closes at once, but the callback waits for the held listing, whose result is
    // dropped. With nothing running, the second call below runs its callback before returning.
    cookies->finishBeforeClosingProfile([&] { finished = true; });
    EXPECT_FALSE(cookies->isOpen());
    EXPECT_FALSE(finished);
    engine->answerListing(twoSites);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(cookies->sites().empty());

    bool idle = false;
    cookies->finishBeforeClosingProfile([&] { idle = true; });
    EXPECT_TRUE(idle) << "at once without a worker";
}

} // namespace
} // namespace plenix::settings
