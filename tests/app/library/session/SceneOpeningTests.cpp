// Opening a library written by plain SQL, preparing plenix scenes from it and switching
// between them, against the real store and a fake bridge.

#include "SceneFixtures.h"

namespace plenix::library::testing {
namespace {

// Plenix A comes first in storage but is closed, so the session passes over it, loads B and shows
// it. The checks read what that one opening left behind.
TEST(SceneOpening, aLibraryWrittenBySqlOpensOnItsFirstOpenPlenix)
{
    Opened opened("three", writeThreePlenixes);
    auto& session = opened.session();
    auto& bridge = opened.bridge();
    const auto research = plenixId(plenixB);

    EXPECT_TRUE(session.ready.peek());
    ASSERT_EQ(session.plenixes().peek().size(), 3u);
    EXPECT_EQ(session.selected.peek(), research);
    // Handles 1 and 2 belong to the start-up scenes discarded below, so the first plenix to be
    // opened gets 3.
    EXPECT_EQ(session.plenixHandles().handle(research).value(), 3u);
    // Three plenixes are listed but only one handle has been given out: A and C get none until
    // they are opened.
    EXPECT_EQ(session.plenixHandles().next(), 4u);
    EXPECT_TRUE(bridge.mediaNavigation);
    EXPECT_TRUE(session.store() != nullptr);
    EXPECT_TRUE(session.saveQueue().store() != nullptr);
    ASSERT_EQ(opened.window->dock.applied.size(), 1u);
    EXPECT_TRUE(opened.window->dock.applied[0].empty());
    EXPECT_TRUE(session.notices.peek().empty());
    // The start-up scenes go only after the first plenix is shown.
    EXPECT_EQ(bridge.events, (std::vector<std::string> {"ensure 3", "switch 3", "discard 1", "discard 2"}));

    // Ids follow storage order; the archived frame is registered but not placed, yet stacks.
    EXPECT_EQ(bridge.reserved, (std::vector<std::array<std::uint64_t, 3>> {{3, 40, 3}}));
    // Each pair is a frame id, then the plenix handle.
    EXPECT_EQ(bridge.placed, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{1, 3}, {2, 3}}));
    EXPECT_EQ(heldFrames(session).records.size(), 3u);
    // A FrameTarget is the other way round, plenix handle before frame id. The archived frame has
    // one too, so it can be found by its stored id.
    EXPECT_EQ(heldFrames(session).frameTargets.at(Identity<FrameTag>(*Uuid::parse(frame3))), (FrameTarget {3, 3}));
    ASSERT_EQ(session.navigationStates().count(), 3u);
    const auto& history = session.navigationStates().find(FrameTarget {3, 1})->history;
    EXPECT_EQ(history.order.size(), 2u);
    EXPECT_EQ(history.current, Identity<HistoryTag>(*Uuid::parse(entry2)));
    EXPECT_EQ(bridge.drawn, (std::vector<std::array<std::uint64_t, 4>> {{1, 2, 3, 7}}));
    // The order is taken from the stored connector, here 7; a later test adds a connector with
    // order 11 and reads 11.
    EXPECT_EQ(heldFrames(session).lastOpeningOrder, 7);
    EXPECT_TRUE(heldFrames(session).connectors.contains(Identity<FrameTag>(*Uuid::parse(frame2))));
    ASSERT_EQ(bridge.restoredCameras.size(), 1u);
    EXPECT_EQ(bridge.restoredCameras[0].second.x, 12.5);
    EXPECT_EQ(bridge.restoredCameras[0].second.scale, 2.0);
    EXPECT_TRUE(std::holds_alternative<themes::StoredThemePreference::Valid>(session.selectedTheme.peek().value));
    // Counts placed frames, not records: three records are held, but the archived one is left out,
    // which gives 2.
    EXPECT_EQ(session.frameCount.peek(), 2);
    EXPECT_EQ(session.status.peek(), "Saved");
    EXPECT_TRUE(session.saveQueue().pending().empty()); // the record was already open

