/*
 * Creates window models from invented environment variables, options and doubles of the parts, and
 * checks what was built, in which order and with which settings. The variables are turned into
 * switches, the model decides from these and the options, and the runtime, bridge, dock and
 * session doubles keep what they were given for the tests to read. Later tests call the callbacks
 * the model installed on those doubles, as the real parts would, and compare the shared log.
 * Hosted windows bring their own pages and skip the standalone start, so tests of profiles and
 * start failures use the plain form.
 */
#include "app/window/WindowFakes.h"

#include "app/downloads/panel/DownloadShelf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plenix::window::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The parts and the queue come before the model, so they are destroyed after it and the pointers
// it was given stay valid to its end.
struct Window {
    FakeParts parts;
    platform::ManualExecutor queue;
    std::shared_ptr<BrowserModel> model;
    NoPages pages;

    // Reads the switches from the given map and replaces those already in the options, so a test
    // states its whole environment. It expects creation to succeed: value() throws otherwise, and
    // a test of a refusal has to call create itself.
    void make(std::map<std::string, std::string> environment, BrowserModelOptions options = {})
    {
        options.switches = WindowSwitches::read(environmentOf(std::move(environment)));
        options.mainQueue = &queue;
        model = BrowserModel::create(std::move(options), parts).value();
    }
    // A window whose host makes its pages, so no standalone runtime starts.
    void makeHosted(std::map<std::string, std::string> environment, BrowserModelOptions options = {})
    {
        options.embeddedPages = &pages;
        make(std::move(environment), std::move(options));
    }
};

TEST(BrowserModelConstruction, BuildsRuntimeBridgeAndSessionInOrder)
{
    Window window;
    window.makeHosted({});

    // The whole order is fixed here. The bridge has its first callbacks before the session is
    // created, and the session has its three hooks before it is opened, so a switch or record
    // change during opening already has a receiver.
    EXPECT_THAT(window.parts.log,
        ElementsAreArray<std::string>({"dock.create", "runtime.create", "bridge.create", "bridge.setEmbeddedPages",
            "bridge.setDelegate", "dock.setDidCapture", "dock.setDidAdmit", "bridge.setMemoryPressureChanged",
            "bridge.setPreviewReadAvailable", "bridge.setFocusFrameChanged", "bridge.setHeaderPointerChanged",
            "bridge.setPlenixZoomChanged", "bridge.setAnchorsChanged", "bridge.setActivity", "bridge.setConfirmUnload",
            "bridge.setCancelUnload", "bridge.setNewContextFrame", "runtime.setQuitRequested", "session.create",
            "bridge.setRelatedFrameAdmitted", "bridge.setVisibleContentChanged", "session.setSwitched",
            "session.setEvicted", "session.setRecordChanged", "session.open"}));
    // The bridge must be given the same runtime that the model made, not another one.
    EXPECT_EQ(window.parts.bridgeRuntime, window.parts.runtime);
    EXPECT_EQ(window.parts.bridge->embeddedPages, &window.pages);
    EXPECT_EQ(window.parts.dock->capacity, 10u);
    EXPECT_TRUE(window.model->runtimeStarted.peek());
    EXPECT_EQ(window.model->activePlenix.peek(), 1u);
    const BrowserState& state = window.model->state.peek();
    EXPECT_EQ(state.address, "about:blank");
    EXPECT_EQ(state.load, LoadState::starting());
    EXPECT_EQ(state.placement.page.rawValue, 0u);
}

