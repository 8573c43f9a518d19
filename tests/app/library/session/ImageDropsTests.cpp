// Images dropped on the board: acceptance, the size limits and a private window's budget, the
// landing floor, placement beside the source with its connector, cancellation, the wait for the
// renderer, and in a regular window the stored file and the saved frame.

#include "app/library/session/ImageDrops.h"
#include "app/library/session/SessionMedia.h"
#include "app/library/session/VisibleContent.h"

#include "SceneFixtures.h"

#include <QBuffer>
#include <QImage>

namespace plenix::library {
namespace {

using namespace testing;

// The plenix handle used in private windows. A regular window gets its handle from the opened
// library, so its tests go through source.plenix.
constexpr std::uint64_t handle = 5;
// The new frame's id is 20. The 3 ends up last in the saved Placement, after 500, 40, 160 and 120.
const native::BrowserSavedFrame landing {20, 3, 500, 40, 160, 120};
const std::string address = "http://127.0.0.1:8000/pictures/red.png";

// Encodes a plain red PNG in memory. The default size is that of the landing, so the picture fits
// it without scaling.
QByteArray picture(int width = 160, int height = 120)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture padded to `size` bytes: the decoder stops at the picture's end.
QByteArray paddedPicture(std::int64_t size)
{
    QByteArray bytes = picture();
    // The size must not be below the picture's own length, or nothing is appended and the plain
    // picture comes back. The zero-byte case therefore passes an empty array itself.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// Drops onto a session whose selected plenix holds one web page frame, the source.
struct Drops {
    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    // One of these two is set, depending on the constructor, and it owns the window that the raw
    // pointers below refer to.
    std::unique_ptr<Window> ownWindow;
    std::unique_ptr<Opened> opened;
    PlenixLibrarySession* session = nullptr;
    FakeBridge* bridge = nullptr;
    // Points at this object's own executor until the regular constructor redirects it. Together
    // with the callbacks that capture this, it means a Drops must stay where it was built.
    platform::ManualExecutor* queue = &main;
    platform::FakeClock* time = &clock;
    std::shared_ptr<SessionMedia> media;
    std::shared_ptr<VisibleContent> previews;
    // Declared after the windows, so the drops, previews and media are let go before the window
    // they work on.
    std::shared_ptr<ImageDrops> drops;
    FrameTarget source {handle, 1};
    FrameRecord sourceRecord;
    // A count and not a flag, so that a second completion would be noticed.
    int completes = 0;
    std::vector<QSize> landed;

    // A private window.
    Drops()
    {
        // Passing no window library is what makes the window private.
        ownWindow = std::make_unique<Window>(nullptr);
        const auto plenix = residentScene(*ownWindow->session, "Private", handle);
        ownWindow->session->selected.set(plenix);
        ownWindow->session->ready.set(true);
        sourceRecord.plenix = plenix;
        attach(ownWindow->session, ownWindow->bridge, timers);
        // Comes after attach, which sets the session pointer. The record and the way back from its
        // id are entered together, since the source is looked up by target and by identity.
        heldFrames(*session).records[source] = sourceRecord;
        heldFrames(*session).frameTargets[sourceRecord.id] = source;
    }
    // A regular window over a real library with a stored plenix of one frame.
    explicit Drops(const std::string& name)
    {
        opened = std::make_unique<Opened>(name, [](const std::filesystem::path& root) {
            FixtureFile file(root);
            file.plenix(plenixB, plenixPayload(plenixB, "Pictures", true));
            file.frame(frame1, plenixB, framePayload(frame1, plenixB, 1, false));
        });
        // Queue and time must be redirected before attach, which hands the queue on to the media
        // and the drops.
        queue = &opened->main;
        time = &opened->clock;
        // An ASSERT cannot be used here, because it returns from the function and a constructor
        // does not allow that form.
        EXPECT_TRUE(opened->select(plenixId(plenixB)));
        attach(opened->window->session, opened->bridge(), opened->timers);
        // The target given to the stored frame is not known beforehand, so it is found by the
        // record's id.
        for (const auto& [target, record] : heldFrames(*session).records)
            if (record.id.text() == frame1) {
                source = target;
                sourceRecord = record;
            }
    }
    void attach(const std::shared_ptr<PlenixLibrarySession>& shared, FakeBridge& fake, platform::TimerService& service)
    {
        session = shared.get();
        bridge = &fake;
        SessionMediaHost mediaHost;
        mediaHost.main = queue;
        // The drops take the media and the previews through their host, so both have to exist
        // first.
        media = SessionMedia::make(shared, std::move(mediaHost));
        previews = VisibleContent::make({bridge});
        drops = ImageDrops::make(shared, ImageDropHost {queue, &service, media, previews});
    }
    bool start(QByteArray bytes, const std::string& id = "drop", const std::string& from = address)
    {
        // Returns whether the drop was accepted. The loader hands out a copy of its bytes, so
        // calling it again would give the same picture.
        return drops->startImageDrop(
            id, source, landing, from,
            [bytes = std::move(bytes)]() -> Expected<QByteArray, LibraryFailure> { return bytes; },
            [this](const native::BrowserSavedFrame&, const DecodedImage& image) {
            landed.push_back(image.image.size());
            },
            [this] { ++completes; });
    }
    // Runs the main queue, moving the clock on whenever nothing is left to run, until `done`.
    template <class Predicate>
    bool runUntil(Predicate done)
    {
        // The limit is in real time while the drop runs on the fake clock, so a stuck drop ends
        // the wait with false instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The clock moves just when the queue had nothing to run, so a timer does not overtake
            // work that was already posted. The yield lets other threads add theirs.
            if (queue->runPending() == 0) {
                time->advance(std::chrono::milliseconds(16));
                std::this_thread::yield();
            }
        }
        return true;
    }
    bool finish()
    {
        // True at once if an earlier drop has completed, because the count is never reset. A test
        // with a second drop has to wait for a count of 2 instead.
        return runUntil([&] { return completes > 0; });
    }
    std::size_t count(const std::string& event) const
    {
        return std::size_t(std::count(bridge->events.begin(), bridge->events.end(), event));
    }
};

TEST(ImageDropTest, APictureLandsNoEarlierThanTheFloorAsAConnectedFrameBesideItsSource)
{
    Drops drops;
    const QByteArray bytes = picture();
    ASSERT_TRUE(drops.start(bytes));
    ASSERT_TRUE(drops.session->imageDrop());
    EXPECT_EQ(drops.session->mediaOwnerCount(), 1u) << "the drop holds media memory";
    // The landing is reserved before anything else is asked of the bridge, so the place is held
    // while the picture is still being read.
    EXPECT_EQ(drops.bridge->events.front(), "reserveLanding 20 88");
    // Decoded and landing, but not placed before 0.3 s have passed.
    ASSERT_TRUE(pumpUntil(drops.main, [&] { return !drops.landed.empty(); }));
    EXPECT_EQ(drops.landed, std::vector<QSize> {QSize(160, 120)});
    // The fake clock has not been moved yet, so this is the very moment of landing.
    const auto landedAt = drops.clock.now();
    drops.main.runUntilIdle();
    // Gives the queue fifty more rounds with the clock standing still. If the frame were placed
    // now, it would be waiting for work and not for time.
    for (int spin = 0; spin < 50 && drops.bridge->placed.empty(); ++spin) {
        drops.main.runPending();
        std::this_thread::yield();
    }
    EXPECT_TRUE(drops.bridge->placed.empty());
    // Unlike the loop above, this wait moves the clock in steps of 16 ms, which lets the floor
    // pass.
    ASSERT_TRUE(drops.runUntil([&] { return !drops.bridge->placed.empty(); }));
    EXPECT_GE(drops.clock.now() - landedAt, ImageDrops::landingFloor);
    ASSERT_TRUE(drops.finish());

    EXPECT_EQ(drops.completes, 1);
    EXPECT_FALSE(drops.session->imageDrop());
    EXPECT_EQ(drops.bridge->placed, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{20, handle}}));
    EXPECT_EQ(drops.count("connect 1 20 1"), 1u);
    EXPECT_EQ(drops.count("publishPreview 20 160x120"), 1u);
    // The landing is given back last, after the preview has been published.
    EXPECT_EQ(drops.bridge->events.back(), "releaseLanding 20");
    EXPECT_TRUE(drops.previews->cachedMedia().contains({handle, 20}));
    const auto record = drops.session->record({handle, 20});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "red.png");
    // The landing's geometry is taken over unchanged, with its 3 moved to the end.
    EXPECT_EQ(record->placement, (Placement {500, 40, 160, 120, 3}));
    const auto* content = std::get_if<FrameContent::Media>(&record->content.value);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->source.kind, MediaKind::image);
    EXPECT_EQ(content->source.originalPath, address);
    ASSERT_TRUE(content->source.remote);
    EXPECT_EQ(content->source.remote->sourceFrame, drops.sourceRecord.id);
    EXPECT_EQ(record->sizedImageAsset, content->source.asset);
    // The link to the source is kept in three places that have to agree: the media's remote
    // origin, the connector and the navigation.
    EXPECT_EQ(heldFrames(*drops.session).connectors.at(record->id).origin, drops.sourceRecord.id);
    EXPECT_EQ(drops.session->navigation({handle, 20}).sourceFrame, drops.sourceRecord.id);
    // A private window keeps the encoded file as it came. The budget counts those bytes, not the
    // much larger decoded pixels.
    EXPECT_EQ(drops.media->privateImages.at(content->source.asset), bytes);
    EXPECT_EQ(drops.drops->privateImageBytes(), bytes.size());
    EXPECT_FALSE(drops.session->operationError.peek());
}