    // A closed plenix gets the next handle, no theme, and its open flag queued.
    EXPECT_TRUE(opened.select(plenixId(plenixA)));
    EXPECT_EQ(session.plenixHandles().handle(plenixId(plenixA)).value(), 4u);
    EXPECT_TRUE(session.plenixes().peek()[0].open);
    // Opening A changes its record, so that one record waits to be saved. B was stored open and
    // queued nothing.
    EXPECT_EQ(session.saveQueue().pending().size(), 1u);
    EXPECT_EQ(session.status.peek(), "Saving…");
    EXPECT_TRUE(std::holds_alternative<themes::StoredThemePreference::Missing>(session.selectedTheme.peek().value));
    EXPECT_EQ(session.residentScenes().count(), 2u);

    // Going back costs nothing but the switch.
    const auto reservedBefore = bridge.reserved.size();
    EXPECT_TRUE(opened.select(research));
    // The scene of B is still resident, so no ids are reserved for it a second time.
    EXPECT_EQ(bridge.reserved.size(), reservedBefore);
    EXPECT_EQ(bridge.events.back(), "switch 3");
}

// A scene that fails halfway is undone as a whole, in the session and on the bridge. Only the
// handle stays bound to the plenix, so a retry meets the same number.
TEST(SceneOpening, aRefusedFrameLeavesNothingAndTheRetryKeepsHandleAndIds)
{
    Opened opened("refused", writeThreePlenixes, [](FakeBridge& bridge) {
        // Frame id 2 on plenix handle 3. Frame 1 comes before it, so the failure strikes when
        // there is already something to undo.
        bridge.refusesFrame = std::pair<std::uint64_t, std::uint64_t> {2, 3};
    });
    auto& session = opened.session();
    auto& bridge = opened.bridge();
    const auto research = plenixId(plenixB);

    // One broken scene does not make the library unavailable: the session is ready, with nothing
    // selected and the reason in operationError.
    EXPECT_TRUE(session.ready.peek());
    EXPECT_FALSE(session.selected.peek().has_value());
    EXPECT_FALSE(session.loading.peek());
    EXPECT_EQ(session.operationError.peek(), "A saved tab could not be restored.");
    EXPECT_TRUE(heldFrames(session).records.empty());
    EXPECT_TRUE(heldFrames(session).frameTargets.empty());
    EXPECT_TRUE(session.navigationStates().empty());
    EXPECT_TRUE(heldFrames(session).connectors.empty());
    EXPECT_FALSE(session.residentScenes().holds(research));
    EXPECT_EQ(opened.evicted, (std::vector<std::uint64_t> {3}));
    // There is no "switch 3", as the failed scene is discarded without being shown. The start-up
    // scenes are removed all the same.
    EXPECT_EQ(bridge.events, (std::vector<std::string> {"ensure 3", "discard 3", "discard 1", "discard 2"}));
    EXPECT_EQ(session.plenixHandles().handle(research).value(), 3u);

    bridge.refusesFrame.reset();
    // Cleared so that the comparison below sees only the placements of the retry.
    bridge.placed.clear();
    EXPECT_TRUE(opened.select(research));
    EXPECT_EQ(session.plenixHandles().handle(research).value(), 3u);
    // Had the retry bound a new handle, that would have been 4 and this would read 5.
    EXPECT_EQ(session.plenixHandles().next(), 4u);
    EXPECT_EQ(bridge.placed, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{1, 3}, {2, 3}}));
    EXPECT_EQ(heldFrames(session).frameTargets.at(Identity<FrameTag>(*Uuid::parse(frame1))), (FrameTarget {3, 1}));
    EXPECT_EQ(session.operationError.peek(), std::nullopt);
}