// Which windows get a library session, with what root, and where the standalone runtime keeps
// its profile.
TEST(BrowserModelConstruction, SessionDecisionFollowsModeAndEnvironment)
{
    enum class Profile { library, temporary };
    struct Row {
        const char* name;
        bool plenixMode;
        bool testMode;
        bool libraryPath;
        bool privateWindow;
        bool session;
        bool rootPassed;
        Profile profile;
    };
    // In these rows a regular window has a session in plenix mode, unless test mode is on without
    // a library path. A private window has one throughout, but is not given a root. The profile
    // lies in the library in plenix mode if test mode is off or a path is set, and in a temporary
    // folder otherwise.
    const Row rows[] = {
        {"plenix regular", true, false, false, false, true, true, Profile::library},
        {"plenix regular with path", true, false, true, false, true, true, Profile::library},
        {"plenix private", true, false, false, true, true, false, Profile::library},
        {"test regular with path", true, true, true, false, true, true, Profile::library},
        {"test private with path", true, true, true, true, true, false, Profile::library},
        {"test regular without path", true, true, false, false, false, false, Profile::temporary},
        {"test private without path", true, true, false, true, true, false, Profile::temporary},
        {"single page regular", false, false, true, false, false, false, Profile::temporary},
        {"single page private", false, true, false, true, true, false, Profile::temporary},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        Window window;
        // This flag on the double stands for plenix mode; turned off, the window behaves as a
        // single page.
        window.parts.manualFrames = row.plenixMode;
        // The same folder that the path variable names below, so a row without the variable ends
        // up at the same root and one expected path serves both.
        window.parts.root = folder.path() / "Library";
        window.parts.temporary = folder.path() / "tmp";
        std::map<std::string, std::string> environment;
        if (row.testMode)
            environment["PLENIX_TEST_MODE"] = "1";
        if (row.libraryPath)
            environment["PLENIX_LIBRARY_PATH"] = (folder.path() / "Library").string();
        FakeParts budgetParts;
        FakeBridge privateBudget(budgetParts.log, true);
        BrowserModelOptions options;
        // Passing a private budget is what makes the window private; no other option is set for
        // it.
        if (row.privateWindow)
            options.privateBudget = &privateBudget;
        window.make(environment, options);

        ASSERT_EQ(window.model->library() != nullptr, row.session);
        if (row.session) {
            // A private window's session gets no root, so it has no library folder to work in.
            EXPECT_EQ(window.parts.session->request.root.has_value(), row.rootPassed);
            if (row.rootPassed) {
                EXPECT_EQ(*window.parts.session->request.root, folder.path() / "Library");
            }
            EXPECT_EQ(window.parts.session->request.bridge, window.parts.bridge);
        }
        EXPECT_EQ(window.parts.bridgePrivate, row.privateWindow);
        ASSERT_TRUE(window.parts.runtime->profile.has_value());
        const auto& profile = *window.parts.runtime->profile;
        if (row.profile == Profile::library) {
            EXPECT_EQ(profile, folder.path() / "Library" / "BrowserProfile");
            EXPECT_EQ(window.parts.runtime->profileLifetime, 1);
        } else {
            EXPECT_EQ(profile.parent_path(), folder.path() / "tmp" / "PlenixBrowserDevProfiles");
            // The folder's name is a fresh identifier, so windows that use the same temporary
            // folder do not meet in one profile.
            EXPECT_TRUE(library::Uuid::parse(profile.filename().string()).has_value());
            EXPECT_EQ(window.parts.runtime->profileLifetime, 0);
        }
        // The folder has to exist by the time creation returns. The test made just the outer
        // folder, so the levels in between come from the model.
        EXPECT_TRUE(std::filesystem::is_directory(profile));
        EXPECT_TRUE(window.model->runtimeStarted.peek());
    }
}

TEST(BrowserModelConstruction, AWindowWithoutABridgeIsRefused)
{
    FakeParts parts;
    parts.bridgeFails = true;
    NoPages pages;
    BrowserModelOptions options;
    options.embeddedPages = &pages;
    options.switches = WindowSwitches::read(environmentOf({}));
    // Calls create directly, because the Window helper would throw on the refusal that this test
    // wants to look at.
    const auto made = BrowserModel::create(options, parts);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), BrowserModelError::bridgeUnavailable);
}

TEST(BrowserModelConstruction, TemporaryWebsiteSessionsOnlyOutsideTestMode)
{
    for (bool testMode : {false, true}) {
        SCOPED_TRACE(testMode);
        TemporaryFolder folder;
        Window window;
        window.parts.root = folder.path();
        window.parts.temporary = folder.path() / "tmp";
        // Turned on for both passes, so the test mode variable is the one difference between them.
        window.parts.websiteSessions = true;
        std::map<std::string, std::string> environment {{"PLENIX_LIBRARY_PATH", folder.path().string()}};
        if (testMode)
            environment["PLENIX_TEST_MODE"] = "1";
        window.make(environment);
        // Outside test mode the runtime gets a folder of its own, SessionRuntime, with lifetime 2.
        // Test mode ignores the sessions and keeps to the library's BrowserProfile with lifetime
        // 1, as in the table above.
        EXPECT_EQ(*window.parts.runtime->profile, folder.path() / (testMode ? "BrowserProfile" : "SessionRuntime"));
        EXPECT_EQ(window.parts.runtime->profileLifetime, testMode ? 1 : 2);
    }
}

