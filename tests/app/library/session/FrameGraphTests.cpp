// The frame graph alone: records and their targets, connectors listed under both ends, deferred
// roots, opening orders and pending archives, with no session, store or bridge.

#include "tests/app/library/session/FrameGraphTesting.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>

namespace plenix::library::testing {
namespace {

using Incident = std::map<Identity<FrameTag>, std::set<Identity<FrameTag>>>;

// A graph with the frames and plenixes its cases use.
struct GraphBench {
    FrameGraph graph;
    // Default-built identities differ from one another, so the bench has two plenixes and four
    // frames without naming any values.
    const Identity<PlenixTag> board, other;
    const Identity<FrameTag> a, b, c, d;

    // The order lets a test tell two connectors with the same child apart.
    FrameConnector edge(const Identity<FrameTag>& origin, const Identity<FrameTag>& child, std::int64_t order = 1) const
    {
        return FrameConnector {board, origin, child, order};
    }
    // Returns the record as the graph received it, so tests can compare it with what the graph
    // answers later. Placing at a target already in use replaces its record.
    FrameRecord place(const Identity<FrameTag>& id, FrameTarget target, const Identity<PlenixTag>& plenix)
    {
        FrameRecord record;
        record.id = id;
        record.plenix = plenix;
        graph.place(record, target);
        return record;
    }
    // Copies into ordered containers so that a whole listing can be compared with a literal.
    Incident incident() const { return Incident(graph.incidentConnectors().begin(), graph.incidentConnectors().end()); }
    // Every connector is listed under both its ends, and every listing names a connector
    // that touches the frame it is listed under.
    void expectConsistent(const std::string& step) const
    {
        // First direction: from each connector to its two listings. Connectors are keyed by child,
        // so a frame has at most one incoming connector.
        for (const auto& [child, connector] : graph.connectors()) {
            EXPECT_EQ(connector.child, child) << step;
            for (const auto& end : {connector.origin, connector.child}) {
                const auto listed = graph.incidentConnectors().find(end);
                EXPECT_TRUE(listed != graph.incidentConnectors().end() && listed->second.contains(child)) << step;
            }
        }
        // Second direction: from each listing back to its connectors. A frame whose last connector
        // went must lose its listing too, so empty sets are not allowed.
        for (const auto& [end, children] : graph.incidentConnectors()) {
            EXPECT_FALSE(children.empty()) << step;
            for (const auto& child : children) {
                const auto connector = graph.connectors().find(child);
                // Has to be an assertion, as the next line dereferences the iterator. It leaves
                // only this function, so callers in a loop check for failure themselves.
                ASSERT_NE(connector, graph.connectors().end()) << step;
                EXPECT_TRUE(connector->second.origin == end || connector->second.child == end) << step;
            }
        }
    }
};

class FrameGraphAlone : public ::testing::Test, public GraphBench { };

TEST_F(FrameGraphAlone, TheMapsKeepEveryConnectorUnderItsChildAndBothEnds)
{
    graph.retainConnector(edge(a, b));
    graph.retainConnector(edge(b, c));
    // Frame b is listed twice over: as the child of a, and as the origin of c. Its set therefore
    // holds both b and c.
    EXPECT_EQ(incident(), (Incident {{a, {b}}, {b, {b, c}}, {c, {c}}}));
    // Retained again, as when the plenix opens once more.
    graph.retainConnector(edge(b, c));
    EXPECT_EQ(incident(), (Incident {{a, {b}}, {b, {b, c}}, {c, {c}}}));
    EXPECT_EQ(graph.connectors().size(), 2u);
    // b is an end of both connectors, so removing it empties the two maps.
    graph.removeConnectors(b);
    EXPECT_TRUE(graph.connectors().empty());
    EXPECT_TRUE(graph.incidentConnectors().empty());

    graph.retainConnector(edge(a, b));
    graph.retainConnector(edge(a, c));
    graph.removeConnectors(c);
    // The listing of a shrinks from b and c to b alone, and the listing of c disappears.
    EXPECT_EQ(incident(), (Incident {{a, {b}}, {b, {b}}}));
    ASSERT_EQ(graph.connectors().size(), 1u);
    EXPECT_EQ(graph.connectors().at(b), edge(a, b));
}

TEST_F(FrameGraphAlone, AChildJoinedToANewOriginKeepsItsConnectorWhenTheOldOriginGoes)
{
    graph.retainConnector(edge(a, c));
    // c already has a connector from a. The new one takes its place, and a, left with no
    // connector, drops out of the listings.
    graph.retainConnector(edge(b, c, 2));
    EXPECT_EQ(incident(), (Incident {{b, {c}}, {c, {c}}}));
    // If c were still listed under a, this call would remove the connector that now comes from b.
    graph.removeConnectors(a);
    ASSERT_EQ(graph.connectors().size(), 1u);
    EXPECT_EQ(graph.connectors().at(c), edge(b, c, 2));
    graph.removeConnectors(b);
    EXPECT_TRUE(graph.connectors().empty());
    EXPECT_TRUE(graph.incidentConnectors().empty());
}

TEST_F(FrameGraphAlone, ChangesAnswerTheLoadedRecordsTheirCallerEvaluatesAgain)
{
    // Only b and c are loaded. a and d exist just as ends of connectors.
    const auto childRecord = place(b, {3, 2}, board);
    const auto grandchild = place(c, {3, 3}, board);
    // The child is loaded; a connector to a frame not loaded answers nothing.
    EXPECT_EQ(graph.retainConnector(edge(a, b)), childRecord);
    EXPECT_EQ(graph.retainConnector(edge(a, d)), std::nullopt);
    graph.retainConnector(edge(b, c));
    // Removing b answers the other child that lost its connector, never b itself.
    EXPECT_EQ(graph.removeConnectors(b), (std::vector<FrameRecord> {grandchild}));
    // The connector from a to d is removed, but d is not loaded, so there is no record to hand
    // back.
    EXPECT_TRUE(graph.removeConnectors(a).empty());
    EXPECT_TRUE(graph.connectors().empty());
}

TEST_F(FrameGraphAlone, AnySequenceOfRetainsAndRemovalsLeavesTheListingsConsistent)
{
    const std::vector<Identity<FrameTag>> frames {a, b, c, d};
    // The fixed seed makes a failing step come up again on the next run.
    std::mt19937 random(99);
    const auto pick = [&] { return frames[std::uniform_int_distribution<std::size_t>(0, frames.size() - 1)(random)]; };
    for (int step = 0; step < 400; ++step) {
        const auto first = pick();
        const auto second = pick();
        // About a third of the steps remove. A step that draws the same frame twice for a
        // connector does nothing, so no frame is joined to itself, though cycles between different
        // frames can arise.
        if (random() % 3 == 0)
            graph.removeConnectors(first);
        else if (first != second)
            graph.retainConnector(edge(first, second, step));
        expectConsistent("step " + std::to_string(step));
        // Stops at the first broken step, because later ones would only repeat its failure.
        if (HasFailure())
            return;
    }
}

TEST_F(FrameGraphAlone, ATargetIsActiveOnlyOnItsPlenixLoadedUnarchivedAndNotBeingArchived)
{
    // Each change starts from frame a loaded at {3, 1} on board, and the question asked is always
    // about board.
    struct Row {
        const char* name;
        std::function<void(GraphBench&)> change;
        bool active;
    };
    const std::vector<Row> rows {
        {"loaded on its plenix", [](GraphBench&) {}, true},
        {"asked on another plenix",
            [](GraphBench& t) {
        // The same frame and target are placed again, but the record now names the other plenix,
        // so asking for board no longer matches.
        t.place(t.a, {3, 1}, t.other);
         },
            false},
        {"archived",
            [](GraphBench& t) {
        auto record = t.graph.records().at({3, 1});
        record.archivedAt = Date {};
        t.graph.setRecord({3, 1}, record);
         },
            false},
        {"being archived",
            [](GraphBench& t) {
        // The record itself is untouched; a pending archive is enough to make the target inactive.
        t.graph.beginArchive({3, 1}, [] {});
         },
            false},
        {"its target forgotten", [](GraphBench& t) { t.graph.eraseTarget(t.a); }, false},
        {"forgotten",
            [](GraphBench& t) {
        // Removes both the record and the target, whereas the row above removes only the target.
        t.graph.forget({3, 1}, t.a);
         },
            false},
        };
    for (const auto& row : rows) {
        // The changes work on this local bench, not on the fixture, so the rows do not affect one
        // another.
        GraphBench t;
        t.place(t.a, {3, 1}, t.board);
        row.change(t);
        const auto active = t.graph.activeTarget(t.a, t.board);
        EXPECT_EQ(active.has_value(), row.active) << row.name;
        if (row.active) {
            EXPECT_EQ(*active, (FrameTarget {3, 1})) << row.name;
        }
    }
}

TEST_F(FrameGraphAlone, DeferredRootsAreConsumedDownActiveBranchesAndOnlyForTheirOwner)
{
    place(a, {3, 1}, board);
    place(b, {3, 2}, board);
    place(c, {3, 3}, board);
    place(d, {3, 4}, board);
    graph.retainConnector(edge(a, b));
    graph.retainConnector(edge(b, c));
    graph.retainConnector(edge(c, d));
    // The first argument is the waiting frame and the second the owner it waits for. Along the
    // chain a, b, c, d, both b and c wait for a, while d waits for itself.
    graph.deferRoot(b, a);
    graph.deferRoot(c, a);
    graph.deferRoot(d, d);
    // d is being archived: the walk stops above it.
    graph.beginArchive({3, 4}, [] {});
    // The walk goes from a through b to c and drops both entries, as their owner is a.
    graph.consumeDeferred(a, a);
    EXPECT_EQ(graph.deferredRoots(), (FrameGraph::DeferredRoots {{d, d}}));

    graph.deferRoot(b, a);
    graph.deferRoot(c, b);
    // Only the entries waiting for the owner go.
    graph.consumeDeferred(b, b);
    EXPECT_EQ(graph.deferredRoots(), (FrameGraph::DeferredRoots {{b, a}, {d, d}}));
    // A frame that is not loaded consumes nothing; removing its connectors drops its own entry.
    graph.forget({3, 2}, b);
    // No owner is named here, yet nothing is consumed, because b has no active target to start the
    // walk from.
    graph.consumeDeferred(b, std::nullopt);
    EXPECT_EQ(graph.deferredRoots().size(), 2u);
    graph.removeConnectors(b);
    EXPECT_EQ(graph.deferredRoots(), (FrameGraph::DeferredRoots {{d, d}}));
}

TEST_F(FrameGraphAlone, OpeningOrdersRiseOnlyAndStopAtTheLast)
{
    // The first order handed out is 1, so 0 stands for none taken.
    EXPECT_EQ(graph.takeOpeningOrder(), 1);
    graph.noteOpeningOrder(7);
    // Lower than the 7 already noted, so it has no effect. Orders read in any sequence therefore
    // leave the highest one.
    graph.noteOpeningOrder(3);
    EXPECT_EQ(graph.lastOpeningOrder(), 7);
    EXPECT_FALSE(graph.openingOrdersFull());
    // At the largest 64-bit value there is no higher order to hand out, which is why fullness is
    // asked about separately.
    graph.noteOpeningOrder(std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(graph.openingOrdersFull());
}

TEST_F(FrameGraphAlone, AnArchiveCompletesOnceAndAnUnknownOneAnswersNothing)
{
    int completed = 0;
    graph.beginArchive({3, 1}, [&] { ++completed; });
    EXPECT_TRUE(graph.archiving({3, 1}));
    EXPECT_FALSE(graph.archiving({3, 2}));
    // An unknown target gives an empty function, which tests as false.
    EXPECT_FALSE(graph.takeArchive({3, 2}));
    // Taking moves the completion out of the graph without running it. The caller runs it, and a
    // second take finds nothing.
    auto completion = graph.takeArchive({3, 1});
    ASSERT_TRUE(completion);
    completion();
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(graph.archiving({3, 1}));
    EXPECT_FALSE(graph.takeArchive({3, 1}));
}

TEST_F(FrameGraphAlone, PlacingForgettingAndMovingKeepRecordsAndTargetsTogether)
{
    const auto record = place(a, {3, 1}, board);
    // Placing fills two maps, the record by target and the target by frame identity.
    EXPECT_EQ(graph.frameTargets().at(a), (FrameTarget {3, 1}));
    graph.setPlacement({3, 1}, Placement {5, 6, 100, 80, 2});
    EXPECT_EQ(graph.records().at({3, 1}).placement, (Placement {5, 6, 100, 80, 2}));
    // Moving a frame that is not recorded records nothing.
    graph.setPlacement({3, 9}, Placement {5, 6, 100, 80, 2});
    EXPECT_FALSE(graph.records().contains({3, 9}));
    place(b, {4, 1}, other);
    // The plenix here is the number inside the target, 4 for frame b, not the plenix identity kept
    // in the record.
    graph.eraseRecordsIf([](const auto& entry) { return entry.first.plenix == 4; });
    EXPECT_EQ(graph.records().size(), 1u);
    // Both keys are passed because the record is found by its target and the target by the frame's
    // identity.
    graph.forget({3, 1}, record.id);
    EXPECT_TRUE(graph.records().empty());
    EXPECT_FALSE(graph.frameTargets().contains(a));
}

} // namespace
} // namespace plenix::library::testing