TEST(ImageDropTest, RefusalsSayWhyOnlyForABusyDropAndNeverComplete)
{
    struct Case {
        const char* name;
        std::function<void(Drops&)> arrange;
        // Empty means that the drop is refused without a word and an earlier error stays on
        // display.
        std::optional<std::string_view> message;
    };
    const Case cases[] =
        {
            {"a drop already running",
                [](Drops& drops) {
        // The running drop has another id and another target, so it is its mere presence that
        // blocks the new one.
        drops.session->setImageDrop(PlenixLibrarySession::ImageDrop {"other", {handle, 9}});
             },
                ImageDrops::anotherImageText},
            {"four media owners",
                [](Drops& drops) {
        // Held runtimes count as media owners just as a running drop does, and four of them leave
        // no room for another.
        for (int owner = 0; owner < 4; ++owner)
            drops.session->retiring().hold(std::make_shared<MediaRuntime>());
             },
                ImageDrops::anotherImageText},
               {"a full plenix", [](Drops& drops) { drops.ownWindow->tabs.entryTotal = 256; },
                   PlenixLibrarySession::fullText},
               {"a landing still taken", [](Drops& drops) { drops.bridge->landingFree = false; },
                   PlenixLibrarySession::landingBusyText},
               {"focus mode", [](Drops& drops) { drops.bridge->overview = false; }, std::nullopt},
               {"another plenix selected",
                   [](Drops& drops) {
        // The source's record is untouched. It just no longer lies on the selected plenix.
        drops.session->selected.set(residentScene(*drops.session, "Other", handle + 1));
                },
                   std::nullopt},
        {"an archived source",
            [](Drops& drops) { heldFrames(*drops.session).records[drops.source].archivedAt = Date {}; }, std::nullopt},
        {"no source", [](Drops& drops) { heldFrames(*drops.session).records.erase(drops.source); }, std::nullopt},
        };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Built anew for each case, since what arrange changes is not undone.
        Drops drops;
        // A message set beforehand tells an error left alone from one that was cleared.
        drops.session->operationError.set(std::string("earlier"));
        test.arrange(drops);
        EXPECT_FALSE(drops.start(picture()));
        EXPECT_EQ(drops.session->operationError.peek(), std::string(test.message.value_or("earlier")));
        // Runs what may have been posted, so that a late completion would still be counted.
        drops.main.runUntilIdle();
        EXPECT_EQ(drops.completes, 0);
        // A refused drop holds no landing, so it must not give one back: in the busy case that
        // would free the place of another.
        EXPECT_EQ(drops.count("releaseLanding 20"), 0u);
    }
}

