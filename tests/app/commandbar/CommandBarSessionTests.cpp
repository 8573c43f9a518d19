// The command bar session on a pumped main executor with a ranking pool the test runs by hand,
// over the fixture sets and over a real live source and index.

#include "LiveIndexTesting.h"

#include "app/commandbar/CommandBarSession.h"

#include <gtest/gtest.h>

#include <deque>

namespace plenix::commandbar::testing {
namespace {

using ID = CommandBarResult::ID;
using Session = CommandBarSession;
using Set = CommandBarRecentFixtures::Set;

// Rankings wait here until the test runs them, so a test can edit while one is "running".
class FakePool final : public platform::Executor {
public:
    // Only queues the job. Nothing runs until the test calls runOne, which keeps a ranking "in
    // flight" for as long as a test needs.
    void post(platform::Task task) override { jobs.push_back(std::move(task)); }
    bool isCurrent() const override { return false; }
    // The job leaves the queue before it runs, so it may post another one meanwhile. The assertion
    // guards front() on an empty queue, but it only returns from this function; the calling test
    // carries on with a failure recorded.
    void runOne()
    {
        ASSERT_FALSE(jobs.empty());
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        ++ran;
    }
    std::deque<platform::Task> jobs;
    int ran = 0;
};

// Flattens a list to its row identifiers in order, so a test can compare the list before and after
// a step.
std::vector<std::string> identifiers(const CommandBarResultList& list)
{
    std::vector<std::string> ids;
    for (const auto& row : list.rows)
        ids.push_back(row.id().identifier());
    return ids;
}

// The web-search row's text: the query a ranked list answers.
std::optional<std::string> answers(const CommandBarResultList& list)
{
    for (const auto& row : list.rows)
        if (const auto* google = std::get_if<CommandBarResult::Google>(&row.value))
            return google->query;
    // A list without a web-search row answers no query, so comparing the result with a text then
    // fails instead of crashing.
    return std::nullopt;
}

// Looks at the layout and not at the rows, so it also holds for a recents list that has been
// emptied.
bool isRecents(const CommandBarResultList& list)
{
    return std::holds_alternative<CommandBarResultList::Layout::Recents>(list.layout.value);
}

library::PlenixRecord plenixRecord(const std::string& name)
{
    library::PlenixRecord record;
    record.name = name;
    return record;
}

class SessionTest : public ::testing::Test {
protected:
    // The session gets pointers to main and pool. Both are members of this base fixture, so they
    // are destroyed after the source and session that the derived live fixture holds.
    std::shared_ptr<Session> make(Session::Source source, Session::Environment environment = {})
    {
        return Session::create(source, environment, {&main, &pool});
    }
    // The set's name counts only together with test mode, so both variables are passed and these
    // sessions are all in test mode.
    std::shared_ptr<Session> fixtures(Set set)
    {
        return make(Session::Source::fixtures,
            {{"PLENIX_TEST_MODE", "1"},
                {"PLENIX_TEST_COMMAND_BAR_RECENTS", std::string(CommandBarRecentFixtures(set).rawValue())}});
    }
    // Runs rankings and main tasks until the session has published what it waits for.
    void settle(Session& session)
    {
        // Each turn drains the main queue first, because that is where the session hands a ranking
        // to the pool and takes its result back. A long query therefore needs one turn to post and
        // run its job and a later drain to publish. The limit of 100 turns makes a session that
        // never finishes fail the check below instead of looping on.
        for (int turn = 0; turn < 100 && (session.isUpdating() || !pool.jobs.empty()); ++turn) {
            main.runQueued();
            // With no job waiting but an update pending, something else has to finish first, such
            // as the live source's own queue, so main is pumped until a job arrives or the update
            // ends.
            if (!pool.jobs.empty())
                pool.runOne();
            else if (session.isUpdating())
                main.runUntil([&] { return !pool.jobs.empty() || !session.isUpdating(); });
        }
        // The last job may have left work on main after the loop's condition became false; it runs
        // before the final check.
        main.runQueued();
        EXPECT_FALSE(session.isUpdating());
    }

