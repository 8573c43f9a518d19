// The frames in view supplied with pages and media under the servicing budgets: demand reports,
// the settle delay, the round-robin walk and its limits, viewer eviction, and media previews
// fitted, rendered and published, over a fake bridge, fake viewers and a fake clock.

#include "app/library/session/VisibleContent.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace plenix::library {
namespace {

using namespace std::chrono_literals;

// The fixture's selectedPlenix returns `shown`, so a report for `other` concerns a plenix that is
// not selected.
constexpr std::uint64_t shown = 3;
constexpr std::uint64_t other = 4;

// Answers each preparation with the frame's scripted result; records every call.
class PreparingBridge final : public LibrarySessionBridge {
public:
    native::BrowserSavedFrame savedFrame(std::uint64_t, std::uint64_t) override { return {}; }
    void bringWindowForward() override { }
    // The bridge takes the frame before the plenix, while FrameTarget is written plenix first. A
    // frame with an entry in `answers` gets that result and the rest get `answer`. In these tests
    // 0 takes up no slot, 1 keeps a preparation running and 2 ends it.
    std::int64_t prepareVisibleFrame(std::uint64_t frame, std::uint64_t plenix) override
    {
        prepared.push_back({plenix, frame});
        const auto found = answers.find(frame);
        return found == answers.end() ? answer : found->second;
    }
    // Stands for a preparation that goes on after it was cancelled: cancelling only logs the
    // frame, and the test removes it from `pending` when it should be over.
    bool automaticPreparationPending(std::uint64_t frame, std::uint64_t) override { return pending.contains(frame); }
    void cancelAutomaticPreparation(std::uint64_t frame, std::uint64_t) override { cancelled.push_back(frame); }
    bool hasPreview(std::uint64_t frame, std::uint64_t) override { return previews.contains(frame); }
    // The offer is logged before it is judged, so refused offers count in `offered` too. A picture
    // is taken only at four bytes per pixel, 800 × 600 needing 1,920,000 bytes, and taking it
    // makes hasPreview() true for the frame from then on.
    bool publishMediaPreview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t) override
    {
        offered.push_back(frame);
        if (!acceptsPreviews || pixels.size() != std::size_t(width) * height * 4)
            return false;
        previews.insert(frame);
        return true;
    }
    // Halves the picture's size, so 1600 × 1200 comes back as 800 × 600. The fixed 9, 10 and 20
    // let a test tell that the stored placement came from here. A refused fit is logged as well.
    std::optional<native::BrowserSavedFrame> fitImage(std::uint64_t frame, std::uint64_t, double width,
        double height) override
    {
        fitted.push_back(frame);
        if (!fits)
            return std::nullopt;
        return native::BrowserSavedFrame {frame, 9, 10, 20, width / 2, height / 2};
    }

    std::set<std::uint64_t> previews;
    bool acceptsPreviews = true;
    std::vector<std::uint64_t> offered;
    bool fits = true;
    std::vector<std::uint64_t> fitted;
    std::int64_t answer = 1;
    std::map<std::uint64_t, std::int64_t> answers;
    std::set<std::uint64_t> pending;
    std::vector<FrameTarget> prepared;
    std::vector<std::uint64_t> cancelled;
};

// A viewer whose pictures arrive when the test hands them over.
class FakeViewer final : public MediaRuntime {
public:
    bool ready() const override { return isReady; }
    bool playing() const override { return isPlaying; }
    std::optional<std::string> error() const override { return failed; }
    ViewerRestoration restoration() const override { return state; }
    std::optional<Identity<ArtifactTag>> artifact() const override { return madeFor; }
    std::optional<std::pair<double, double>> imageSize() const override { return natural; }
    // Nothing is answered here. The callback waits in `pending`, which lets a test replace the
    // viewer or forget the frame while the picture is still rendering.
    void preview(std::uint32_t width, std::uint32_t height, std::function<void(PreviewResult)> done) override
    {
        sizes.push_back({width, height});
        pending.push_back(std::move(done));
    }
    // Meant for one outstanding request at a time, since the size comes from the newest request
    // and the callback from the oldest. The callback is taken out of `pending` before it runs, so
    // a new request made from inside it is not disturbed.
    void deliver()
    {
        ASSERT_FALSE(pending.empty());
        const auto [width, height] = sizes.back();
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(MediaPreview {std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0x7f), width, height});
    }

    bool isReady = true;
    bool isPlaying = false;
    std::optional<std::string> failed;
    ViewerRestoration state = ViewerRestoration::none();
    Identity<ArtifactTag> madeFor;
    std::optional<std::pair<double, double>> natural;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    std::vector<std::function<void(PreviewResult)>> pending;
};