TEST(ImageDropTest, TheImageMustFitItsStorageAndAPrivateWindowsBudget)
{
    struct Case {
        std::int64_t bytes;
        bool fits;
    };
    // The maximum itself still fits and one byte more does not.
    for (const Case test :
        {Case {0, false}, Case {ImageDrops::maximumBytes, true}, Case {ImageDrops::maximumBytes + 1, false}}) {
        SCOPED_TRACE(test.bytes);
        Drops drops;
        // The size is not known when the drop starts, so even an oversized one is accepted. It
        // fails later, and unlike a refusal it then completes.
        ASSERT_TRUE(drops.start(test.bytes == 0 ? QByteArray() : paddedPicture(test.bytes)));
        ASSERT_TRUE(drops.finish());
        EXPECT_EQ(drops.completes, 1);
        // A picture that does not fit is turned away before the landing callback, so nothing is
        // shown for it.
        EXPECT_EQ(drops.landed.size(), test.fits ? 1u : 0u);
        EXPECT_EQ(drops.session->operationError.peek(),
            test.fits ? std::nullopt : std::optional<std::string>(ImageDrops::storageText));
        EXPECT_EQ(drops.bridge->events.back(), "releaseLanding 20");
    }

    // 100 MiB held leave no room for 30 MiB more until the window closes.
    Drops drops;
    // 100 << 20 is 104857600 bytes, which a single image may have.
    ASSERT_TRUE(drops.start(paddedPicture(100 << 20), "first"));
    ASSERT_TRUE(drops.finish());
    EXPECT_EQ(drops.drops->privateImageBytes(), 100 << 20);
    // 30 MiB would fit by itself. It is the sum of 130 MiB that goes over the private window's
    // budget.
    ASSERT_TRUE(drops.start(paddedPicture(30 << 20), "second"));
    ASSERT_TRUE(drops.runUntil([&] { return drops.completes == 2; }));
    EXPECT_EQ(drops.session->operationError.peek(), std::string(ImageDrops::storageText));
    // The failed drop leaves no trace in the count, so the budget is charged for images that were
    // kept.
    EXPECT_EQ(drops.drops->privateImageBytes(), 100 << 20);
    drops.drops->releasePrivateImages();
    EXPECT_EQ(drops.drops->privateImageBytes(), 0);
    EXPECT_TRUE(drops.media->privateImages.empty());
}

