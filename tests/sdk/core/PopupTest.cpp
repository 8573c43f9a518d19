/*
 * Plays the framework's side of opening popups: asking permission, reporting progress, and handing
 * over a newly created page. A request is turned into a C++ value and put to `popupPolicy`, whose
 * answer goes back as 0 or 1. A created popup is either wrapped, registered in `runtime->pages`
 * and offered to a handler, or turned away. Much of the testing concerns who owns the new page
 * handle, so it counts forced closes and releases. What happens to a popup that cannot be placed
 * also depends on whether the runtime is ready.
 */
#include "ClientFixture.h"

namespace plenix::sdk::testing {
namespace {

using Disposition = ChromiumPopupRequest::Disposition;

// The text form of the identifier that `hostWindowA()` returns. Popups arrive with it as text, and
// it must parse to that same value.
constexpr const char* hostWindowText = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

class SdkPopup : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        context = openContext();
        opener = makePage(*context);
    }

    // `size` changes the stated size alone; all fields are filled in regardless. A refusal of a
    // small size is therefore due to the size and not to missing data.
    QVKPopupRequestV1 request(std::uint32_t size = sizeof(QVKPopupRequestV1)) const
    {
        QVKPopupRequestV1 record {};
        record.struct_size = size;
        record.opener = opener->handle();
        record.opener_url_utf8 = "https://opener.test/page";
        record.top_level_url_utf8 = "https://opener.test/";
        record.requesting_origin_utf8 = "https://frame.test";
        record.target_url_utf8 = "https://target.test/new";
        record.disposition = 5;
        record.user_gesture = 1;
        record.opener_suppressed = 0;
        return record;
    }

    std::shared_ptr<ChromiumContext> context;
    std::shared_ptr<ChromiumPage> opener;
};

TEST_F(SdkPopup, TheRecordIsReadOnlyFromItsMinimumSize)
{
    // Counting the policy calls separates "refused without asking" from "asked and refused", which
    // both return 0.
    int asked = 0;
    std::optional<ChromiumPopupRequest> seen;
    runtime->popupPolicy = [&](const ChromiumPopupRequest& popup) {
        ++asked;
        seen = popup;
        return true;
    };
    // 55 bytes is one short of the minimum of 56, so the policy is not consulted.
    auto shortRecord = request(55);
    EXPECT_EQ(client.popup_requested(client.user_data, &shortRecord), 0);
    EXPECT_EQ(client.popup_requested(client.user_data, nullptr), 0);
    EXPECT_EQ(asked, 0);

    for (const std::uint32_t size : {56u, 64u}) {
        auto record = request(size);
        EXPECT_EQ(client.popup_requested(client.user_data, &record), 1);
    }
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(seen.has_value());
    // The raw handle in the record has been resolved to the registered page object.
    EXPECT_EQ(seen->opener, opener);
    EXPECT_EQ(seen->openerURL, "https://opener.test/page");
    EXPECT_EQ(seen->topLevelURL, "https://opener.test/");
    EXPECT_EQ(seen->requestingOrigin, "https://frame.test");
    EXPECT_EQ(seen->targetURL, "https://target.test/new");
    EXPECT_EQ(seen->disposition, Disposition::newPopup);
    EXPECT_TRUE(seen->userGesture);
    EXPECT_FALSE(seen->openerSuppressed);
}

TEST_F(SdkPopup, ThePolicyDecidesAndWithoutOneEveryPopupIsRefused)
{
    auto record = request();
    EXPECT_EQ(client.popup_requested(client.user_data, &record), 0) << "no policy";

    std::optional<ChromiumPopupRequest> seen;
    // Captured by reference, so changing it later reverses the policy's decision without
    // installing a new one.
    bool answer = false;
    runtime->popupPolicy = [&](const ChromiumPopupRequest& popup) {
        seen = popup;
        return answer;
    };
    // Unusable addresses do not refuse the popup by themselves. They become empty optionals, and
    // the policy still gets to decide.
    record.opener_url_utf8 = nullptr;
    record.target_url_utf8 = "not a url";
    record.opener_suppressed = 2;
    EXPECT_EQ(client.popup_requested(client.user_data, &record), 0);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->openerURL, std::nullopt);
    EXPECT_EQ(seen->targetURL, std::nullopt);
    EXPECT_TRUE(seen->openerSuppressed);
    answer = true;
    EXPECT_EQ(client.popup_requested(client.user_data, &record), 1);

    seen.reset();
    // The policy would now say yes, so a 0 together with an empty `seen` shows that an unknown
    // opener is turned away before the policy is asked.
    for (QVKPage* unknown : {static_cast<QVKPage*>(nullptr), qvk_fake::mint<QVKPage>()}) {
        record.opener = unknown;
        EXPECT_EQ(client.popup_requested(client.user_data, &record), 0);
    }
    EXPECT_FALSE(seen.has_value());
}

