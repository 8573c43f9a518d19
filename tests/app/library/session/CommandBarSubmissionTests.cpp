// Command-bar submissions through the command bar's own check and normaliser, as a regular
// window makes them.

#include "app/commandbar/WebAddress.h"
#include "app/library/session/CommandBarSubmissionCheck.h"
#include "tests/app/library/session/NavigationTesting.h"

namespace plenix::library::testing {
namespace {

    using Target = PlenixLibrarySession::CommandBarTarget;

    class CheckedSubmission : public ::testing::Test, public NavigatingWindow {
    public:
        CheckedSubmission()
            : NavigatingWindow(true, [](PlenixLibrarySessionParameters& parameters) {
                parameters.makeSubmission = checkedCommandBarSubmission;
                parameters.normalizeAddress = [](std::string_view text) { return commandbar::WebAddress::normalized(text); };
                parameters.searchEndpoint = "http://127.0.0.1:8123/find";
            })
        {
        }
        Target newTab() const { return Target {Target::Kind::newTab, shown, std::nullopt}; }
    };

    TEST_F(CheckedSubmission, ATypedAddressLoadsNormalisedInANewFrame)
    {
        ASSERT_TRUE(session().submit({CommandBarIntent::OpenURL {"example.com"}}, newTab(), true));
        EXPECT_EQ(bridge().events, (std::vector<std::string> {"createFrame 0 88 reduced", "frameInfo 10", "contentKind 1 10",
                                       "navigate 10 https://example.com"}));
        EXPECT_EQ(session().records.at(FrameTarget {3, 10}).content, FrameContent::webpage("https://example.com"));
    }

    TEST_F(CheckedSubmission, ASearchGoesToTheEndpointAndRefusalsKeepTheirSentence)
    {
        ASSERT_TRUE(session().submit({CommandBarIntent::SearchOnGoogle {"a b+c"}}, newTab(), true));
        EXPECT_EQ(bridge().events.back(), "navigate 10 http://127.0.0.1:8123/find?q=a%20b%2Bc");

        const struct {
            CommandBarIntent intent;
            std::string message;
        } rows[] = {
            {{CommandBarIntent::OpenURL {"mailto:a@b.c"}}, "Enter a valid HTTP or HTTPS address."},
            {{CommandBarIntent::SearchOnGoogle {"  "}}, "Enter a search term."},
            {{CommandBarIntent::OpenBookmark {"gone", "a.test"}}, "This bookmark has changed. Choose a current result."},
            {{CommandBarIntent::Other {}}, "Choose a web address or a Google search."},
        };
        for (const auto& row : rows) {
            const auto outcome = session().submit(row.intent, newTab(), true);
            ASSERT_FALSE(outcome) << row.message;
            EXPECT_EQ(outcome.error().message, row.message);
        }
    }

} // namespace
} // namespace plenix::library::testing
