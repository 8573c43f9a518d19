/*
 * Mirrors one framework page: each state record is copied into observable fields while the page is
 * live, and the close calls take it through closing to closed. close and forceClose only mark the
 * page and ask the framework; the outcome comes back through closeCancelled, which makes the page
 * live again, or didClose, which is final. Both answer the waiters that waitUntilClosed collected.
 * Records and find results that arrive while the page is closing or closed are dropped. Fields are
 * written through the observation registrar under their names, before the matching callback runs.
 */
#include "sdk/core/ChromiumPage.h"

#include "platform/MainThread.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/core/URLText.h"
#include "sdk/core/Utf8.h"

#include <cmath>

namespace plenix::sdk {

ChromiumPage::ChromiumPage(std::shared_ptr<ChromiumRuntime> runtime, QVKPage* handle,
    std::shared_ptr<ChromiumContext> context, ChromiumUUID hostWindowID, void* nativeView)
    : m_nativeView(nativeView)
    , m_context(std::move(context))
    , m_hostWindowID(hostWindowID)
    , m_runtime(std::move(runtime))
    , m_handle(handle)
{
}

ChromiumPage::~ChromiumPage() = default;

// Uses new because the constructor is private and out of reach of make_shared. The page must be
// owned by a shared_ptr, since didClose calls shared_from_this.
std::shared_ptr<ChromiumPage> ChromiumPage::create(std::shared_ptr<ChromiumRuntime> runtime, QVKPage* handle,
    std::shared_ptr<ChromiumContext> context, ChromiumUUID hostWindowID, void* nativeView)
{
    return std::shared_ptr<ChromiumPage>(
        new ChromiumPage(std::move(runtime), handle, std::move(context), hostWindowID, nativeView));
}

void ChromiumPage::markClosing()
{
    m_observation.write(m_isClosing, true, "isClosing");
}

void ChromiumPage::close()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed || m_isClosing)
        return;
    // Marked before the framework is asked: closeCancelled ignores a page that is not closing, so
    // a cancellation arriving during the call would otherwise be lost.
    markClosing();
    if (const auto pageClose = m_runtime->api().page_close)
        pageClose(m_handle);
}

// Stops only for a closed page, so a close that is already pending can still be forced.
void ChromiumPage::forceClose()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed)
        return;
    markClosing();
    if (const auto pageForceClose = m_runtime->api().page_force_close)
        pageForceClose(m_handle);
}

// The two immediate answers run inside this call. Otherwise the completion is stored until
// closeCancelled or didClose posts it to the main queue.
void ChromiumPage::waitUntilClosed(std::function<void(bool)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed)
        return completion(true);
    if (!m_isClosing)
        return completion(false);
    m_closeWaiters.push_back(std::move(completion));
}

// Waiters continue on the main queue, after the framework's callback has
// returned: a context's close must not release the context while the page
// is still inside its own closed handling.
static void resumeWaiters(platform::Executor& mainExecutor, std::vector<std::function<void(bool)>> waiters, bool closed)
{
    for (auto& waiter : waiters)
        mainExecutor.post([waiter = std::move(waiter), closed] { waiter(closed); });
}

void ChromiumPage::closeCancelled()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed || !m_isClosing)
        return;
    m_observation.write(m_isClosing, false, "isClosing");
    // The exchange empties the list at once, so a completion added during a later close waits for
    // that close and does not get this false.
    resumeWaiters(m_runtime->mainExecutor(), std::exchange(m_closeWaiters, {}), false);
    onCloseCancelled();
    onChange();
}