TEST(BrowserModelConstruction, StandaloneStartFailureLeavesTheRuntimeStoppedAndRecordsNothing)
{
    TemporaryFolder folder;
    Window window;
    window.parts.root = folder.path();
    // The double refuses to start with this text, which has to reach the load state word for word.
    window.parts.runtimeStartFailure = "The engine could not start.";
    // Recording is asked for here, so its absence below is due to the failed start and not to a
    // missing variable.
    window.make({{"PLENIX_TELEMETRY_DIR", folder.path().string()}});

    EXPECT_FALSE(window.model->runtimeStarted.peek());
    EXPECT_EQ(window.model->state.peek().load, LoadState::failed("The engine could not start."));
    EXPECT_FALSE(window.parts.runtime->recordingDirectory.has_value());
    // The session made before the start stays.
    EXPECT_NE(window.model->library(), nullptr);
}

TEST(BrowserModelConstruction, UncreatableProfileFolderFailsTheStart)
{
    TemporaryFolder folder;
    // A folder cannot be created beneath a regular file, whatever the user's permissions, so the
    // failure does not depend on who runs the test.
    std::ofstream(folder.path() / "file") << "x";
    Window window;
    window.parts.root = folder.path() / "file"; // a file where the library folder should be
    window.make({});
    EXPECT_FALSE(window.model->runtimeStarted.peek());
    EXPECT_TRUE(window.model->state.peek().load.is<LoadState::Failed>());
    // The failure comes from making the folder, before the runtime is asked to start, so the log
    // must not show an attempt.
    EXPECT_THAT(window.parts.log, ::testing::Not(::testing::Contains("runtime.startWithProfilePath")));
}

