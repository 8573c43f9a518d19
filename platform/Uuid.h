#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::platform {

// A 128-bit UUID. Its text form is the canonical 36-character one with upper-case digits:
// stored records, database keys, the engine's host-window names and telemetry rows all
// compare it as text, so only that one form is ever written.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default; // the nil UUID
    constexpr explicit Uuid(const Bytes& bytes)
        : bytes_(bytes)
    {
    }

    // A fresh random version-4 UUID.
    static Uuid random();

    // Reads the 8-4-4-4-12 hexadecimal form; digits of either case are accepted.
    [[nodiscard]] static std::optional<Uuid> parse(std::string_view text);
    [[nodiscard]] static std::optional<Uuid> parse(const char* text);

    // The upper-case canonical form.
    std::string text() const;
    // The same text under the engine interface's name for it.
    std::string uuidString() const { return text(); }

    constexpr const Bytes& bytes() const { return bytes_; }

    friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_ {};
};

} // namespace plenix::platform

template <>
struct std::hash<plenix::platform::Uuid> {
    std::size_t operator()(const plenix::platform::Uuid& uuid) const noexcept;
};