// Wires one VisibleContent to the fakes through host callbacks that read and change the fixture's
// own maps. A test scripts those maps, moves the clock or runs the main queue by hand, calls
// service() for a pass, and then reads the logs left in the bridge, the viewers and the fixture.
class VisibleContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VisibleContentHost host;
        host.bridge = &bridge;
        host.clock = &clock;
        host.mainQueue = &main;
        host.serviceable = [this] { return serviceable; };
        host.raiseThumbnailDemand = [this] { ++thumbnailDemands; };
        host.serviceThumbnails = [this] { ++thumbnailPasses; };
        host.selectedPlenix = [] { return shown; };
        // Frames 1 to `frames` have a record, and anything else has none. A record in `media`
        // wins, then `mediaFrame` yields blank content, and the rest are web pages. The target's
        // plenix is not looked at, so a frame of `other` has a record too and must be turned away
        // by the code under test.
        host.record = [this](const FrameTarget& target) -> std::optional<FrameRecord> {
            if (target.frame == 0 || target.frame > frames)
                return std::nullopt;
            if (const auto stored = media.find(target.frame); stored != media.end())
                return stored->second;
            FrameRecord record;
            record.content = target.frame == mediaFrame
                ? FrameContent::blank()
                : FrameContent::webpage("http://127.0.0.1/" + std::to_string(target.frame));
            return record;
        };
        host.timers = &timers;
        host.media.viewer = [this](const FrameTarget& target) -> std::shared_ptr<MediaRuntime> {
            const auto found = viewers.find(target.frame);
            return found == viewers.end() ? nullptr : found->second;
        };
        host.media.activeMedia = [] { return std::optional<FrameTarget>(); };
        // Frames in the order their viewers were installed, oldest first, which is what decides
        // the viewer to evict.
        host.media.order = [this] {
            std::vector<FrameTarget> targets;
            for (const std::uint64_t frame : order)
                targets.push_back({shown, frame});
            return targets;
        };
        host.media.activate = [this](const FrameTarget& target) { install(target.frame); };
        // Installing a frame twice lists it twice in `order`, and std::erase takes out every
        // occurrence, so no entry outlives the viewer.
        host.media.unload = [this](const FrameTarget& target) {
            unloaded.push_back(target.frame);
            viewers.erase(target.frame);
            std::erase(order, target.frame);
        };
        host.media.ownerCount = [this] { return viewers.size(); };
        // Writing the record back into `media` means the next record() call already returns the
        // fitted placement and the asset it was sized for.
        host.media.store = [this](const FrameTarget& target, const FrameRecord& record) {
            media[target.frame] = record;
            stored.push_back(target.frame);
        };
        visible = VisibleContent::make(std::move(host));
    }

    // An image frame of 400 × 300 points showing `asset`.
    void addImage(std::uint64_t frame, const Identity<AssetTag>& asset = {})
    {
        FrameRecord record;
        MediaSource source;
        source.asset = asset;
        source.kind = MediaKind::image;
        record.content = FrameContent::media(source);
        record.placement = {0, 0, 400, 300, 1};
        media[frame] = record;
    }
    // The frame needs a record in `media` first, because at() throws without one. The viewer takes
    // over that record's artifact. A viewer already there is replaced in the map and lives on only
    // if the test still holds it.
    std::shared_ptr<FakeViewer> install(std::uint64_t frame)
    {
        auto viewer = std::make_shared<FakeViewer>();
        viewer->madeFor = media.at(frame).artifact;
        viewers[frame] = viewer;
        order.push_back(frame);
        return viewer;
    }

    // Both ends are included, so range(2, 10) gives nine ids. `last` must not be below `first`, as
    // the unsigned subtraction would wrap.
    std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t last)
    {
        std::vector<std::uint64_t> ids(last - first + 1);
        std::iota(ids.begin(), ids.end(), first);
        return ids;
    }
    // A report, the deferred pass it schedules, and a settled demand.
    void reportAndSettle(const std::vector<std::uint64_t>& ids, std::uint64_t plenix = shown)
    {
        // The deferred pass runs with no time elapsed since a changed report, so it starts no page
        // preparation. Tests call service() afterwards for the first pass that may.
        visible->report(plenix, ids);
        main.runUntilIdle();
        clock.advance(VisibleContent::settleDelay);
    }
    std::vector<std::uint64_t> preparedFrames() const
    {
        std::vector<std::uint64_t> ids;
        for (const FrameTarget& target : bridge.prepared)
            ids.push_back(target.frame);
        return ids;
    }

    platform::FakeClock clock;
    // Built from `clock`, so it has to be declared after it.
    platform::TimerService timers {clock};
    platform::ManualExecutor main;
    std::map<std::uint64_t, FrameRecord> media;
    std::map<std::uint64_t, std::shared_ptr<MediaRuntime>> viewers;
    std::vector<std::uint64_t> order;
    std::vector<std::uint64_t> unloaded;
    std::vector<std::uint64_t> stored;
    PreparingBridge bridge;
    std::uint64_t frames = 200;
    std::uint64_t mediaFrame = 0;
    bool serviceable = true;
    int thumbnailDemands = 0;
    int thumbnailPasses = 0;
    // Declared last and so destroyed first, while the clock, timers, queue, bridge and maps that
    // its host refers to still exist.
    std::shared_ptr<VisibleContent> visible;
};