TEST(BrowserModelConstruction, RecordingStartsOnlyForTheBudgetOwningRegularWindow)
{
    struct Row {
        const char* name;
        bool shared;
        bool privateWindow;
        bool telemetry;
        bool records;
    };
    const Row rows[] = {
        {"regular owner", false, false, true, true},
        {"regular sharing a budget", true, false, true, false},
        {"private", false, true, true, false},
        {"regular owner without telemetry", false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeParts otherParts;
        FakeBridge other(otherParts.log, true);
        Window window;
        BrowserModelOptions options;
        if (row.shared)
            options.sharedBudget = &other;
        if (row.privateWindow)
            options.privateBudget = &other;
        std::map<std::string, std::string> environment;
        if (row.telemetry)
            environment["PLENIX_TELEMETRY_DIR"] = "/tmp/telemetry";
        window.makeHosted(environment, options);

        // Independent of the telemetry variable: the last row may record its session, and still no
        // recording starts because no folder is named.
        EXPECT_EQ(window.model->recordsSession(), !row.shared && !row.privateWindow);
        // Both kinds of budget reach the bridge by the same way; a window that has neither passes
        // null and owns its budget.
        EXPECT_EQ(window.parts.bridgeBudget, row.shared || row.privateWindow ? &other : nullptr);
        EXPECT_EQ(window.parts.runtime->recordingDirectory.has_value(), row.records);
        if (row.records) {
            EXPECT_EQ(*window.parts.runtime->recordingDirectory, "/tmp/telemetry");
            // Recording starts before a plenix, frame or page is known, so these three are "0".
            // The artifact already exists and is given in the 36-character text form of a UUID.
            const auto& identities = window.parts.runtime->recordingIdentities;
            EXPECT_EQ(identities.at("plenix"), "0");
            EXPECT_EQ(identities.at("frame"), "0");
            EXPECT_EQ(identities.at("page"), "0");
            EXPECT_EQ(identities.at("initial_artifact"), window.model->state.peek().placement.artifact.text());
            EXPECT_EQ(identities.at("initial_artifact").size(), 36u);
        }
        // Sharing a budget with another window makes the session start a new plenix; the private
        // window, although it also passes a budget, does not ask for one.
        if (window.model->library()) {
            EXPECT_EQ(window.parts.session->request.startsNewPlenix, row.shared);
        }
    }
}

TEST(BrowserModelConstruction, InitialAddressIsNormalisedOrBlank)
{
    struct Row {
        std::optional<std::string> variable;
        std::string address;
    };
    // Text that is no address is treated like a missing variable: the window starts blank and
    // creation does not fail.
    const Row rows[] = {
        {std::nullopt, "about:blank"},
        {"https://example.test/", "https://example.test/"},
        {"not an address", "about:blank"},
    };
    for (const Row& row : rows) {
        Window window;
        BrowserModelOptions options;
        std::map<std::string, std::string> environment;
        if (row.variable)
            environment["PLENIX_INITIAL_URL"] = *row.variable;
        window.makeHosted(environment, options);
        EXPECT_EQ(window.parts.bridgeURL, row.address);
    }
}

TEST(BrowserModelConstruction, TestSwitchesAreReadOnlyInTestMode)
{
    struct Row {
        std::map<std::string, std::string> environment;
        std::optional<double> fraction;
        bool reducesMotion;
    };
    // A fraction of 1.0 is still accepted and 1.01 is not, and negative values are allowed. The
    // whole text has to be a finite number, so "0.5x", "abc" and "inf" give nothing. Both the mode
    // and the motion switch need exactly "1": with "true" as the mode, even a valid fraction is
    // ignored.
    const Row rows[] = {
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SWIPE_FRACTION", "1.0"}}, 1.0, false},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SWIPE_FRACTION", "-0.25"}}, -0.25, false},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SWIPE_FRACTION", "1.01"}}, std::nullopt, false},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SWIPE_FRACTION", "1.5"}}, std::nullopt, false},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SWIPE_FRACTION", "inf"}}, std::nullopt, false},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SWIPE_FRACTION", "abc"}}, std::nullopt, false},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_SWIPE_FRACTION", "0.5x"}}, std::nullopt, false},
        {{{"PLENIX_TEST_MODE", "true"}, {"PLENIX_TEST_SWIPE_FRACTION", "0.5"}, {"PLENIX_TEST_REDUCE_MOTION", "1"}},
            std::nullopt, false},
        {{{"PLENIX_TEST_SWIPE_FRACTION", "0.5"}, {"PLENIX_TEST_REDUCE_MOTION", "1"}}, std::nullopt, false},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_REDUCE_MOTION", "1"}}, std::nullopt, true},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_REDUCE_MOTION", "yes"}}, std::nullopt, false},
    };
    for (const Row& row : rows) {
        Window window;
        window.makeHosted(row.environment);
        EXPECT_EQ(window.model->testPlenixSwipeFraction(), row.fraction);
        EXPECT_EQ(window.model->testReducesMotion(), row.reducesMotion);
    }
}

TEST(BrowserModelConstruction, FixtureSetsComeFromTheEnvironmentInTestMode)
{
    using Tabs = library::FrameNavigationFixtureSet;
    struct Row {
        std::map<std::string, std::string> environment;
        Tabs tabs;
        BookmarkFixtureSet bookmarks;
    };
    // Names have to match exactly. The space in "1 " turns test mode off, and " single" and
    // "Compact" name no set and give the empty one. The two variables are judged separately:
    // "preview" is a set of tabs but not of bookmarks.
    const Row rows[] = {
        {{{"PLENIX_TEST_FRAME_TABS", "overflow"}}, Tabs::empty, BookmarkFixtureSet::empty},
        {{{"PLENIX_TEST_MODE", "true"}, {"PLENIX_TEST_FRAME_TABS", "overflow"}, {"PLENIX_TEST_BOOKMARKS", "compact"}},
            Tabs::empty, BookmarkFixtureSet::empty},
        {{{"PLENIX_TEST_MODE", "1 "}, {"PLENIX_TEST_FRAME_TABS", "overflow"}}, Tabs::empty, BookmarkFixtureSet::empty},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_FRAME_TABS", "overflow"}, {"PLENIX_TEST_BOOKMARKS", "compact"}},
            Tabs::overflow, BookmarkFixtureSet::compact},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_FRAME_TABS", "bookmarking"}, {"PLENIX_TEST_BOOKMARKS", "Compact"}},
            Tabs::bookmarking, BookmarkFixtureSet::empty},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_FRAME_TABS", " single"}, {"PLENIX_TEST_BOOKMARKS", "preview"}},
            Tabs::empty, BookmarkFixtureSet::empty},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_FRAME_TABS", "preview"}, {"PLENIX_TEST_BOOKMARKS", "overflow"}},
            Tabs::preview, BookmarkFixtureSet::overflow},
    };
    for (const Row& row : rows) {
        const auto environment = environmentOf(row.environment);
        // Checks the mapping on its own first, then through a window, where the same sets have to
        // arrive at the model, the dock and the session request.
        EXPECT_EQ(tabFixtures(environment), row.tabs);
        EXPECT_EQ(bookmarkFixtures(environment), row.bookmarks);

        Window window;
        BrowserModelOptions options;
        auto withLibrary = row.environment;
        // In test mode a regular window without a library path has no session, and then there
        // would be no request to compare below.
        withLibrary["PLENIX_LIBRARY_PATH"] = "/tmp/unused";
        window.makeHosted(withLibrary, options);
        EXPECT_EQ(window.model->frameNavigationFixtures(), row.tabs);
        EXPECT_EQ(window.parts.dock->fixtures, row.bookmarks);
        EXPECT_EQ(window.parts.session->request.fixtures, row.tabs);
    }
}

