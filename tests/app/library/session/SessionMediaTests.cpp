// The session's media frames: the budget of four media owners with at most one eviction, the
// media focus, loading from a lease or a private picture, saving positions, and retirement.

#include "app/library/session/SessionMedia.h"

#include "SceneFixtures.h"

namespace plenix::library {
namespace {

using namespace testing;

// Records what the session asks of a viewer and leaves the timing to the test: a closed viewer
// goes on retiring until the test calls finish.
class FakeViewer final : public MediaRuntime {
public:
    FakeViewer(FrameTarget where, Identity<ArtifactTag> artifact)
        : m_where(where)
        , m_artifact(artifact)
    {
    }
    FrameTarget target() const override { return m_where; }
    bool playing() const override { return isPlaying; }
    std::optional<Identity<ArtifactTag>> artifact() const override { return m_artifact; }
    void open(const std::filesystem::path& file) override { opened = file; }
    void open(DecodedImage) override { openedPicture = true; }
    void close() override
    {
        ++closes;
        // The listener is taken out before it is called, so a second close, or one made from
        // within the listener, reports nothing.
        if (auto told = std::exchange(changed, nullptr))
            told(ViewerRestoration::none());
    }
    void finishClose(std::function<void()> done) override { finish = std::move(done); }
    bool contentFocused() const override { return focused; }
    void setContentFocused(bool value) override { focused = value; }
    void setChanged(std::function<void(const ViewerRestoration&)> listener) override { changed = std::move(listener); }

    bool isPlaying = false;
    bool focused = false;
    bool openedPicture = false;
    int closes = 0;
    std::optional<std::filesystem::path> opened;
    std::function<void()> finish;
    std::function<void(const ViewerRestoration&)> changed;

private:
    FrameTarget m_where;
    Identity<ArtifactTag> m_artifact;
};

// The private-window tests write their records straight into the session under this plenix handle,
// without opening a scene.
constexpr std::uint64_t handle = 5;

// The default argument is evaluated at each call, so each record gets an asset id of its own and
// its private picture cannot overwrite another.
FrameRecord mediaRecord(MediaKind kind, const Identity<AssetTag>& asset = Identity<AssetTag>(Uuid::random()))
{
    FrameRecord record;
    record.id = Identity<FrameTag>(Uuid::random());
    record.artifact = Identity<ArtifactTag>(Uuid::random());
    MediaSource source;
    source.asset = asset;
    source.kind = kind;
    source.originalName = "file";
    record.content = FrameContent::media(source);
    return record;
}

// A session with media frames 1 to `count` on one plenix, and its media over fake viewers.
struct MediaFrames {
    std::unique_ptr<Window> ownWindow;
    PlenixLibrarySession* session = nullptr;
    FakeBridge* bridge = nullptr;
    platform::ManualExecutor ownMain;
    platform::Executor* main = &ownMain;
    std::shared_ptr<SessionMedia> media;
    // Keeps viewers that the session has already dropped, so that a test can still read their
    // closes and call their finish.
    std::map<FrameTarget, std::shared_ptr<FakeViewer>> made;

