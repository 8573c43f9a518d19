#pragma once

// The SDK's side of the framework's asynchronous page answers: a reply object
// travels as the call's user data with the one reference the framework owns,
// and its callback takes that reference back exactly once.

#include "platform/Executor.h"
#include "sdk/core/ChromiumRuntime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace plenix::sdk {

struct PageDataRequest {
    ChromiumCompletion<std::vector<std::uint8_t>> continuation;
    bool allowsEmpty = false;
    // Where the waiting operation continues.
    platform::Executor* mainExecutor = nullptr;
};

struct LocalFileRequest {
    ChromiumCompletion<void> continuation;
    platform::Executor* mainExecutor = nullptr;
};

// May run on any thread; the answer is copied here and the caller continues
// on the main queue.
void pageDataCallback(void* context, const std::uint8_t* bytes, std::ptrdiff_t length, const char* error);
void localFileCallback(void* context, const std::uint8_t* bytes, std::ptrdiff_t length, const char* error);

// The plenix page answers hand their value to the caller's closure. Their
// callbacks must come on the main thread, and they call the closure there.
struct PinchReply {
    std::function<void(double)> receive;
};
struct ScrollReply {
    std::function<void(double x, double y)> receive;
};
struct PreviewReply {
    std::function<void(std::optional<std::vector<std::uint8_t>>)> receive;
};

void pinchReplyCallback(void* context, double factor);
void scrollReplyCallback(void* context, double x, double y);
void previewReplyCallback(void* context, const std::uint8_t* bytes, std::ptrdiff_t length, const char* error);

} // namespace plenix::sdk
