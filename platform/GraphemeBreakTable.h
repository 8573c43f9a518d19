#pragma once

// Private to the grapheme splitter: the character properties that user-perceived
// character boundaries depend on.

#include <cstddef>
#include <cstdint>

namespace plenix::platform::grapheme {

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
extern const CodePointRange conjunctConsonantRanges[];
extern const std::size_t conjunctConsonantRangeCount;
// Combining marks (with a non-zero combining class) other than the viramas below.
extern const CodePointRange conjunctExtenderRanges[];
extern const std::size_t conjunctExtenderRangeCount;

// The viramas that join two consonants of Bengali, Devanagari, Gujarati, Oriya, Telugu and
// Malayalam into one conjunct.
inline bool isConjunctLinker(char32_t c)
{
    return c == 0x094D || c == 0x09CD || c == 0x0ACD || c == 0x0B4D || c == 0x0C4D || c == 0x0D4D;
}

} // namespace plenix::platform::grapheme