TEST(ImageDropTest, AFrameIsNamedByTheAddresssLastComponentOrImage)
{
    // The query is cut off and percent escapes are decoded, so photo%20one.jpg?size=2 becomes
    // "photo one.jpg". A path without a last component and text that is not a usable address both
    // give "Image".
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1/pictures/red.png", "red.png"},
        {"https://example.test/a/b/photo%20one.jpg?size=2", "photo one.jpg"},
        {"http://127.0.0.1/", "Image"},
        {"not an address", "Image"},
        {"http://[broken", "Image"},
        {"", "Image"},
    };
    for (const auto& [from, name] : cases)
        EXPECT_EQ(ImageDrops::nameFor(from), name) << from;

    Drops drops;
    // The bytes come from the loader and not from the address, so an unusable address costs the
    // frame its name but does not stop the drop.
    ASSERT_TRUE(drops.start(picture(), "drop", "not an address"));
    ASSERT_TRUE(drops.finish());
    const auto record = drops.session->record({handle, 20});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Image");
}

TEST(ImageDropTest, CancellingTheRunningDropEndsItSilentlyOnceAndAnotherIdDoesNothing)
{
    Drops drops;
    drops.session->operationError.set(std::string("earlier"));
    ASSERT_TRUE(drops.start(picture(), "mine"));
    // The id does not match, so the drop must go on. The landing awaited next shows that it did.
    drops.drops->cancelImageDrop("someone else's");
    ASSERT_TRUE(pumpUntil(drops.main, [&] { return !drops.landed.empty(); }));
    EXPECT_EQ(drops.completes, 0);
    // Cancelled after the picture has landed but before the floor has passed, as the clock has not
    // moved. The frame is therefore not placed yet.
    drops.drops->cancelImageDrop("mine");
    // A cancelled drop still reports completion, so a caller waiting for the end is not left
    // hanging.
    ASSERT_TRUE(drops.finish());
    drops.main.runUntilIdle();
    // Goes well past the landing floor, so a timer left over from the cancelled drop would fire
    // now and show up as a second completion or a placed frame.
    drops.clock.advance(std::chrono::seconds(5));
    drops.main.runUntilIdle();
    EXPECT_EQ(drops.completes, 1);
    // Cancelling and completing both lead to the end of the drop, yet the landing is given back a
    // single time.
    EXPECT_EQ(drops.count("releaseLanding 20"), 1u);
    EXPECT_TRUE(drops.bridge->placed.empty());
    EXPECT_FALSE(drops.session->record({handle, 20}));
    EXPECT_FALSE(drops.session->imageDrop());
    EXPECT_EQ(drops.session->operationError.peek(), std::string("earlier"));
    EXPECT_TRUE(drops.media->privateImages.empty());
}