    PumpedMain main;
    FakePool pool;
};

TEST_F(SessionTest, CreationPicksTheFixturesAndTestModeFromTheEnvironment)
{
    // A live session starts with no rows, highlight or query, as no source is connected yet.
    const auto live = make(Session::Source::live);
    EXPECT_TRUE(live->list().rows.empty());
    EXPECT_FALSE(live->highlighted());
    EXPECT_EQ(live->query(), "");

    const auto sample = make(Session::Source::fixtures);
    ASSERT_FALSE(sample->list().rows.empty());
    EXPECT_EQ(sample->highlighted(), sample->list().preferred);
    // Needed beside the line above, which would also pass if both sides were empty.
    EXPECT_TRUE(sample->highlighted());

    // Only the exact value "1" turns test mode on, and the set name is read only then: "true" or
    // "01" with "consuming" still gives sample. In test mode an unknown or wrongly capitalised
    // name falls back to sample.
    const struct {
        Session::Environment environment;
        bool isTest;
        Set set;
    } cases[] = {
        {{}, false, Set::sample},
        {{{"PLENIX_TEST_MODE", "true"}, {"PLENIX_TEST_COMMAND_BAR_RECENTS", "consuming"}}, false, Set::sample},
        {{{"PLENIX_TEST_MODE", "01"}, {"PLENIX_TEST_COMMAND_BAR_RECENTS", "consuming"}}, false, Set::sample},
        {{{"PLENIX_TEST_COMMAND_BAR_RECENTS", "consuming"}}, false, Set::sample},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_COMMAND_BAR_RECENTS", "consuming"}}, true, Set::consuming},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_COMMAND_BAR_RECENTS", "Consuming"}}, true, Set::sample},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_COMMAND_BAR_RECENTS", "all"}}, true, Set::sample},
    };
    for (const auto& c : cases) {
        const auto session = make(Session::Source::fixtures, c.environment);
        EXPECT_EQ(session->isTest(), c.isTest);
        EXPECT_EQ(session->fixtures().set(), c.set);
        // Outside test mode activations leave no trace in the identifier, so it stays bare even
        // after two of them.
        if (!c.isTest) {
            session->receive({CommandBarIntent::ChangeTheme {}});
            session->receive({CommandBarIntent::ChangeTheme {}});
            EXPECT_EQ(session->fixtureIdentifier(), "commandBar.recents");
        }
    }
}

TEST_F(SessionTest, OnlyRealChangesNotifyButEveryListDoes)
{
    const auto session = fixtures(Set::sample);
    int listed = 0, highlights = 0, queries = 0;
    library::ObservationToken a, b, c;
    const auto watch = [&] {
        a = library::trackObservation([&] { (void)session->list(); }, [&] { ++listed; });
        b = library::trackObservation([&] { (void)session->highlighted(); }, [&] { ++highlights; });
        c = library::trackObservation([&] { (void)session->query(); }, [&] { ++queries; });
    };
    watch();
    // These three calls write what the session already holds: the empty query, the current
    // highlight and the same text. None may reach an observer.
    session->setQuery("");
    session->setHighlighted(session->highlighted());
    session->update("");
    EXPECT_EQ(std::tuple(listed, highlights, queries), std::tuple(0, 0, 0));
    // Unlike update, reset publishes a list even when the text is the same. The highlight and
    // query end up unchanged, so only the first counter moves.
    session->reset("");
    EXPECT_EQ(std::tuple(listed, highlights, queries), std::tuple(1, 0, 0));
}

TEST_F(SessionTest, ShortQueriesRankInlineAndLongOnesInTheBackground)
{
    const auto session = fixtures(Set::sample);
    // A text of exactly the limit is still ranked within update, so its list is there on return
    // and the pool stays empty. One byte more, as in longText below, sends the ranking to the
    // pool.
    const std::string inlineText(Session::inlineQueryBytes, 'r');
    session->update(inlineText);
    EXPECT_FALSE(session->isUpdating());
    EXPECT_EQ(answers(session->list()), inlineText);
    EXPECT_TRUE(pool.jobs.empty());

    const std::string longText(Session::inlineQueryBytes + 1, 'r');
    // Taken before the long edit, to show that a move made while the ranking is pending leaves the
    // highlight alone for now.
    const auto before = session->highlighted();
    session->update(longText);
    EXPECT_TRUE(session->isUpdating());
    session->move(1);
    EXPECT_EQ(session->highlighted(), before) << "arrows wait for the new list";
    settle(*session);
    EXPECT_EQ(pool.ran, 1);
    EXPECT_EQ(answers(session->list()), longText);
}

