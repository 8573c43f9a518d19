#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::library {

// A 128-bit UUID. Its text form is the canonical 36-character one with upper-case
// digits: payloads and database keys are compared as text, so only one form is written.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default; // the nil UUID
    constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) { }

    // A fresh random version-4 UUID.
    static Uuid random();

    // Reads the 8-4-4-4-12 hexadecimal form; lower-case digits are accepted.
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const;
    constexpr const Bytes& bytes() const { return bytes_; }

    friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_ {};
};

} // namespace plenix::library

template <>
struct std::hash<plenix::library::Uuid> {
    std::size_t operator()(const plenix::library::Uuid& uuid) const noexcept;
};
