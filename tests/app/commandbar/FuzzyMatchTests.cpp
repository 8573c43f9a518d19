/*
 * Pins how a query is rated against a candidate, first by exact scores for single pairs and then
 * by the order of scores. Both texts pass through platform::Characters, so an accent written as a
 * separate mark still belongs to its letter.
 */
#include "app/commandbar/FuzzyMatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plenix::commandbar {
namespace {

using FuzzyMatch::Score;

std::optional<Score> score(std::string candidate, std::string query)
{
    return FuzzyMatch::score(platform::Characters(std::move(candidate)), platform::Characters(std::move(query)));
}

TEST(FuzzyMatch, GreedyLeftmostMatchIsRated)
{
    struct Row {
        std::string candidate;
        std::string query;
        // For "rep" in "report.pdf": tier 1 as a prefix, two adjacent pairs, one word start. A
        // full match is tier 2. An empty query or letters out of order give no score.
        std::optional<Score> score;
    };
    const std::vector<Row> rows {
        {"report.pdf", "rep", Score {1, 2, 1}},
        {"report.pdf", "rp", Score {0, 0, 1}},
        {"report.pdf", "pd", Score {0, 0, 0}}, // the p of "report", not the one after the dot
        {"a-b", "b", Score {0, 0, 1}},
        {"ab", "b", Score {0, 0, 0}},
        {"a-b", "a-b", Score {2, 2, 2}},
        {"report.pdf", "report.pdf", Score {2, 9, 2}},
        {"e\u0301t\u00e9", "e\u0301", Score {1, 0, 1}}, // one character, not an e and a mark
        {"report", "", std::nullopt},
        {"ab", "abc", std::nullopt},
        {"report", "rx", std::nullopt},
        {"report", "tr", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(score(row.candidate, row.query), row.score) << row.candidate << " / " << row.query;
}

// A later number counts only when the earlier ones are equal.
TEST(FuzzyMatch, ScoresOrderByTierThenAdjacencyThenBoundaries)
{
    EXPECT_GT((Score {2, 0, 0}), (Score {1, 9, 9}));
    EXPECT_GT((Score {1, 0, 0}), (Score {0, 9, 9}));
    EXPECT_GT((Score {0, 2, 0}), (Score {0, 1, 5}));
    EXPECT_GT((Score {0, 1, 2}), (Score {0, 1, 1}));
    EXPECT_LE((Score {0, 1, 1}), (Score {0, 1, 1}));
}

} // namespace
} // namespace plenix::commandbar