TEST_F(VisibleContentTest, AnIdenticalReportKeepsTheDemandTimeAndCursorAndAReorderingCountsAsAChange)
{
    // With 0 no preparation stays in flight, so the limit of two does not stop the walk early.
    bridge.answer = 0;
    reportAndSettle(range(1, 5));
    visible->service();
    const platform::Instant changed = visible->demandChanged();
    const std::size_t cursor = visible->visibleCursor();
    // From a cursor of zero a reset would go unnoticed, and the comparison below would prove
    // nothing.
    ASSERT_NE(cursor, 0u);
    // Time has to move, or a demand time stamped afresh would equal the old one.
    clock.advance(1s);
    visible->report(shown, range(1, 5));
    EXPECT_EQ(visible->demandChanged(), changed);
    EXPECT_EQ(visible->visibleCursor(), cursor);
    visible->report(shown, {5, 4, 3, 2, 1});
    EXPECT_GT(visible->demandChanged(), changed);
}

TEST_F(VisibleContentTest, APassExaminesSixtyFourFramesAndTheNextResumesAtTheSixtyFifth)
{
    // Answering 0 leaves the examination limit as the only thing that can end the pass: of 100
    // frames, 1 to 64 are asked about.
    bridge.answer = 0;
    reportAndSettle(range(1, 100));
    visible->service();
    EXPECT_EQ(bridge.prepared.size(), VisibleContent::examinedPerPass);
    EXPECT_EQ(bridge.prepared.back().frame, 64u);
    // Emptied so that front() is the first frame of the second pass, which shows that the cursor
    // carries over between passes.
    bridge.prepared.clear();
    visible->service();
    ASSERT_FALSE(bridge.prepared.empty());
    EXPECT_EQ(bridge.prepared.front().frame, 65u);
}

