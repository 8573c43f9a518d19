/*
 * Checks the state a library session shows to its window: its first values, its notices, who owns
 * a newly opened frame, and how observers are told of changes. Most tests build a `Window`, which
 * makes a real session over fake collaborators, and then read the session's observable values with
 * `peek`, which does not register the reader. The tests of ownership first publish three connected
 * frames and then change the session's held frames directly, undoing each change before the next.
 * The last two tests use observables and their tokens alone, with no session.
 */
#include "tests/app/library/session/SessionTesting.h"

#include <limits>

namespace plenix::library::testing {
namespace {

// Holds what regular windows share. `main` has to stay declared before `windows`, because members
// are built in that order and `windows` is built from it.
class SessionStateTest : public ::testing::Test {
protected:
    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
};

TEST_F(SessionStateTest, InitialStateOfARegularAndAPrivateWindow)
{
    Window regular(&windows);
    Window secret(nullptr);
    // Both kinds of window must begin with the same values; they differ in what follows the loop.
    // A window built without a shared library is a private one.
    for (auto* window : {&regular, &secret}) {
        const auto& session = *window->session;
        EXPECT_FALSE(session.ready.peek());
        EXPECT_EQ(session.status.peek(), "Opening library…");
        EXPECT_EQ(session.plenixHandles().next(), 3u);
        EXPECT_EQ(session.navigationRevision().peek(), 0u);
        EXPECT_TRUE(session.plenixes().peek().empty());
        // The tab model keeps a weak pointer, so it is locked before the comparison; a session
        // that was never registered would give null here.
        EXPECT_EQ(window->tabs.library.lock(), window->session); // registered with its tab model
    }
    EXPECT_FALSE(regular.session->isPrivate());
    EXPECT_TRUE(secret.session->isPrivate());
    EXPECT_EQ(secret.session->windows(), nullptr);
}

TEST_F(SessionStateTest, CommandSearchModeAndUnreadMarks)
{
    Window first(&windows);
    Window second(&windows);
    Window secret(nullptr);
    EXPECT_EQ(first.feed->mode, CommandBarFeedMode::full);
    EXPECT_EQ(secret.feed->mode, CommandBarFeedMode::switcherOnly);
    // Compares addresses: the regular windows must use one and the same set of unread tabs, and
    // the private window must not reach it.
    EXPECT_EQ(first.feed->unread, &windows.unread());
    EXPECT_EQ(second.feed->unread, &windows.unread());
    EXPECT_NE(secret.feed->unread, &windows.unread());
}

// Measuring starts when both switches are exactly "1". The rows leave out each switch in turn and
// try near misses; "11" would pass a check of the first character alone.
TEST_F(SessionStateTest, BranchSaveMeasurementNeedsBothSwitchesExactly)
{
    struct Row {
        std::optional<std::string> testMode;
        std::optional<std::string> measure;
        bool measured;
    };
    const Row rows[] = {
        {"1", "1", true},
        {std::nullopt, "1", false},
        {"true", "1", false},
        {"1", std::nullopt, false},
        {"1", "yes", false},
        {"11", "1", false},
    };
    for (const auto& row : rows) {
        Window window(&windows, [&](std::string_view name) {
            // Stands in for the environment: the two known names answer from the row and every
            // other name is absent.
            return name == "PLENIX_TEST_MODE"   ? row.testMode
                : name == "PLENIX_TIDY_MEASURE" ? row.measure
                                                : std::nullopt;
        });
        EXPECT_EQ(window.session->measureBranchSaves(), row.measured)
            << row.testMode.value_or("<absent>") << " / " << row.measure.value_or("<absent>");
    }
}

TEST_F(SessionStateTest, EqualAssignmentsNotifyNobody)
{
    Window window(&windows);
    auto& session = *window.session;
    int statusChanges = 0;
    int errorChanges = 0;
    // The tokens need names that last to the end of the test, since a subscription lives as long
    // as its token. Without them both counts would stay 0 whatever was set.
    auto statusToken = session.status.subscribe([&] { ++statusChanges; });
    auto errorToken = session.operationError.subscribe([&] { ++errorChanges; });
    session.status.set("Opening library…");
    EXPECT_EQ(statusChanges, 0);
    session.status.set("Saved");
    session.status.set("Saved");
    EXPECT_EQ(statusChanges, 1);
    session.operationError.set("Nope.");
    session.operationError.set("Nope.");
    session.operationError.set(std::nullopt);
    // Setting "Nope." is the first change, repeating it is none, and clearing it is the second.
    EXPECT_EQ(errorChanges, 2);
}

TEST_F(SessionStateTest, SkippedRecordsBecomeNotices)
{
    Window window(&windows);
    auto& session = *window.session;
    int changes = 0;
    auto token = session.notices.subscribe([&] { ++changes; });

    session.reportSkippedRecords({});
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(session.notices.peek().empty());

    // Three records of two kinds give two notices but one notification, so both are set together.
    // The first plenix is shown by its name, Trip, and the second has no name and is shown by its
    // key, B. Bookmarks are only counted, and a count of one changes the wording.
    session.reportSkippedRecords(
        {{"plenixes", "A", "damaged", "Trip"}, {"bookmarks", "3", "damaged"}, {"plenixes", "B", "not JSON"}});
    EXPECT_EQ(changes, 1);
    const std::vector<LibraryNotice> expected {
        {"skipped.plenixes",
            "2 saved plenixes could not be read and are not shown. Their original data has been preserved. "
            "Not shown: \u201CTrip\u201D, \u201CB\u201D."},
        {"skipped.bookmarks",
            "A saved bookmark could not be read and is not shown. Its original data has been preserved."},
    };
    EXPECT_EQ(session.notices.peek(), expected);

    // Opening again replaces the notice of the same kind.
    session.reportSkippedRecords({{"plenixes", "A", "damaged"}});
    // The bookmark notice stays and the new plenix notice stands after it, at index 1. The size is
    // asserted first because that index is read next.
    ASSERT_EQ(session.notices.peek().size(), 2u);
    EXPECT_EQ(session.notices.peek()[1].message,
        "A saved plenix could not be read and is not shown. Its original data has been preserved. Not shown: "
        "\u201CA\u201D.");
}

// Prepares a chain of three frames on one plenix with targets {3, 1}, {3, 2} and {3, 3}. Tests
// then mark some as tidy roots and ask which one owns what is opened from a given frame.
class OwnerOfOpenTest : public SessionStateTest {
protected:
    // root <- middle <- leaf, all loaded on one plenix.
    void SetUp() override
    {
        auto& session = *window.session;
        std::uint64_t frameID = 1;
        for (auto* frame : {&root, &middle, &leaf}) {
            frame->plenix = board;
            session.publishFrame(*frame, {3, frameID++}, false);
        }
        connect(root, middle);
        connect(middle, leaf);
    }
    // Connectors are keyed by the child, so a frame has at most one origin, and connecting it
    // again replaces the former one. This makes the walk upwards from a frame a single path.
    void connect(const FrameRecord& origin, const FrameRecord& child)
    {
        heldFrames(*window.session)
            .connectors.insert_or_assign(child.id, FrameConnector {board, origin.id, child.id, 1});
    }
    // Copies the set, adds to the copy and sets it back, since a value read with `peek` is not
    // changed in place and `set` is what tells observers.
    void makeTidy(const FrameRecord& frame)
    {
        auto roots = window.session->tidyRoots.peek();
        roots.insert(frame.id);
        window.session->tidyRoots.set(roots);
    }

