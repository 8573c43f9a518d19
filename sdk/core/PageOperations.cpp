// What the app can ask of a live page: each a guard around one framework
// function, with its checks before the call and its exact failure texts.

#include "platform/MainThread.h"
#include "sdk/core/MainThreadCheck.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/PageReplies.h"
#include "sdk/core/URLText.h"
#include "sdk/core/Utf8.h"

#include <cmath>

namespace plenix::sdk {
namespace {

// The returned std::unexpected converts to any std::expected with ChromiumError as its error, so
// the same helper serves the void, text and optional results below.
std::unexpected<ChromiumError> failed(const char* text)
{
    return std::unexpected(ChromiumError::operationFailed(text));
}
std::unexpected<ChromiumError> closed()
{
    return std::unexpected(ChromiumError::closed());
}

// The framework functions take C strings, which end at the first NUL: "a\0b" would arrive as "a".
// Texts that must arrive whole are therefore tested before c_str() is used.
bool holdsNUL(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// Strict UTF-8: decoding with replacement changes exactly the ill-formed texts.
std::optional<std::string> strictUTF8(const std::vector<std::uint8_t>& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    // A lone byte FF decodes to U+FFFD, which is the three bytes EF BF BD, so the comparison
    // fails. A U+FFFD that was already in the answer stays as it is and passes.
    if (decodeUTF8Lossy(text) != text)
        return std::nullopt;
    return text;
}

// Bytes that must be a text: ill-formed UTF-8 fails with `invalid`.
ChromiumCompletion<std::vector<std::uint8_t>> textReply(ChromiumCompletion<std::string> completion, const char* invalid)
{
    // Adapts a text completion to the byte completion that requestPageData expects. An error from
    // the request passes through unchanged; `invalid` is used only for bytes that arrived but are
    // not UTF-8. It is kept as a bare pointer until the answer comes, so it must outlive the
    // request, as string literals do.
    return
        [completion = std::move(completion), invalid](std::expected<std::vector<std::uint8_t>, ChromiumError> bytes) {
        if (!bytes)
            return completion(std::unexpected(bytes.error()));
        auto text = strictUTF8(*bytes);
        if (!text)
            return completion(failed(invalid));
        completion(std::move(*text));
        };
}

} // namespace

std::expected<void, ChromiumError> ChromiumPage::load(const std::string& url)
{
    QVK_REQUIRE_MAIN_THREAD();
    if (!isLive())
        return closed();
    if (const auto call = m_runtime->api().page_load_url)
        call(m_handle, url.c_str());
    return {};
}

void ChromiumPage::goBack()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Entries of the function table can be null, so the pointer is tested along with the page
    // before the call. The same guard recurs in the other operations here; this one has no result,
    // so a refused call is silent.
    if (const auto call = m_runtime->api().page_go_back; isLive() && call)
        call(m_handle);
}

void ChromiumPage::goForward()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (const auto call = m_runtime->api().page_go_forward; isLive() && call)
        call(m_handle);
}

bool ChromiumPage::reload()
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = m_runtime->api().page_reload;
    // The && chain stops at the first failure, so the handle is not passed on for a page that is
    // no longer live. Only an answer of exactly 1 counts as success.
    return isLive() && call && call(m_handle) == 1;
}

std::expected<void, ChromiumError> ChromiumPage::reloadFromOrigin()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isLive())
        return closed();
    const auto call = m_runtime->api().page_reload_from_origin;
    if (!call || call(m_handle) != 1)
        return failed("Reload from origin is unavailable for this Chromium page.");
    return {};
}

void ChromiumPage::stop()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (const auto call = m_runtime->api().page_stop; isLive() && call)
        call(m_handle);
}

void ChromiumPage::focus()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (const auto call = m_runtime->api().page_focus; isLive() && call)
        call(m_handle);
}

void ChromiumPage::setVisible(bool visible)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (const auto call = m_runtime->api().page_set_visible; isLive() && call)
        call(m_handle, visible ? 1 : 0);
}

