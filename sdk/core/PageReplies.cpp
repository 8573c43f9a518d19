#include "sdk/core/PageReplies.h"

#include <memory>

namespace plenix::sdk {

void pageDataCallback(void* context, const std::uint8_t* bytes, std::ptrdiff_t length, const char* error) {
    if (context == nullptr) return;
    std::unique_ptr<PageDataRequest> request(static_cast<PageDataRequest*>(context));
    std::expected<std::vector<std::uint8_t>, ChromiumError> answer =
        std::unexpected(ChromiumError::operationFailed("Chromium returned empty page data."));
    if (error != nullptr)
        answer = std::unexpected(ChromiumError::operationFailed(error));
    else if (length > 0 && bytes != nullptr)
        answer = std::vector<std::uint8_t>(bytes, bytes + length);
    else if (length == 0 && request->allowsEmpty)
        answer = std::vector<std::uint8_t>();
    request->mainExecutor->post([continuation = std::move(request->continuation), answer = std::move(answer)] {
        continuation(answer);
    });
}

void localFileCallback(void* context, const std::uint8_t*, std::ptrdiff_t, const char* error) {
    if (context == nullptr) return;
    std::unique_ptr<LocalFileRequest> request(static_cast<LocalFileRequest*>(context));
    std::expected<void, ChromiumError> answer;
    if (error != nullptr) answer = std::unexpected(ChromiumError::operationFailed(error));
    request->mainExecutor->post(
        [continuation = std::move(request->continuation), answer] { continuation(answer); });
}

} // namespace plenix::sdk
