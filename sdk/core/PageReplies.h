#pragma once

// The SDK's side of the framework's asynchronous page answers: a reply object
// travels as the call's user data with the one reference the framework owns,
// and its callback takes that reference back exactly once.

#include "platform/Executor.h"
#include "sdk/core/ChromiumRuntime.h"

#include <cstdint>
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

} // namespace plenix::sdk