    void attach(std::shared_ptr<PlenixLibrarySession> shared, platform::Executor& executor, std::size_t count)
    {
        session = shared.get();
        main = &executor;
        SessionMediaHost host;
        host.main = main;
        // The lambda captures this, so a MediaFrames has to stay at its address for as long as its
        // media may make viewers.
        host.makeViewer = [this](const FrameTarget& target, const FrameRecord& record, const MediaSource&) {
            auto viewer = std::make_shared<FakeViewer>(target, record.artifact);
            made[target] = viewer;
            return viewer;
        };
        media = SessionMedia::make(shared, std::move(host));
        // Each frame's picture is a private one, so loading needs no store.
        for (std::uint64_t frame = 1; frame <= count; ++frame) {
            heldFrames(*session).records[{handle, frame}] = mediaRecord(MediaKind::image);
            const auto& content =
                std::get<FrameContent::Media>(heldFrames(*session).records[{handle, frame}].content.value);
            // A few bytes are enough to start a viewer. The tests that use them do not wait for
            // the picture to decode.
            media->privateImages[content.source.asset] = QByteArray("\x89PNG");
        }
    }
    explicit MediaFrames(std::size_t count = 6, bool presentation = true)
    {
        ownWindow = std::make_unique<Window>(nullptr, nullptr, "/library/root",
            [presentation](PlenixLibrarySessionParameters& parameters) {
            parameters.mediaPresentationAvailable = presentation;
        });
        bridge = &ownWindow->bridge;
        attach(ownWindow->session, ownMain, count);
    }
    MediaFrames(Opened& opened, std::size_t count)
    {
        // Borrows the window and executor of the opened fixture, so ownWindow stays null and
        // ownMain unused.
        bridge = &opened.bridge();
        attach(opened.window->session, opened.main, count);
    }
    std::shared_ptr<FakeViewer> viewer(std::uint64_t frame) const
    {
        // Looks only at viewers the session still shows, so null means evicted, unloaded or never
        // started. The cast holds because makeViewer creates nothing but FakeViewers.
        const auto& live = session->media.peek();
        const auto found = live.find({handle, frame});
        return found == live.end() ? nullptr : std::static_pointer_cast<FakeViewer>(found->second);
    }
};

// Eviction and start are separate steps. The activation that finds four owners only evicts, and
// the frame has to be activated again once the evicted viewer has finished.
TEST(SessionMediaTest, AFifthActivationEvictsTheOldestEvictableViewerAndCreatesNone)
{
    MediaFrames frames;
    for (std::uint64_t frame = 1; frame <= 4; ++frame)
        frames.media->activateMedia({handle, frame}, false);
    ASSERT_EQ(frames.session->media.peek().size(), 4u);
    // The oldest has no preview on the board: the second goes.
    frames.bridge->previewed = {2, 3, 4};
    frames.media->activateMedia({handle, 5}, false);
    EXPECT_EQ(frames.session->media.peek().size(), 3u);
    EXPECT_FALSE(frames.viewer(2));
    EXPECT_FALSE(frames.viewer(5));
    EXPECT_EQ(frames.made.at({handle, 2})->closes, 1);
    // It counts while it retires; once finished, the next activation starts the fifth.
    EXPECT_EQ(frames.session->mediaOwnerCount(), 4u);
    frames.made.at({handle, 2})->finish();
    EXPECT_EQ(frames.session->mediaOwnerCount(), 3u);
    frames.media->activateMedia({handle, 5}, false);
    EXPECT_TRUE(frames.viewer(5));
    EXPECT_EQ(frames.media->order(), (std::vector<FrameTarget> {{handle, 1}, {handle, 3}, {handle, 4}, {handle, 5}}));
    // Six activations but five starts: the one that only evicted is not counted.
    EXPECT_EQ(frames.media->automaticMediaStarts(), 5);
}

TEST(SessionMediaTest, FourViewersThatMayNotBeEvictedChangeNothing)
{
    MediaFrames frames;
    for (std::uint64_t frame = 1; frame <= 4; ++frame)
        frames.media->activateMedia({handle, frame}, false);
    // Each of the four frames is protected for a different reason, so the search for a viewer to
    // evict goes through them all and finds none. The fifth frame is then simply not started.
    frames.bridge->previewed = {1, 2, 3};                     // the fourth has no preview
    frames.viewer(1)->isPlaying = true;                       // playing
    frames.session->activeMedia.set(FrameTarget {handle, 2}); // focused
    auto previews = VisibleContent::make({frames.bridge});
    previews->markPreviewDirty({handle, 3}); // dirty
    frames.media->setPreviews(previews);
    frames.media->activateMedia({handle, 5}, false);
    EXPECT_EQ(frames.session->media.peek().size(), 4u);
    EXPECT_EQ(frames.session->retiring().count(), 0u);
    EXPECT_FALSE(frames.viewer(5));
}

TEST(SessionMediaTest, FocusingAFailedFrameClearsItsTextSelectsItAndStartsItAgain)
{
    MediaFrames frames;
    // A private window without the picture's bytes cannot load it.
    frames.media->privateImages.erase(
        std::get<FrameContent::Media>(heldFrames(*frames.session).records[{handle, 1}].content.value).source.asset);
    // Refused at once, without running the executor: the error is there when the call returns.
    frames.media->activateMedia({handle, 1}, false);
    EXPECT_FALSE(frames.viewer(1));
    EXPECT_EQ(frames.media->mediaError({handle, 1}),
        std::optional<std::string>(SessionMedia::privateImageUnavailableText));
    frames.bridge->events.clear();
    // The new record has a new asset id, so its bytes are entered under that id below.
    heldFrames(*frames.session).records[{handle, 1}] = mediaRecord(MediaKind::image);
    const auto asset =
        std::get<FrameContent::Media>(heldFrames(*frames.session).records[{handle, 1}].content.value).source.asset;
    // Bytes are present, so a viewer starts; only decoding them fails, and that result comes later
    // through the executor.
    frames.media->privateImages[asset] = QByteArray("not a picture");
    frames.media->activateMedia({handle, 1}, true);
    EXPECT_FALSE(frames.media->mediaError({handle, 1}));
    // The plenix gets the focus first, then the frame is selected, and the media focus comes last.
    EXPECT_EQ(frames.bridge->events, (std::vector<std::string> {"focusPlenix", "selectFrame 1", "mediaFocus 1"}));
    ASSERT_TRUE(frames.viewer(1));
    EXPECT_TRUE(frames.viewer(1)->focused);
    // The bytes do not decode: the failure shows and the viewer goes, and with it the focus.
    ASSERT_TRUE(pumpUntil(frames.ownMain, [&] { return !frames.viewer(1); }));
    EXPECT_TRUE(frames.media->mediaError({handle, 1}));
    EXPECT_FALSE(frames.session->activeMedia.peek());
    // Frame 0 stands for no media focus.
    EXPECT_EQ(frames.bridge->events.back(), "mediaFocus 0");
    // Focusing a frame that has a viewer only moves the focus, and is no automatic start.
    frames.media->activateMedia({handle, 2}, false);
    const auto starts = frames.media->automaticMediaStarts();
    frames.media->activateMedia({handle, 2}, true);
    EXPECT_EQ(frames.media->automaticMediaStarts(), starts);
    EXPECT_EQ(frames.bridge->events.back(), "mediaFocus 2");
}

TEST(SessionMediaTest, WithoutMediaPresentationFocusCountsAsAnAutomaticStart)
{
    MediaFrames frames(6, false);
    // With presentation unavailable, the request to focus is treated like an automatic start: the
    // activation is counted, but activeMedia and the bridge are left alone.
    frames.media->activateMedia({handle, 1}, true);
    EXPECT_EQ(frames.media->automaticMediaStarts(), 1);
    EXPECT_FALSE(frames.session->activeMedia.peek());
    EXPECT_TRUE(frames.bridge->events.empty());
}

// Writes one plenix with one frame and its current history entry. Without the asset, neither the
// table nor the file exists, which gives the test of a missing original its failure.
void writeMediaFrame(const std::filesystem::path& root, bool withAsset)
{
    FixtureFile file(root);
    file.plenix(plenixB, plenixPayload(plenixB, "Media", true));
    file.frame(frame1, plenixB, framePayload(frame1, plenixB, 1, false, entry1));
    file.insert("INSERT INTO history_entries(id, frame, position, payload) VALUES(?1, ?2, 1, CAST(?3 AS BLOB))",
        {entry1, frame1, historyPayload(entry1, frame1, 1)});
    if (!withAsset)
        return;
    file.run("CREATE TABLE assets(id TEXT PRIMARY KEY,bytes INTEGER NOT NULL,filename TEXT NOT NULL);");
    std::filesystem::create_directories(root / "Assets");
    const std::string name = std::string(artifact) + ".pdf";
    // The text is 8 bytes long, matching the size in the row below. The stream is a temporary, so
    // the file is written and closed by the end of the statement.
    std::ofstream(root / "Assets" / name) << "%PDF-1.4";
    file.insert("INSERT INTO assets VALUES(?1, 8, ?2)", {artifact, name});
}

// The opened fixture's one frame, recorded as a PDF of the asset written above.
FrameTarget mediaTarget(Opened& opened, MediaFrames& frames)
{
    EXPECT_TRUE(opened.select(plenixId(plenixB)));
    // The frame has a target only once its scene is loaded, so the selection has to come first.
    const auto target = *opened.session().target(Identity<FrameTag>(*Uuid::parse(frame1)));
    // Changes a copy and writes it back, so the frame keeps its stored id and artifact and only
    // its content becomes a PDF.
    FrameRecord record = heldFrames(opened.session()).records.at(target);
    MediaSource source;
    source.asset = Identity<AssetTag>(*Uuid::parse(artifact));
    source.kind = MediaKind::pdf;
    record.content = FrameContent::media(source);
    heldFrames(opened.session()).records[target] = record;
    (void)frames;
    return target;
}

std::int64_t leases(Opened& opened)
{
    std::optional<std::int64_t> count;
    // The store answers through the main executor, so waiting here also runs other tasks queued on
    // it. If no answer comes, the result is -1, which matches no expected count.
    opened.session()
        .store()
        ->async([](LibraryStore& store) { return store.leaseCount(Identity<AssetTag>(*Uuid::parse(artifact))); },
            opened.main, [&](std::int64_t value) { count = value; });
    EXPECT_TRUE(pumpUntil(opened.main, [&] { return count.has_value(); }));
    return count.value_or(-1);
}

TEST(SessionMediaTest, APositionIsSavedIntoTheRecordAndItsCurrentHistoryEntryOnce)
{
    Opened opened("media-save", [](const std::filesystem::path& root) { writeMediaFrame(root, true); });
    // No private frames are added: the one frame comes from the library, so its file has to be
    // leased from the store.
    MediaFrames frames(opened, 0);
    const FrameTarget target = mediaTarget(opened, frames);
    frames.media->activateMedia(target, false);
    // The shared pointer keeps the viewer within reach after the session has unloaded it.
    const auto viewer = std::static_pointer_cast<FakeViewer>(opened.session().media.peek().at(target));
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return viewer->opened.has_value(); }));
    EXPECT_TRUE(viewer->ownsAssetLease);
    EXPECT_EQ(leases(opened), 1);

    const SaveKey key = opened.session().recordKey(heldFrames(opened.session()).records.at(target).id.rawValue);
    // A report goes to two places, the frame's record and its current history entry, which must
    // agree.
    viewer->changed(ViewerRestoration::pdf(4, 0.25, 1));
    EXPECT_EQ(heldFrames(opened.session()).records.at(target).restoration, ViewerRestoration::pdf(4, 0.25, 1));
    const auto& history = opened.session().navigationStates().find(target)->history;
    EXPECT_EQ(history.entries.at(*history.current).restoration, ViewerRestoration::pdf(4, 0.25, 1));
    ASSERT_TRUE(opened.session().hasPending(key));
    // An equal report queues nothing.
    withdrawPending(opened.session().saveQueue());
    viewer->changed(ViewerRestoration::pdf(4, 0.25, 1));
    EXPECT_FALSE(opened.session().hasPending(key));
    // A report for a frame that shows another artifact now is ignored.
    heldFrames(opened.session()).records.at(target).artifact = Identity<ArtifactTag>(Uuid::random());
    // The position differs from the saved one, so the changed artifact is the only reason left for
    // queuing nothing.
    viewer->changed(ViewerRestoration::pdf(6, 0, 1));
    EXPECT_FALSE(opened.session().hasPending(key));

    // Unloading the focused frame ends the media focus; the lease comes back once finished.
    opened.session().activeMedia.set(target);
    frames.media->unloadMedia(target);
    EXPECT_FALSE(opened.session().activeMedia.peek());
    EXPECT_EQ(opened.bridge().events.back(), "mediaFocus 0");
    // An unloaded viewer still counts as running until it has finished closing.
    EXPECT_TRUE(frames.media->running(target.plenix));
    // Ends the retirement, and only after that does the lease count fall from 1 to 0.
    viewer->finish();
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return opened.session().retiring().empty(); }));
    EXPECT_EQ(leases(opened), 0);
}

