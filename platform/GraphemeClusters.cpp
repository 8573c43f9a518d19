/*
 * Splits UTF-8 text into user-perceived characters in one forward pass. walk decodes a code point
 * at a time and hands it to a Segmenter, which classifies it through the range tables and decides
 * whether a cluster starts there. The public functions differ only in the limit they pass and in
 * what they keep of the walk. The Segmenter carries state from one code point to the next, so it
 * must see each of them once, in order, from the start of the text.
 */
#include "platform/GraphemeClusters.h"

#include "platform/GraphemeBreakTable.h"

#include <algorithm>
#include <cstdint>

namespace plenix::platform {

namespace {

using grapheme::Break;

struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

// One code point at the start of `text`; a byte that does not begin a well-formed
// sequence stands for itself as U+FFFD.
Decoded decodeOne(std::string_view text)
{
    // Unsigned, since a plain char may be negative and would upset the comparisons below.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value each length may encode. C0 80 decodes to 0, below 0x80, so it is refused
    // as overlong.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (text.size() < length)
        return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        // Only the lead byte is given up, so the bytes after it are decoded again on their own: E2
        // 41 42 gives U+FFFD, then A, then B.
        if ((byte(i) & 0xC0) != 0x80)
            return {0xFFFD, 1};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {0xFFFD, 1};
    return {value, length};
}

Break breakOf(char32_t c)
{
    // Hangul syllables are computed, not looked up. They come in blocks of 28 whose first member
    // has no trailing consonant, so U+AC00 is lv and U+AC01 is lvt.
    if (c >= 0xAC00 && c <= 0xD7A3)
        return (c - 0xAC00) % 28 == 0 ? Break::lv : Break::lvt;
    const auto* end = grapheme::breakRanges + grapheme::breakRangeCount;
    // Finds the first range that starts after c, which leaves the one before it as the only
    // candidate. This needs the table sorted by first, without overlaps.
    const auto* range = std::upper_bound(grapheme::breakRanges, end, c,
        [](char32_t value, const grapheme::BreakRange& r) { return value < r.first; });
    if (range == grapheme::breakRanges)
        return Break::other;
    --range;
    return c <= range->last ? range->value : Break::other;
}

bool inRanges(const grapheme::CodePointRange* ranges, std::size_t count, char32_t c)
{
    const auto* range = std::upper_bound(ranges, ranges + count, c,
        [](char32_t value, const grapheme::CodePointRange& r) { return value < r.first; });
    return range != ranges && c <= (range - 1)->last;
}

bool pictographic(char32_t c)
{
    return inRanges(grapheme::pictographicRanges, grapheme::pictographicRangeCount, c);
}

bool conjunctConsonant(char32_t c)
{
    return inRanges(grapheme::conjunctConsonantRanges, grapheme::conjunctConsonantRangeCount, c);
}

// Walks the boundaries of extended grapheme clusters by the standard's rules, with the
// rule that keeps Indic conjuncts (consonant, virama, consonant) together.
class Segmenter {
public:
    // Whether a cluster boundary lies before `c`, given everything before it.
    bool boundaryBefore(char32_t c)
    {
        const Break current = breakOf(c);
        const bool currentPictographic = pictographic(c);
        const bool consonant = conjunctConsonant(c);
        // decide reads the state left by earlier code points, so it must run before advance
        // replaces it.
        const bool boundary = first_ || decide(current, currentPictographic, consonant);
        advance(c, current, currentPictographic, consonant);
        return boundary;
    }

private:
    // The first test that matches wins, so their order matters: CR LF stays whole only because
    // that pair is tested before the breaks around controls.
    bool decide(Break current, bool currentPictographic, bool consonant) const
    {
        if (previous_ == Break::cr && current == Break::lf)
            return false;
        if (previous_ == Break::control || previous_ == Break::cr || previous_ == Break::lf)
            return true;
        if (current == Break::control || current == Break::cr || current == Break::lf)
            return true;
        if (previous_ == Break::l
            && (current == Break::l || current == Break::v || current == Break::lv || current == Break::lvt))
            return false;
        if ((previous_ == Break::lv || previous_ == Break::v) && (current == Break::v || current == Break::t))
            return false;
        if ((previous_ == Break::lvt || previous_ == Break::t) && current == Break::t)
            return false;
        if (current == Break::extend || current == Break::zwj || current == Break::spacingMark)
            return false;
        if (previous_ == Break::prepend)
            return false;
        if (consonant && conjunct_ == Conjunct::linked)
            return false;
        if (previous_ == Break::zwj && currentPictographic && pictographicBeforeZwj_)
            return false;
        // Indicators pair up from the start of their run: the second sees a count of 1 and joins,
        // the third sees 2 and starts a new cluster.
        if (previous_ == Break::regionalIndicator && current == Break::regionalIndicator)
            return regionalIndicators_ % 2 == 0;
        return true;
    }