// At most 32 scenes are resident. One more evicts exactly one that may go, so the count stays at
// the limit.
TEST(SceneOpening, theThirtyThirdPlenixEvictsOneCleanScene)
{
    std::vector<std::string> ids;
    for (int index = 0; index < 33; ++index) {
        // A UUID has 36 characters, plus the terminating null. The padded number fills the last
        // group of twelve, so index 0 ends in 000000000001 and the ids stay distinct.
        char text[37];
        std::snprintf(text, sizeof text, "D0000000-0000-4000-8000-%012d", index + 1);
        ids.emplace_back(text);
    }
    Opened opened("many", [&](const std::filesystem::path& root) {
        FixtureFile file(root);
        for (const auto& uuid : ids)
            file.plenix(uuid.c_str(), plenixPayload(uuid.c_str(), "P", true));
    });
    auto& session = opened.session();
    // Index 0 is already open, since opening the library selects the first plenix. The 31
    // selections here bring the resident scenes to 32 without an eviction.
    for (std::size_t index = 1; index < 32; ++index)
        ASSERT_TRUE(opened.select(plenixId(ids[index].c_str())));
    EXPECT_EQ(session.residentScenes().count(), 32u);
    EXPECT_TRUE(opened.evicted.empty());

    ASSERT_TRUE(opened.select(plenixId(ids[32].c_str())));
    EXPECT_EQ(session.residentScenes().count(), 32u);
    EXPECT_EQ(opened.evicted.size(), 1u);
    EXPECT_TRUE(session.residentScenes().holds(plenixId(ids[32].c_str())));
    // Handles run in opening order from 3, so index 32 gets 3 + 32 = 35. The handle of the evicted
    // scene is not given out again.
    EXPECT_EQ(session.plenixHandles().handle(plenixId(ids[32].c_str())).value(), 35u);
}

// switchTo reports in two ways: a failure it can see at once is returned, while one found only
// after a scene has loaded arrives in operationError. A nullopt therefore means that the request
// was accepted, not that it is finished.
TEST(SceneOpening, theCommandBarSwitchesPlenixesAndRevealsOpenFrames)
{
    Opened opened("switch", writeThreePlenixes);
    auto& session = opened.session();
    const auto research = plenixId(plenixB);
    const auto closed = plenixId(plenixA);
    const auto later = plenixId(plenixC);
    // The reveals the bridge was asked for.
    const auto revealed = [&] {
        std::vector<std::string> asked;
        for (const auto& event : opened.window->bridge.events)
            if (event.starts_with("revealTab"))
                asked.push_back(event);
        return asked;
    };
    using Target = commandbar::CommandBarTarget;
    const Target fromResearch {Target::NewTab {research}};
    const auto frame = [](const char* uuid) { return std::optional(Identity<FrameTag>(*Uuid::parse(uuid))); };

    // Research is already selected and no frame is named, so this succeeds without a reveal; the
    // list checked below holds only the reveal of the next call.
    EXPECT_EQ(session.switchTo(research, std::nullopt, fromResearch, false), std::nullopt);
    EXPECT_EQ(session.switchTo(research, frame(frame1), fromResearch, true), std::nullopt);
    EXPECT_EQ(revealed(), (std::vector<std::string> {"revealTab 1 reduced"}));
    // Frame 3 is archived. The session holds its record, but it is not placed, so there is nothing
    // to reveal.
    EXPECT_EQ(session.switchTo(research, frame(frame3), fromResearch, false),
        LibraryFailure {"This frame is no longer open."});
    // The refusal comes from the target, not from the destination: it names frame 1 under plenix
    // C, while that frame belongs to B. The same destination is accepted below with a valid
    // target.
    EXPECT_EQ(session.switchTo(closed, std::nullopt, Target {Target::Replace {later, *frame(frame1)}}, false),
        LibraryFailure {"This plenix is no longer available."});
    EXPECT_EQ(session.switchTo(Identity<PlenixTag>(), std::nullopt, fromResearch, false),
        LibraryFailure {"This plenix is no longer available."});

    EXPECT_EQ(session.switchTo(closed, std::nullopt, fromResearch, false), std::nullopt);
    // The call returns before the scene is there, so the executor has to run until the selection
    // has moved and loading has ended.
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return session.selected.peek() == closed && !session.loading.peek(); }));

    // A frame of another plenix is not open on the requested one: it loads but is not shown.
    EXPECT_EQ(session.switchTo(later, frame(frame1), Target {Target::NewTab {closed}}, false), std::nullopt);
    ASSERT_TRUE(
        pumpUntil(opened.main, [&] { return session.residentScenes().holds(later) && !session.loading.peek(); }));
    // Whether the frame is open on C could be told only once the scene of C was loaded. The
    // failure then stops the switch, so A stays on show while C stays resident.
    EXPECT_EQ(session.selected.peek(), closed);
    EXPECT_EQ(session.operationError.peek(), "This frame is no longer open.");
    EXPECT_EQ(revealed().size(), 1u);
}

