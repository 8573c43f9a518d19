// Command-bar submissions through the command bar's own check and normaliser, as a regular
// window makes them.

#include "app/commandbar/WebAddress.h"
#include "tests/app/library/session/NavigationTesting.h"

namespace plenix::library::testing {
namespace {

using Target = commandbar::CommandBarTarget;
using Intent = commandbar::CommandBarIntent;

class CheckedSubmission : public ::testing::Test, public NavigatingWindow {
public:
    CheckedSubmission()
        : NavigatingWindow(true,
            [](PlenixLibrarySessionParameters& parameters) {
        // The real check and the real normaliser take part in each submission, while searches go
        // to a loopback address that the tests can compare exactly.
        parameters.makeSubmission = commandbar::CommandBarSubmission::make;
        parameters.normalizeAddress = [](std::string_view text) { return commandbar::WebAddress::normalized(text); };
        parameters.searchEndpoint = "http://127.0.0.1:8123/find";
        })
    {
    }
    // Built on each call from the plenix shown at that moment.
    Target newTab() const { return Target {Target::NewTab {shown}}; }
};

TEST_F(CheckedSubmission, ATypedAddressLoadsNormalisedInANewFrame)
{
    ASSERT_TRUE(session().submit({Intent::OpenURL {"example.com"}}, newTab(), true));
    // The whole list is compared, so an additional bridge call or a changed order fails too. The
    // typed "example.com" has gained its https scheme by the time it reaches navigate.
    EXPECT_EQ(bridge().events,
        (std::vector<std::string> {"createFrame 0 88 reduced", "frameInfo 10", "contentKind 1 10",
            "navigate 10 https://example.com"}));
    // The record keeps the normalised address, not the text as typed.
    EXPECT_EQ(heldFrames(session()).records.at(FrameTarget {3, 10}).content,
        FrameContent::webpage("https://example.com"));
}

TEST_F(CheckedSubmission, ARevisitOpensOnlyForTheDocumentItWasSeenIn)
{
    commandbar::CommandBarVisit visit;
    visit.id = *platform::Uuid::parse("6F1C2A4E-0B3D-4E5F-8A9B-0C1D2E3F4A5B");
    visit.document = {Identity<FrameTag>(*platform::Uuid::parse("11111111-2222-4333-8444-555555555555")), 7, 2};
    visit.address = "https://seen.test/page";
    // A copy with the same id, frame and address. Only the generation differs, 3 instead of 2, so
    // the refusal below can come from nothing else.
    auto elsewhere = visit;
    elsewhere.document.generation = 3;
    // The feed knows just the visit with generation 2.
    feed().visits.push_back(visit);

    const auto outcome = session().submit({Intent::Revisit {elsewhere}}, newTab(), true);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "This visit is no longer in this session’s history.");
    // A refusal must come before any frame is created, which is why the accepted visit below still
    // gets frame 10.
    EXPECT_TRUE(heldFrames(session()).records.empty());

    ASSERT_TRUE(session().submit({Intent::Revisit {visit}}, newTab(), true));
    EXPECT_EQ(bridge().events.back(), "navigate 10 https://seen.test/page");
}

TEST_F(CheckedSubmission, ASearchGoesToTheEndpointAndRefusalsKeepTheirSentence)
{
    ASSERT_TRUE(session().submit({Intent::SearchOnGoogle {"a b+c"}}, newTab(), true));
    // The space becomes %20 and the plus becomes %2B. An unescaped plus could be read as a space
    // in a query.
    EXPECT_EQ(bridge().events.back(), "navigate 10 http://127.0.0.1:8123/find?q=a%20b%2Bc");

    // Shared by the intents that name neither an address nor a search, since this path has nothing
    // to load for them.
    const std::string other = "Choose a web address or a Google search.";
    // Each row is refused for one reason. The long address has 12 characters before its 16384
    // letters, and the blank search consists of two spaces.
    const struct {
        Intent intent;
        std::string message;
    } rows[] = {
        {{Intent::OpenURL {"mailto:a@b.c"}}, "Enter a valid HTTP or HTTPS address."},
        {{Intent::OpenURL {"example.com/" + std::string(16384, 'a')}},
            "This destination is too long to save. Shorten it and try again."},
        {{Intent::SearchOnGoogle {"  "}}, "Enter a search term."},
        {{Intent::OpenBookmark {"gone", "a.test"}}, "This bookmark has changed. Choose a current result."},
        {{Intent::SwitchToTab {"page"}}, other},
        {{Intent::SwitchPlenix {shown}}, other},
        {{Intent::Reveal {shown, Identity<FrameTag>(), true}}, other},
        {{Intent::Reopen {shown, Identity<FrameTag>()}}, other},
        {{Intent::ChangeTheme {}}, other},
        {{Intent::SendFeedback {}}, other},
    };
    for (const auto& row : rows) {
        // Names the intent in the failure output, as several rows share one message.
        SCOPED_TRACE(row.intent.label());
        const auto outcome = session().submit(row.intent, newTab(), true);
        ASSERT_FALSE(outcome) << row.message;
        EXPECT_EQ(outcome.error().message, row.message);
    }
    // The one record comes from the search at the top. None of the ten refusals added a frame.
    EXPECT_EQ(heldFrames(session()).records.size(), 1u);
}

} // namespace
} // namespace plenix::library::testing