TEST_F(VisibleContentTest, AtMostTwoPreparationsRunRetiringOnesCountedAndNoneBeforeTheDemandSettles)
{
    visible->report(shown, range(1, 10));
    main.runUntilIdle();
    // The deferred pass ran before 100 ms had passed: nothing started.
    EXPECT_TRUE(bridge.prepared.empty());
    clock.advance(99ms);
    visible->service();
    EXPECT_TRUE(bridge.prepared.empty());
    // This makes exactly 100 ms since the report: the delay counts as over once it is reached, not
    // only when it is exceeded.
    clock.advance(1ms);
    visible->service();
    // Each answer of 1 keeps a slot, so frames 1 and 2 use up both and the walk gets no further.
    EXPECT_EQ(preparedFrames(), (std::vector<std::uint64_t> {1, 2}));
    EXPECT_EQ(visible->preparationsInFlight(), 2u);

    // Frame 1 leaves view with its automatic preparation still pending: it still counts.
    bridge.pending.insert(1);
    // The new list lacks frame 1, which gets it cancelled, yet the bridge reports it as pending.
    // One retiring and one running preparation make two.
    reportAndSettle(range(2, 10));
    EXPECT_EQ(bridge.cancelled, std::vector<std::uint64_t> {1});
    bridge.prepared.clear();
    visible->service();
    // Frame 2's preparation is asked about again; nothing new starts while two run.
    EXPECT_EQ(preparedFrames(), std::vector<std::uint64_t> {2});
    EXPECT_EQ(visible->preparationsInFlight(), 2u);
    EXPECT_EQ(visible->peakPreparations(), 2u);

    // Once the retiring one ends, another starts where the walk left off: the new list's
    // third frame.
    bridge.pending.clear();
    bridge.prepared.clear();
    visible->service();
    // Frame 2 is asked about first because it is still running, and the freed slot goes to the
    // walk. Index 2 of {2, 3, 4, ...} is frame 4, so frame 3 waits until the walk comes round.
    EXPECT_EQ(preparedFrames(), (std::vector<std::uint64_t> {2, 4}));
}

TEST_F(VisibleContentTest, NoFrameOfAnotherPlenixOrWithoutAPageIsEverPrepared)
{
    mediaFrame = 2;
    frames = 3;
    reportAndSettle({1, 2, 3, 4}, other);
    visible->service();
    EXPECT_TRUE(bridge.prepared.empty());
    // With 1, frames 1 and 3 would fill both slots and a wrong request for frame 4 would stay
    // hidden. With 0 the pass reaches the whole list.
    bridge.answer = 0;
    reportAndSettle({1, 2, 3, 4});
    visible->service();
    // Frame 2 shows no page and frame 4 has no record.
    EXPECT_EQ(preparedFrames(), (std::vector<std::uint64_t> {1, 3}));
}

TEST_F(VisibleContentTest, APreparationThatEndsLeavesThePreparationsAndIsNotStartedTwice)
{
    reportAndSettle({1});
    visible->service();
    ASSERT_EQ(preparedFrames(), std::vector<std::uint64_t> {1});
    // Now shown: the check of preparations ends it, and the walk starts it anew only on
    // the bridge's word.
    bridge.answer = 2;
    bridge.prepared.clear();
    visible->service();
    EXPECT_TRUE(visible->preparation().empty());
    // The first entry is the check on the running preparation, the second the walk's own request.
    // Both get 2, so nothing is left in preparation().
    EXPECT_EQ(preparedFrames(), (std::vector<std::uint64_t> {1, 1}));
}

