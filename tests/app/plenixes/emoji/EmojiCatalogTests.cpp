// The emoji catalogue over the built-in table: the table as generated, its parse into entries
// and groups, exact symbol lookups, and search as the picker runs it on every keystroke.

#include "app/plenixes/emoji/EmojiCatalog.h"
#include "app/plenixes/emoji/EmojiTable.h"

#include <QCryptographicHash>
#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace plenix::emoji {
namespace {

// Flattens groups into entry names, keeping group order and the order inside each group, so that a
// comparison also checks the sequence.
std::vector<std::string> names(const EmojiGroups& groups)
{
    std::vector<std::string> result;
    for (const EmojiGroup& group : groups) {
        for (const EmojiEntry& entry : group.entries)
            result.push_back(entry.name);
    }
    return result;
}

// Written as escapes because a black flag is followed here by tag characters, which are invisible
// in an editor.
const std::string wales = "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F";

} // namespace

TEST(EmojiTable, IsTheGeneratedTextByteForByte)
{
    const std::string_view table = emojiTableText();
    EXPECT_EQ(table.size(), 460678u);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(table.data(), qsizetype(table.size())), QCryptographicHash::Sha256);
    // The digest catches any changed byte. The size and line counts around it give a more telling
    // failure when the table was cut or its line ends converted.
    EXPECT_EQ(digest.toHex().toStdString(), "31141fd63f9cc81085b803ab90a1a581a198cc2644b37db854de1e5c12e1d04c");
    // 3654 breaks and none at the end make 3655 lines, the number of entries the catalogue test
    // expects.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3654);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\r'), 0);
    EXPECT_NE(table.back(), '\n');
}

