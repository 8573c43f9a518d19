/*
 * Follows frame records through a whole session, with a window whose bridge, feed, tabs and dock
 * can be inspected. Two plenixes are bound to handles, and one of them is selected. A test asks
 * the session for a record, hands it to publishFrame under its handle and frame id, then reads the
 * effects in the session's maps, its observables and the window's parts. The record is needed
 * first, since publishing takes it as an argument, and making one leaves the maps untouched.
 * Changes on their way to being saved are checked separately, against connectors and dock entries
 * put in place by hand.
 */
#include "tests/app/library/session/SessionTesting.h"

namespace plenix::library::testing {
namespace {

class FramePublicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& session = *window.session;
        // Handles 3 and 4 are known to the session from here on. Handle 9 stays unbound and serves
        // as the unknown one.
        for (const auto& [handle, identity] : {std::pair {3ull, shown}, std::pair {4ull, background}}) {
            session.plenixHandles().bind(identity, handle);
        }
        session.selected.set(shown);
    }
    static native::BrowserFrameInfo info(std::uint64_t plenix, std::uint64_t frame, std::string name = "Docs")
    {
        native::BrowserFrameInfo described;
        described.plenixID = plenix;
        described.frameID = frame;
        described.name = std::move(name);
        return described;
    }

    platform::ManualExecutor main;
    // The executor, the library and the window are each built from the member before, so their
    // order of declaration matters.
    RegularWindowLibrary windows {main};
    Window window {&windows};
    Identity<PlenixTag> shown;
    Identity<PlenixTag> background;
    const FrameContent page = FrameContent::webpage("https://docs.example/");
};

TEST_F(FramePublicationTest, NewRecordTakesTheBridgesGeometryExactly)
{
    auto& session = *window.session;
    const auto record = session.frameRecord(info(3, 7, "Manual"), page);
    ASSERT_TRUE(record);
    // The bridge is asked once, with the frame id first and the plenix handle second, the reverse
    // of the order in info().
    EXPECT_EQ(window.bridge.asked, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{7, 3}}));
    EXPECT_EQ(record->plenix, shown);
    EXPECT_EQ(record->name, "Manual");
    EXPECT_EQ(record->content, page);
    EXPECT_EQ(record->placement, (Placement {10.25, -3.5, 640.125, 480.0625, 42}));
    EXPECT_EQ(record->restoration, ViewerRestoration::none());
    EXPECT_NE(record->id.rawValue, record->artifact.rawValue);
    EXPECT_FALSE(record->historyEntry || record->webpageCaption || record->sizedImageAsset || record->archivedAt
        || record->keepsBranchTidy);

    const auto another = session.frameRecord(info(3, 8), page);
    ASSERT_TRUE(another);
    // A set drops duplicates, so a size of 4 shows that the two records share no id or artifact,
    // within a record or between them.
    const std::set<Uuid> identities {record->id.rawValue, record->artifact.rawValue, another->id.rawValue,
        another->artifact.rawValue};
    EXPECT_EQ(identities.size(), 4u);
}

TEST_F(FramePublicationTest, RefusalsLeaveTheMapsAlone)
{
    auto& session = *window.session;
    const auto first = session.frameRecord(info(3, 7), page);
    ASSERT_TRUE(first);
    // Puts the record under {3, 7}, which makes the next request for that target a repeat.
    session.publishFrame(*first, {3, 7}, false);

    EXPECT_EQ(session.frameRecord(info(3, 7), page), std::nullopt); // already recorded
    EXPECT_EQ(heldFrames(session).records.at({3, 7}), *first);
    EXPECT_EQ(session.frameRecord(info(9, 1), page), std::nullopt); // handle without identity

    session.temporaryPlenix.set(temporaryPlenix(background, shown));
    EXPECT_EQ(session.frameRecord(info(4, 1), page), std::nullopt); // the creation sheet's plenix
    // Cleared again so that the next refusal on handle 4 is down to the geometry alone.
    session.temporaryPlenix.set(std::nullopt);

    // Stays cleared for the rest of the test, so this case has to come last.
    window.bridge.geometry = {};
    EXPECT_EQ(session.frameRecord(info(4, 1), page), std::nullopt); // the view has no such frame
    // Four refusals later both maps still hold the one published frame and nothing half entered.
    EXPECT_EQ(heldFrames(session).records.size(), 1u);
    EXPECT_EQ(heldFrames(session).frameTargets.size(), 1u);
}

