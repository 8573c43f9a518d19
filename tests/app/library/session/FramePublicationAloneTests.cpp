// Frame-record publication alone: a real frame graph and a host that records what it is asked,
// no session, bridge or store.

#include "app/library/session/FramePublication.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace plenix::library::testing {
namespace {

// Answers the publication's questions from plain public fields, so a test steers the next call by
// changing a field between calls. Announcements are the one thing it logs.
class RecordingHost final : public FramePublicationHost {
public:
    std::map<std::uint64_t, Identity<PlenixTag>> plenixes;
    std::optional<Identity<PlenixTag>> draft;
    // The publication turns this into a Placement of 10.25, -3.5, 640.125, 480.0625 and 42: the
    // second value moves to the end and the 7 does not appear. The fractions are exact in binary,
    // so the test can compare with plain equality.
    native::BrowserSavedFrame geometry {7, 42, 10.25, -3.5, 640.125, 480.0625};
    Observable<std::set<Identity<FrameTag>>> roots;
    std::map<std::string, Uuid> owners;
    // Each announcement with whether the graph already held the record then.
    std::vector<std::pair<FrameRecord, bool>> announced;
    // Must be set before the first announcement, because calling an empty std::function throws.
    // The fixture's constructor does it.
    std::function<bool(const FrameRecord&)> inGraph;

    std::optional<Identity<PlenixTag>> plenixOf(std::uint64_t handle) const override
    {
        const auto found = plenixes.find(handle);
        return found == plenixes.end() ? std::nullopt : std::optional(found->second);
    }
    // An empty draft compares unequal to any plenix, so by default no plenix counts as being
    // drafted.
    bool drafting(const Identity<PlenixTag>& plenix) const override { return draft == plenix; }
    // Both ids are ignored and the same geometry serves any frame. A test imitates a missing frame
    // by clearing the field.
    native::BrowserSavedFrame savedFrame(std::uint64_t, std::uint64_t) const override { return geometry; }
    Observable<std::set<Identity<FrameTag>>>& tidyRoots() override { return roots; }
    // The graph is asked at the moment of the call, which is how the order of placing and
    // announcing becomes visible afterwards.
    void announce(const FrameRecord& record, bool) override { announced.emplace_back(record, inGraph(record)); }
    std::optional<Uuid> bookmarkOwner(const std::string& address) const override
    {
        const auto found = owners.find(address);
        return found == owners.end() ? std::nullopt : std::optional(found->second);
    }
};

class FramePublicationAlone : public ::testing::Test {
protected:
    FramePublicationAlone()
    {
        // Handle 3 is the only one bound, so any other handle, such as 9 below, has no plenix.
        host.plenixes.emplace(3, board);
        host.inGraph = [this](const FrameRecord& record) {
            // Follows the graph both ways, from record id to target and from target back to the
            // record. A target whose record is absent makes at() throw instead of giving false.
            const auto target = graph.frameTargets().find(record.id);
            return target != graph.frameTargets().end() && graph.records().at(target->second) == record;
        };
    }
    static native::BrowserFrameInfo info(std::uint64_t plenix, std::uint64_t frame)
    {
        native::BrowserFrameInfo described;
        described.plenixID = plenix;
        described.frameID = frame;
        described.name = "Docs";
        return described;
    }

