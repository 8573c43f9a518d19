/*
 * Checks how text is normalized for comparison and split into the characters a reader sees.
 * Folding drops case and accents, keeps full-width forms and returns characters along with their
 * word class; graphemeEnds gives the boundaries. Inputs use escapes, so composed and decomposed
 * spellings stay distinct.
 */
#include "platform/GraphemeClusters.h"
#include "platform/TextFolding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::platform {
namespace {

TEST(TextFolding, FoldsCaseAndDiacriticsButNotWidth)
{
    struct Row {
        const char* name;
        std::string text;
        std::string folded;
    };
    // The ligature turns into "fi" through full case folding, as sharp s turns into "ss". An
    // ill-formed byte becomes U+FFFD.
    const std::vector<Row> rows {
        {"ASCII capitals", "Report.PDF", "report.pdf"},
        {"precomposed accent", "Caf\u00e9", "cafe"},
        {"decomposed accent", "Cafe\u0301", "cafe"},
        {"capital with accent", "\u00c9COLE", "ecole"},
        {"sharp s folds to ss", "Stra\u00dfe", "strasse"},
        {"dotted capital I", "\u0130stanbul", "istanbul"},
        {"Greek with tonos", "\u0386\u03b8\u03ae\u03bd\u03b1", "\u03b1\u03b8\u03b7\u03bd\u03b1"},
        {"full-width keeps its width", "\uff21\uff42", "\uff41\uff42"},
        {"ligature is not a compatibility fold", "\ufb01", "fi"},
        {"ill-formed byte", std::string("a\xff", 2), "a\ufffd"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(foldedText(row.text), row.folded) << row.name;
}

TEST(TextFolding, CharactersAreUserPerceivedWithTheirWordClass)
{
    // \U takes exactly eight digits, so the final 1 is a character of its own. The thumb and its
    // skin tone count as one, which makes five.
    const Characters characters = folded("A-\u00e9\U0001F44D\U0001F3FD1");
    ASSERT_EQ(characters.size(), 5u);
    EXPECT_EQ(characters[0], "a");
    EXPECT_EQ(characters[1], "-");
    EXPECT_EQ(characters[2], "e");
    EXPECT_EQ(characters[3], "\U0001F44D\U0001F3FD");
    EXPECT_EQ(characters[4], "1");
    const std::vector<bool> word {true, false, true, false, true};
    for (std::size_t i = 0; i < word.size(); ++i)
        EXPECT_EQ(characters.letterOrNumber(i), word[i]) << i;
    EXPECT_TRUE(folded("").empty());
}

TEST(TextFolding, CanonicallyEquivalentTextsFoldAlike)
{
    EXPECT_EQ(folded("\u00c5ngstr\u00f6m"), folded("A\u030angstro\u0308m"));
    EXPECT_EQ(composedText("e\u0301"), "\u00e9");
}

TEST(TextFolding, TrimsUnicodeWhiteSpaceAndLineBreaks)
{
    // Only the ends are trimmed; the space between the words stays.
    EXPECT_EQ(trimmedWhiteSpace(" \t\n\u00a0word two\u2028\u3000"), "word two");
    EXPECT_EQ(trimmedWhiteSpace(" \r\n "), "");
    EXPECT_TRUE(containsWhiteSpace("a\u00a0b"));
    EXPECT_FALSE(containsWhiteSpace("a\u200bb")); // a zero-width space is not white space
}

TEST(GraphemeEnds, EndOfEveryCharacter)
{
    EXPECT_EQ(graphemeEnds(""), std::vector<std::size_t> {});
    EXPECT_EQ(graphemeEnds("ab"), (std::vector<std::size_t> {1, 2}));
    // Ends are byte offsets: e takes one byte and the combining accent two, so the first character
    // ends at 3 and x at 4.
    EXPECT_EQ(graphemeEnds("e\u0301x"), (std::vector<std::size_t> {3, 4}));
    // A carriage return and line feed form a single character.
    EXPECT_EQ(graphemeEnds("\r\n!"), (std::vector<std::size_t> {2, 3}));
}

} // namespace
} // namespace plenix::platform