// A connector needs both ends. One missing end undoes the frames, navigation states and connectors
// of the whole scene, including those that could be restored by themselves.
TEST(SceneOpening, aConnectorToAMissingFrameFailsTheWholeScene)
{
    Opened opened("connector", [](const std::filesystem::path& root) {
        writeThreePlenixes(root);
        FixtureFile file(root, false);
        file.insert("INSERT INTO frame_connectors VALUES(?1, 'F9000000-0000-4000-8000-000000000009', ?2, 11)",
            {frame3, plenixB});
    });
    auto& session = opened.session();
    EXPECT_EQ(session.operationError.peek(), "Saved connector endpoints could not be restored.");
    // The order is not rolled back with the scene: the 11 of the added connector stays, above the
    // 7 stored before it.
    EXPECT_EQ(heldFrames(session).lastOpeningOrder, 11);
    EXPECT_TRUE(heldFrames(session).records.empty());
    EXPECT_TRUE(session.navigationStates().empty());
    EXPECT_TRUE(heldFrames(session).connectors.empty());
    // Undoing may leave keys with empty sets in this map, so an empty map and a map of empty
    // entries both count as nothing left.
    EXPECT_TRUE(heldFrames(session).incidentConnectors.empty()
        || std::all_of(heldFrames(session).incidentConnectors.begin(), heldFrames(session).incidentConnectors.end(),
            [](const auto& entry) { return entry.second.empty(); }));
    EXPECT_EQ(opened.evicted, (std::vector<std::uint64_t> {3}));
    EXPECT_FALSE(session.selected.peek().has_value());
}

TEST(SceneOpening, scenesThatCannotBeEvictedRefuseTheThirtyThirdAndAClosingWindowLeavesNoScene)
{
    std::vector<std::string> ids;
    // Thirty-two ids fill the limit, index 32 is the one refused, and index 33 serves the closing
    // window below.
    for (int index = 0; index < 34; ++index) {
        char text[37];
        std::snprintf(text, sizeof text, "D0000000-0000-4000-8000-%012d", index + 1);
        ids.emplace_back(text);
    }
    Opened opened("busy", [&](const std::filesystem::path& root) {
        FixtureFile file(root);
        for (const auto& uuid : ids)
            file.plenix(uuid.c_str(), plenixPayload(uuid.c_str(), "P", true));
    });
    auto& session = opened.session();
    for (std::size_t index = 1; index < 32; ++index)
        ASSERT_TRUE(opened.select(plenixId(ids[index].c_str())));
    // Claims work on every handle, so no resident scene may be evicted to make room.
    session.setHoldsFrameWork([](std::uint64_t) { return true; });
    EXPECT_FALSE(opened.select(plenixId(ids[32].c_str())));
    EXPECT_EQ(session.operationError.peek(),
        "Plenix could not open this plenix. Wait for changes to save and try again.");
    EXPECT_EQ(session.residentScenes().count(), 32u);
    // A refusal for lack of room leaves no handle bound, unlike a refused frame, after which the
    // plenix keeps its handle.
    EXPECT_FALSE(session.plenixHandles().contains(plenixId(ids[32].c_str())));
    EXPECT_FALSE(session.loading.peek());

    // Closing while a scene loads: nothing of it stays on the bridge, its handle stays bound.
    session.setHoldsFrameWork(nullptr);
    // Empty means that the callback has not run, which is different from a run that reported
    // false.
    std::optional<bool> result;
    session.selectPlenix(plenixId(ids[33].c_str()), [&](bool selected) { result = selected; });
    // Retired before the executor runs again, so the selection ends on a session that is already
    // closing. Its callback must still be called, or the caller would wait for ever.
    session.retire();
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_FALSE(session.residentScenes().holds(plenixId(ids[33].c_str())));
    EXPECT_FALSE(session.loading.peek());
}

