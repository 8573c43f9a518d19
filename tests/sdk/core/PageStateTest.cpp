/*
 * Feeds raw C records into the client callback table, the way the framework reports page state,
 * and compares the page object's getters with what went in. A record travels from a test through
 * `send` or `sendFind` to the callback, which finds the page by its handle and updates it. The
 * fixture counts two separate signals on the way out: observer notifications per property, and
 * runs of `onChange`. Since `struct_size` governs how much of a record is read, a test has to set
 * it before sending. The page keeps its state between sends, so the order of the records within a
 * test matters.
 */
#include "ClientFixture.h"

#include <cmath>
#include <cstring>
#include <map>

namespace plenix::sdk::testing {
namespace {

// One ready client with one open page. The counters start at zero for each test, so expectations
// can name exact numbers.
class SdkPageState : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        page = makePage(*openContext());
        // The observer is told the name of the property that changed, which lets a test tell
        // "nothing changed" (an empty map) from "something was reported".
        page->observation().addObserver([this](std::string_view property) { ++notified[std::string(property)]; });
        page->onChange = [this] { ++changes; };
        // Drops whatever was counted while the page was being set up, so the map holds just what
        // the test itself causes.
        notified.clear();
    }

    // A full record with every field set to something other than its default.
    static QVKPageStateV5 fullRecord()
    {
        // The record stores bare pointers to these bytes. They are static because the record is
        // returned by value and read after this function has ended.
        static const std::uint8_t favicon[] = {0x89, 'P', 'N', 'G'};
        static const std::uint8_t bookmark[] = {1, 2, 3};
        QVKPageStateV5 r {};
        r.struct_size = sizeof r;
        r.url_utf8 = "https://a.test/";
        r.title_utf8 = "A";
        r.loading = 1;
        r.can_go_back = 1;
        r.can_go_forward = 1;
        r.crashed = 1;
        r.audible = 1;
        r.audio_muted = 1;
        r.connection = 2;
        r.security_error_page = 1;
        r.security_certificate_error = 1;
        r.security_displayed_mixed_content = 1;
        r.security_ran_mixed_content = 1;
        r.capturing_microphone = 1;
        r.capturing_camera = 1;
        r.favicon_png = favicon;
        r.favicon_png_size = sizeof favicon;
        r.hovered_link_utf8 = "https://a.test/link";
        r.has_pending_prompt = 1;
        r.load_progress = 0.42;
        r.document_ready = 1;
        r.renderer_unresponsive = 1;
        // Zero is a real status here. Absence is expressed by -1, as the clamping test shows, so
        // this must come out as 0 and not as an empty optional.
        r.renderer_termination_status = 0;
        r.navigation_id = 12;
        r.navigation_error_code = -105;
        r.navigation_error_url_utf8 = "https://gone.test/";
        r.navigation_error_description_utf8 = "Name not resolved.";
        r.capturing_display = 1;
        r.bookmark_icon_png = bookmark;
        r.bookmark_icon_png_size = sizeof bookmark;
        r.site_icon_selection = 9;
        // Both icons are present yet both resolved flags are 0. That contradicts what would be
        // derived from the icons, so a test can tell whether the flag was read or derived.
        r.page_icon_resolved = 0;
        r.bookmark_icon_resolved = 0;
        r.pending_link_count = 3;
        r.last_pending_link = 4;
        r.is_discarded = 1;
        r.show_loading_ui = 1;
        r.primary_dom_ready = 1;
        r.link_refusals = 5;
        r.pending_link_host_utf8 = "b.test";
        r.last_empty_link = 6;
        r.last_canceled_link = 7;
        return r;
    }

    // Goes through the same function pointer and user data that the framework would use, so handle
    // lookup and size checks are part of what is tested.
    void send(const QVKPageStateV5& record) { client.page_state_changed(client.user_data, page->handle(), &record); }
    void sendFind(const QVKFindResultV1& record) { client.page_find_result(client.user_data, page->handle(), &record); }

    std::shared_ptr<ChromiumPage> page;
    std::map<std::string, int> notified;
    int changes = 0;
};

