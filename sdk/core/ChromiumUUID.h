#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::sdk {

// A UUID as the framework names host windows: parsed from its canonical text
// (8-4-4-4-12 hexadecimal digits, either case) and written in upper case.
class ChromiumUUID {
public:
    ChromiumUUID() = default;
    explicit ChromiumUUID(std::array<std::uint8_t, 16> bytes) : m_bytes(bytes) {}

    static std::optional<ChromiumUUID> parse(std::string_view text);
    static std::optional<ChromiumUUID> parse(const char* text);

    std::string uuidString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    auto operator<=>(const ChromiumUUID&) const = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace plenix::sdk
