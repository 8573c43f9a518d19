/*
 * Converts between the 36-character text form of a UUID and its 16 bytes. Parsing takes hex digits
 * in either case and insists on hyphens at four fixed places, while printing writes upper case.
 */
#include "sdk/core/ChromiumUUID.h"

namespace plenix::sdk {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

} // namespace

std::optional<ChromiumUUID> ChromiumUUID::parse(std::string_view text) {
    // With four hyphens, 36 characters leave 32 digits, so nibble / 2 stays within 0 to 15.
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int value = hexValue(text[i]);
        if (value < 0) return std::nullopt;
        // The first digit of a pair fills the high half: "3f" gives 3 << 4 = 48, then 48 | 15 =
        // 63.
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
        ++nibble;
    }
    return ChromiumUUID(bytes);
}

std::optional<ChromiumUUID> ChromiumUUID::parse(const char* text) {
    if (text == nullptr) return std::nullopt;
    return parse(std::string_view(text));
}

std::string ChromiumUUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Byte 4 follows eight digits, so its hyphen lands at index 8, as isHyphenPosition
        // expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[m_bytes[i] >> 4]);
        text.push_back(digits[m_bytes[i] & 0xF]);
    }
    return text;
}

} // namespace plenix::sdk