TEST(SdkPopupDisposition, OutOfRangeValuesBecomeUnknown)
{
    // Two conversions are compared. One folds out-of-range numbers into `unknown`; the other
    // returns an empty optional for them. With the second, 0 (a valid `unknown`) can be told from
    // 13 or -1.
    struct Row {
        std::int32_t raw;
        Disposition converted;
        bool inRange;
    };
    const Row rows[] = {{0, Disposition::unknown, true}, {1, Disposition::currentTab, true},
        {7, Disposition::saveToDisk, true}, {12, Disposition::newSplitView, true}, {13, Disposition::unknown, false},
        {-1, Disposition::unknown, false}};
    for (const Row& row : rows) {
        EXPECT_EQ(ChromiumPopupRequest::convertDisposition(row.raw), row.converted) << row.raw;
        EXPECT_EQ(ChromiumPopupRequest::makeDisposition(row.raw).has_value(), row.inRange) << row.raw;
    }
}

TEST_F(SdkPopup, AcceptedAndFinishedStepsReachTheApp)
{
    std::vector<std::string> seen;
    client.popup_open_accepted(client.user_data, opener->handle(), 3, 8); // no handler: nothing
    runtime->onPopupOpenAccepted =
        [&](const std::shared_ptr<ChromiumPage>& page, Disposition disposition, std::uint64_t id) {
        EXPECT_EQ(page, opener);
        seen.push_back("accepted " + std::to_string(static_cast<int>(disposition)) + " " + std::to_string(id));
    };
    runtime->onPopupOpenFinished = [&](std::uint64_t id) { seen.push_back("finished " + std::to_string(id)); };
    client.popup_open_accepted(client.user_data, opener->handle(), 3, 8);
    // 13 is past the last known disposition of 12, so the handler is still called, but with
    // `unknown`, printed as 0.
    client.popup_open_accepted(client.user_data, opener->handle(), 13, 9);
    // Acceptance is reported for an opener, so without a known one it is dropped. The finished
    // report carries just a number and is passed on even when no page belongs to it.
    client.popup_open_accepted(client.user_data, qvk_fake::mint<QVKPage>(), 3, 10);
    client.popup_open_accepted(client.user_data, nullptr, 3, 11);
    client.popup_open_finished(client.user_data, 404); // no page was ever made for it
    EXPECT_EQ(seen, (std::vector<std::string> {"accepted 3 8", "accepted 0 9", "finished 404"}));
}

TEST_F(SdkPopup, ACreatedPopupCarriesItsRequestIDToTheApp)
{
    std::vector<std::string> seen;
    runtime->onPopupWithDisposition = [&](const std::shared_ptr<ChromiumPage>& from,
                                          const std::shared_ptr<ChromiumPage>& popup, Disposition disposition) {
        EXPECT_EQ(from, opener);
        EXPECT_EQ(popup->context(), context);
        EXPECT_EQ(popup->hostWindowID(), hostWindowA());
        seen.push_back(std::to_string(popup->popupRequestID()) + " " + std::to_string(static_cast<int>(disposition)));
    };
    // Both handlers are set, yet this one adds nothing to `seen` while the one with the
    // disposition is present.
    runtime->onPopup = [&](auto&, auto&) { seen.push_back("onPopup"); };
    client.popup_created_with_identity(client.user_data, opener->handle(), qvk_fake::mint<QVKPage>(), hostWindowText, 4,
        42);
    // This older entry point carries no request number, so the popup reports 0. The disposition 99
    // also becomes 0, which gives "0 0". The lower-case identifier is accepted as well.
    client.popup_created_with_disposition(client.user_data, opener->handle(), qvk_fake::mint<QVKPage>(),
        "6f9619ff-8b86-d011-b42d-00c04fc964ff", 99);
    client.popup_created_with_identity(client.user_data, opener->handle(), nullptr, hostWindowText, 4, 43);
    EXPECT_EQ(seen, (std::vector<std::string> {"42 4", "0 0"}));
    // The opener and two popups. The report with a null popup handle registered nothing.
    EXPECT_EQ(runtime->pages.size(), 3u);

    // With only onPopup set the disposition is dropped.
    runtime->onPopupWithDisposition = nullptr;
    client.popup_created_with_identity(client.user_data, opener->handle(), qvk_fake::mint<QVKPage>(), hostWindowText, 4,
        44);
    EXPECT_EQ(seen.back(), "onPopup");
}