TEST_F(VisibleContentTest, AFifthMediaFrameEvictsTheOldestIdleViewerAndAPlayingVideoKeepsItsViewer)
{
    for (std::uint64_t frame = 1; frame <= 5; ++frame)
        addImage(frame);
    // Four viewers are the most that may exist at once, so frame 5 cannot get one until another
    // goes.
    for (std::uint64_t frame = 1; frame <= 4; ++frame)
        install(frame);
    // Frame 1 plays and frame 2 is still loading: neither may go. Frame 3's clean preview
    // can stand in for its viewer.
    std::static_pointer_cast<FakeViewer>(viewers[1])->isPlaying = true;
    std::static_pointer_cast<FakeViewer>(viewers[2])->isReady = false;
    bridge.previews = {1, 2, 3, 4};
    reportAndSettle({5});
    visible->service();
    // Taken oldest first, frame 1 is passed over for playing and frame 2 for loading, and frame 3
    // is the first that can go. Frame 4 stays because one free place is enough.
    EXPECT_EQ(unloaded, std::vector<std::uint64_t> {3});
    EXPECT_FALSE(viewers.contains(5)) << "the fifth starts on a later visit";
    visible->service();
    EXPECT_TRUE(viewers.contains(5));
    // The unload came a pass before the activation, so the count never reached five.
    EXPECT_EQ(visible->peakMediaOwnership(), 4u);

    // Out of view, the playing viewer stays and the idle one goes.
    unloaded.clear();
    reportAndSettle({1, 4});
    reportAndSettle({});
    // Frame 5 leaves view with the first report and frame 4 with the second, hence this order.
    // Frame 2 stays because it is still loading.
    EXPECT_EQ(unloaded, (std::vector<std::uint64_t> {5, 4}));
    EXPECT_TRUE(viewers.contains(1));
}

TEST_F(VisibleContentTest, AnImageIsFittedOncePerAssetAndARefusedFitStartsNoPreview)
{
    const Identity<AssetTag> asset;
    addImage(1, asset);
    const auto viewer = install(1);
    viewer->natural = std::pair(1600.0, 1200.0);
    bridge.fits = false;
    reportAndSettle({1});
    visible->service();
    EXPECT_EQ(bridge.fitted, std::vector<std::uint64_t> {1});
    // Rendering waits for the fit, since the fit decides the size to render at.
    EXPECT_TRUE(viewer->sizes.empty());
    EXPECT_EQ(visible->previewTasks(), 0u);

    // A refusal is not remembered as a fit, so the next pass asks the bridge again.
    bridge.fits = true;
    visible->service();
    ASSERT_EQ(stored, std::vector<std::uint64_t> {1});
    // Half of 1600 × 1200 at the fake's 10, 20, replacing the 400 × 300 that addImage() set. The
    // fake's 9 ends up as the last member.
    EXPECT_EQ(media[1].placement, (Placement {10, 20, 800, 600, 9}));
    // The asset noted here is what keeps a later viewer of the same picture from being fitted
    // again.
    EXPECT_EQ(media[1].sizedImageAsset, asset);
    // Rendered at the fitted size, not the picture's own.
    ASSERT_EQ(viewer->sizes.size(), 1u);
    EXPECT_EQ(viewer->sizes[0], std::pair(800u, 600u));
    viewer->deliver();
    EXPECT_EQ(bridge.offered, std::vector<std::uint64_t> {1});

    // A new viewer of the same asset keeps the frame's size; the served preview is dirty.
    visible->service();
    EXPECT_TRUE(visible->cachedMedia().contains({shown, 1}));
    const auto again = install(1);
    again->natural = std::pair(1600.0, 1200.0);
    // The bridge still has a preview of this frame, so without the mark there would be no reason
    // to render again.
    visible->markPreviewDirty({shown, 1});
    visible->service();
    EXPECT_EQ(bridge.fitted.size(), 2u) << "only the refused and the first fit";
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(again->sizes.size(), 1u);
}

