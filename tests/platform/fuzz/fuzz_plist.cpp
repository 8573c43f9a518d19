// libFuzzer target over the property-list reader: any bytes must give a value or an error.
#include "platform/qt/Plist.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using plenix::platform::PlistValue;

// Walks the whole value so every part of what the parser built is touched.
std::size_t weigh(const PlistValue& value, int depth)
{
    std::size_t weight = 1;
    if (const auto* items = value.array()) {
        for (const auto& item : *items)
            weight += weigh(item, depth + 1);
    } else if (const auto* entries = value.dict()) {
        for (const auto& [key, item] : *entries) {
            weight += key.size() + weigh(item, depth + 1);
            if (value.find(key) == nullptr)
                __builtin_trap();
        }
    } else if (const auto* text = value.string()) {
        weight += text->size();
    } else if (const auto* bytes = value.data()) {
        weight += bytes->bytes.size();
    }
    // The reader refuses anything nested deeper than 256 levels.
    if (depth > 256)
        __builtin_trap();
    return weight;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto result = plenix::platform::parsePlist(std::string_view(reinterpret_cast<const char*>(data), size));
    if (result)
        weigh(*result, 1);
    else if (result.error().message.empty())
        __builtin_trap();
    return 0;
}