TEST(EmojiCatalog, HoldsEveryFullyQualifiedEmojiInNineContiguousGroups)
{
    const std::vector<EmojiEntry>& all = EmojiCatalog::all();
    ASSERT_EQ(all.size(), 3655u);
    // The nine sizes add up to 3655, so no entry is left outside a group. Comparing the pairs as a
    // list fixes the group order as well.
    const std::vector<std::pair<std::string, std::size_t>> expected {{"Smileys & Emotion", 166},
        {"People & Body", 2148}, {"Animals & Nature", 152}, {"Food & Drink", 133}, {"Travel & Places", 218},
        {"Activities", 85}, {"Objects", 261}, {"Symbols", 223}, {"Flags", 269}};
    std::vector<std::pair<std::string, std::size_t>> groups;
    for (const EmojiGroup& group : EmojiCatalog::groups())
        groups.emplace_back(group.name, group.entries.size());
    EXPECT_EQ(groups, expected);

    // Sets drop duplicates, so sizes equal to the entry count prove that no symbol or name occurs
    // twice. A lookup by symbol thus has one possible answer.
    std::set<std::string> symbols, entryNames;
    const char* const tones[] = {"🏻", "🏼", "🏽", "🏾", "🏿"};
    std::size_t skinTones = 0, variationSelectors = 0;
    for (const EmojiEntry& entry : all) {
        symbols.insert(entry.symbol);
        entryNames.insert(entry.name);
        // Counts entries, not modifiers: a symbol with two skin tones adds one. The U+FE0F count
        // works the same way.
        const bool toned = std::any_of(std::begin(tones), std::end(tones),
            [&](const char* tone) { return entry.symbol.find(tone) != std::string::npos; });
        skinTones += toned ? 1 : 0;
        variationSelectors += entry.symbol.find("\uFE0F") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(symbols.size(), all.size());
    EXPECT_EQ(entryNames.size(), all.size());
    EXPECT_EQ(skinTones, 1785u);
    EXPECT_EQ(variationSelectors, 1049u);
}

TEST(EmojiCatalog, RowsKeepTheirFieldsAndSearchTextsAreNormalised)
{
    struct Row {
        std::string symbol, name, group, searchText, id;
    };
    // The search text is the symbol, the name and the keywords, in lower case and without accents.
    // A colon becomes a blank, so "flag: Réunion" turns into "flag  reunion" with two blanks. The
    // id joins the symbol's code points in hex and, unlike the search text, keeps fe0f.
    const std::vector<Row> rows {
        {"😀", "grinning face", "Smileys & Emotion", "😀 grinning face face | grin | grinning face | grinning face",
            "emoji.option.1f600"},
        {"👋🏻", "waving hand: light skin tone", "People & Body",
            "👋🏻 waving hand  light skin tone hand | light skin tone | wave | waving | waving hand  light skin "
            "tone",
            "emoji.option.1f44b-1f3fb"},
        // U+FE0F goes, the enclosing keycap stays.
        {"#️⃣", "keycap: #", "Symbols", "#⃣ keycap  # keycap | keycap  #", "emoji.option.23-fe0f-20e3"},
        {"🇷🇪", "flag: Réunion", "Flags", "🇷🇪 flag  reunion flag | flag  reunion", "emoji.option.1f1f7-1f1ea"},
        {wales, "flag: Wales", "Flags", wales + " flag  wales flag | flag  wales",
            "emoji.option.1f3f4-e0067-e0062-e0077-e006c-e0073-e007f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const EmojiEntry* entry = EmojiCatalog::entry(row.symbol);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(*entry, (EmojiEntry {row.symbol, row.name, row.group, row.searchText}));
        EXPECT_EQ(entry->accessibilityID(), row.id);
    }
    EXPECT_EQ(EmojiCatalog::all().front().symbol, "😀");
    EXPECT_EQ(EmojiCatalog::all().back().symbol, wales);
}

TEST(EmojiCatalog, LooksSymbolsUpExactlyAndFallsBackToTheHouse)
{
    // Lookups compare the exact sequence: U+2764 alone finds nothing, with U+FE0F it does.
    EXPECT_EQ(EmojiCatalog::entry("\u2764"), nullptr) << "the catalogue's heart carries U+FE0F";
    ASSERT_NE(EmojiCatalog::entry("\u2764\uFE0F"), nullptr);
    EXPECT_EQ(EmojiCatalog::entry("hello"), nullptr);
    EXPECT_EQ(EmojiCatalog::entry(""), nullptr);
    // Bytes that aren't valid UTF-8 count as an unknown symbol.
    EXPECT_EQ(EmojiCatalog::entry("\xFF\xFE"), nullptr);

    EXPECT_EQ(EmojiCatalog::displaySymbol(std::nullopt), "🏡");
    EXPECT_EQ(EmojiCatalog::displaySymbol(""), "🏡");
    EXPECT_EQ(EmojiCatalog::displaySymbol("not an emoji"), "🏡");
    // A near miss isn't completed with U+FE0F; it gets the house like any unknown text.
    EXPECT_EQ(EmojiCatalog::displaySymbol("\u2764"), "🏡");
    EXPECT_EQ(EmojiCatalog::displaySymbol("🇷🇪"), "🇷🇪");
    // The fallback has to be a catalogue entry itself, so that code looking up a displayed symbol
    // finds it.
    EXPECT_NE(EmojiCatalog::entry(EmojiCatalog::fallbackSymbol), nullptr);
}

TEST(EmojiCatalogSearch, QueriesWithoutTermsAnswerTheWholeCatalogueItself)
{
    // Blanks, tabs, line breaks, colons, underscores and the ideographic space U+3000 only
    // separate terms, so none of these queries contains one.
    for (const char* query : {"", "   ", "_:", "__::_", "\t\n", "\u3000"}) {
        SCOPED_TRACE(query);
        // Compares addresses, not contents: the catalogue's own groups are handed out, with no
        // copy made.
        EXPECT_EQ(EmojiCatalog::search(query).get(), &EmojiCatalog::groups());
    }
}

TEST(EmojiCatalogSearch, MatchesEveryTermFoldedAsSubstringsInCatalogueOrder)
{
    struct Case {
        const char* query;
        std::vector<std::string> groups;
        std::vector<std::string> names;
    };
    // Case and accents are folded in the query too, whether é is one character or e plus U+0301.
    // Terms may come in any order, as "wales flag" shows. The plain hand also finds its five skin
    // tones, since their symbols contain it, while "#" is an ordinary term and not a separator.
    const std::vector<Case> cases {
        {"reunion", {"Flags"}, {"flag: Réunion"}},
        {"Réunion", {"Flags"}, {"flag: Réunion"}},
        {"REUNION", {"Flags"}, {"flag: Réunion"}},
        {"Re\u0301union", {"Flags"}, {"flag: Réunion"}},
        {"flag: wales", {"Flags"}, {"flag: Wales"}},
        {"FLAG: WaLeS", {"Flags"}, {"flag: Wales"}},
        {"wales flag", {"Flags"}, {"flag: Wales"}},
        {"flag_wales", {"Flags"}, {"flag: Wales"}},
        {"👋", {"People & Body"},
            {"waving hand", "waving hand: light skin tone", "waving hand: medium-light skin tone",
                "waving hand: medium skin tone", "waving hand: medium-dark skin tone", "waving hand: dark skin tone"}},
        {"keycap #", {"Symbols"}, {"keycap: #"}},
        {"zzzz no such emoji", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // A search without matches still returns an object, an empty list, so the result can be
        // dereferenced unchecked.
        const auto results = EmojiCatalog::search(c.query);
        std::vector<std::string> groups;
        for (const EmojiGroup& group : *results)
            groups.push_back(group.name);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(names(*results), c.names);
    }
}

TEST(EmojiCatalogSearch, ResultsSpanGroupsInTableOrderWithoutEmptyOnes)
{
    const auto results = EmojiCatalog::search("heart");
    // With a single group the order across groups would go untested.
    ASSERT_GT(results->size(), 1u);
    std::size_t previous = 0;
    for (const EmojiGroup& group : *results) {
        EXPECT_FALSE(group.entries.empty());
        for (const EmojiEntry& entry : group.entries) {
            EXPECT_EQ(entry.group, group.name);
            // entry() points into the storage of all(), so the difference from data() is the
            // entry's position in the table.
            const auto index = std::size_t(&*EmojiCatalog::entry(entry.symbol) - EmojiCatalog::all().data());
            // Greater or equal, because the first entry may sit at index 0, where previous starts.
            EXPECT_GE(index, previous);
            previous = index;
        }
    }
}

TEST(EmojiCatalogSearch, OnlyTheFirst128CharactersOfAQueryCount)
{
    // 128 characters of "a wales" padding end inside the blanks; what follows would match nothing.
    const std::string head = "wales" + std::string(123, ' ');
    ASSERT_EQ(head.size(), 128u);
    // 200 characters in all; if the x's counted, no entry would match.
    const std::string query = head + std::string(72, 'x');
    EXPECT_EQ(names(*EmojiCatalog::search(query)), names(*EmojiCatalog::search(head)));
    EXPECT_EQ(names(*EmojiCatalog::search(query)), std::vector<std::string> {"flag: Wales"});
    // Characters, not bytes: flags of eight bytes each count one apiece.
    std::string flags;
    // Each round adds a flag and a blank, two characters but nine bytes. 64 rounds fill the 128
    // characters exactly, so the "zzz" added below falls outside.
    for (int i = 0; i < 64; ++i)
        flags += "🇷🇪 ";
    ASSERT_GT(flags.size(), 128u * 4);
    EXPECT_EQ(names(*EmojiCatalog::search(flags + "zzz")), std::vector<std::string> {"flag: Réunion"});
    // 20 rounds are 180 bytes but only 40 characters. "wales" therefore still counts, and no entry
    // matches both terms; a limit of 128 bytes would cut it off and find Réunion.
    EXPECT_TRUE(EmojiCatalog::search(flags.substr(0, 20 * 9) + "wales")->empty());
}

TEST(EmojiCatalog, ConcurrentFirstUseBuildsOneCatalogue)
{
    // Each thread gets the same objects; a second build would hand out different addresses.
    std::vector<std::thread> threads;
    // Sized beforehand, so each thread writes its own slot and needs no lock. The index is
    // captured by value because the loop goes on changing it.
    std::vector<const void*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            EmojiCatalog::prepare();
            seen[i] = EmojiCatalog::entry("😀");
        });
    // Joining first makes the threads' writes visible to the checks below.
    for (std::thread& thread : threads)
        thread.join();
    // The grinning face is the first entry, so each thread's pointer has to be the address of
    // front().
    for (const void* address : seen)
        EXPECT_EQ(address, &EmojiCatalog::all().front());
}

} // namespace plenix::emoji