    void advance(char32_t c, Break current, bool currentPictographic, bool consonant)
    {
        // Conjuncts: a consonant, then extenders with at least one virama among them.
        if (consonant)
            conjunct_ = Conjunct::consonant;
        else if (grapheme::isConjunctLinker(c) && conjunct_ != Conjunct::none)
            conjunct_ = Conjunct::linked;
        else if (current != Break::zwj
            && !inRanges(grapheme::conjunctExtenderRanges, grapheme::conjunctExtenderRangeCount, c))
            conjunct_ = Conjunct::none;

        // Emoji ZWJ sequences: a pictograph, any extenders, then the joiner.
        if (currentPictographic)
            pictographicRun_ = true;
        else if (current != Break::extend)
            pictographicRun_ = false;
        // wasInRun_ still describes the code point before this one. The joiner has just cleared
        // pictographicRun_, so that flag cannot be used here.
        pictographicBeforeZwj_ = current == Break::zwj && wasInRun_;
        wasInRun_ = pictographicRun_;
        regionalIndicators_ = current == Break::regionalIndicator ? regionalIndicators_ + 1 : 0;
        previous_ = current;
        first_ = false;
    }

    enum class Conjunct { none, consonant, linked };

    bool first_ = true;
    Conjunct conjunct_ = Conjunct::none;
    Break previous_ = Break::other;
    bool pictographicRun_ = false;
    bool wasInRun_ = false;
    bool pictographicBeforeZwj_ = false;
    std::size_t regionalIndicators_ = 0;
};

struct Walked {
    std::size_t bytes;
    std::size_t clusters;
};

// Walks at most `limit` clusters from the start of `text`, telling `boundary` the offset
// at which each cluster after the first begins.
template <class Boundary>
Walked walk(std::string_view text, std::size_t limit, Boundary&& boundary)
{
    Segmenter segmenter;
    std::size_t clusters = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const Decoded decoded = decodeOne(text.substr(offset));
        if (segmenter.boundaryBefore(decoded.codePoint)) {
            if (clusters > 0)
                boundary(offset);
            // Tested only at a boundary, so the last cluster keeps its trailing marks: with a
            // limit of 1, "e", U+0301, "x" stops at offset 3.
            if (clusters == limit)
                return {offset, clusters};
            ++clusters;
        }
        offset += decoded.length;
    }
    return {text.size(), clusters};
}

Walked walk(std::string_view text, std::size_t limit)
{
    return walk(text, limit, [](std::size_t) {});
}

} // namespace

std::string_view graphemePrefix(std::string_view text, std::size_t count)
{
    return text.substr(0, walk(text, count).bytes);
}

std::size_t graphemeCount(std::string_view text)
{
    // Text never has more clusters than bytes, so this limit cannot cut the walk short.
    return walk(text, text.size()).clusters;
}

std::vector<std::size_t> graphemeEnds(std::string_view text)
{
    std::vector<std::size_t> ends;
    // A cluster ends where the next begins. The last has no successor, so its end is added after
    // the walk.
    const Walked walked = walk(text, text.size(), [&](std::size_t offset) { ends.push_back(offset); });
    if (walked.clusters > 0)
        ends.push_back(text.size());
    return ends;
}

} // namespace plenix::platform
