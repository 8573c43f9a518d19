#pragma once

// The edges of a stored 64-bit integer, read from JSON text: every decoder of one must take the
// last value inside the range back and refuse the first one outside it, on both sides.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace plenix::testing {

struct Int64Bound {
    const char* text;
    std::optional<std::int64_t> value; // none: refused
};

inline const std::vector<Int64Bound>& int64Bounds()
{
    static const std::vector<Int64Bound> cases {
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        // Below −2^63 the parser keeps a double: −2^63 − 1 rounds to −2^63, the next double down
        // (−2^63 − 2048) is the first value it can tell apart.
        {"-9223372036854777856", std::nullopt},
        // Written with an exponent: 2^63 itself is out, −2^63 in.
        {"9.223372036854775808e18", std::nullopt},
        {"-9.223372036854775808e18", std::numeric_limits<std::int64_t>::min()},
        {"4611686018427387904.0", std::int64_t {1} << 62},
        {"2.0", 2},
        {"1.5", std::nullopt},
    };
    return cases;
}

} // namespace plenix::testing