TEST(ImageDropTest, ARendererThatNeverShowsThePictureLeavesTheFrameOutsideTheCachedMedia)
{
    Drops drops;
    // The bridge goes on to place the frame but never reports the picture as shown, so the drop
    // has to end by its time limit.
    drops.bridge->presentsDrops = false;
    ASSERT_TRUE(drops.start(picture()));
    ASSERT_TRUE(drops.runUntil([&] { return !drops.bridge->placed.empty(); }));
    const auto placedAt = drops.clock.now();
    ASSERT_TRUE(drops.finish());
    EXPECT_GE(drops.clock.now() - placedAt, ImageDrops::presentationLimit);
    // More than 100 polls at 16 ms make at least 1.6 s of waiting on the fake clock.
    EXPECT_GT(drops.count("presented? 20"), 100u) << "polled every 16 ms";
    EXPECT_EQ(drops.count("publishPreview 20 160x120"), 1u) << "an accepted preview is handed over once";
    // Running out of time is no failure: the frame stays and no error is set. It is just left out
    // of the cached media, which needs a picture known to be on screen.
    EXPECT_TRUE(drops.session->record({handle, 20}));
    EXPECT_FALSE(drops.previews->cachedMedia().contains({handle, 20}));
    EXPECT_FALSE(drops.session->operationError.peek());
}

TEST(ImageDropTest, ARegularWindowStoresTheFileAndSavesTheConnectedFrame)
{
    Drops drops("image-drop-saved");
    ASSERT_TRUE(drops.start(picture()));
    ASSERT_TRUE(drops.finish());
    EXPECT_FALSE(drops.session->operationError.peek());
    const auto record = drops.session->record({drops.source.plenix, 20});
    ASSERT_TRUE(record);
    const auto& root = drops.opened->root;
    // One frame comes from the fixture and one from the drop.
    EXPECT_EQ(storedText(root, "SELECT count(*) FROM frames"), "2");
    EXPECT_EQ(storedText(root, "SELECT origin FROM frame_connectors WHERE child='" + record->id.text() + "'"),
        std::optional(drops.sourceRecord.id.text()));
    const auto asset = std::get<FrameContent::Media>(record->content.value).source.asset;
    // The file is named by the assets table and not by the test, so this checks that row and file
    // belong together.
    const auto file = storedText(root, "SELECT filename FROM assets WHERE id='" + asset.text() + "'");
    ASSERT_TRUE(file);
    EXPECT_TRUE(std::filesystem::exists(root / LibraryStore::remoteCacheFolder / *file));
    // The encoded picture is stored whole, as its size equals that of a freshly made one.
    EXPECT_EQ(std::filesystem::file_size(root / LibraryStore::remoteCacheFolder / *file),
        std::uintmax_t(picture().size()));
}

TEST(ImageDropTest, AConnectionRefusedAfterTheCommitRemovesTheFrameAgain)
{
    Drops drops("image-drop-unconnected");
    // Placing and saving still succeed, so the refusal arrives when the frame is already stored
    // and has to be undone.
    drops.bridge->refusesConnection = true;
    ASSERT_TRUE(drops.start(picture()));
    // The drop completes on this path too, with the error set and the frame taken back.
    ASSERT_TRUE(drops.finish());
    EXPECT_EQ(drops.session->operationError.peek(), std::string(ImageDrops::unconnectedText));
    // The frame is removed from the board and from the session at once. The library follows later,
    // which is why the last check waits.
    EXPECT_EQ(drops.count("removeFrame 20"), 1u);
    EXPECT_FALSE(drops.session->record({drops.source.plenix, 20}));
    // The committed record is queued for removal and the save takes it out of the library.
    ASSERT_TRUE(drops.runUntil([&] { return storedText(drops.opened->root, "SELECT count(*) FROM frames") == "1"; }));
}

} // namespace
} // namespace plenix::library
