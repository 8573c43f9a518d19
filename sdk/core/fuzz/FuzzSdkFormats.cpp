// Feeds arbitrary bytes to the navigation-history and connection-details
// parsers: each must answer with a value or a typed error, never crash.

#include "sdk/core/ChromiumFormats.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto history = plenix::sdk::acceptNavigationHistory(bytes)) {
        if (const auto* entry = history->currentEntry())
            (void)entry->url.size();
    }
    if (auto details = plenix::sdk::acceptConnectionDetails(bytes); details && *details) {
        (void)(*details)->certificateChain.size();
    }
    return 0;
}