TEST_F(SdkPageState, AFullRecordFillsEveryProperty)
{
    send(fullRecord());
    // One record leads to one `onChange`, however many properties it alters.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(page->urlString(), "https://a.test/");
    EXPECT_EQ(page->title(), "A");
    EXPECT_TRUE(page->isLoading());
    EXPECT_DOUBLE_EQ(page->estimatedProgress(), 0.42);
    EXPECT_EQ(page->lastPendingLink(), 4u);
    EXPECT_EQ(page->pendingLinkHost(), "b.test");
    EXPECT_EQ(page->lastEmptyLink(), 6u);
    EXPECT_EQ(page->lastCanceledLink(), 7u);
    EXPECT_TRUE(page->isDiscarded());
    EXPECT_EQ(page->pendingLinkCount(), 3u);
    EXPECT_EQ(page->linkRefusals(), 5u);
    EXPECT_TRUE(page->showsLoadingUI());
    EXPECT_TRUE(page->primaryDOMReady());
    EXPECT_TRUE(page->isDocumentReady());
    EXPECT_TRUE(page->isUnresponsive());
    EXPECT_EQ(page->rendererTerminationStatus(), 0);
    // Four separate record fields are gathered into one failure value: the navigation number 12,
    // the code -105, the URL and the description.
    EXPECT_EQ(page->navigationFailure(),
        (ChromiumNavigationFailure {12, -105, "https://gone.test/", "Name not resolved."}));
    EXPECT_TRUE(page->canGoBack() && page->canGoForward() && page->isCrashed() && page->isAudible());
    EXPECT_TRUE(page->isAudioMuted() && page->isCapturingMicrophone() && page->isCapturingCamera());
    EXPECT_TRUE(page->isCapturingDisplay());
    EXPECT_EQ(page->faviconPNG(), (ChromiumPage::Bytes {0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(page->bookmarkIconPNG(), (ChromiumPage::Bytes {1, 2, 3}));
    EXPECT_EQ(page->siteIconSelection(), 9u);
    EXPECT_FALSE(page->pageIconResolved()) << "a full record carries the flag itself";
    EXPECT_FALSE(page->bookmarkIconResolved());
    EXPECT_EQ(page->hoveredLink(), "https://a.test/link");
    EXPECT_TRUE(page->hasPendingPrompt());
    EXPECT_EQ(page->connection(), ChromiumPage::Connection::secure);
    EXPECT_TRUE(page->securityErrorPage() && page->securityCertificateError());
    EXPECT_TRUE(page->securityDisplayedMixedContent() && page->securityRanMixedContent());

    // The same record again notifies nobody, yet onChange runs.
    notified.clear();
    // Observers hear about differences, while `onChange` marks the arrival of an accepted record.
    // That is why the map stays empty but the count goes from 1 to 2.
    send(fullRecord());
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(changes, 2);
}

TEST_F(SdkPageState, ShortRecordsAreReadAsFarAsTheyGo)
{
    struct Row {
        std::uint32_t size;
        bool accepted;
        bool bookmarkIcon; // the 152-byte prefix is read
        bool links;        // the whole record is read
    };
    // Sizes come in pairs around each boundary: 135 is refused and 136 accepted, 151 lacks the
    // bookmark icon and 152 has it, 215 lacks the link fields and 216 has them. A size of 300,
    // beyond the known fields, is still accepted. The rows must stay in ascending order, because
    // the page carries its state from one row to the next.
    const Row rows[] = {{100, false, false, false}, {135, false, false, false}, {136, true, false, false},
        {151, true, false, false}, {152, true, true, false}, {215, true, true, false}, {216, true, true, true},
        {300, true, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        // A buffer as large as the framework says, the record at its start.
        std::vector<std::uint8_t> buffer(std::max<std::size_t>(row.size, sizeof(QVKPageStateV5)), 0xAB);
        QVKPageStateV5 record = fullRecord();
        record.struct_size = row.size;
        // The whole record is copied even when the stated size is shorter. Fields past
        // `struct_size` therefore hold plausible values, and reading too far would show up, for
        // example as a pending link of 4 where 0 is expected.
        std::memcpy(buffer.data(), &record, sizeof record);
        const int before = changes;
        // Calls the callback directly instead of using `send`, because the pointer has to lead to
        // the enlarged buffer and not to a plain record.
        client.page_state_changed(client.user_data, page->handle(),
            reinterpret_cast<const QVKPageStateV5*>(buffer.data()));
        EXPECT_EQ(changes, before + (row.accepted ? 1 : 0));
        if (!row.accepted) {
            // Holds because the refused rows come first. After an accepted row the URL would
            // already be filled.
            EXPECT_EQ(page->urlString(), "");
            continue;
        }
        EXPECT_EQ(page->urlString(), "https://a.test/");
        EXPECT_TRUE(page->isCapturingDisplay());
        EXPECT_EQ(page->bookmarkIconPNG().has_value(), row.bookmarkIcon);
        // At 215 bytes the link fields are all left at their defaults, although most of their
        // bytes lie within the stated size. The block counts as a whole or not at all.
        EXPECT_EQ(page->lastPendingLink(), row.links ? 4u : 0u);
        EXPECT_EQ(page->pendingLinkHost(), row.links ? "b.test" : "");
        EXPECT_EQ(page->lastCanceledLink(), row.links ? 7u : 0u);
        EXPECT_EQ(page->siteIconSelection(), row.links ? 9u : 0u);
        // Shorter records derive the resolved flags from the icons.
        EXPECT_EQ(page->pageIconResolved(), !row.links);
        // At 152 bytes the icon is there and no flag is read, so the result is true. At 216 the
        // record's own flag of 0 wins and the result is false. Below 152 there is no icon to
        // derive it from.
        EXPECT_EQ(page->bookmarkIconResolved(), row.bookmarkIcon && !row.links);
    }
}

TEST_F(SdkPageState, ValuesAreClampedAndMapped)
{
    struct Row {
        double progress;
        double expected;
    };
    // Non-finite values are handled before the range is applied, so infinity gives 0 and not 1.
    // Finite values are clamped to 0 through 1: -0.5 becomes 0 and 1.7 becomes 1.
    for (const Row& row :
        {Row {NAN, 0}, Row {INFINITY, 0}, Row {-0.5, 0}, Row {1.7, 1}, Row {0.42, 0.42}, Row {1, 1}}) {
        QVKPageStateV5 record {};
        record.struct_size = sizeof record;
        record.load_progress = row.progress;
        send(record);
        EXPECT_DOUBLE_EQ(page->estimatedProgress(), row.expected) << row.progress;
    }
    QVKPageStateV5 record {};
    record.struct_size = sizeof record;
    record.renderer_termination_status = -1;
    record.connection = 7;
    // 0xC3 opens a two-byte UTF-8 sequence, but the string ends before the second byte. The one
    // stray byte turns into one replacement character, and "caf" is kept.
    record.title_utf8 = "caf\xC3";
    send(record);
    EXPECT_EQ(page->rendererTerminationStatus(), std::nullopt);
    EXPECT_EQ(page->connection(), ChromiumPage::Connection::unknown);
    EXPECT_EQ(page->title(), "caf\xEF\xBF\xBD") << "ill-formed UTF-8 becomes U+FFFD";
    EXPECT_EQ(page->hoveredLink(), std::nullopt);
}

TEST_F(SdkPageState, TheNavigationFailureMirrorsTheLatestRecord)
{
    QVKPageStateV5 record {};
    record.struct_size = sizeof record;
    // The description is left null, so the failure falls back to a fixed text. A nonzero code
    // together with a usable URL is enough to produce a failure.
    record.navigation_error_code = 7;
    record.navigation_error_url_utf8 = "https://gone.test/";
    send(record);
    ASSERT_TRUE(page->navigationFailure().has_value());
    EXPECT_EQ(page->navigationFailure()->message, "Navigation failed.");
    EXPECT_EQ(page->navigationFailure()->description(), "Navigation failed.");

    // Code 0 clears the failure even though the URL is still set in the record.
    record.navigation_error_code = 0;
    send(record);
    EXPECT_EQ(page->navigationFailure(), std::nullopt);

    // The code is an error again, but without a URL that can be parsed there is no failure. Null
    // and malformed text are treated alike.
    record.navigation_error_code = 7;
    record.navigation_error_url_utf8 = nullptr;
    send(record);
    EXPECT_EQ(page->navigationFailure(), std::nullopt);
    record.navigation_error_url_utf8 = "not a url";
    send(record);
    EXPECT_EQ(page->navigationFailure(), std::nullopt);
}

TEST_F(SdkPageState, ThePendingLinkHostChangesOnlyWithThePendingLink)
{
    QVKPageStateV5 record {};
    record.struct_size = sizeof record;
    record.last_pending_link = 4;
    record.pending_link_host_utf8 = "first.test";
    send(record);
    // The link number is still 4, so the new host is ignored. Once the number becomes 5, the same
    // host text is taken over.
    record.pending_link_host_utf8 = "second.test";
    send(record);
    EXPECT_EQ(page->pendingLinkHost(), "first.test");
    record.last_pending_link = 5;
    send(record);
    EXPECT_EQ(page->pendingLinkHost(), "second.test");
}

TEST_F(SdkPageState, RecordsWhileClosingAndForUnknownPagesAreDropped)
{
    page->close();
    // Read after `close()`, so that a change caused by closing is not mistaken for one caused by
    // the record.
    const int before = changes;
    send(fullRecord());
    EXPECT_EQ(page->urlString(), "");
    EXPECT_EQ(changes, before);

    frameworkCancelledClose(page); // onChange once more, state as before the close
    EXPECT_EQ(page->urlString(), "");
    const QVKPageStateV5 record = fullRecord();
    // The page is open again at this point, so these three records are dropped for their arguments
    // alone: a handle no page has, a null handle, and a null record.
    client.page_state_changed(client.user_data, qvk_fake::mint<QVKPage>(), &record);
    client.page_state_changed(client.user_data, nullptr, &record);
    client.page_state_changed(client.user_data, page->handle(), nullptr);
    EXPECT_EQ(page->urlString(), "");
}

TEST_F(SdkPageState, FindResults)
{
    std::vector<ChromiumPage::FindResult> heard;
    page->onFindResult = [&](const ChromiumPage::FindResult& result) { heard.push_back(result); };
    notified.clear();
    QVKFindResultV1 record {};
    // 20 bytes is the smallest size accepted. The sizes 16 and 19 further down are refused.
    record.struct_size = 20;
    record.request_id = 3;
    record.match_count = -1;
    record.active_match_ordinal = 2;
    record.final_update = 5;
    sendFind(record);
    // An identical result still reaches `onFindResult`, so two are heard, but the property has not
    // changed and its observers are told once.
    sendFind(record);
    // The match count of -1 passes through unclamped, and a `final_update` of 5 reads as true like
    // any nonzero value.
    const ChromiumPage::FindResult expected {3, -1, 2, true};
    EXPECT_EQ(page->findResult(), expected);
    EXPECT_EQ(heard, (std::vector<ChromiumPage::FindResult> {expected, expected}));
    EXPECT_EQ(notified["findResult"], 1);
    EXPECT_EQ(changes, 0) << "find results do not call onChange";

    record.struct_size = 16;
    // The changed request number would make an accepted record differ from the last one. The count
    // of heard results staying at 2 shows that neither short record got through.
    record.request_id = 4;
    sendFind(record);
    record.struct_size = 19;
    sendFind(record);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(SdkPageState, ClosingResetsTheActivityButKeepsTheRest)
{
    send(fullRecord());
    // The close report returns loading, progress, readiness and responsiveness to their idle
    // values; progress falls from 0.42 to 0. Address and history state stay readable on the closed
    // page.
    frameworkClosed(page);
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->estimatedProgress(), 0);
    EXPECT_FALSE(page->isDocumentReady());
    EXPECT_FALSE(page->isUnresponsive());
    EXPECT_EQ(page->urlString(), "https://a.test/");
    EXPECT_TRUE(page->canGoBack());
}

} // namespace
} // namespace plenix::sdk::testing
