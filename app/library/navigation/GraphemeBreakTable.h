#pragma once

// Private to the navigation library: the character properties that user-perceived
// character boundaries depend on.

#include <cstddef>
#include <cstdint>

namespace plenix::library::grapheme {

enum class Break : std::uint8_t {
    other,
    control,
    cr,
    extend,
    l,
    lf,
    lv,
    lvt,
    t,
    v,
    spacingMark,
    prepend,
    regionalIndicator,
    zwj,
};

struct BreakRange {
    char32_t first;
    char32_t last;
    Break value;
};

struct CodePointRange {
    char32_t first;
    char32_t last;
};

extern const BreakRange breakRanges[];
extern const std::size_t breakRangeCount;
extern const CodePointRange pictographicRanges[];
extern const std::size_t pictographicRangeCount;

} // namespace plenix::library::grapheme