    // Uses the `windows` of the base class, which is built before this member and destroyed after
    // it.
    Window window {&windows};
    Identity<PlenixTag> board;
    FrameRecord root, middle, leaf;
};

TEST_F(OwnerOfOpenTest, NearestLoadedTidyAncestor)
{
    auto& session = *window.session;
    EXPECT_EQ(session.ownerOfOpen(leaf.id, board), std::nullopt); // no tidy roots at all
    makeTidy(root);
    EXPECT_EQ(session.ownerOfOpen(leaf.id, board), root.id);
    EXPECT_EQ(session.ownerOfOpen(middle.id, board), root.id);
    EXPECT_EQ(session.ownerOfOpen(root.id, board), std::nullopt); // itself is never a candidate
    makeTidy(middle);
    // Root and middle are both tidy now. Walking up from the leaf meets the middle first, so the
    // nearer one wins.
    EXPECT_EQ(session.ownerOfOpen(leaf.id, board), middle.id);
    EXPECT_EQ(session.ownerOfOpen(leaf.id, Identity<PlenixTag>()), std::nullopt); // another plenix
}

TEST_F(OwnerOfOpenTest, UnloadedArchivedOrCyclicAncestorsAnswerNone)
{
    auto& session = *window.session;
    makeTidy(root);

    // {3, 2} is the middle frame. With its archive pending the path from leaf to root is broken,
    // so the tidy root above it must not be found. Each block below breaks the same link in
    // another way and then repairs it, so that only one cause acts at a time.
    heldFrames(session).pendingArchives.emplace(FrameTarget {3, 2}, [] {});
    EXPECT_EQ(session.ownerOfOpen(leaf.id, board), std::nullopt);
    heldFrames(session).pendingArchives.clear();

    heldFrames(session).records.at({3, 2}).archivedAt = Date {};
    EXPECT_EQ(session.ownerOfOpen(leaf.id, board), std::nullopt);
    heldFrames(session).records.at({3, 2}).archivedAt.reset();

    heldFrames(session).frameTargets.erase(middle.id);
    EXPECT_EQ(session.ownerOfOpen(leaf.id, board), std::nullopt);
    heldFrames(session).frameTargets.emplace(middle.id, FrameTarget {3, 2});

    connect(leaf, root); // root <- middle <- leaf <- root
    // Replaces the tidy roots with an identity that no frame has. Otherwise the walk would stop at
    // the root and never go round the ring; now it must notice the ring in order to end at all.
    session.tidyRoots.set({Identity<FrameTag>()});
    EXPECT_EQ(session.ownerOfOpen(leaf.id, board), std::nullopt);

    FrameRecord loose;
    EXPECT_EQ(session.ownerOfOpen(loose.id, board), std::nullopt); // no connector
}

} // namespace
} // namespace plenix::library::testing

