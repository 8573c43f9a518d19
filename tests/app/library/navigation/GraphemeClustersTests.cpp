/*
 * Checks how text is counted and cut in user-perceived characters (grapheme clusters) rather than
 * bytes or code points. Each test walks a table of named rows, so a failure prints the row's name.
 * The first table fixes what counts as one cluster, and the second relies on that count to check
 * that a title is cut at 256 clusters without splitting one.
 */
#include "app/library/navigation/GraphemeClusters.h"
#include "app/library/navigation/HistoryAddresses.h"

#include <gtest/gtest.h>

namespace plenix::library::testing {
namespace {

std::string repeat(std::string_view unit, std::size_t times)
{
    std::string result;
    for (std::size_t i = 0; i < times; ++i)
        result += unit;
    return result;
}

TEST(NavigationGraphemeClusters, CountsUserPerceivedCharacters)
{
    struct Row {
        const char* name;
        std::string text;
        std::size_t count;
    };
    // Bytes that don't decode still count, one each: "a", 0xff, 0xfe and "b" make 4. That literal
    // is written in two pieces because a hex escape takes in every hex digit after it, so the "b"
    // would otherwise join \xfe.
    const std::vector<Row> rows {
        {"empty", "", 0},
        {"ASCII", "Plenix", 6},
        {"CR LF is one", "a\r\nb", 3},
        {"LF CR is two", "\n\r", 2},
        {"combining accent", "e\u0301a", 2},
        {"precomposed", "\u00e9", 1},
        {"Hangul jamo syllable", "\u1100\u1161\u11a8", 1},
        {"Hangul syllable with trailing jamo", "\uac00\u11a8", 1},
        {"two Hangul syllables", "\uac00\uac01", 2},
        {"flag pair", "\U0001F1E9\U0001F1EA", 1},
        {"three regional indicators", "\U0001F1E9\U0001F1EA\U0001F1EB", 2},
        {"four regional indicators", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},
        {"skin tone modifier", "\U0001F44D\U0001F3FD", 1},
        {"family ZWJ sequence", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
        {"ZWJ after a letter breaks", "a\u200D\U0001F469", 2},
        {"emoji with variation selector", "\u2764\uFE0F", 1},
        {"keycap", "1\uFE0F\u20E3", 1},
        {"Devanagari spacing mark", "\u0915\u093F", 1},
        {"prepended mark", "\u0600\u0661", 1},
        {"Devanagari conjunct", "\u0915\u094D\u0937", 1},
        {"conjunct with a nukta before the virama", "\u0915\u093C\u094D\u0937", 1},
        {"virama without a following consonant", "\u0915\u094D a", 3},
        {"an enclosing mark ends the conjunct", "\u0915\u094D\u20E3\u0915", 2},
        {"control characters stand alone", "\t\u0301", 2},
        {"invalid byte counts alone",
            "a\xff\xfe"
            "b",
            4},
        {"truncated sequence", "a\xe2\x82", 3},
        {"overlong encoding", "\xc0\xaf", 2},
        {"CJK", "\u6f22\u5b57", 2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(graphemeCount(row.text), row.count) << row.name;
}

TEST(NavigationGraphemeClusters, TitlesKeepTheirFirst256Characters)
{
    struct Row {
        const char* name;
        std::string title;
        std::string kept;
    };
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // The limit counts clusters, not bytes: 255 letters plus the family sequence make exactly 256,
    // so the whole family stays and "tail" goes. A cut by code points would end inside the family.
    const std::vector<Row> rows {
        {"short", "Plenix", "Plenix"},
        {"exactly 256", std::string(256, 'a'), std::string(256, 'a')},
        {"257 ASCII", std::string(257, 'a'), std::string(256, 'a')},
        {"accents stay with their letters", repeat("e\u0301", 300), repeat("e\u0301", 256)},
        {"a ZWJ sequence is never split", std::string(255, 'a') + family + "tail", std::string(255, 'a') + family},
        {"a flag is never split", repeat("\U0001F1E9\U0001F1EA", 257), repeat("\U0001F1E9\U0001F1EA", 256)},
        {"multi-byte characters", repeat("\u00e9", 260), repeat("\u00e9", 256)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(historyTitle(row.title), row.kept) << row.name;
        // Ties the cut to the counter: whatever is kept must also measure at most 256 by
        // graphemeCount.
        EXPECT_LE(graphemeCount(historyTitle(row.title)), 256u) << row.name;
    }
    // A limit of zero gives an empty string, not the first cluster.
    EXPECT_EQ(graphemePrefix("abc", 0), "");
}

} // namespace
} // namespace plenix::library::testing
