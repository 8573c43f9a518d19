/*
 * Checks how a PlenixCreation draft becomes a record or is refused. validName judges the name by
 * counting graphemes, while record also consults the emoji lookup it is handed and the theme, and
 * answers with one of two messages. The draft helper fills in an acceptable emoji and theme, so a
 * test only states what it varies. Besides the limits, the tests pin the trimming of names and the
 * order in which problems are reported.
 */
#include "app/library/creation/PlenixCreation.h"
#include "app/library/navigation/GraphemeClusters.h"

#include <gtest/gtest.h>

#include <set>

namespace plenix::library {
namespace {

themes::ThemePreference supportedTheme()
{
    return themes::ThemePreference(themes::ThemeSeed::rose(), std::nullopt, themes::ThemeAppearance::system,
        themes::ThemeBackground::solid);
}

// A stand-in catalogue of a few symbols, as the emoji table would answer.
bool catalogued(std::string_view symbol)
{
    // The transparent comparator std::less<> lets contains search with a string_view directly,
    // without building a std::string first.
    static const std::set<std::string, std::less<>> symbols {"🏡", "🚀", "👩‍👩‍👧‍👦", "🇫🇷"};
    return symbols.contains(symbol);
}

// Needed for units of several bytes, since the std::string fill constructor repeats only a single
// char.
std::string repeated(std::string_view text, std::size_t count)
{
    std::string result;
    for (std::size_t index = 0; index < count; ++index)
        result += text;
    return result;
}

// Every call takes a new identity, so two drafts with the same name are still different drafts.
PlenixCreation draft(std::string name, std::string emoji = "🏡")
{
    return PlenixCreation {Identity<PlenixTag> {}, std::move(name), std::move(emoji), supportedTheme()};
}

constexpr std::string_view nameMessage = "Enter a plenix name of 1–256 characters.";
// One text covers both the emoji and the theme, so a test that expects it has to keep the other of
// the two valid.
constexpr std::string_view choiceMessage = "Choose a supported emoji and theme.";

TEST(PlenixCreationTest, NameRuleCountsGraphemes)
{
    struct Row {
        const char* name;
        std::string text;
        bool valid;
    };
    // Bytes and code points must not matter: one family emoji takes 25 bytes in UTF-8, so the
    // accepted 256 of them fill 6,400 bytes. The last row adds up to 127 + 1 + 128 = 256 because
    // CR and LF form one grapheme; counted as two they would give 257 and the name would be
    // refused. White space at the ends is not counted, and a name made only of it counts as empty.
    const std::vector<Row> rows {
        {"empty", "", false},
        {"spaces and line breaks", "  \n\t\r\n \u2028\u3000", false},
        {"one letter", "a", true},
        {"256 letters", std::string(256, 'a'), true},
        {"257 letters", std::string(257, 'a'), false},
        {"256 letters inside white space", "\n  " + std::string(256, 'a') + " \t", true},
        {"256 family emoji", repeated("👩‍👩‍👧‍👦", 256), true},
        {"257 family emoji", repeated("👩‍👩‍👧‍👦", 257), false},
        {"256 flags", repeated("🇫🇷", 256), true},
        {"256 skin-tone waves", repeated("👋🏽", 256), true},
        {"256 combining accents", repeated("e\u0301", 256), true},
        {"257 combining accents", repeated("e\u0301", 257), false},
        {"255 letters and a CRLF inside", std::string(127, 'a') + "\r\n" + std::string(128, 'b'), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlenixCreation::validName(row.text), row.valid);
    }
}

// Scripts where Qt's segmenter and the library's used to part: Qt keeps a virama or coeng
// with the next consonant in every script and knew no Unicode 15 letters, while names are
// now counted as every other name and title is, by the standard's rules.
TEST(PlenixCreationTest, NameRuleCountsAsTheLibrarySegmenterDoes)
{
    struct Row {
        const char* name;
        std::string_view unit;
        std::size_t charactersPerUnit;
    };
    const std::vector<Row> rows {
        {"Tamil consonant, pulli, consonant", "\u0B95\u0BCD\u0BB7", 2},
        {"Khmer consonant, coeng, consonant", "\u1780\u17D2\u1780", 2},
        {"Myanmar consonant, virama, consonant", "\u1000\u1039\u1000", 2},
        {"Sinhala consonant, al-lakuna, joiner, consonant", "\u0D9A\u0DCA\u200D\u0DBB", 2},
        {"Kawi letter, killer, letter", "\U00011F04\U00011F41\U00011F05", 2},
        {"Devanagari conjunct stays one", "\u0915\u094D\u0937", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(graphemeCount(row.unit), row.charactersPerUnit);
        // For a unit of two characters 256 / 2 = 128 units fill the limit exactly, and the 129th
        // brings the name to 258. For a unit of one character the step is from 256 to 257. This
        // works because each unit starts a new grapheme when it follows another.
        const std::size_t units = PlenixCreation::maximumNameCharacters / row.charactersPerUnit;
        EXPECT_TRUE(PlenixCreation::validName(repeated(row.unit, units)));
        EXPECT_FALSE(PlenixCreation::validName(repeated(row.unit, units + 1)));
        // record must apply the same count as validName, so that a name refused by one cannot slip
        // through the other.
        EXPECT_FALSE(draft(repeated(row.unit, units + 1)).record(catalogued).has_value());
    }
}

TEST(PlenixCreationTest, RecordFromValidDraft)
{
    // White space around the name is removed, while the three spaces inside it are kept.
    const auto creation = draft("  Trip   planning \n", "🚀");
    const auto record = creation.record(catalogued);
    ASSERT_TRUE(record.has_value()) << record.error().message;
    EXPECT_EQ(record->id, creation.id);
    EXPECT_EQ(record->name, "Trip   planning");
    EXPECT_TRUE(record->open);
    EXPECT_EQ(record->camera, (CameraRecord {.x = 0, .y = 0, .scale = 1.0}));
    EXPECT_EQ(record->emoji, "🚀");
}

TEST(PlenixCreationTest, RefusalsAndTheirOrder)
{
    auto schemaTwo = supportedTheme();
    schemaTwo.schema = 2;
    // Takes the draft by value, so the change of theme stays within the row being built.
    auto withTheme = [](PlenixCreation creation, themes::ThemePreference theme) {
        creation.theme = std::move(theme);
        return creation;
    };
    struct Row {
        const char* name;
        PlenixCreation creation;
        std::string_view message;
    };
    // The third row has a bad name and an unknown emoji at once, and the name is what gets
    // reported. The later rows keep the name valid so that the second message can appear.
    const std::vector<Row> rows {
        {"blank name", draft(" \n "), nameMessage},
        {"257 characters", draft(std::string(257, 'x')), nameMessage},
        {"invalid name and unknown emoji", draft("", "🦄"), nameMessage},
        {"empty emoji", draft("Work", ""), choiceMessage},
        {"emoji not in the catalogue", draft("Work", "🦄"), choiceMessage},
        {"theme of schema 2", withTheme(draft("Work"), schemaTwo), choiceMessage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto record = row.creation.record(catalogued);
        ASSERT_FALSE(record.has_value());
        EXPECT_EQ(record.error().message, row.message);
    }
    // The emoji here is one that catalogued accepts, so the refusal comes from the default-built
    // lookup alone.
    EXPECT_EQ(draft("Work").record(EmojiCatalogLookup {}).error().message, choiceMessage);
}

TEST(PlenixCreationTest, DraftsDifferingOnlyInThemeAreNotEqual)
{
    const auto first = draft("Work");
    // Copying keeps the identity. A second call of draft would produce another id and make the
    // drafts unequal before the theme was ever compared.
    auto second = first;
    EXPECT_EQ(first, second);
    second.theme.appearance = themes::ThemeAppearance::dark;
    EXPECT_NE(first, second);

    // Both comparisons reuse the same origin, so the draft inside decides the result.
    const TemporaryPlenix temporary {Identity<PlenixTag> {}, first};
    EXPECT_EQ(temporary, (TemporaryPlenix {temporary.origin, first}));
    EXPECT_NE(temporary, (TemporaryPlenix {temporary.origin, second}));
}

} // namespace
} // namespace plenix::library