std::expected<void, ChromiumError> ChromiumPage::move(ChromiumUUID toHostWindowID)
{
    QVK_REQUIRE_MAIN_THREAD();
    // A move needs a usable context as well as a live page: one that is closed or merely closing
    // already refuses it, with the same error as a closed page.
    if (!isLive() || m_context->isClosed() || m_context->isClosing())
        return closed();
    const auto call = m_runtime->api().page_move_to_host;
    // The text has a name because c_str() points into it, and it must stay alive until the
    // framework call returns.
    const std::string text = toHostWindowID.uuidString();
    if (!call || call(m_handle, text.c_str()) != 1)
        return failed("The Chromium page could not move to that window.");
    // Stored only after the framework accepted the move, so a failed move leaves the old window ID
    // in place. Moving to the window the page is already in notifies nobody, because write()
    // compares first.
    m_observation.write(m_hostWindowID, toHostWindowID, "hostWindowID");
    return {};
}

// There are three outcomes: an error when the search could not be made, an empty optional when the
// framework answered 0, and otherwise its positive number.
std::expected<std::optional<std::int32_t>, ChromiumError> ChromiumPage::find(const std::string& text, bool backwards,
    bool caseSensitive, bool highlightOnly)
{
    QVK_REQUIRE_MAIN_THREAD();
    if (!isLive())
        return closed();
    if (holdsNUL(text))
        return failed("Find text cannot contain NUL bytes.");
    // One bit for each flag: a backwards search that only highlights gives 1 | 4 = 5, and no flags
    // give 0.
    const std::uint32_t options = (backwards ? 1u : 0u) | (caseSensitive ? 2u : 0u) | (highlightOnly ? 4u : 0u);
    const auto call = m_runtime->api().page_find_with_options;
    // A missing function is turned into -1, so it shares the failure branch with a negative answer
    // from the framework.
    const std::int32_t result = call ? call(m_handle, text.c_str(), options) : -1;
    if (result < 0)
        return failed("Find is unavailable for this Chromium page.");
    // An empty search text clears the stored result, but only once the framework has taken the
    // call. Observers hear of it only if a result was stored.
    if (text.empty())
        m_observation.write(m_findResult, std::optional<FindResult>(), "findResult");
    if (result == 0)
        return std::optional<std::int32_t>();
    return std::optional<std::int32_t>(result);
}

std::expected<void, ChromiumError> ChromiumPage::go(const ChromiumNavigationHistory::Entry& to)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isLive())
        return closed();
    // One text serves both an entry refused here and one the framework refuses, so the caller need
    // not tell a stale entry from an unusable one.
    const auto unavailable = failed("This navigation history entry is no longer available.");
    // Entries marked as not navigable, and IDs below 1, are turned away before the framework sees
    // them.
    if (!to.canNavigate || to.id < 1)
        return unavailable;
    const auto call = m_runtime->api().page_go_to_history_entry;
    if (!call || call(m_handle, to.id) != 1)
        return unavailable;
    return {};
}

std::optional<double> ChromiumPage::zoomFactor() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = m_runtime->api().page_get_zoom_factor;
    if (!isLive() || !call)
        return std::nullopt;
    const double factor = call(m_handle);
    // NaN, infinities, zero and negative numbers all become an empty optional. A factor that is
    // returned is therefore finite and above zero, the range setZoomFactor() accepts, and can be
    // passed back to it.
    if (!std::isfinite(factor) || factor <= 0)
        return std::nullopt;
    return factor;
}

std::expected<void, ChromiumError> ChromiumPage::setZoomFactor(double factor)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isLive())
        return closed();
    if (!std::isfinite(factor) || factor <= 0)
        return failed("Zoom must be a finite, positive factor.");
    const auto call = m_runtime->api().page_set_zoom_factor;
    if (!call || call(m_handle, factor) != 1)
        return failed("Zoom is unavailable for this Chromium page.");
    return {};
}

std::expected<void, ChromiumError> ChromiumPage::printPage()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isLive())
        return closed();
    const auto call = m_runtime->api().page_print;
    if (!call || call(m_handle) != 1)
        return failed("Printing is unavailable for this Chromium page.");
    return {};
}

std::expected<void, ChromiumError> ChromiumPage::setAudioMuted(bool muted)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isLive())
        return closed();
    const auto set = m_runtime->api().page_set_audio_muted;
    if (!set || set(m_handle, muted ? 1 : 0) != 1)
        return failed("Audio mute is unavailable for this Chromium page.");
    // The mute state is read back, since an accepted request is not taken as proof that it took
    // effect. An error from here on does not mean that the page was left as it was: the framework
    // has already accepted the change.
    const auto read = m_runtime->api().page_is_audio_muted;
    if (!read)
        return failed("Audio mute state is unavailable for this Chromium page.");
    // Any nonzero reading counts as muted. With muted = true and a reading of 0, false != true
    // holds and the call fails.
    if ((read(m_handle) != 0) != muted)
        return failed("Chromium did not apply the requested audio mute state.");
    return {};
}

