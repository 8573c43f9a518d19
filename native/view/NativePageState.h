#pragma once

// The view's record of one live page: its plenix and frame, its own copy of the renderer
// configuration, the hand-off state of its page view and its preview bookkeeping.

#include "platform/Clock.h"
#include "renderer/capi/plenix.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace plenix::view {

class EmbeddedPage;

struct NativePageState {
    std::weak_ptr<EmbeddedPage> page;
    // None yet: all bits set.
    std::uint64_t document = std::numeric_limits<std::uint64_t>::max();
    std::string address;
    // Shown a document other than "about:blank"; never cleared.
    bool loaded = false;
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;
    std::uint64_t previewGeneration = 0;
    std::uint64_t contentGeneration = 0;
    std::uint64_t dirtyGeneration = 0;
    bool previewDirty = false;
    // The acknowledgement of an empty placement happens once per record.
    std::uint64_t requestedGeneration = 1;
    std::uint64_t acceptedGeneration = 0;
    std::uint64_t placedGeneration = 0;
    std::uint64_t acknowledgedGeneration = 0;
    std::optional<platform::Instant> retryAt;
    bool captureInFlight = false;
    // The page's own configuration; its `viewport_generation` is the page's pixel generation.
    PlenixConfiguration configuration {};
    double logicalWidth = 0;
    double logicalHeight = 0;
    // The page view's pixels are not trusted before this time.
    platform::Instant handoffAt {};
    bool needsInvalidate = true;
    bool surfaceReadyPending = true;
    bool placedReported = false;
    std::uint32_t previewReported = 0;

    std::uint64_t viewportGeneration() const { return configuration.viewport_generation; }
};

} // namespace plenix::view