TEST_F(FramePublicationTest, PublishingOnTheSelectedAndOnAnotherPlenix)
{
    auto& session = *window.session;
    // Both records are made before either is published. The dereference relies on handles 3 and 4
    // being bound and the frames being new.
    auto onShown = *session.frameRecord(info(3, 7), page);
    auto onBackground = *session.frameRecord(info(4, 2), page);

    session.publishFrame(onBackground, {4, 2}, true);
    // The count covers the selected plenix, so a frame published on the other one leaves it at 0,
    // and no focus is asked for even though the last argument is true.
    EXPECT_EQ(session.frameCount.peek(), 0);
    EXPECT_TRUE(window.feed->focusedFrames.empty());
    ASSERT_EQ(window.tabs.appended.size(), 1u);
    // The request to select is not lost on a background plenix: it travels with the appended tab.
    EXPECT_TRUE(window.tabs.appended[0].select);
    EXPECT_EQ(window.tabs.appended[0].plenix, background);
    EXPECT_EQ(window.tabs.appended[0].fixtures, FrameNavigationFixtureSet::overflow);

    session.publishFrame(onShown, {3, 7}, true);
    EXPECT_EQ(session.frameCount.peek(), 1);
    EXPECT_EQ(window.feed->focusedFrames, (std::vector<Identity<FrameTag>> {onShown.id}));
    EXPECT_EQ(window.feed->focusedDestinations, (std::vector<std::optional<std::string>> {std::nullopt}));
    // The feed hears of both frames in the order they were published, whichever plenix is
    // selected.
    EXPECT_EQ(window.feed->frames, (std::vector<Identity<FrameTag>> {onBackground.id, onShown.id}));
    EXPECT_EQ(heldFrames(session).frameTargets.at(onShown.id), (FrameTarget {3, 7}));

    auto quiet = *session.frameRecord(info(3, 8), page);
    session.publishFrame(quiet, {3, 8}, false);
    // With false as the last argument the frame still counts, from 1 to 2, but the focus list
    // keeps its single entry.
    EXPECT_EQ(session.frameCount.peek(), 2);
    EXPECT_EQ(window.feed->focusedFrames.size(), 1u);
}

TEST_F(FramePublicationTest, TidyRootsFollowTheRecord)
{
    auto& session = *window.session;
    auto record = *session.frameRecord(info(3, 7), page);
    // Removal is tried twice, once by false and once by an empty value, with the root set again in
    // between.
    for (const auto& [value, tidy] : std::vector<std::pair<std::optional<bool>, bool>> {{true, true}, {false, false},
             {true, true}, {std::nullopt, false}}) {
        record.keepsBranchTidy = value;
        session.publishFrame(record, {3, 7}, false);
        EXPECT_EQ(session.tidyRoots.peek().contains(record.id), tidy);
    }
}

TEST_F(FramePublicationTest, ChangesForSaveCarryConnectorsAndTheDockOwner)
{
    auto& session = *window.session;
    FrameRecord origin;
    FrameRecord child;
    FrameRecord loose;
    const FrameConnector connector {shown, origin.id, child.id, 5};
    // Connectors are keyed by the child's id. Writing to the map directly spares the test from
    // publishing either frame.
    heldFrames(session).connectors.emplace(child.id, connector);
    HistoryDelta delta;
    // One removed entry makes the delta distinguishable from an empty one when it is compared
    // below.
    delta.removed.push_back(Identity<HistoryTag>());

    const auto connected = session.changeForSave(LibraryChange::frame(child));
    const auto& asConnected = std::get<LibraryChange::ConnectedFrame>(connected.value);
    EXPECT_EQ(asConnected.record, child);
    EXPECT_EQ(asConnected.connector, connector);
    // A plain frame change brings no history, so the connected form leaves that field empty.
    EXPECT_FALSE(asConnected.history);

    const auto navigated = session.changeForSave(LibraryChange::navigation(child, delta));
    // A navigation of a connected child takes the same ConnectedFrame form, now with its delta
    // filled in.
    EXPECT_EQ(std::get<LibraryChange::ConnectedFrame>(navigated.value).history, delta);

    // Without a connector both kinds of change come back in the form they went in.
    EXPECT_EQ(std::get<LibraryChange::Frame>(session.changeForSave(LibraryChange::frame(loose)).value).record, loose);
    EXPECT_TRUE(std::holds_alternative<LibraryChange::Navigation>(
        session.changeForSave(LibraryChange::navigation(loose, delta)).value));
    // Removing the child stays a removal although its connector is still held.
    EXPECT_TRUE(std::holds_alternative<LibraryChange::RemoveFrame>(
        session.changeForSave(LibraryChange::removeFrame(child.id)).value));

    const auto first = Uuid::random();
    const auto later = Uuid::random();
    const auto raster = *FaviconRaster::create(std::vector<std::uint8_t> {1, 1, 9, 9, 9, 9});
    const auto ownerFor = [&](std::vector<BookmarkFixture> entries, const std::string& address) {
        // Replaces the whole dock on each call, so no entry survives from one expectation to the
        // next.
        window.dock.dockEntries = std::move(entries);
        const auto change = session.changeForSave(LibraryChange::favicon(child.id, child.artifact, address, raster,
            BookmarkIconUpdate::preserve(), Uuid::random()));
        return std::get<LibraryChange::Favicon>(change.value).owner;
    };
    const std::string address = "https://docs.example/";
    // Two entries have the address, and the earlier one in the dock gives the owner. The entry
    // before them is passed over for its address.
    EXPECT_EQ(ownerFor({{"x", "Other", "https://other.example/"}, {first.text(), "Docs", address},
                           {later.text(), "Docs again", address}},
                  address),
        first);
    // The first entry with the address decides even when its id is no UUID: the answer is then no
    // owner, not the next match.
    EXPECT_EQ(ownerFor({{"not-a-uuid", "Docs", address}, {later.text(), "Docs again", address}}, address),
        std::nullopt);
    EXPECT_EQ(ownerFor({{first.text(), "Docs", "https://docs.example"}}, address), std::nullopt); // exact text
    EXPECT_EQ(ownerFor({}, address), std::nullopt);
}

} // namespace
} // namespace plenix::library::testing