void ChromiumPage::didClose()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed)
        return;
    // Keeps the page alive through its own closed handling, which the
    // registry may no longer do.
    const auto keepAlive = shared_from_this();
    // Written before isClosing is cleared; in the reverse order isLive would be true for a moment
    // between the two writes. It also makes a nested didClose return early.
    m_observation.write(m_isClosed, true, "isClosed");
    m_observation.write(m_isClosing, false, "isClosing");
    m_observation.write(m_state.isLoading, false, "isLoading");
    m_observation.write(m_state.estimatedProgress, 0.0, "estimatedProgress");
    m_observation.write(m_state.isDocumentReady, false, "isDocumentReady");
    m_observation.write(m_state.isUnresponsive, false, "isUnresponsive");

    // Copied out because every callback is cleared before this one runs. Clearing them drops their
    // captures, which could otherwise keep the page alive in a cycle.
    const std::function<void()> closed = onClose.get();
    onClose = nullptr;
    onCloseCancelled = nullptr;
    onNavigationCommitted = nullptr;
    onPrimaryMainFrameCommitted = nullptr;
    onSameDocumentCommitted = nullptr;
    onFindResult = nullptr;
    onActivate = nullptr;
    onChange = nullptr;

    resumeWaiters(m_runtime->mainExecutor(), std::exchange(m_closeWaiters, {}), true);
    if (closed)
        closed();
    // Released after the close handler, which may still need the handle. From here on it must not
    // reach the framework; close and forceClose check m_isClosed for that.
    if (const auto release = m_runtime->api().page_release)
        release(m_handle);
    if (m_context)
        m_context->pageDidClose();
}

namespace {

std::string text(const char* utf8)
{
    return utf8 != nullptr ? decodeUTF8Lossy(utf8) : std::string();
}

std::optional<ChromiumPage::Bytes> bytes(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return std::nullopt;
    return ChromiumPage::Bytes(data, data + size);
}

// NaN, infinities and negatives give 0 and larger values stop at 1: 1.7 becomes 1, 0.4 stays, and
// +infinity becomes 0, not 1.
double clampedProgress(double progress)
{
    if (!std::isfinite(progress) || progress < 0)
        return 0;
    return progress >= 1 ? 1 : progress;
}

// Error code 0 means no failure. A failure whose URL does not parse is dropped whole, even with a
// code set.
std::optional<ChromiumNavigationFailure> failureFrom(const QVKPageStateV5& record)
{
    if (record.navigation_error_code == 0)
        return std::nullopt;
    auto url = parseURL(record.navigation_error_url_utf8);
    if (!url)
        return std::nullopt;
    return ChromiumNavigationFailure {record.navigation_id, record.navigation_error_code, std::move(*url),
        record.navigation_error_description_utf8 != nullptr ? text(record.navigation_error_description_utf8)
                                                            : "Navigation failed."};
}

} // namespace