TEST(BrowserModelConstruction, PrivateWindowTakesTheEmptyFixtureSets)
{
    Window window;
    FakeBridge budget(window.parts.log, true);
    BrowserModelOptions options;
    options.privateBudget = &budget;
    // Test mode is on and both variables name a set, so the empty sets below are owed to the
    // window being private.
    window.makeHosted({{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_FRAME_TABS", "compact"},
                          {"PLENIX_TEST_BOOKMARKS", "compact"}},
        options);
    EXPECT_EQ(window.model->frameNavigationFixtures(), library::FrameNavigationFixtureSet::empty);
    EXPECT_EQ(window.parts.dock->fixtures, BookmarkFixtureSet::empty);
    EXPECT_TRUE(window.model->isPrivate());
}

TEST(BrowserModelConstruction, CallbacksHoldTheModelWeakly)
{
    Window window;
    window.makeHosted({});
    auto* bridge = window.parts.bridge;
    // Copied while the bridge still exists; after the reset, the pointer to it must not be used.
    auto confirm = bridge->confirmUnload;
    auto newContext = bridge->newContextFrame;
    // The bridge is owned by the model; keep copies of its callbacks past the model's end.
    window.model.reset();

    // Starts without a value, so `false` below shows that the callback did answer. A page waiting
    // to unload gets its reply even when the model is gone.
    std::optional<bool> answer;
    confirm([&](bool leave) { answer = leave; });
    EXPECT_EQ(answer, std::optional(false));
    // Zero stands for no frame, so a request that arrives after the model's end opens nothing.
    EXPECT_EQ(newContext(1, 2, 3), 0u);
}

TEST(BrowserModelConstruction, SessionHooksSwitchEvictAndInstallRecords)
{
    Window window;
    window.makeHosted({});
    auto& bridge = *window.parts.bridge;
    auto& session = *window.parts.session;
    bridge.addFrame({3, 1});
    bridge.addFrame({3, 2});
    bridge.addFrame({4, 1});
    // Asking for the presentation puts each frame in the model's map, which the eviction and
    // record steps below rely on.
    for (FrameTarget target : {FrameTarget {3, 1}, FrameTarget {3, 2}, FrameTarget {4, 1}})
        ASSERT_NE(window.model->presentation(target), nullptr);

    int notified = 0;
    auto token = window.model->activePlenix.subscribe([&] { ++notified; });
    window.model->setExplicitFrame(FrameTarget {3, 1});
    // Filled in before the switch, because the hook takes the new selection and the keep-running
    // flag from the bridge at that moment.
    bridge.selected.plenixID = 3;
    bridge.selected.frameID = 2;
    bridge.selected.name = "Two";
    bridge.keeps = true;
    session.switched(3);
    EXPECT_EQ(window.model->activePlenix.peek(), 3u);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(window.model->explicitFrame().has_value());
    EXPECT_EQ(window.model->selection.peek().target, (FrameTarget {3, 2}));
    EXPECT_TRUE(window.model->keepsRunning.peek());

    // The plenix already shown: no notification, but the explicit frame still goes.
    window.model->setExplicitFrame(FrameTarget {3, 1});
    session.switched(3);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(window.model->explicitFrame().has_value());

    int frameChanges = 0;
    auto frameToken = window.model->observeFrame({4, 1}, [&] { ++frameChanges; });
    // Removes the two frames of plenix 3 together and leaves {4, 1}. Its observer must stay
    // silent, as nothing about that frame changed.
    session.evicted(3);
    EXPECT_EQ(window.model->frames().size(), 1u);
    EXPECT_TRUE(window.model->frames().contains(FrameTarget {4, 1}));
    EXPECT_EQ(frameChanges, 0);

    library::FrameRecord record;
    record.name = "Saved";
    record.content = library::FrameContent::webpage("https://saved.test/");
    session.recordChanged({4, 1}, record);
    // The record's content reaches the frame; its name comes with the bridge's description.
    EXPECT_EQ(window.model->frames().at({4, 1})->content.peek(), std::optional(record.content));
    EXPECT_EQ(window.model->frames().at({4, 1})->draft.peek(), "https://saved.test/");
    // One record sets both the content and the draft, and the observer still hears of it once.
    EXPECT_EQ(frameChanges, 1);
}

TEST(BrowserModelConstruction, NewContextFramesWithoutASessionArePlacedAndConnected)
{
    struct Row {
        const char* name;
        // What the bridge double answers to the placing: the new frame's number, or 0 for none,
        // and a flag that picks the "no clear space" notice over the general one.
        PlacedLink placed;
        bool connects;
        std::uint64_t result;
        std::vector<std::string> calls;
    };
    // When the connector is refused, frame 9 has already been placed. It is removed again before
    // the notice, and the caller gets 0, so no unconnected frame is left behind.
    const Row rows[] = {
        {"placed and connected", {9, false}, true, 9, {"bridge.placeLink 2 5 88 7", "bridge.connectOrigin 2 9"}},
        {"connector refused", {9, false}, false, 0,
            {"bridge.placeLink 2 5 88 7", "bridge.connectOrigin 2 9", "bridge.removeFrame 9",
                "feedback.inputNotice Couldn’t place this tab."}},
        {"no clear space", {0, true}, true, 0,
            {"bridge.placeLink 2 5 88 7", "feedback.inputNotice No clear space nearby"}},
        {"refused", {0, false}, true, 0,
            {"bridge.placeLink 2 5 88 7", "feedback.inputNotice Couldn’t place this tab."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window window;
        BrowserModelOptions options;
        // Together with an environment without a library path, this gives a regular window that
        // has no session, so the model has to place the frame itself.
        window.parts.manualFrames = false;
        window.makeHosted({}, options);
        ASSERT_EQ(window.model->library(), nullptr);
        window.parts.bridge->placed = row.placed;
        window.parts.bridge->connects = row.connects;
        // Discards the calls made during creation, so the comparison covers the new frame alone.
        window.parts.log.clear();
        // The arguments 5, 2 and 7 come out in another order: the log has 2 first and then 5, with
        // 7 at the end.
        EXPECT_EQ(window.parts.bridge->newContextFrame(5, 2, 7), row.result);
        EXPECT_EQ(window.parts.log, row.calls);
    }
}

TEST(BrowserModelConstruction, NewContextFramesWithASessionComeFromIt)
{
    Window window;
    window.makeHosted({});
    window.parts.log.clear();
    // The session's refusal is final. The log below holds two session calls and nothing from the
    // bridge, so the model does not try to place the frame itself.
    EXPECT_EQ(window.parts.bridge->newContextFrame(5, 2, 7), 0u);
    window.parts.session->relatedFrame = 12;
    EXPECT_EQ(window.parts.bridge->newContextFrame(5, 2, 7), 12u);
    EXPECT_THAT(window.parts.log, ElementsAre("session.createRelatedFrame 2 7", "session.createRelatedFrame 2 7"));
}

TEST(BrowserModelConstruction, MemoryPressureAndPreviewReadsRefreshDockArtwork)
{
    Window window;
    window.makeHosted({});
    // The first bookmark has both flags set and needs no work. The other two lack a cover or any
    // artwork, and these are the ones expected to be refreshed.
    window.parts.dock->bookmarks = {
        {{"A", "Covered", "https://a.test/"}, std::nullopt, true, true, {}},
        {{"B", "NoCover", "https://b.test/"}, std::nullopt, true, false, {}},
        {{"C", "NoArtwork", "https://c.test/"}, std::nullopt, false, false, {}},
    };
    window.parts.log.clear();
    // Rising pressure stops artwork and discards the covers still pending, with no refresh. When
    // it falls, the two incomplete bookmarks are refreshed. A free preview read first retries the
    // visible thumbnails and then refreshes the same two.
    window.parts.bridge->memoryPressureChanged(true);
    window.parts.bridge->memoryPressureChanged(false);
    window.parts.bridge->previewReadAvailable();
    EXPECT_THAT(window.parts.log,
        ElementsAre("dock.artworkPressure true", "session.discardPendingBookmarkCovers", "dock.artworkPressure false",
            "artwork.refreshBookmarkArtwork NoCover", "artwork.refreshBookmarkArtwork NoArtwork",
            "session.retryVisibleThumbnails", "artwork.refreshBookmarkArtwork NoCover",
            "artwork.refreshBookmarkArtwork NoArtwork"));
}

TEST(BrowserModelConstruction, ActivityIsRecordedWithTheSelectedPageState)
{
    Window window;
    window.makeHosted({});
    // Changed after creation, so the 4 recorded below shows that the state is read when the
    // activity happens and not when the callback was installed.
    window.model->state.mutate([](BrowserState& state) { state.generation = 4; });
    window.parts.bridge->activity(17);
    ASSERT_EQ(window.parts.runtime->recorded.size(), 1u);
    EXPECT_EQ(window.parts.runtime->recorded[0].kind, 17u);
    EXPECT_EQ(window.parts.runtime->recorded[0].generation, 4u);
    EXPECT_EQ(window.parts.runtime->recorded[0].artifact, window.model->state.peek().placement.artifact);
}

TEST(BrowserModelConstruction, DockAdmissionQueuesFixtureCoversOrRefreshes)
{
    Window window;
    window.makeHosted({});
    QImage cover(4, 4, QImage::Format_ARGB32_Premultiplied);
    const std::string id = library::Uuid::random().text();
    window.parts.log.clear();
    // A cover is queued when the bookmark has one and its id parses as a UUID. The next two calls
    // break one condition each and end in a refresh.
    window.parts.dock->didAdmit({{id, "WithCover", "https://cover.test/"}, std::nullopt, true, true, cover});
    window.parts.dock->didAdmit({{"not-a-uuid", "BadID", "https://bad.test/"}, std::nullopt, true, true, cover});
    window.parts.dock->didAdmit({{id, "NoCover", "https://plain.test/"}, std::nullopt, true, false, {}});
    // A capture brings an identity and a cover with it, so it is queued directly and needs no
    // refresh.
    window.parts.dock->didCapture({library::Uuid::random(), "https://captured.test/"}, cover);
    EXPECT_THAT(window.parts.log,
        ElementsAre("session.queueBookmarkCover https://cover.test/", "artwork.refreshBookmarkArtwork BadID",
            "artwork.refreshBookmarkArtwork NoCover", "session.queueBookmarkCover https://captured.test/"));
}

TEST(BrowserModelConstruction, ARegularWindowKeepsTheShelfItIsGivenOrMakesItsOwnAndAPrivateOneHasNone)
{
    // These three are declared ahead of the windows, so they outlive the shelf that was built on
    // the timers and the executor.
    platform::FakeClock clock;
    platform::TimerService timers(clock);
    platform::ManualExecutor main;
    BrowserModelOptions given;
    given.downloads = std::make_shared<downloads::DownloadShelf>(downloads::DownloadPanelContext {timers, main});
    // Taken before the options are moved away. The model's share keeps the shelf alive afterwards,
    // so the address can still be compared.
    const auto* shelf = given.downloads.get();
    Window regular;
    regular.makeHosted({}, std::move(given));
    EXPECT_EQ(regular.model->downloads(), shelf);

    Window own;
    own.makeHosted({});
    auto* made = own.model->downloads();
    ASSERT_NE(made, nullptr);
    // A second call has to return the same shelf, or downloads noted in one would be missing from
    // the other.
    EXPECT_EQ(own.model->downloads(), made) << "made once";
    EXPECT_EQ(made->activeCount.peek(), 0);

    FakeParts budgetParts;
    FakeBridge budget(budgetParts.log, true);
    BrowserModelOptions privateOptions;
    privateOptions.privateBudget = &budget;
    Window incognito;
    incognito.makeHosted({}, std::move(privateOptions));
    // No shelf is made on request either: a caller has to expect null from a private window.
    EXPECT_EQ(incognito.model->downloads(), nullptr);
}

} // namespace
} // namespace plenix::window::testing
