/*
 * Turns the built-in tab-separated table into entries and answers searches and symbol look-ups
 * from them. The parsed entries, the grouped catalogue and the symbol index are function-local
 * statics, each built on first use from the one before or from the entries, and not changed
 * afterwards, so pointers and views into them stay good. Entries and queries pass through the same
 * normalising step, which is what lets a plain substring test match them.
 */
#include "app/plenixes/emoji/EmojiCatalog.h"

#include "app/plenixes/emoji/EmojiTable.h"
#include "platform/GraphemeClusters.h"
#include "platform/TextFolding.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace plenix::emoji {

namespace {

constexpr std::string_view variationSelector16 = "\xEF\xB8\x8F"; // U+FE0F

// The pieces of `text` between `separator`s; empty pieces are kept only when asked for.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty)
{
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    // The test is <= so that a separator at the very end still yields its empty last piece: "a\t"
    // gives "a" and "" when empty pieces are kept.
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find(separator, begin), text.size());
        if (keepEmpty || end > begin)
            pieces.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

std::vector<EmojiEntry> parseTable(std::string_view table)
{
    std::vector<EmojiEntry> entries;
    for (const std::string_view row : split(table, '\n', false)) {
        const std::vector<std::string_view> fields = split(row, '\t', true);
        // The generator guarantees four fields; a short row is skipped rather than read past.
        if (fields.size() < 4)
            continue;
        std::string search;
        search.reserve(fields[0].size() + fields[1].size() + fields[3].size() + 2);
        search.append(fields[0]).append(" ").append(fields[1]).append(" ").append(fields[3]);
        entries.push_back(
            {std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), EmojiCatalog::normalized(search)});
    }
    return entries;
}

using SymbolIndex = std::unordered_map<std::string_view, const EmojiEntry*>;

// The keys are views into the symbols held by `all()`, so that vector must never change or move.
// If a symbol occurs twice, `emplace` keeps the first entry.
const SymbolIndex& bySymbol()
{
    static const SymbolIndex index = [] {
        SymbolIndex built;
        const std::vector<EmojiEntry>& entries = EmojiCatalog::all();
        built.reserve(entries.size());
        for (const EmojiEntry& entry : entries)
            built.emplace(entry.symbol, &entry);
        return built;
    }();
    return index;
}

// Decodes one UTF-8 sequence at `offset`, moves `offset` past it and appends the code point in
// hex. F0 9F 8F A1 keeps the bits 0, 1F, 0F and 21, which shift together to 1f3e1.
void appendCodePoint(std::string& out, std::string_view utf8, std::size_t& offset)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned char lead = byte(offset);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text is shortened to the bytes there are, so the loop
    // cannot read past them.
    length = std::min(length, utf8.size() - offset);
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (byte(offset + i) & 0x3F);
    offset += length;
    char hex[12];
    const int written = std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(c));
    out.append(hex, static_cast<std::size_t>(written));
}

} // namespace

std::string EmojiEntry::accessibilityID() const
{
    std::string id = "emoji.option.";
    for (std::size_t offset = 0; offset < symbol.size();) {
        if (offset > 0)
            id += '-';
        appendCodePoint(id, symbol, offset);
    }
    return id;
}

// Folding comes first, then the selector is dropped and the two marks become blanks: ":Red_Heart:"
// ends as " red heart ". The outer blanks do no harm, as queries are split at white space.
std::string EmojiCatalog::normalized(std::string_view text)
{
    std::string folded = platform::foldedText(text);
    std::string result;
    result.reserve(folded.size());
    for (std::size_t i = 0; i < folded.size();) {
        if (std::string_view(folded).substr(i, variationSelector16.size()) == variationSelector16) {
            i += variationSelector16.size();
            continue;
        }
        const char c = folded[i++];
        result += c == '_' || c == ':' ? ' ' : c;
    }
    return result;
}

const std::vector<EmojiEntry>& EmojiCatalog::all()
{
    static const std::vector<EmojiEntry> entries = parseTable(emojiTableText());
    return entries;
}

// Copies the entries, so the result does not depend on the pointers passed in. A group is added
// just before its first entry, so no group in the result is empty.
EmojiGroups EmojiCatalog::grouped(const std::vector<const EmojiEntry*>& entries)
{
    EmojiGroups result;
    for (const EmojiEntry* entry : entries) {
        // Only the last group is compared, so each run of a group becomes one group.
        if (result.empty() || result.back().name != entry->group)
            result.push_back({entry->group, {}});
        result.back().entries.push_back(*entry);
    }
    return result;
}

const std::shared_ptr<const EmojiGroups>& EmojiCatalog::sharedGroups()
{
    static const std::shared_ptr<const EmojiGroups> built = [] {
        std::vector<const EmojiEntry*> entries;
        entries.reserve(all().size());
        for (const EmojiEntry& entry : all())
            entries.push_back(&entry);
        return std::make_shared<const EmojiGroups>(grouped(entries));
    }();
    return built;
}

const EmojiGroups& EmojiCatalog::groups()
{
    return *sharedGroups();
}

// The terms are views into `normalizedQuery`, which must outlive them. Each term may match
// anywhere and in any order, inside words too: "hea red" finds an entry whose text holds "red
// heart". The group name is not part of that text.
std::shared_ptr<const EmojiGroups> EmojiCatalog::search(std::string_view query)
{
    const std::string normalizedQuery = normalized(platform::graphemePrefix(query, queryLimit));
    const std::vector<std::string_view> terms = platform::splitAtWhiteSpace(normalizedQuery);
    if (terms.empty())
        return sharedGroups();
    std::vector<const EmojiEntry*> kept;
    for (const EmojiEntry& entry : all()) {
        const std::string_view text = entry.searchText;
        if (std::all_of(terms.begin(), terms.end(),
                [&](std::string_view term) { return text.find(term) != std::string_view::npos; }))
            kept.push_back(&entry);
    }
    return std::make_shared<const EmojiGroups>(grouped(kept));
}

const EmojiEntry* EmojiCatalog::entry(std::string_view symbol)
{
    const SymbolIndex& index = bySymbol();
    const auto found = index.find(symbol);
    return found == index.end() ? nullptr : found->second;
}

// The view returned points into the catalogue or the constant, not into `stored`, so it outlives
// the caller's text.
std::string_view EmojiCatalog::displaySymbol(std::optional<std::string_view> stored)
{
    if (stored) {
        if (const EmojiEntry* found = entry(*stored))
            return found->symbol;
    }
    return fallbackSymbol;
}

void EmojiCatalog::prepare()
{
    (void)groups();
    // Looking the fallback up builds the symbol index.
    (void)entry(fallbackSymbol);
}

} // namespace plenix::emoji
