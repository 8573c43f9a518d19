/*
 * Copies well-formed UTF-8 through unchanged and puts one replacement character in place of each
 * broken piece. The lead byte picks the sequence length and the range of the second byte, then a
 * short loop counts how many following bytes fit. Text that was valid comes back byte for byte
 * equal, which fileURLPath uses as its validity test.
 */
#include "sdk/core/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace plenix::sdk {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool inRange(std::uint8_t byte, std::uint8_t low, std::uint8_t high)
{
    return byte >= low && byte <= high;
}

} // namespace

std::string decodeUTF8Lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte;
        // the narrowed ranges exclude overlong forms, surrogates and values
        // above U+10FFFF.
        std::size_t length = 0;
        // The full continuation range, which the branches for E0, ED, F0 and F4 narrow at one end.
        std::uint8_t low = 0x80, high = 0xBF;
        if (inRange(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if (inRange(lead, 0xE1, 0xEC) || inRange(lead, 0xEE, 0xEF)) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (inRange(lead, 0xF1, 0xF3)) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            text.append(kReplacement);
            ++i;
            continue;
        }
        std::size_t valid = 1;
        while (valid < length && i + valid < bytes.size()) {
            const auto next = static_cast<std::uint8_t>(bytes[i + valid]);
            const bool fits = valid == 1 ? inRange(next, low, high) : inRange(next, 0x80, 0xBF);
            if (!fits)
                break;
            ++valid;
        }
        if (valid == length)
            text.append(bytes.substr(i, length));
        else
            text.append(kReplacement);
        // Moves past the bytes that fitted and no further: E2 82 41 stops with valid at 2, gives
        // one replacement, and the loop resumes at 41, so the 'A' survives.
        i += valid;
    }
    return text;
}

} // namespace plenix::sdk