TEST(SceneOpening, unreadableRowsAreNoticedAndAMissingLibraryIsUnavailable)
{
    Opened opened("skipped", [](const std::filesystem::path& root) {
        writeThreePlenixes(root);
        FixtureFile file(root, false);
        file.insert("INSERT INTO plenixes VALUES('D0000000-0000-4000-8000-000000000009', CAST('not json' AS BLOB))",
            {});
    });
    // A bad row costs only itself: three of the four stored plenixes are listed and the fourth
    // becomes one notice.
    EXPECT_EQ(opened.session().plenixes().peek().size(), 3u);
    EXPECT_EQ(opened.session().notices.peek().size(), 1u);

    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    // A plain file stands where a directory is needed, so the root below it cannot be created and
    // opening fails.
    const auto blocker = temporaryLibrary("blocked") / "file";
    std::ofstream(blocker) << "x";
    PlenixLibrarySessionParameters parameters;
    FakeBridge bridge;
    // Handed over as a raw pointer, so the bridge is declared before the session and outlives it.
    parameters.bridge = &bridge;
    parameters.root = blocker / "library";
    auto session = PlenixLibrarySession::create(std::move(parameters));
    session->open(timers, main);
    ASSERT_TRUE(pumpUntil(main, [&] { return !session->opening(); }));
    EXPECT_EQ(session->status.peek(), "Library unavailable");
    EXPECT_FALSE(session->ready.peek());
    EXPECT_TRUE(session->operationError.peek().has_value());
    session->retire();
}

TEST(SceneOpening, aLibraryWhoseOnlyPlenixDoesNotDecodeGetsNoNewEmptyPlenix)
{
    Opened opened("only-damaged", [](const std::filesystem::path& root) {
        FixtureFile file(root);
        // The open flag is a string instead of a boolean, so the record does not decode. The JSON
        // itself is sound, which is how the notice can still quote the name.
        file.plenix(plenixA, R"({"name":"Trip","open":"yes"})");
        file.frame(frame1, plenixA, framePayload(frame1, plenixA, 1, false));
    });
    auto& session = opened.session();
    EXPECT_TRUE(session.ready.peek());
    EXPECT_TRUE(session.plenixes().peek().empty());
    EXPECT_FALSE(session.selected.peek().has_value());
    ASSERT_EQ(session.notices.peek().size(), 1u);
    EXPECT_NE(session.notices.peek()[0].message.find("\u201CTrip\u201D"), std::string::npos);
    // Runs whatever the opening left queued, so that a plenix created late would be in the table
    // before the rows are counted.
    opened.main.runUntilIdle();
    EXPECT_EQ(storedText(opened.root, "SELECT COUNT(*) FROM plenixes"), "1");
}

TEST(SceneOpening, aSecondWindowLeavesAnOwnedPlenixToItsOwnerAndAFailedOpeningCanBeRepeated)
{
    Opened opened("owners", writeThreePlenixes);
    const auto research = plenixId(plenixB);
    EXPECT_EQ(opened.windows.owner(research), opened.window->session);

    // Both windows are given the same RegularWindowLibrary, through which the second one learns
    // that B already has an owner.
    Window second(&opened.windows, nullptr, opened.root);
    second.session->open(opened.timers, opened.main);
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return !second.session->opening(); }));
    EXPECT_TRUE(second.session->ready.peek());
    EXPECT_EQ(second.session->plenixes().peek().size(), 3u);
    EXPECT_FALSE(second.session->selected.peek().has_value());
    EXPECT_FALSE(second.session->plenixHandles().contains(research));
    // Instead of opening B again, the second window has its owner brought forward, once, through
    // the owner's bridge.
    EXPECT_EQ(opened.bridge().broughtForward, 1);
    EXPECT_EQ(opened.windows.owner(research), opened.window->session);
    second.session->stopMaintenance();
    second.session->retire();

    // The library root cannot be made while a file stands in its way; once it is gone, the
    // same session opens.
    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    // A separate registry, so that B is not owned here by the window above and can be selected.
    RegularWindowLibrary windows {main};
    const auto blocker = temporaryLibrary("retry") / "file";
    std::ofstream(blocker) << "x";
    Window window(&windows, nullptr, blocker / "library");
    window.session->open(timers, main);
    window.session->open(timers, main); // already opening
    ASSERT_TRUE(pumpUntil(main, [&] { return !window.session->opening(); }));
    EXPECT_EQ(window.session->status.peek(), "Library unavailable");
    EXPECT_FALSE(window.session->ready.peek());
    std::filesystem::remove(blocker);
    std::filesystem::create_directories(blocker / "library");
    writeThreePlenixes(blocker / "library");
    window.session->open(timers, main);
    // Cleared when the new attempt starts, before the executor has run anything.
    EXPECT_EQ(window.session->operationError.peek(), std::nullopt);
    ASSERT_TRUE(pumpUntil(main, [&] { return !window.session->opening(); }));
    EXPECT_TRUE(window.session->ready.peek());
    EXPECT_EQ(window.session->selected.peek(), research);
    // The same events as in a first opening: the failed attempt and the repeated call used up no
    // handle and made no scene.
    EXPECT_EQ(window.bridge.events, (std::vector<std::string> {"ensure 3", "switch 3", "discard 1", "discard 2"}));
    window.session->stopMaintenance();
    window.session->retire();
    main.runUntilIdle();
}