    FrameGraph graph;
    RecordingHost host;
    // Members are built in declaration order, so graph and host have to stand above this one.
    FramePublication publication {graph, host};
    const Identity<PlenixTag> board;
    const FrameContent page = FrameContent::webpage("https://docs.example/");
};

TEST_F(FramePublicationAlone, ARecordIsMadeOnlyForAFrameItMaySave)
{
    const auto published = publication.frameRecord(info(3, 1), page);
    ASSERT_TRUE(published);
    // Takes the target {3, 1}, which the first row below then asks for again.
    publication.publish(*published, {3, 1}, false);
    struct Row {
        const char* name;
        std::function<void(RecordingHost&, const Identity<PlenixTag>&)> change;
        FrameTarget frame;
    };
    // The last two rows ask for frame 2, which has no record yet, so their refusal cannot come
    // from the frame being recorded already.
    const std::vector<Row> rows {
        {"already recorded", [](RecordingHost&, const auto&) {}, {3, 1}},
        {"a handle without a plenix", [](RecordingHost&, const auto&) {}, {9, 1}},
        {"the creation sheet's plenix", [](RecordingHost& host, const auto& board) { host.draft = board; }, {3, 2}},
        {"a frame the view does not have", [](RecordingHost& host, const auto&) { host.geometry = {}; }, {3, 2}},
    };
    for (const auto& row : rows) {
        // Both fields are put back after the call, so a row is refused for its own change and not
        // for one left by an earlier row.
        const auto draft = host.draft;
        const auto geometry = host.geometry;
        row.change(host, board);
        EXPECT_EQ(publication.frameRecord(info(row.frame.plenix, row.frame.frame), page), std::nullopt) << row.name;
        host.draft = draft;
        host.geometry = geometry;
    }
    // The same request as in the last two rows now succeeds, which ties their refusals to the
    // changed host.
    const auto made = publication.frameRecord(info(3, 2), page);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->plenix, board);
    EXPECT_EQ(made->placement, (Placement {10.25, -3.5, 640.125, 480.0625, 42}));
    // Making a record does not store it: after two successful calls the graph holds just the
    // published one.
    EXPECT_EQ(graph.records().size(), 1u);
}

TEST_F(FramePublicationAlone, PublishingPlacesTheRecordBeforeAnnouncingItAndFollowsItsTidyRoot)
{
    auto record = *publication.frameRecord(info(3, 1), page);
    // The value returns to true before the last step, so that the empty value has a root to take
    // away.
    for (const auto& [value, tidy] : std::vector<std::pair<std::optional<bool>, bool>> {{true, true}, {false, false},
             {true, true}, {std::nullopt, false}}) {
        record.keepsBranchTidy = value;
        // Publishing again to the same target is accepted and replaces the record, where
        // frameRecord would refuse a second one.
        publication.publish(record, {3, 1}, false);
        EXPECT_EQ(host.roots.peek().contains(record.id), tidy);
        ASSERT_FALSE(host.announced.empty());
        EXPECT_EQ(host.announced.back(), std::pair(record, true));
    }
    EXPECT_EQ(host.announced.size(), 4u);
}

TEST_F(FramePublicationAlone, ChangesForSaveTakeTheGraphsConnectorAndTheHostsOwner)
{
    FrameRecord origin;
    FrameRecord child;
    // The connector alone goes into the graph. Neither record is published, so changeForSave has
    // to find the connector by the child's id.
    const FrameConnector connector {board, origin.id, child.id, 5};
    graph.retainConnector(connector);
    const auto connected = publication.changeForSave(LibraryChange::frame(child));
    EXPECT_EQ(std::get<LibraryChange::ConnectedFrame>(connected.value).connector, connector);
    // The origin is the other end of the same connector, yet its change stays a plain Frame: a
    // connector travels with its child.
    EXPECT_EQ(std::get<LibraryChange::Frame>(publication.changeForSave(LibraryChange::frame(origin)).value).record,
        origin);

    const auto owner = Uuid::random();
    const auto raster = *FaviconRaster::create(std::vector<std::uint8_t> {1, 1, 9, 9, 9, 9});
    host.owners.emplace("https://docs.example/", owner);
    // The frame id stays the same between calls, so a different owner can come from the address
    // alone.
    const auto favicon = [&](const std::string& address) {
        return std::get<LibraryChange::Favicon>(
            publication
                .changeForSave(LibraryChange::favicon(child.id, Identity<ArtifactTag>(), address, raster,
                    BookmarkIconUpdate::preserve(), Uuid::random()))
                .value)
            .owner;
    };
    EXPECT_EQ(favicon("https://docs.example/"), owner);
    EXPECT_EQ(favicon("https://elsewhere.example/"), std::nullopt);
}

} // namespace
} // namespace plenix::library::testing