TEST_F(SessionTest, QuickEditsRankOnlyTheNewest)
{
    const auto session = fixtures(Set::sample);
    const auto text = [](char c) { return std::string(Session::inlineQueryBytes + 1, c); };
    session->update(text('a'));
    main.runQueued(); // the loop takes the first edit to the pool
    ASSERT_EQ(pool.jobs.size(), 1u);
    // The ranking of the first text is already in the pool, so these edits can only wait. Each
    // replaces the one before it, which leaves a single request for the newest text.
    session->update(text('b'));
    session->update(text('c'));
    session->update(text('d'));
    pool.runOne(); // the first ranking ends; its list is stale
    main.runQueued();
    // The finished list answers the first text, which is no longer the query, so it is dropped and
    // the recents stay on show.
    EXPECT_TRUE(isRecents(session->list()));
    EXPECT_TRUE(session->isUpdating());
    settle(*session);
    // Four edits cost two rankings: the first text, already under way, and the last. The two
    // between never reach the pool.
    EXPECT_EQ(pool.ran, 2);
    EXPECT_EQ(answers(session->list()), text('d'));
}

TEST_F(SessionTest, ArrowsStopAtBothEnds)
{
    const auto session = fixtures(Set::sample);
    const auto rows = session->list().rows;
    // The test reads the second row from the end, so it needs at least two.
    ASSERT_GE(rows.size(), 2u);
    session->setHighlighted(rows.back().id());
    // A move past an end stops there and does not wrap round; a step of -5 from the first row
    // below likewise stays on it.
    session->move(1);
    EXPECT_EQ(session->highlighted(), rows.back().id());
    session->move(-1);
    EXPECT_EQ(session->highlighted(), rows[rows.size() - 2].id());
    session->setHighlighted(rows.front().id());
    session->move(-5);
    EXPECT_EQ(session->highlighted(), rows.front().id());
    // Without a highlight a move has no row to start from, so it must not pick one.
    session->setHighlighted(std::nullopt);
    session->move(1);
    EXPECT_FALSE(session->highlighted());
    EXPECT_FALSE(session->selected());
    // Selecting an id that is not in the list gives nothing back.
    EXPECT_FALSE(session->select(ID {ID::Search {"nowhere"}}));
}

TEST_F(SessionTest, ConsumingRemovesTheActivatedRecentRow)
{
    const auto session = fixtures(Set::consuming);
    // A copy, because receive replaces the session's list while the test still needs the old rows.
    auto rows = session->list().rows;
    ASSERT_EQ(rows.size(), 6u);
    ASSERT_TRUE(session->select(rows[2].id()));
    EXPECT_EQ(session->receive(rows[2].intent()), Session::Disposition::keepOpen);
    ASSERT_EQ(session->list().rows.size(), 5u);
    // The highlight passes to the row that followed the removed one: old index 3, which now sits
    // at index 2.
    EXPECT_EQ(session->highlighted(), rows[3].id());
    // The map from id to position must lose the row as well, or a lookup would still find it.
    EXPECT_FALSE(session->list().positions.contains(rows[2].id()));

    // Removes rows from the end, where no following row can take the highlight. The loop ends only
    // because each activation shortens the list.
    while (!session->list().rows.empty()) {
        const auto last = session->list().rows.back();
        ASSERT_TRUE(session->select(last.id()));
        EXPECT_EQ(session->receive(last.intent()), Session::Disposition::keepOpen);
    }
    EXPECT_FALSE(session->highlighted());
    EXPECT_TRUE(isRecents(session->list()));

    // Only recents are consumed. Activating a row of a ranked list dismisses the bar and leaves
    // its rows as they were.
    const auto ranked = fixtures(Set::consuming);
    ranked->update("theme");
    const auto shown = identifiers(ranked->list());
    ASSERT_TRUE(ranked->selected());
    EXPECT_EQ(ranked->receive(ranked->selected()->intent()), Session::Disposition::dismiss);
    EXPECT_EQ(identifiers(ranked->list()), shown);
}

