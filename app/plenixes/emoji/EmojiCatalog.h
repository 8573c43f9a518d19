#pragma once

// The closed list of emoji a plenix may wear, with a name, a group and search keywords for each.
// Parsed once from the built-in table on first use; afterwards immutable and shared by every
// thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::emoji {

struct EmojiEntry {
    std::string symbol;
    std::string name;
    std::string group;
    // The normalised symbol, name and keywords that search matches against.
    std::string searchText;

    // "emoji.option." and the symbol's code points in lower-case hex, joined by "-".
    [[nodiscard]] std::string accessibilityID() const;

    friend bool operator==(const EmojiEntry&, const EmojiEntry&) = default;
};

struct EmojiGroup {
    std::string name;
    std::vector<EmojiEntry> entries;

    friend bool operator==(const EmojiGroup&, const EmojiGroup&) = default;
};

using EmojiGroups = std::vector<EmojiGroup>;

class EmojiCatalog {
public:
    EmojiCatalog() = delete;

    static constexpr std::string_view fallbackSymbol = "\xF0\x9F\x8F\xA1"; // U+1F3E1 house with garden

    // Every entry in table order.
    [[nodiscard]] static const std::vector<EmojiEntry>& all();
    // The whole catalogue by group, in table order.
    [[nodiscard]] static const EmojiGroups& groups();
    // The groups of the entries whose search text holds every term of `query`. A query without
    // terms answers `groups` itself (the same object), so clearing a search copies nothing.
    [[nodiscard]] static std::shared_ptr<const EmojiGroups> search(std::string_view query);
    // The entry whose symbol is exactly `symbol`; null when the catalogue has none.
    [[nodiscard]] static const EmojiEntry* entry(std::string_view symbol);
    // The stored emoji when the catalogue holds it, else the fallback.
    [[nodiscard]] static std::string_view displaySymbol(std::optional<std::string_view> stored);
    // Builds the groups and the symbol index now, so a window's first picker and first symbol
    // check find them ready. Safe from any thread.
    static void prepare();

    // Case- and diacritic-folded, without U+FE0F, with "_" and ":" as blanks: the one form that
    // entries and queries are compared in.
    [[nodiscard]] static std::string normalized(std::string_view text);

    // How many user-perceived characters of a query count.
    static constexpr std::size_t queryLimit = 128;

private:
    static EmojiGroups grouped(const std::vector<const EmojiEntry*>& entries);
    static const std::shared_ptr<const EmojiGroups>& sharedGroups();
};

} // namespace plenix::emoji