void ChromiumPage::update(const QVKPageStateV5& record)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed || m_isClosing)
        return;
    const auto& o = m_observation;
    State& s = m_state;
    o.write(s.urlString, text(record.url_utf8), "urlString");
    o.write(s.title, text(record.title_utf8), "title");
    o.write(s.isLoading, record.loading != 0, "isLoading");
    // The host is decoded only when the pending link changed.
    if (record.last_pending_link != s.lastPendingLink) {
        // The number stands for the link: a different host under an unchanged number is not picked
        // up.
        o.write(s.lastPendingLink, record.last_pending_link, "lastPendingLink");
        o.write(s.pendingLinkHost, text(record.pending_link_host_utf8), "pendingLinkHost");
    }
    o.write(s.lastEmptyLink, record.last_empty_link, "lastEmptyLink");
    o.write(s.lastCanceledLink, record.last_canceled_link, "lastCanceledLink");
    o.write(s.isDiscarded, record.is_discarded != 0, "isDiscarded");
    o.write(s.pendingLinkCount, record.pending_link_count, "pendingLinkCount");
    o.write(s.linkRefusals, record.link_refusals, "linkRefusals");
    o.write(s.showsLoadingUI, record.show_loading_ui != 0, "showsLoadingUI");
    o.write(s.primaryDOMReady, record.primary_dom_ready != 0, "primaryDOMReady");
    o.write(s.estimatedProgress, clampedProgress(record.load_progress), "estimatedProgress");
    o.write(s.isDocumentReady, record.document_ready != 0, "isDocumentReady");
    o.write(s.isUnresponsive, record.renderer_unresponsive != 0, "isUnresponsive");
    // A negative status means none, so -1 becomes absent while 0 is kept as a real status.
    o.write(s.rendererTerminationStatus,
        record.renderer_termination_status < 0 ? std::nullopt
                                               : std::optional<std::int32_t>(record.renderer_termination_status),
        "rendererTerminationStatus");
    o.write(s.navigationFailure, failureFrom(record), "navigationFailure");
    o.write(s.canGoBack, record.can_go_back != 0, "canGoBack");
    o.write(s.canGoForward, record.can_go_forward != 0, "canGoForward");
    o.write(s.isCrashed, record.crashed != 0, "isCrashed");
    o.write(s.isAudible, record.audible != 0, "isAudible");
    o.write(s.isAudioMuted, record.audio_muted != 0, "isAudioMuted");
    o.write(s.isCapturingMicrophone, record.capturing_microphone != 0, "isCapturingMicrophone");
    o.write(s.isCapturingCamera, record.capturing_camera != 0, "isCapturingCamera");
    o.write(s.isCapturingDisplay, record.capturing_display != 0, "isCapturingDisplay");
    o.write(s.faviconPNG, bytes(record.favicon_png, record.favicon_png_size), "faviconPNG");
    o.write(s.siteIconSelection, record.site_icon_selection, "siteIconSelection");
    // Shorter records carry no resolved flags; they are derived from the icons.
    const bool fullRecord = record.struct_size >= sizeof(QVKPageStateV5);
    // The fallback reads s.faviconPNG, so it has to come after the write of this record's favicon
    // above.
    o.write(s.pageIconResolved, fullRecord ? record.page_icon_resolved != 0 : s.faviconPNG.has_value(),
        "pageIconResolved");
    // The fallback reads the size from the record because s.bookmarkIconPNG is written only below
    // and still holds the previous record's icon here.
    o.write(s.bookmarkIconResolved, fullRecord ? record.bookmark_icon_resolved != 0 : record.bookmark_icon_png_size > 0,
        "bookmarkIconResolved");
    o.write(s.bookmarkIconPNG, bytes(record.bookmark_icon_png, record.bookmark_icon_png_size), "bookmarkIconPNG");
    o.write(s.hoveredLink,
        record.hovered_link_utf8 != nullptr ? std::optional<std::string>(text(record.hovered_link_utf8)) : std::nullopt,
        "hoveredLink");
    o.write(s.hasPendingPrompt, record.has_pending_prompt != 0, "hasPendingPrompt");
    o.write(s.connection, chromiumPageConnection(record.connection), "connection");
    o.write(s.securityErrorPage, record.security_error_page != 0, "securityErrorPage");
    o.write(s.securityCertificateError, record.security_certificate_error != 0, "securityCertificateError");
    o.write(s.securityDisplayedMixedContent, record.security_displayed_mixed_content != 0,
        "securityDisplayedMixedContent");
    o.write(s.securityRanMixedContent, record.security_ran_mixed_content != 0, "securityRanMixedContent");
    // Runs once per accepted record, after the last field, so a handler sees the whole record and
    // not a mix of two.
    onChange();
}

void ChromiumPage::updateFind(const QVKFindResultV1& record)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed || m_isClosing)
        return;
    const FindResult result {record.request_id, record.match_count, record.active_match_ordinal,
        record.final_update != 0};
    // Stored before the callback, so a handler that reads findResult gets the result it was
    // passed.
    m_observation.write(m_findResult, std::optional<FindResult>(result), "findResult");
    onFindResult(result);
}

void ChromiumPage::setPopupRequestID(std::uint64_t id)
{
    m_observation.write(m_popupRequestID, id, "popupRequestID");
}

} // namespace plenix::sdk