TEST_F(SessionTest, TheIdentifierNamesTheLastActivationInTestMode)
{
    const auto session = fixtures(Set::sample);
    EXPECT_EQ(session->fixtureIdentifier(), "commandBar.recents");
    const auto before = identifiers(session->list());
    EXPECT_EQ(session->receive({CommandBarIntent::ChangeTheme {}}), Session::Disposition::dismiss);
    EXPECT_EQ(session->fixtureIdentifier(), "commandBar.recents.1 changeTheme");
    // The sample set keeps its rows after an activation, unlike the consuming set.
    EXPECT_EQ(identifiers(session->list()), before);

    // The description is the intent's name followed by its main value, if it has one. A bookmark
    // gives its id and not its address.
    const struct {
        CommandBarIntent intent;
        std::string description;
    } cases[] = {
        {{CommandBarIntent::SwitchToTab {"roadmap"}}, "switchToTab roadmap"},
        {{CommandBarIntent::OpenBookmark {"b1", "https://a.test/"}}, "openBookmark b1"},
        {{CommandBarIntent::OpenURL {"https://a.test/"}}, "openURL https://a.test/"},
        {{CommandBarIntent::SearchOnGoogle {"two words"}}, "searchOnGoogle two words"},
        {{CommandBarIntent::SendFeedback {}}, "sendFeedback"},
    };
    // The ChangeTheme above was the first activation, so the first case here expects
    // "commandBar.recents.2 switchToTab roadmap".
    int count = 1;
    for (const auto& c : cases) {
        session->receive(c.intent);
        EXPECT_EQ(session->fixtureIdentifier(), "commandBar.recents." + std::to_string(++count) + " " + c.description);
    }
}

// Over a real live source and its index on its own queue.
class LiveSessionTest : public SessionTest {
protected:
    // The order matters: the source starts and its writer finishes before the session is created
    // and connected, so each test begins with a filled index and no write under way.
    void SetUp() override
    {
        CommandBarLiveSource::Services services;
        services.main = &main;
        // Every reading is one later than the last, starting at 1001, so times are distinct and
        // repeatable without a real clock.
        services.now = [this] { return library::Date {clock += 1}; };
        source = CommandBarLiveSource::create(SwitcherOnly::no, unread, std::move(services));
        home = plenixRecord("Home");
        work = plenixRecord("Workbench");
        // Reading the frames answers at once with an empty result. Workbench and Workshop both
        // start with "work", which gives the tests below more than one match.
        source->start(
            {home, work, plenixRecord("Workshop")}, [](auto answer) { answer(CommandBarLiveSource::FramesRead {}); },
            [](const library::LibraryFailure&) {});
        EXPECT_TRUE(main.runUntil([&] { return !source->writing(); }));
        session = make(Session::Source::live);
        session->connect(source);
    }

    // Declared before source, which is created with it, so it is destroyed after this fixture's
    // pointer to the source.
    UnreadTabs unread;
    double clock = 1000;
    std::shared_ptr<CommandBarLiveSource> source;
    std::shared_ptr<Session> session;
    // Kept so that a test can rename a record and hand the same one back to the source.
    library::PlenixRecord home, work;
};

TEST_F(LiveSessionTest, EmptyQueryTakesTheRecentsAtOnceAndAgainAfterTheWriter)
{
    int listed = 0;
    auto token = library::trackObservation([&] { (void)session->list(); }, [&] { ++listed; });
    // An empty query needs no ranking: the list is published within the call and nothing goes to
    // the pool.
    session->reset("");
    EXPECT_EQ(listed, 1);
    EXPECT_FALSE(session->isUpdating());
    main.runQueued();
    EXPECT_TRUE(pool.jobs.empty());

    home.name = "Homestead";
    source->update(home); // the writer runs and the change re-runs the search
    ASSERT_TRUE(source->writing());
    EXPECT_TRUE(session->isUpdating());
    // Counted afresh from here, so that the list published by reset does not blur the check that
    // the change brings exactly one more.
    int published = 0;
    token = library::trackObservation([&] { (void)session->list(); }, [&] { ++published; });
    EXPECT_TRUE(main.runUntil([&] { return !session->isUpdating(); }));
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(pool.jobs.empty());
}

TEST_F(LiveSessionTest, ResetWithAnAddressShowsItsOwnRowsWhileTheRankingRuns)
{
    session->reset("a.test");
    EXPECT_TRUE(session->isUpdating());
    // The address and web-search rows follow from the text alone, so they can be shown before the
    // index has answered.
    const auto immediate = session->list().rows;
    ASSERT_EQ(immediate.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CommandBarResult::Direct>(immediate[0].value));
    EXPECT_TRUE(std::holds_alternative<CommandBarResult::Google>(immediate[1].value));
    EXPECT_EQ(session->select(immediate[1].id()), immediate[1]);
    EXPECT_EQ(session->highlighted(), immediate[1].id());
    // Puts the highlight back on the first row, which the refused selections below must leave in
    // place.
    EXPECT_EQ(session->select(immediate[0].id()), immediate[0]);

    // After an edit the rows on show answer the older text.
    session->update("b.test");
    EXPECT_FALSE(session->select(immediate[0].id()));
    EXPECT_FALSE(session->select(immediate[1].id()));
    EXPECT_EQ(session->highlighted(), immediate[0].id());
    settle(*session);
    EXPECT_EQ(answers(session->list()), "b.test");
    EXPECT_EQ(pool.ran, 1) << "the ranking of the first text never started";
}