TEST_F(SdkPopup, APopupThatCannotBeHostedIsForceClosedAndReleased)
{
    int told = 0;
    // A handler is present, so the popups below are rejected because they cannot be hosted and not
    // because nobody wants them.
    runtime->onPopupWithDisposition = [&](auto&, auto&, auto) { ++told; };
    struct Row {
        const char* name;
        bool knownOpener;
        const char* hostWindow;
        bool view;
    };
    // The first identifier lacks its last digit. The row without a native view must stay last,
    // because it removes the fake's view handler and nothing puts it back within the loop.
    const Row rows[] = {
        {"host window text not a UUID", true, "6F9619FF-8B86-D011-B42D-00C04FC964F", true},
        {"no host window text", true, nullptr, true},
        {"unknown opener", false, hostWindowText, true},
        {"no native view", true, hostWindowText, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.view)
            qvk_fake::slot<Export::QVKPageView>().handler = nullptr;
        auto* popup = qvk_fake::mint<QVKPage>();
        const std::size_t forced = qvk_fake::callCount<Export::QVKPageForceClose>();
        client.popup_created_with_identity(client.user_data,
            row.knownOpener ? opener->handle() : qvk_fake::mint<QVKPage>(), popup, row.hostWindow, 3, 1);
        EXPECT_EQ(qvk_fake::callCount<Export::QVKPageForceClose>(), forced + 1);
        EXPECT_EQ(std::get<0>(qvk_fake::slot<Export::QVKPageForceClose>().calls.back()), popup);
        // No page object was made to own the handle, so it is released right after the forced
        // close.
        EXPECT_EQ(qvk_fake::releaseCount(popup), 1u);
        EXPECT_FALSE(runtime->pages.contains(popup));
    }
    EXPECT_EQ(told, 0);
}

TEST_F(SdkPopup, APopupNobodyTakesIsForceClosedAndClosesLikeAnyPage)
{
    auto* handle = qvk_fake::mint<QVKPage>();
    // Neither popup handler is set. The popup can be hosted, so it is wrapped and registered first
    // and then closed by force.
    client.popup_created_with_identity(client.user_data, opener->handle(), handle, hostWindowText, 3, 1);
    ASSERT_TRUE(runtime->pages.contains(handle));
    // Holding a shared pointer keeps the page object available after the close report, so its
    // final state can be read.
    auto popup = runtime->pages.at(handle);
    EXPECT_TRUE(popup->isClosing());
    EXPECT_EQ(std::get<0>(qvk_fake::slot<Export::QVKPageForceClose>().calls.at(0)), handle);
    EXPECT_EQ(qvk_fake::releaseCount(handle), 0u) << "a page object owns it until the closed report";
    // Release waits for this report. Until it arrives the page is closing, stays registered and
    // still owns its handle.
    client.page_closed(client.user_data, handle);
    EXPECT_TRUE(popup->isClosed());
    EXPECT_EQ(qvk_fake::releaseCount(handle), 1u);
}

// Uses the base fixture, since `SdkPopup` makes the runtime ready during set-up.
TEST_F(SdkClient, PopupsBeforeReadinessAreNeitherRetiredNorForceClosed)
{
    client.runtime_ui_ready(client.user_data);
    auto* contextHandle = qvk_fake::mint<QVKContext>();
    // The context is created and registered by hand here, and the opener is wrapped directly, so
    // that both exist before the runtime is ready.
    auto context = ChromiumContext::create(runtime, contextHandle, "Default", std::nullopt);
    runtime->contexts.emplace(contextHandle, context);
    auto opener = *runtime->wrap(qvk_fake::mint<QVKPage>(), context, hostWindowA());

    auto* unhostable = qvk_fake::mint<QVKPage>();
    // "bad" is no identifier, so no page object is made. Before readiness the handle is neither
    // closed nor released.
    client.popup_created_with_identity(client.user_data, opener->handle(), unhostable, "bad", 3, 1);
    auto* untaken = qvk_fake::mint<QVKPage>();
    client.popup_created_with_identity(client.user_data, opener->handle(), untaken, hostWindowText, 3, 2);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageForceClose>(), 0u);
    ASSERT_TRUE(runtime->pages.contains(untaken)) << "stays registered, nobody told";
    EXPECT_FALSE(runtime->pages.at(untaken)->isClosing());

    client.runtime_will_stop(client.user_data);
    EXPECT_TRUE(qvk_fake::handlesReleasedTwice().empty());
    // Stopping releases the handles of the context, the opener and the untaken popup once each.
    // The handle that never got a page object is the one left over.
    EXPECT_EQ(qvk_fake::unreleasedHandles(), (std::vector<const void*> {unhostable}));
}

} // namespace
} // namespace plenix::sdk::testing
