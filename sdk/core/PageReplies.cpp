/*
 * Receives the framework's answers and passes them to the waiting completions and closures. Each
 * callback first moves its user data into a unique_ptr, so the object is freed on return and the
 * same pointer must not come a second time. Page data and local file answers are posted to the
 * executor stored in the request, while pinch, scroll and preview replies must arrive on the main
 * thread and call their closure at once.
 */
#include "sdk/core/PageReplies.h"

#include "sdk/core/MainThreadCheck.h"

#include <memory>

namespace plenix::sdk {

void pageDataCallback(void* context, const std::uint8_t* bytes, std::ptrdiff_t length, const char* error)
{
    if (context == nullptr)
        return;
    std::unique_ptr<PageDataRequest> request(static_cast<PageDataRequest*>(context));
    // The starting value is the fallback: it stays for a negative length, for null bytes with a
    // positive length, and for zero bytes when the request does not allow them.
    std::expected<std::vector<std::uint8_t>, ChromiumError> answer =
        std::unexpected(ChromiumError::operationFailed("Chromium returned empty page data."));
    if (error != nullptr)
        answer = std::unexpected(ChromiumError::operationFailed(error));
    else if (length > 0 && bytes != nullptr)
        answer = std::vector<std::uint8_t>(bytes, bytes + length);
    else if (length == 0 && request->allowsEmpty)
        answer = std::vector<std::uint8_t>();
    // The continuation is moved out because the request is freed when this function returns, which
    // may be before the posted work runs.
    request->mainExecutor->post(
        [continuation = std::move(request->continuation), answer = std::move(answer)] { continuation(answer); });
}

void localFileCallback(void* context, const std::uint8_t*, std::ptrdiff_t, const char* error)
{
    if (context == nullptr)
        return;
    std::unique_ptr<LocalFileRequest> request(static_cast<LocalFileRequest*>(context));
    std::expected<void, ChromiumError> answer;
    if (error != nullptr)
        answer = std::unexpected(ChromiumError::operationFailed(error));
    request->mainExecutor->post([continuation = std::move(request->continuation), answer] { continuation(answer); });
}

void pinchReplyCallback(void* context, double factor)
{
    if (context == nullptr)
        return;
    QVK_REQUIRE_MAIN_THREAD();
    std::unique_ptr<PinchReply> reply(static_cast<PinchReply*>(context));
    if (reply->receive)
        reply->receive(factor);
}

void scrollReplyCallback(void* context, double x, double y)
{
    if (context == nullptr)
        return;
    QVK_REQUIRE_MAIN_THREAD();
    std::unique_ptr<ScrollReply> reply(static_cast<ScrollReply*>(context));
    if (reply->receive)
        reply->receive(x, y);
}

void previewReplyCallback(void* context, const std::uint8_t* bytes, std::ptrdiff_t length, const char* error)
{
    if (context == nullptr)
        return;
    QVK_REQUIRE_MAIN_THREAD();
    std::unique_ptr<PreviewReply> reply(static_cast<PreviewReply*>(context));
    // An error text is dropped, whatever bytes came with it.
    std::optional<std::vector<std::uint8_t>> preview;
    if (error == nullptr && length >= 1 && bytes != nullptr)
        preview.emplace(bytes, bytes + length);
    if (reply->receive)
        reply->receive(std::move(preview));
}

} // namespace plenix::sdk
