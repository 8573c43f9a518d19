// Reads arbitrary bytes as a page's context-menu link. Whatever gives a link must give the same
// link again when its fields are written back as a JSON object.

#include "app/window/FramePresentation.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto link = plenix::window::parseContextMenuLink(value, 1, 2, true);
    if (!link)
        return 0;
    const nlohmann::json written = {{"url", link->url}, {"referrer", link->referrer}, {"media", link->mediaURL}};
    const auto again = plenix::window::parseContextMenuLink(written.dump(), 1, 2, true);
    if (!again || *again != *link)
        std::abort();
    return 0;
}