bool ChromiumPage::stopMediaCapture()
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = m_runtime->api().page_stop_media_capture;
    return isLive() && call && call(m_handle) == 1;
}

bool ChromiumPage::stopDisplayCapture()
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = m_runtime->api().page_stop_display_capture;
    return isLive() && call && call(m_handle) == 1;
}

// The common path of the byte requests below. A closed page or a missing function answers `done`
// before this returns; otherwise the answer comes later through the main executor. Callers must be
// ready for both orders.
void ChromiumPage::requestPageData(PageDataCall call, const char* unavailable, bool allowsEmpty,
    ChromiumCompletion<Bytes> done)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isLive())
        return done(closed());
    if (call == nullptr)
        return done(failed(unavailable));
    // The framework owns the request until its one reply.
    auto request =
        std::make_unique<PageDataRequest>(PageDataRequest {std::move(done), allowsEmpty, &m_runtime->mainExecutor()});
    // release() gives the request away before the framework runs, and pageDataCallback frees it,
    // possibly before this call returns. Nothing here may touch the request afterwards.
    call(m_handle, request.release(), &pageDataCallback);
}

// Having no find text is a normal answer, so this request allows empty data and yields an empty
// string. The other byte requests in this file pass false, and zero bytes are an error for them.
void ChromiumPage::initialFindText(ChromiumCompletion<std::string> completion)
{
    requestPageData(m_runtime->api().page_copy_initial_find_text, "Initial find text is unavailable.", true,
        textReply(std::move(completion), "Chromium returned invalid find text."));
}

void ChromiumPage::navigationHistory(ChromiumCompletion<ChromiumNavigationHistory> completion)
{
    requestPageData(m_runtime->api().page_copy_navigation_history_json, "Navigation history is unavailable.", false,
        [completion = std::move(completion)](std::expected<Bytes, ChromiumError> bytes) {
        if (!bytes)
            return completion(std::unexpected(bytes.error()));
        // Parsing happens here, after the hop to the main executor, and its outcome becomes the
        // caller's result.
        completion(acceptNavigationHistory(*bytes));
    });
}

void ChromiumPage::snapshotPNG(ChromiumCompletion<Bytes> completion)
{
    requestPageData(m_runtime->api().page_capture_viewport_png,
        "Viewport capture is unavailable for this Chromium page.", false, std::move(completion));
}

void ChromiumPage::currentDOM(ChromiumCompletion<std::string> completion)
{
    requestPageData(m_runtime->api().page_current_dom, "Reading the current DOM is unavailable.", false,
        textReply(std::move(completion), "Chromium returned invalid UTF-8 for the current DOM."));
}

// The archive is handed on as raw bytes, without the UTF-8 check that currentDOM() makes.
void ChromiumPage::webArchive(ChromiumCompletion<Bytes> completion)
{
    requestPageData(m_runtime->api().page_create_mhtml_archive, "Creating an MHTML archive is unavailable.", false,
        std::move(completion));
}

void ChromiumPage::connectionDetails(ChromiumCompletion<std::optional<ChromiumConnectionDetails>> completion)
{
    requestPageData(m_runtime->api().page_copy_connection_details_json, "Connection details are unavailable.", false,
        [completion = std::move(completion)](std::expected<Bytes, ChromiumError> bytes) {
        if (!bytes)
            return completion(std::unexpected(bytes.error()));
        completion(acceptConnectionDetails(*bytes));
    });
}

void ChromiumPage::openLocalFile(const std::string& fileURL, ChromiumCompletion<void> completion)
{
    QVK_REQUIRE_MAIN_THREAD();
    if (!isLive())
        return completion(closed());
    const auto call = m_runtime->api().page_open_local_file;
    if (!parseURL(fileURL) || urlScheme(fileURL) != "file" || holdsNUL(fileURL) || !call)
        return completion(failed("Opening local files is unavailable."));
    auto request =
        std::make_unique<LocalFileRequest>(LocalFileRequest {std::move(completion), &m_runtime->mainExecutor()});
    // Ownership passes to the framework here; localFileCallback takes the request back and frees
    // it.
    call(m_handle, fileURL.c_str(), request.release(), &localFileCallback);
}

} // namespace plenix::sdk