namespace plenix::library::testing {
namespace {

TEST(SessionObservation, TokensEndObservationAndObserversMayCancelWhileTold)
{
    Observable<int> value;
    int first = 0;
    int second = 0;
    ObservationToken secondToken;
    auto firstToken = value.subscribe([&] {
        ++first;
        // The first observer is told first and cancels the second before its turn. An
        // implementation that ran a fixed list of callbacks without checking again would still
        // call it.
        secondToken.cancel(); // told in the same round: the cancelled one hears nothing
    });
    secondToken = value.subscribe([&] { ++second; });
    value.set(1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    // Assigning an empty token drops the subscription just as cancelling does, so the next change
    // goes unheard.
    firstToken = ObservationToken();
    value.set(2);
    EXPECT_EQ(first, 1);

    // A token that outlives its property is harmless.
    auto orphan = std::make_unique<Observable<int>>();
    auto late = orphan->subscribe([] {});
    orphan.reset();
    late.cancel();
}

TEST(SessionObservation, TrackingFiresOnceAndOnlyWhileHeld)
{
    Observable<int> read;
    Observable<int> unread;
    int changes = 0;
    auto token = trackObservation(
        [&] {
        (void)read.get();
        (void)unread.peek();
        },
        [&] { ++changes; });
    unread.set(1);
    EXPECT_EQ(changes, 0);
    read.set(1);
    read.set(2);
    // The first change of `read` uses the tracking up. The second finds nothing registered, so a
    // caller that wants to go on must track again.
    EXPECT_EQ(changes, 1);

    auto dropped = trackObservation([&] { (void)read.get(); }, [&] { ++changes; });
    dropped.cancel();
    read.set(3);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace plenix::library::testing
