// Classifies arbitrary bytes as an imported or fetched file would be: every input must
// give a kind or the unsupported-file failure, never a crash.
#include "app/library/imports/AssetFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto kind = plenix::library::AssetFiles::classify(std::span<const std::uint8_t>(data, size));
    if (!kind && kind.error().message != plenix::library::AssetFiles::unsupportedMessage)
        std::abort();
    return 0;
}