TEST_F(LiveSessionTest, EveryLiveQueryRanksInTheBackgroundAndChangesKeepTheHighlight)
{
    session->update("work");
    EXPECT_TRUE(session->isUpdating());
    settle(*session);
    const auto rows = session->list().rows;
    const auto workshop =
        std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.title() == "Workshop"; });
    ASSERT_NE(workshop, rows.end());
    // If Workshop were the preferred row, the final check could not tell a kept highlight from one
    // reset to the default.
    ASSERT_NE(session->list().preferred, workshop->id());
    ASSERT_TRUE(session->select(workshop->id()));

    work.name = "Workbench two";
    source->update(work);
    settle(*session);
    EXPECT_EQ(session->highlighted(), workshop->id());
    EXPECT_EQ(answers(session->list()), "work");
}

TEST_F(LiveSessionTest, AnArrowPressedWhileTheRowsRefreshMovesFromTheRowKeptHighlighted)
{
    session->update("work");
    settle(*session);
    const auto kept = session->highlighted();
    ASSERT_TRUE(kept);

    // A change of the library refreshes the rows; Down comes before the new list does.
    work.name = "Workbench two";
    source->update(work);
    ASSERT_TRUE(session->isUpdating());
    // The move is remembered, not lost: it is applied to the refreshed list, counted from the row
    // that kept the highlight.
    session->move(1);
    EXPECT_EQ(session->highlighted(), kept) << "the move waits for the refreshed list";
    settle(*session);
    const auto& rows = session->list().rows;
    // Looked up by id, since the refresh may have put the row at another index.
    const auto at = session->list().positions.find(*kept);
    ASSERT_NE(at, session->list().positions.end());
    // On the last row the move would stop at the end, and the check below would have no next row
    // to read.
    ASSERT_LT(at->second + 1, rows.size());
    EXPECT_EQ(session->highlighted(), rows[at->second + 1].id());

    // A move made before the text changed does not carry over to the new text's rows.
    session->move(-1);
    ASSERT_EQ(session->highlighted(), kept);
    // The record is unchanged, yet handing it over is enough to start another refresh, which gives
    // the next move something to wait for.
    source->update(home);
    ASSERT_TRUE(session->isUpdating());
    session->move(1);
    session->update("workshop");
    settle(*session);
    // Had the waiting move carried over, the highlight would be one step away from the preferred
    // row.
    EXPECT_EQ(session->highlighted(), session->list().preferred);
}

TEST_F(LiveSessionTest, ReconnectingDropsTheRankingInFlight)
{
    session->update("work");
    main.runQueued();
    // Waits until the ranking is really in the pool, so that reconnecting meets a job already
    // handed over.
    ASSERT_TRUE(main.runUntil([&] { return !pool.jobs.empty(); }));
    const auto shown = identifiers(session->list());
    session->connect(source);
    EXPECT_FALSE(session->isUpdating());
    // The job can no longer be taken back, so it runs, but its result must not replace the rows on
    // show.
    pool.runOne();
    main.runQueued();
    EXPECT_EQ(identifiers(session->list()), shown);

    // Disconnecting with a request waiting: the loop ends without publishing.
    session->update("workbench");
    EXPECT_TRUE(session->isUpdating());
    int listed = 0;
    auto token = library::trackObservation([&] { (void)session->list(); }, [&] { ++listed; });
    // Main has not been pumped since the edit, so the request is still waiting when the source
    // goes away.
    session->connect(nullptr);
    EXPECT_FALSE(session->isUpdating());
    main.runQueued();
    EXPECT_TRUE(pool.jobs.empty());
    EXPECT_EQ(listed, 0);
    // The session also takes its callback off the source, so later changes there no longer call
    // it.
    EXPECT_FALSE(source->didChange);
}

} // namespace
} // namespace plenix::commandbar::testing
