// Previewed and dropped links kept as web frames beside their source: one keep waiting for its
// save at a time, a failed save or a changed source undoing the placed frame, the checks before
// anything is written, a private window writing nothing, and in a regular window the frame and
// its connector in the library file or taken out of it again.

#include "app/library/session/PreviewKeeps.h"

#include "SceneFixtures.h"

namespace plenix::library {
namespace {

using namespace testing;

constexpr std::uint64_t handle = 5;
// Frame number 20 comes first, then 3, then position and size. The 3 moves to the end of the
// stored record: the private window test expects Placement {500, 40, 640, 480, 3}.
const native::BrowserSavedFrame landing {20, 3, 500, 40, 640, 480};
const std::string address = "http://127.0.0.1:8000/next.html";

// Keeps on a session whose selected plenix holds one web page frame, the source.
struct Keeps {
    // Members are destroyed in reverse order, so the executor and windows declared up here outlive
    // the fixture's own reference to keeps.
    platform::ManualExecutor ownMain;
    std::unique_ptr<Window> ownWindow;
    std::unique_ptr<Opened> opened;
    // These three are non-owning and filled in by attach. What they point to belongs to ownWindow
    // or opened, and a constructor sets just one of those two.
    PlenixLibrarySession* session = nullptr;
    FakeBridge* bridge = nullptr;
    FakeTabs* tabs = nullptr;
    platform::ManualExecutor* main = &ownMain;
    std::shared_ptr<PreviewKeeps> keeps;
    FrameTarget source {handle, 1};
    FrameRecord sourceRecord;
    // The answer the transfer callback gives. It is read when the callback runs, so a test may
    // flip it after the fixture is built and still affect the next handover.
    bool transfers = true;
    std::vector<FrameTarget> transferred;
    std::vector<Expected<Identity<FrameTag>, LibraryFailure>> kept;
    std::vector<PreviewKeeps::DropEnding> dropped;
    int reopened = 0;

