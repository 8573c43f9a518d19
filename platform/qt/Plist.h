#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace plenix::platform {

struct PlistValue;

// Seconds since 1970-01-01T00:00:00Z.
struct PlistDate {
    std::int64_t secondsSince1970 = 0;
    friend bool operator==(const PlistDate&, const PlistDate&) = default;
};

struct PlistData {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const PlistData&, const PlistData&) = default;
};

struct PlistEntry;
using PlistArray = std::vector<PlistValue>;
// Keys keep their file order; a repeated key keeps its first place and its last value.
using PlistDict = std::vector<PlistEntry>;

struct PlistValue {
    std::variant<std::string, std::int64_t, double, bool, PlistDate, PlistData, PlistArray, PlistDict> value;

    const std::string* string() const { return std::get_if<std::string>(&value); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value); }
    const double* real() const { return std::get_if<double>(&value); }
    const bool* boolean() const { return std::get_if<bool>(&value); }
    const PlistDate* date() const { return std::get_if<PlistDate>(&value); }
    const PlistData* data() const { return std::get_if<PlistData>(&value); }
    const PlistArray* array() const { return std::get_if<PlistArray>(&value); }
    const PlistDict* dict() const { return std::get_if<PlistDict>(&value); }

    // Looks a key up in a dictionary value; none for other kinds or a missing key.
    const PlistValue* find(std::string_view key) const;

    friend bool operator==(const PlistValue&, const PlistValue&) = default;
};

// One key and its value. Not a std::pair: clang cannot instantiate a pair whose member holds a
// vector of that same pair. The members keep pair's names so code reads the same.
struct PlistEntry {
    std::string first;
    PlistValue second;

    friend bool operator==(const PlistEntry&, const PlistEntry&) = default;
};

struct PlistError {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string message;
};

// Parses an XML property list. Malformed input is an error value, never a crash;
// nesting deeper than 256 levels is refused.
[[nodiscard]] std::expected<PlistValue, PlistError> parsePlist(std::string_view bytes);

} // namespace plenix::platform