TEST_F(VisibleContentTest, AReplacedViewerPublishesNothingAndARefusedPreviewIsOfferedEveryHundredMilliseconds)
{
    addImage(1);
    // This viewer reports no image size, and its render starts all the same.
    const auto first = install(1);
    reportAndSettle({1});
    visible->service();
    ASSERT_EQ(first->pending.size(), 1u);
    // The viewer is replaced while its picture renders: the old one publishes nothing and no
    // error is kept.
    const auto second = install(1);
    first->deliver();
    EXPECT_TRUE(bridge.offered.empty());
    EXPECT_TRUE(visible->mediaErrors().empty());
    // The stale callback still has to end its task, or the second viewer's render could not start
    // in the pass below.
    EXPECT_EQ(visible->previewTasks(), 0u);

    visible->service();
    ASSERT_EQ(second->pending.size(), 1u);
    bridge.acceptsPreviews = false;
    second->deliver();
    EXPECT_EQ(bridge.offered.size(), 1u);
    // One millisecond short of the retry delay: still only the first offer.
    clock.advance(VisibleContent::publishRetry - std::chrono::milliseconds(1));
    main.runUntilIdle();
    EXPECT_EQ(bridge.offered.size(), 1u);
    // Each further full delay brings exactly one more offer, so the count goes 2, 3, 4 and
    // refusals do not end the retries.
    for (std::size_t expected = 2; expected <= 4; ++expected) {
        clock.advance(VisibleContent::publishRetry);
        main.runUntilIdle();
        EXPECT_EQ(bridge.offered.size(), expected);
    }
    bridge.acceptsPreviews = true;
    clock.advance(VisibleContent::publishRetry);
    main.runUntilIdle();
    // The task lasts through all the refusals and ends only when the bridge accepts the picture.
    EXPECT_EQ(visible->previewTasks(), 0u);
    // Accepted: the next pass lets the preview stand in for the viewer.
    visible->service();
    EXPECT_TRUE(visible->cachedMedia().contains({shown, 1}));
    EXPECT_TRUE(visible->preparation().empty());

    // A failure while rendering becomes the frame's error and ends its preparation.
    bridge.previews.clear();
    visible->markPreviewDirty({shown, 1});
    reportAndSettle({1, 2});
    visible->service();
    ASSERT_EQ(second->pending.size(), 1u);
    // deliver() can only hand over a picture, so the failure goes straight to the waiting
    // callback.
    auto done = std::move(second->pending.front());
    done(failure(std::string("The image could not be decoded.")));
    EXPECT_EQ(visible->mediaErrors().at({shown, 1}), "The image could not be decoded.");
    EXPECT_FALSE(visible->preparation().contains({shown, 1}));
}

TEST_F(VisibleContentTest, ReportsRaiseTheThumbnailDemandAndEachServiceablePassLetsTheThumbnailsRun)
{
    bridge.answer = 0;
    visible->report(shown, {1, 2});
    visible->report(shown, {1, 2});
    // An identical report raises the thumbnail demand as well, although it leaves the demand time
    // alone.
    EXPECT_EQ(thumbnailDemands, 2);
    // Two reports, one deferred pass.
    main.runUntilIdle();
    EXPECT_EQ(thumbnailPasses, 1);
    // While the host is not serviceable, a pass ends before it reaches the thumbnails.
    serviceable = false;
    visible->service();
    EXPECT_EQ(thumbnailPasses, 1);
    serviceable = true;
    visible->service();
    EXPECT_EQ(thumbnailPasses, 2);
}

TEST_F(VisibleContentTest, FinishingEndsTheDemandAndPreviewTasksAndARemovedFrameTakesItsBookkeepingAlong)
{
    addImage(1);
    addImage(2);
    const auto first = install(1);
    const auto second = install(2);
    reportAndSettle({1, 2});
    visible->service();
    ASSERT_EQ(visible->previewTasks(), 2u);

    // The first frame goes while its picture renders: the picture is never offered.
    visible->forget({shown, 1});
    EXPECT_EQ(visible->previewTasks(), 1u);
    EXPECT_FALSE(visible->preparation().contains({shown, 1}));
    // The fake still holds the callback after the frame was forgotten, so a late picture must find
    // no task to publish for.
    first->deliver();
    main.runUntilIdle();
    EXPECT_TRUE(bridge.offered.empty());

    // The window closes: no demand is left, and the second picture is never offered either.
    visible->finish();
    EXPECT_TRUE(visible->visibleTargets().empty());
    EXPECT_EQ(visible->previewTasks(), 0u);
    second->deliver();
    main.runUntilIdle();
    EXPECT_TRUE(bridge.offered.empty());
    bridge.prepared.clear();
    clock.advance(1s);
    visible->service();
    EXPECT_TRUE(bridge.prepared.empty());
}

} // namespace
} // namespace plenix::library