    // A private window.
    Keeps()
    {
        ownWindow = std::make_unique<Window>(nullptr);
        const auto plenix = residentScene(*ownWindow->session, "Private", handle);
        // No stored plenix is selected here, so selected and ready are set by hand. A keep is
        // refused when its source lies outside the selected plenix or the session is not ready.
        ownWindow->session->selected.set(plenix);
        ownWindow->session->ready.set(true);
        sourceRecord.plenix = plenix;
        sourceRecord.content = FrameContent::webpage("http://127.0.0.1:8000/");
        attach(ownWindow->session, ownWindow->bridge, ownWindow->tabs);
        // A frame is held in two maps, by target in records and by identity in frameTargets. Both
        // must agree, which is why the test that closes the source erases it from both.
        heldFrames(*session).records[source] = sourceRecord;
        heldFrames(*session).frameTargets[sourceRecord.id] = source;
    }
    // A regular window over a real library with a stored plenix of one frame.
    explicit Keeps(const std::string& name)
    {
        opened = std::make_unique<Opened>(name, [](const std::filesystem::path& root) {
            FixtureFile file(root);
            file.plenix(plenixB, plenixPayload(plenixB, "Links", true));
            file.frame(frame1, plenixB, framePayload(frame1, plenixB, 1, false));
        });
        // Must be repointed before attach, which copies main into the host. Otherwise keeps would
        // run on ownMain while the library's work waits on the opened window's executor.
        main = &opened->main;
        EXPECT_TRUE(opened->select(plenixId(plenixB)));
        attach(opened->window->session, opened->bridge(), opened->window->tabs);
        // The stored frame is found by its identity, since its target comes from the session and
        // not from this fixture. Were it not found, source would stay at {5, 1} with a default
        // sourceRecord.
        for (const auto& [target, record] : heldFrames(*session).records)
            if (record.id.text() == frame1) {
                source = target;
                sourceRecord = record;
            }
    }
    void attach(const std::shared_ptr<PlenixLibrarySession>& shared, FakeBridge& fake, FakeTabs& model)
    {
        session = shared.get();
        bridge = &fake;
        tabs = &model;
        // The host's callback is run when the library has to be opened again. Counting the calls
        // lets a test tell a plain retry, 0, from a reopening, 1.
        keeps = PreviewKeeps::make(shared, PreviewKeepHost {main, [this] { ++reopened; }});
    }
    PreviewKeeps::Transfer transfer()
    {
        return [this](const FrameTarget& target) {
            // Noted before the answer is given, so a refused handover is listed as well. An empty
            // list therefore means the handover was never tried.
            transferred.push_back(target);
            return transfers;
        };
    }
    // The result may arrive inside this call, as for a refusal or a private window, or later while
    // main is pumped, as for a save. So kept is in order of completion, not of calling.
    void keep()
    {
        keeps->keepPreview(source, address, transfer(),
            [this](Expected<Identity<FrameTag>, LibraryFailure> result) { kept.push_back(std::move(result)); });
    }
    PlenixLibrarySession::LinkDropPlacement reserve()
    {
        // Reserving fixes the child's identity and its connector's opening order before anything
        // is saved, so a test can look for both afterwards. On failure the error is reported and
        // an empty placement returned, which lets the test run on to its own checks.
        auto placement = session->reserveLinkDrop(source, landing);
        EXPECT_TRUE(placement) << (placement ? "" : placement.error().message);
        return placement.value_or(PlenixLibrarySession::LinkDropPlacement {});
    }
    std::function<void()> drop(
        const PlenixLibrarySession::LinkDropPlacement& placement, std::function<bool()> valid = [] { return true; })
    {
        // The returned function cancels the drop while it is saving. Letting go of it does not
        // cancel: most tests here ignore it and the drop still ends as kept or failed.
        return keeps->keepDroppedPreview(placement, address, "Next page", std::move(valid), transfer(),
            [this](PreviewKeeps::DropEnding ending) { dropped.push_back(std::move(ending)); });
    }
    bool settle(const std::function<bool()>& done) { return pumpUntil(*main, done); }
    std::size_t count(const std::string& event) const
    {
        // Compares whole event strings, so "removeFrame 1" does not count "removeFrame 10".
        return std::size_t(std::count(bridge->events.begin(), bridge->events.end(), event));
    }
    // Reads the library file directly rather than the session's memory. It needs a regular window,
    // because opened is null in a private one.
    std::optional<std::string> stored(const std::string& sql) const { return storedText(opened->root, sql); }
    std::string framesWithID(const Identity<FrameTag>& id) const
    {
        // A count gives a row even when nothing matches, so "0" means the frame is absent, while
        // "?" means the query gave no answer.
        return stored("SELECT count(*) FROM frames WHERE id='" + id.text() + "'").value_or("?");
    }
    // A trigger on the library file that fails every frame write with this message.
    void refuseFrameWrites(const std::string& message, const char* when = "INSERT") const
    {
        // The trigger lives in the library file, so it also stops writes made through the
        // session's own connection. RAISE(ABORT) undoes the failing statement and passes the
        // message on as the error text. The message is placed between single quotes and so must
        // not contain one.
        FixtureFile file(opened->root, false);
        file.run(std::string("CREATE TRIGGER refuse_frames BEFORE ") + when + " ON frames BEGIN SELECT RAISE(ABORT, '"
            + message + "'); END;");
    }
};

std::string failureText(const Expected<Identity<FrameTag>, LibraryFailure>& result)
{
    // Success becomes the text "kept", so one comparison covers both outcomes and a mismatch
    // prints the actual failure.
    return result ? std::string("kept") : result.error().message;
}

std::string endingText(const PreviewKeeps::DropEnding& ending)
{
    // The order matters: failure is dereferenced last, once kept and cancelled are both ruled out,
    // because a cancelled ending need not carry one.
    return ending.kept() ? "kept" : ending.cancelled ? "cancelled" : ending.failure->message;
}

TEST(PreviewKeepTest, ASecondKeepWhileTheFirstSavesIsRefusedAndTheFirstIsKeptConnected)
{
    // Both keeps are started before main is pumped, so the second meets the first still waiting.
    // The refusal therefore lands in kept[0] and the first keep's new frame in kept[1].
    Keeps keeps("keep-preview-second");
    keeps.keep();
    keeps.keep();
    ASSERT_EQ(keeps.kept.size(), 1u) << "the second is refused at once";
    EXPECT_EQ(failureText(keeps.kept[0]), PreviewKeeps::unavailableText);
    ASSERT_TRUE(keeps.session->saveQueue().awaitsWrite()) << "the first still waits for its save";
    EXPECT_TRUE(keeps.transferred.empty()) << "nothing is handed over before the save";

    ASSERT_TRUE(keeps.settle([&] { return keeps.kept.size() == 2; }));
    ASSERT_TRUE(keeps.kept[1]) << keeps.kept[1].error().message;
    const auto id = *keeps.kept[1];
    EXPECT_FALSE(keeps.session->saveQueue().awaitsWrite());
    ASSERT_EQ(keeps.transferred.size(), 1u);
    const auto target = keeps.transferred[0];
    const auto record = keeps.session->record(target);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->id, id);
    EXPECT_EQ(record->content, FrameContent::webpage(address));
    EXPECT_EQ(keeps.session->navigation(target).sourceFrame, keeps.sourceRecord.id);
    EXPECT_EQ(keeps.count("removeFrame " + std::to_string(target.frame)), 0u);
    EXPECT_EQ(keeps.framesWithID(id), "1");
    EXPECT_EQ(keeps.stored("SELECT origin FROM frame_connectors WHERE child='" + id.text() + "'"),
        std::optional(keeps.sourceRecord.id.text()));
}

TEST(PreviewKeepTest, AFailedSaveRemovesTheFrameAndReportsThePersistenceText)
{
    // The trigger is the same in both rows and only its message differs, so the error text decides
    // the path. A full disk stops saving altogether and is told as "Could not save: " plus the
    // cause; another message counts against this frame alone.
    const struct {
        const char* name;
        const char* refusal;
        std::string expected;
    } cases[] = {
        {"the whole library failing", "database or disk is full", "Could not save: "},
        {"the frame alone refused", "this frame is refused", std::string(PreviewKeeps::unsavedTabText)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Keeps keeps(std::string("keep-preview-unsaved-") + (row.expected == "Could not save: " ? "halt" : "refused"));
        keeps.refuseFrameWrites(row.refusal);
        keeps.keep();
        ASSERT_TRUE(keeps.settle([&] { return !keeps.kept.empty(); }));
        ASSERT_FALSE(keeps.kept[0]);
        EXPECT_TRUE(keeps.kept[0].error().message.starts_with(row.expected)) << keeps.kept[0].error().message;
        // Only the first row must repeat the SQLite message. The second searches for an empty
        // string, which is found at position 0 and so never gives npos.
        EXPECT_NE(keeps.kept[0].error().message.find(row.expected == "Could not save: " ? row.refusal : ""),
            std::string::npos);
        EXPECT_EQ(keeps.count("removeFrame 10"), 1u) << "the placed frame leaves the board";
        EXPECT_TRUE(keeps.transferred.empty());
        EXPECT_FALSE(keeps.session->record({keeps.source.plenix, 10}));
        // Nothing may be left behind to retry. A change still pending or set aside would write the
        // frame later, after the user was told it was not kept. With the queue empty, the error
        // clears and the status returns to saved.
        EXPECT_TRUE(keeps.session->saveQueue().pending().empty()) << "the keep's change is withdrawn";
        EXPECT_TRUE(keeps.session->saveQueue().setAside().empty());
        EXPECT_FALSE(keeps.session->persistenceError.peek()) << "nothing else was pending";
        EXPECT_EQ(keeps.session->status.peek(), sessionStatus::saved);
        // The one remaining row is the source frame that the fixture stored.
        EXPECT_EQ(keeps.stored("SELECT count(*) FROM frames"), "1");
    }
}

TEST(PreviewKeepTest, ASourceClosedBeforeTheSaveUndoesTheKeptFrameOnTheBoardAndInTheLibrary)
{
    Keeps keeps("keep-preview-source-closed");
    keeps.keep();
    ASSERT_TRUE(keeps.session->saveQueue().awaitsWrite());
    // The source vanishes after the write is queued but before it ends. The write is not called
    // back, so the frame reaches the library and has to be undone there as well as on the board.
    heldFrames(*keeps.session).records.erase(keeps.source);
    heldFrames(*keeps.session).frameTargets.erase(keeps.sourceRecord.id);

    ASSERT_TRUE(keeps.settle([&] { return !keeps.kept.empty(); }));
    EXPECT_EQ(failureText(keeps.kept[0]), PreviewKeeps::changedBeforeSaveText);
    EXPECT_EQ(keeps.count("removeFrame 10"), 1u);
    EXPECT_TRUE(keeps.transferred.empty());
    ASSERT_EQ(keeps.session->saveQueue().pending().size(), 1u) << "the removal is queued";
    const auto& queued = keeps.session->saveQueue().pending().begin()->second.change;
    ASSERT_TRUE(std::holds_alternative<LibraryChange::RemoveFrame>(queued.value));
    // Copied out before main is pumped again, because the queue entry is gone once the removal has
    // been saved.
    const auto removed = std::get<LibraryChange::RemoveFrame>(queued.value).frame;

    // The frame was written, and the queued removal takes it out again.
    ASSERT_TRUE(keeps.settle(
        [&] { return keeps.session->saveQueue().pending().empty() && !keeps.session->saveQueue().saving(); }));
    EXPECT_EQ(keeps.framesWithID(removed), "0");
    EXPECT_EQ(keeps.stored("SELECT count(*) FROM frame_connectors"), "0");
}

TEST(PreviewKeepTest, RefusalsComeBeforeAnythingIsPlacedOrWritten)
{
    // Each row spoils one condition of an otherwise good keep. The row with another plenix selects
    // a new one under handle 6, so the source is still held but is no longer in the selected
    // plenix.
    const struct {
        const char* name;
        std::function<void(Keeps&)> arrange;
        std::string_view message;
    } cases[] = {
        {"a full plenix", [](Keeps& t) { t.tabs->entryTotal = 256; }, PlenixLibrarySession::fullText},
        {"editing paused", [](Keeps& t) { t.session->loading.set(true); }, PlenixLibrarySession::busyText},
        {"a source in another plenix",
            [](Keeps& t) { t.session->selected.set(residentScene(*t.session, "Other", handle + 1)); },
            PreviewKeeps::unavailableText},
        {"no source record", [](Keeps& t) { heldFrames(*t.session).records.erase(t.source); },
            PreviewKeeps::unavailableText},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Keeps keeps("keep-preview-refused");
        row.arrange(keeps);
        // Counted after arrange, so that changes queued by the arrangement itself are not blamed
        // on the keep.
        const auto pending = keeps.session->saveQueue().pending().size();
        keeps.keep();
        // Main has not been pumped since the call, so the refusal must have come from within
        // keepPreview.
        ASSERT_EQ(keeps.kept.size(), 1u);
        EXPECT_EQ(failureText(keeps.kept[0]), row.message);
        EXPECT_EQ(keeps.count("placeLink " + std::to_string(keeps.source.frame) + " 88 0"), 0u);
        EXPECT_EQ(keeps.session->saveQueue().pending().size(), pending);
        EXPECT_FALSE(keeps.session->saveQueue().awaitsWrite());
    }
}

TEST(PreviewKeepTest, AShowingPersistenceErrorIsRetriedFirst)
{
    // A ready library saves again, and the keep goes on to be saved with it.
    Keeps keeps("keep-preview-retry");
    // With an error showing, ready decides what happens first. A ready session clears both errors
    // and saves again, and the same keep succeeds. One that is not ready asks the host to reopen
    // and refuses this keep, so the caller has to try again later.
    keeps.session->persistenceError.set(std::string("Could not save: earlier"));
    keeps.session->operationError.set(std::string("earlier"));
    keeps.keep();
    EXPECT_FALSE(keeps.session->persistenceError.peek());
    EXPECT_FALSE(keeps.session->operationError.peek());
    ASSERT_TRUE(keeps.settle([&] { return !keeps.kept.empty(); }));
    EXPECT_EQ(failureText(keeps.kept[0]), "kept");
    EXPECT_EQ(keeps.reopened, 0);

    // One that is not ready is opened again, and the keep is refused meanwhile.
    Keeps closed("keep-preview-reopen");
    closed.session->persistenceError.set(std::string("Could not save: earlier"));
    closed.session->ready.set(false);
    closed.keep();
    EXPECT_EQ(closed.reopened, 1);
    ASSERT_EQ(closed.kept.size(), 1u);
    EXPECT_EQ(failureText(closed.kept[0]), PlenixLibrarySession::busyText);
}

TEST(PreviewKeepTest, APrivateWindowKeepsBothWithoutWritingAnything)
{
    Keeps keeps;
    keeps.keep();
    ASSERT_EQ(keeps.kept.size(), 1u);
    ASSERT_TRUE(keeps.kept[0]) << keeps.kept[0].error().message;
    // The fake board numbers placed links from 10, so this keep gets 10 and the next one 11. A
    // dropped link instead uses the number in its landing, 20.
    ASSERT_EQ(keeps.transferred, (std::vector<FrameTarget> {{handle, 10}}));
    EXPECT_EQ(keeps.session->record({handle, 10})->id, *keeps.kept[0]);
    EXPECT_EQ(heldFrames(*keeps.session).connectors.at(*keeps.kept[0]).origin, keeps.sourceRecord.id);

    const auto placement = keeps.reserve();
    keeps.drop(placement);
    ASSERT_EQ(keeps.dropped.size(), 1u) << "nothing to wait for";
    EXPECT_EQ(endingText(keeps.dropped[0]), "kept");
    EXPECT_EQ(keeps.transferred.back(), (FrameTarget {handle, 20}));
    const auto record = keeps.session->record({handle, 20});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->id, placement.child);
    EXPECT_EQ(record->name, "Next page");
    EXPECT_EQ(record->placement, (Placement {500, 40, 640, 480, 3}));
    // The event names the source frame, the child frame and the opening order, which must be the
    // one reserved and not one worked out again.
    EXPECT_EQ(keeps.count("connect 1 20 " + std::to_string(placement.edge.openingOrder)), 1u);

    EXPECT_FALSE(keeps.session->store());
    EXPECT_TRUE(keeps.session->saveQueue().pending().empty()) << "a private window queues nothing";
    EXPECT_FALSE(keeps.session->saveQueue().awaitsWrite());

    // A page that cannot be handed over takes its frame away again.
    keeps.transfers = false;
    keeps.keep();
    ASSERT_EQ(keeps.kept.size(), 2u);
    // With no save to wait for, the frame is placed first and the handover tried after, so a
    // refused handover has frame 11 to take off the board.
    EXPECT_EQ(failureText(keeps.kept[1]), PreviewKeeps::sourceChangedText);
    EXPECT_EQ(keeps.count("removeFrame 11"), 1u);
}

TEST(DroppedPreviewKeepTest, ARegularWindowCommitsTheConnectedFrameBeforeItPlacesIt)
{
    Keeps keeps("keep-drop-saved");
    const auto placement = keeps.reserve();
    std::vector<std::string> frameRows;
    // Queries the library at the moment the record is reported. A "1" proves that the commit came
    // first, and a single entry proves that the frame was reported once.
    keeps.session->setRecordChanged(
        [&](const FrameTarget&, const FrameRecord& record) { frameRows.push_back(keeps.framesWithID(record.id)); });
    keeps.drop(placement);
    EXPECT_TRUE(keeps.dropped.empty()) << "it saves first";
    ASSERT_TRUE(keeps.settle([&] { return !keeps.dropped.empty(); }));
    EXPECT_EQ(endingText(keeps.dropped[0]), "kept");
    const FrameTarget target {keeps.source.plenix, 20};
    EXPECT_EQ(keeps.transferred, std::vector<FrameTarget> {target});
    // The pair is the frame number followed by the handle of its plenix.
    EXPECT_EQ(keeps.bridge->placed.back(), (std::pair<std::uint64_t, std::uint64_t> {20, keeps.source.plenix}));
    EXPECT_EQ(frameRows, std::vector<std::string> {"1"}) << "the frame was in the library when it was reported";
    EXPECT_EQ(keeps.session->navigation(target).sourceFrame, keeps.sourceRecord.id);
    EXPECT_EQ(keeps.stored("SELECT origin FROM frame_connectors WHERE child='" + placement.child.text() + "'"),
        std::optional(keeps.sourceRecord.id.text()));
    EXPECT_EQ(keeps.stored("SELECT opening_order FROM frame_connectors WHERE child='" + placement.child.text() + "'"),
        std::optional(std::to_string(placement.edge.openingOrder)));
    EXPECT_EQ(keeps.stored("SELECT json_extract(CAST(payload AS TEXT), '$.name') FROM frames WHERE id='"
                  + placement.child.text() + "'"),
        std::optional<std::string>("Next page"));
}

TEST(DroppedPreviewKeepTest, AFailureAfterTheCommitTakesTheFrameOutOfTheLibraryAgain)
{
    // After the commit the frame is placed, connected and handed its page, and each row fails one
    // of these steps. When placing is refused nothing reached the board, so no removeFrame is
    // expected there; the later two failures must take frame 20 off.
    const struct {
        const char* name;
        std::function<void(Keeps&)> arrange;
        std::string_view message;
        bool removedFromBoard;
    } cases[] =
        {
            {"placement refused",
                [](Keeps& t) {
        t.bridge->refusesFrame = std::pair {std::uint64_t(20), t.source.plenix};
             },
                PreviewKeeps::unplacedText, false},
            {"connection refused", [](Keeps& t) { t.bridge->refusesConnection = true; }, PreviewKeeps::unconnectedText,
                true},
            {"page not handed over", [](Keeps& t) { t.transfers = false; }, PreviewKeeps::notKeptText, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Keeps keeps("keep-drop-undone");
        const auto placement = keeps.reserve();
        row.arrange(keeps);
        keeps.drop(placement);
        ASSERT_TRUE(keeps.settle([&] { return !keeps.dropped.empty(); }));
        EXPECT_EQ(endingText(keeps.dropped[0]), row.message);
        EXPECT_EQ(keeps.count("removeFrame 20"), row.removedFromBoard ? 1u : 0u);
        EXPECT_EQ(keeps.framesWithID(placement.child), "0");
        // Nothing pending means that the row was deleted directly, without waiting for a later
        // save.
        EXPECT_FALSE(keeps.session->hasPending(keeps.session->recordKey(placement.child.rawValue)))
            << "removed through the store at once";
    }

    // When the store refuses the removal too, the save queue takes it.
    Keeps keeps("keep-drop-removal-queued");
    const auto placement = keeps.reserve();
    keeps.bridge->refusesConnection = true;
    // Blocking DELETE alone lets the commit through, so the connection fails after the frame is
    // stored and the undo fails too. The removal must then stay pending, or the library would keep
    // a frame the user was told is gone.
    keeps.refuseFrameWrites("no removals now", "DELETE");
    keeps.drop(placement);
    ASSERT_TRUE(keeps.settle([&] { return !keeps.dropped.empty(); }));
    EXPECT_EQ(endingText(keeps.dropped[0]), PreviewKeeps::unconnectedText) << "the first failure is told";
    EXPECT_TRUE(keeps.session->hasPending(keeps.session->recordKey(placement.child.rawValue)));
}

TEST(DroppedPreviewKeepTest, ValidationRefusesAChangedSourceABusyOrFullPlenixAndACancel)
{
    // A null valid stands for a pickup that is still current. A session that is not ready gives
    // sourceChangedText here, whereas keepPreview answers the same state with busyText.
    const struct {
        const char* name;
        std::function<void(Keeps&)> arrange;
        std::function<bool()> valid;
        std::string_view message;
    } cases[] = {
        {"the pickup no longer current", [](Keeps&) {}, [] { return false; }, PreviewKeeps::sourceChangedText},
        {"an archived source", [](Keeps& t) { heldFrames(*t.session).records[t.source].archivedAt = Date {}; }, nullptr,
            PreviewKeeps::sourceChangedText},
        {"a closing source", [](Keeps& t) { t.bridge->infos[t.source.frame].closing = true; }, nullptr,
            PreviewKeeps::sourceChangedText},
        {"a replaced source", [](Keeps& t) { heldFrames(*t.session).records[t.source].id = Identity<FrameTag> {}; },
            nullptr, PreviewKeeps::sourceChangedText},
        {"the library not ready", [](Keeps& t) { t.session->ready.set(false); }, nullptr,
            PreviewKeeps::sourceChangedText},
        {"editing paused", [](Keeps& t) { t.session->loading.set(true); }, nullptr, PlenixLibrarySession::busyText},
        {"256 tabs", [](Keeps& t) { t.tabs->entryTotal = 256; }, nullptr, PlenixLibrarySession::fullText},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Keeps keeps("keep-drop-invalid");
        // Reserved before arrange, so the row's change falls between the reservation and the drop.
        // The drop must check the state again and not rely on what held when the place was
        // reserved.
        const auto placement = keeps.reserve();
        row.arrange(keeps);
        keeps.drop(
            placement, row.valid ? row.valid : [] { return true; });
        ASSERT_EQ(keeps.dropped.size(), 1u) << "refused before any write";
        EXPECT_EQ(endingText(keeps.dropped[0]), row.message);
        // Runs whatever the drop may have left on main, so that the checks for absence would
        // notice a late write or handover.
        keeps.main->runUntilIdle();
        EXPECT_EQ(keeps.framesWithID(placement.child), "0");
        EXPECT_TRUE(keeps.transferred.empty());
        EXPECT_EQ(keeps.count("connect " + std::to_string(keeps.source.frame) + " 20 "
                      + std::to_string(placement.edge.openingOrder)),
            0u);
    }

    // A cancel while the frame saves ends it silently, with nothing kept.
    Keeps keeps("keep-drop-cancelled");
    const auto placement = keeps.reserve();
    const auto cancel = keeps.drop(placement);
    // Called before main is pumped, while the drop is still under way. The ending is still
    // delivered, marked as cancelled and without a failure text, so the caller can always tidy up
    // after a drop.
    cancel();
    ASSERT_TRUE(keeps.settle([&] { return !keeps.dropped.empty(); }));
    EXPECT_EQ(endingText(keeps.dropped[0]), "cancelled");
    EXPECT_EQ(keeps.framesWithID(placement.child), "0");
    EXPECT_TRUE(keeps.transferred.empty());
    EXPECT_FALSE(keeps.session->record({keeps.source.plenix, 20}));
}

} // namespace
} // namespace plenix::library
