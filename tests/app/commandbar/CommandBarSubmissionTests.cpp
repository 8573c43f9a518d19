/*
 * Checks how an intent becomes either one address to open or a refusal with a sentence for the
 * user. A table drives most of it: outcome calls make with a fixed target and endpoint and folds
 * success and failure into one string, so that each row names just the text it expects. Typed
 * addresses and searches are normalised and measured, while a bookmark is compared with its
 * current state. Further tests cover how the search address is built and when the environment may
 * name another endpoint.
 */
#include "app/commandbar/CommandBarSubmission.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plenix::commandbar {
namespace {

using I = CommandBarIntent;

const CommandBarTarget target {CommandBarTarget::NewTab {library::PlenixIdentity {}}};
// Carries an old query and a fragment on purpose: searches must replace the first and keep the
// second.
const std::string endpoint = "https://search.test/find?old=1#top";
const library::BookmarkFixture dockBookmark {"B1", "Docs", "docs.test/a"};

// The address an intent opens, or the sentence of its refusal.
std::string outcome(const CommandBarIntent& intent,
    const std::optional<library::BookmarkFixture>& bookmark = std::nullopt)
{
    const auto submission = CommandBarSubmission::make(target, intent, bookmark, endpoint);
    if (!submission)
        return std::string(describe(submission.error()));
    // The target must come through unchanged. This is an EXPECT because a fatal assertion cannot
    // be used in a function that returns a value.
    EXPECT_EQ(submission->target, target);
    return submission->address;
}

TEST(CommandBarSubmission, IntentsOpenOneCheckedAddressOrAreRefused)
{
    const std::string tooLong = "This destination is too long to save. Shorten it and try again.";
    const std::string longest = "a.test/" + std::string(CommandBarSubmission::longestAddress - 15, 'x');
    ASSERT_EQ(("https://" + longest).size(), CommandBarSubmission::longestAddress);
    // The limit counts bytes, not characters: 5,462 characters of three bytes make 16,386 bytes,
    // just over 16,384.
    std::string threeByteCharacters;
    for (int i = 0; i < 5462; ++i)
        threeByteCharacters += "\u20ac";
    struct Row {
        const char* name;
        CommandBarIntent intent;
        std::optional<library::BookmarkFixture> bookmark;
        std::string outcome;
    };
    // Length is checked on the text as typed and again on the result. Blanks up to the limit plus
    // one letter are refused, though trimming would leave one byte, and 6,000 blanks in a search
    // grow to 18,000 bytes as %20. A bookmark must match in id and address, while its title may
    // differ. Bookmark and revisit addresses pass as they were stored, even without a scheme or
    // with ftp.
    const std::vector<Row> rows {
        {"typed address", {I::OpenURL {" example.com "}}, std::nullopt, "https://example.com"},
        {"typed credentials are dropped", {I::OpenURL {"https://me:pw@a.test/x"}}, std::nullopt, "https://a.test/x"},
        {"16,384 bytes", {I::OpenURL {"https://" + longest}}, std::nullopt, "https://" + longest},
        {"16,384 bytes once normalised", {I::OpenURL {longest}}, std::nullopt, "https://" + longest},
        {"16,385 bytes once normalised", {I::OpenURL {longest + "x"}}, std::nullopt, tooLong},
        {"16,385 bytes typed", {I::OpenURL {std::string(CommandBarSubmission::longestAddress, ' ') + "a"}},
            std::nullopt, tooLong},
        {"5,462 three-byte characters", {I::OpenURL {threeByteCharacters}}, std::nullopt, tooLong},
        {"blank address", {I::OpenURL {"  "}}, std::nullopt, "Enter a valid HTTP or HTTPS address."},
        {"other scheme", {I::OpenURL {"mailto:a@b.c"}}, std::nullopt, "Enter a valid HTTP or HTTPS address."},
        {"words as an address", {I::OpenURL {"two words"}}, std::nullopt, "Enter a valid HTTP or HTTPS address."},
        {"search", {I::SearchOnGoogle {"a b+c"}}, std::nullopt, "https://search.test/find?q=a%20b%2Bc#top"},
        {"search keeps its edge blanks", {I::SearchOnGoogle {" a&b=c "}}, std::nullopt,
            "https://search.test/find?q=%20a%26b%3Dc%20#top"},
        {"search of UTF-8", {I::SearchOnGoogle {"caf\u00e9?"}}, std::nullopt,
            "https://search.test/find?q=caf%C3%A9?#top"},
        {"blank search", {I::SearchOnGoogle {" \n"}}, std::nullopt, "Enter a search term."},
        {"search too long once encoded", {I::SearchOnGoogle {std::string(6000, ' ') + "x"}}, std::nullopt, tooLong},
        {"bookmark", {I::OpenBookmark {"B1", "docs.test/a"}}, dockBookmark, "docs.test/a"},
        {"retitled bookmark", {I::OpenBookmark {"B1", "docs.test/a"}},
            library::BookmarkFixture {"B1", "Renamed", "docs.test/a"}, "docs.test/a"},
        {"moved bookmark", {I::OpenBookmark {"B1", "docs.test/a"}},
            library::BookmarkFixture {"B1", "Docs", "docs.test/b"},
            "This bookmark has changed. Choose a current result."},
        {"removed bookmark", {I::OpenBookmark {"B1", "docs.test/a"}}, std::nullopt,
            "This bookmark has changed. Choose a current result."},
        {"another bookmark", {I::OpenBookmark {"B1", "docs.test/a"}},
            library::BookmarkFixture {"B2", "Docs", "docs.test/a"},
            "This bookmark has changed. Choose a current result."},
        {"revisit", {I::Revisit {CommandBarVisit {platform::Uuid {}, {}, "ftp://kept.test", "", {}, 1}}}, std::nullopt,
            "ftp://kept.test"},
        {"switch to tab", {I::SwitchToTab {"t"}}, std::nullopt, "Choose a web address or a Google search."},
        {"switch plenix", {I::SwitchPlenix {}}, std::nullopt, "Choose a web address or a Google search."},
        {"reveal", {I::Reveal {{}, {}, true}}, std::nullopt, "Choose a web address or a Google search."},
        {"reopen", {I::Reopen {}}, std::nullopt, "Choose a web address or a Google search."},
        {"change theme", {I::ChangeTheme {}}, std::nullopt, "Choose a web address or a Google search."},
        {"send feedback", {I::SendFeedback {}}, std::nullopt, "Choose a web address or a Google search."},
    };
    // The row's name goes into the failure message, since the loop would otherwise not show which
    // case failed.
    for (const Row& row : rows)
        EXPECT_EQ(outcome(row.intent, row.bookmark), row.outcome) << row.name;
}

TEST(CommandBarSubmission, SearchAddressReplacesTheEndpointsQuery)
{
    EXPECT_EQ(CommandBarSubmission::searchURL("a b+c", CommandBarSubmission::google()),
        "https://www.google.com/search?q=a%20b%2Bc");
    // The whole old query goes, both a and b, while the port and path stay.
    EXPECT_EQ(CommandBarSubmission::searchURL("x", "http://127.0.0.1:8123/s?a=1&b=2"), "http://127.0.0.1:8123/s?q=x");
    // An endpoint that is no address gives a refusal as a value and no half-built address.
    EXPECT_EQ(CommandBarSubmission::searchURL("x", "not an endpoint"),
        std::unexpected(SubmissionRefusal::unsearchable));
}

TEST(CommandBarSubmission, TestModeMayNameAnHttpEndpointOnTheLoopbackAddress)
{
    struct Row {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string endpoint;
    };
    const std::string loopback = "http://127.0.0.1:8123/path";
    const std::vector<Row> rows {
        {"test endpoint", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SEARCH_ENDPOINT", loopback}}, loopback},
        {"https", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SEARCH_ENDPOINT", "https://127.0.0.1:8123/path"}},
            CommandBarSubmission::google()},
        {"loopback name", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SEARCH_ENDPOINT", "http://localhost:8123/path"}},
            CommandBarSubmission::google()},
        {"test mode true", {{"PLENIX_TEST_MODE", "true"}, {"PLENIX_TEST_SEARCH_ENDPOINT", loopback}},
            CommandBarSubmission::google()},
        {"no test mode", {{"PLENIX_TEST_SEARCH_ENDPOINT", loopback}}, CommandBarSubmission::google()},
        {"unparsable", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SEARCH_ENDPOINT", "http://127.0.0.1:80/a b"}},
            CommandBarSubmission::google()},
        {"nothing", {}, "https://www.google.com/search"},
    };
    for (const Row& row : rows) {
        // Stands in for the process environment, so the test never touches real variables. A
        // missing name gives nullopt, which differs from an empty value.
        const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            const auto found = row.environment.find(std::string(name));
            return found == row.environment.end() ? std::nullopt : std::optional(found->second);
        };
        EXPECT_EQ(CommandBarSubmission::searchEndpoint(lookup), row.endpoint) << row.name;
    }
}

} // namespace
} // namespace plenix::commandbar