TEST(SessionMediaTest, ALeaseGrantedAfterTheViewerWasEvictedIsReturnedUnopened)
{
    Opened opened("media-lease", [](const std::filesystem::path& root) { writeMediaFrame(root, true); });
    MediaFrames frames(opened, 0);
    const FrameTarget target = mediaTarget(opened, frames);
    frames.media->activateMedia(target, false);
    const auto viewer = std::static_pointer_cast<FakeViewer>(opened.session().media.peek().at(target));
    // Unloaded before the executor has run, so the answer to the lease request is still to come
    // and will find no viewer to open.
    frames.media->unloadMedia(target);
    viewer->finish();
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return opened.session().retiring().empty(); }));
    // The lease taken for the evicted viewer is returned as soon as it arrives.
    EXPECT_TRUE(pumpUntil(opened.main, [&] { return leases(opened) == 0; }));
    // The late lease did not reach the viewer: it was given no file and does not hold the lease.
    EXPECT_FALSE(viewer->opened);
    EXPECT_FALSE(viewer->ownsAssetLease);
}

TEST(SessionMediaTest, AMissingAssetFailsWithTheStoresTextAndImportsStayEmpty)
{
    Opened opened("media-missing", [](const std::filesystem::path& root) { writeMediaFrame(root, false); });
    MediaFrames frames(opened, 0);
    const FrameTarget target = mediaTarget(opened, frames);
    frames.media->activateMedia(target, false);
    // The viewer starts before the store has been asked, so the failure arrives later and takes
    // the viewer away again.
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return frames.media->mediaError(target).has_value(); }));
    EXPECT_EQ(*frames.media->mediaError(target), "The imported original is missing from the library.");
    EXPECT_TRUE(opened.session().media.peek().empty());
    // Cancelling for a frame that has no import must not create an entry for it.
    frames.media->cancelImport(target);
    EXPECT_TRUE(frames.media->imports.peek().empty());
}

} // namespace
} // namespace plenix::library