// The check adds the records held now to the frames stored for the plenix, and refuses before a
// handle is bound.
TEST(SceneOpening, theFrameLimitCountsEveryLoadedRecordWithTheStoredFrames)
{
    Opened opened("limit", [](const std::filesystem::path& root) {
        writeThreePlenixes(root);
        FixtureFile file(root, false);
        file.frame("C1000000-0000-4000-8000-000000000001", plenixC,
            framePayload("C1000000-0000-4000-8000-000000000001", plenixC, 1, false));
        file.frame("C2000000-0000-4000-8000-000000000002", plenixC,
            framePayload("C2000000-0000-4000-8000-000000000002", plenixC, 2, true));
    });
    auto& session = opened.session();
    ASSERT_EQ(heldFrames(session).records.size(), 3u);
    // Records of a scene the session cannot evict stand in for a full window.
    std::uint64_t next = 1;
    // With the 32,768 of the message, three real records and 32,764 others make 32,767. Plenix C
    // needs two more, which gives 32,769, one too many.
    while (heldFrames(session).records.size() < PlenixLibrarySession::maximumFrameRecords - 1)
        heldFrames(session).records.emplace(FrameTarget {999, next++}, FrameRecord {});
    EXPECT_FALSE(opened.select(plenixId(plenixC)));
    EXPECT_EQ(session.operationError.peek(),
        "The 32,768-tab limit is full. Saved content is retained; close other viewers and retry.");
    EXPECT_FALSE(session.plenixHandles().contains(plenixId(plenixC)));

    // One record fewer gives 32,766 + 2 = 32,768. Reaching the limit is allowed, passing it is
    // not.
    heldFrames(session).records.erase(FrameTarget {999, 1});
    EXPECT_TRUE(opened.select(plenixId(plenixC)));
    EXPECT_EQ(heldFrames(session).records.size(), PlenixLibrarySession::maximumFrameRecords);
}

// With no library to read, open does its work at once: the checks follow the call without running
// the executor.
TEST(SceneOpening, aPrivateWindowKeepsOnePlenixInMemory)
{
    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    Window window(nullptr);
    window.bridge.refusesScene = true;
    window.session->open(timers, main);
    EXPECT_EQ(window.session->operationError.peek(), "Couldn’t open the private plenix.");
    EXPECT_FALSE(window.session->ready.peek());
    // The refused attempt gives its handle back, so the next is 3 again, whereas a stored plenix
    // keeps its handle after a failure.
    EXPECT_EQ(window.session->plenixHandles().next(), 3u);

    window.bridge.refusesScene = false;
    window.session->open(timers, main);
    auto& session = *window.session;
    EXPECT_TRUE(session.ready.peek());
    ASSERT_EQ(session.plenixes().peek().size(), 1u);
    const auto& record = session.plenixes().peek()[0];
    EXPECT_EQ(record.name, "Private Window");
    EXPECT_EQ(session.plenixHandles().handle(record.id).value(), 3u);
    EXPECT_EQ(session.selected.peek(), record.id);
    EXPECT_EQ(session.residentScenes().count(), 1u);
    EXPECT_EQ(session.store(), nullptr);
    const auto* theme = std::get_if<themes::StoredThemePreference::Valid>(&session.selectedTheme.peek().value);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->preference.preset, "carbon");
    EXPECT_EQ(theme->preference.appearance, themes::ThemeAppearance::dark);
    // The first "ensure 3" is the refused attempt. The start-up scenes stayed until the second
    // attempt had switched.
    EXPECT_EQ(window.bridge.events,
        (std::vector<std::string> {"ensure 3", "ensure 3", "switch 3", "discard 1", "discard 2"}));
    session.stopMaintenance();
    session.retire();
}

} // namespace
} // namespace plenix::library::testing
