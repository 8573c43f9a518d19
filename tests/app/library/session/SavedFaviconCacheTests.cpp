// The saved-favicon cache over a real library file: batched reads, reads shared by
// overlapping callers, installs that win over a read in flight, and the insertion ring and
// pixel budget that bound it.

#include "app/library/session/SavedFaviconCache.h"
#include "platform/Executor.h"
#include "tests/app/library/store/CommitTesting.h"

#include <QColorSpace>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plenix::library::testing {
namespace {

std::string site(std::size_t index)
{
    return "https://site" + std::to_string(index) + ".test/";
}

class SavedFaviconCacheTest : public CommitTest {
protected:
    void SetUp() override
    {
        CommitTest::SetUp();
        if (HasFatalFailure())
            return;
        // Two addresses with saved icons; the second with a bookmark icon of its own.
        const auto one = webFrame(homeId(), site(1));
        const auto two = webFrame(homeId(), site(2));
        commitOK({LibraryChange::frame(one), LibraryChange::frame(two),
            LibraryChange::favicon(one.id, one.artifact, site(1), raster(10), BookmarkIconUpdate::preserve()),
            LibraryChange::favicon(two.id, two.artifact, site(2), raster(20),
                BookmarkIconUpdate::distinct(raster(21)))});
        actor = std::make_shared<LibraryStoreActor>("local.plenix.library", std::move(store_));
        cache = std::make_shared<SavedFaviconCache>([this] { return SavedFaviconCache::StoreReach {actor, &main}; });
    }
    void TearDown() override
    {
        release();
        cache.reset();
        actor.reset();
        CommitTest::TearDown();
    }

    // Holds the store's queue until release(), so a read stays in flight.
    void hold()
    {
        held = true;
        actor->post([this](LibraryStore&) {
            std::unique_lock lock(gateMutex);
            gate.wait(lock, [this] { return !held; });
        });
    }
    void release()
    {
        {
            std::lock_guard lock(gateMutex);
            held = false;
        }
        gate.notify_all();
    }
    // Runs the replies the store posts until `done`, at most five seconds.
    bool settle(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (main.runPending() == 0) {
                if (std::chrono::steady_clock::now() > limit)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }
    bool prepared(const std::vector<std::string>& addresses)
    {
        bool ended = false;
        cache->prepare(addresses, [&ended] { ended = true; });
        return settle([&] { return ended; });
    }
    static QImage pixels(const FaviconRaster& icon) { return *faviconImage(icon); }

    platform::ManualExecutor main;
    std::shared_ptr<LibraryStoreActor> actor;
    std::shared_ptr<SavedFaviconCache> cache;
    std::mutex gateMutex;
    std::condition_variable gate;
    bool held = false;
};

TEST(FaviconImage, PremultipliedRGBAPixelsCopiedOutOfTheRaster)
{
    auto image = faviconImage(*FaviconRaster::create(std::vector<std::uint8_t> {2, 1, 10, 20, 30, 40, 1, 2, 3, 255}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(image->size(), QSize(2, 1));
    EXPECT_EQ(image->constScanLine(0)[4], 1);
    EXPECT_EQ(image->pixelColor(1, 0).alpha(), 255);
    EXPECT_TRUE(image->colorSpace() == QColorSpace(QColorSpace::SRgb));
}

TEST_F(SavedFaviconCacheTest, AReadCachesStoredIconsAndAddressesTheStoreDoesNotKnow)
{
    ASSERT_TRUE(prepared({site(1), site(2), site(3)}));
    EXPECT_EQ(cache->favicon(site(1)), pixels(raster(10)));
    EXPECT_EQ(cache->distinctBookmark(site(1)), std::nullopt);
    EXPECT_EQ(cache->favicon(site(2)), pixels(raster(20)));
    EXPECT_EQ(cache->distinctBookmark(site(2)), pixels(raster(21)));
    EXPECT_EQ(cache->favicon(site(3)), std::nullopt);
    EXPECT_TRUE(cache->bookmarkKnown(site(3)));
    EXPECT_EQ(cache->decodedBytes(), 3u * 16);
    // Known addresses are not read again.
    ASSERT_TRUE(prepared({site(1), site(3)}));
    EXPECT_EQ(cache->readsStarted(), 1u);
}

TEST_F(SavedFaviconCacheTest, OneCallReadsOnlyTheFirst128Addresses)
{
    std::vector<std::string> addresses;
    for (std::size_t index = 0; index < 200; ++index)
        addresses.push_back(site(100 + index));
    ASSERT_TRUE(prepared(addresses));
    EXPECT_EQ(cache->count(), 128u);
    EXPECT_TRUE(cache->cached(site(100 + 127)));
    EXPECT_FALSE(cache->cached(site(100 + 128)));
    ASSERT_TRUE(prepared({site(100 + 199)}));
    EXPECT_TRUE(cache->cached(site(100 + 199)));
}

TEST_F(SavedFaviconCacheTest, AddressesThatAreNotEligibleAreNeverRead)
{
    hold();
    bool ended = false;
    cache->prepare({"file:///tmp/page.html", "https://user:secret@site.test/",
                       "https://long.test/" + std::string(16384, 'a')},
        [&ended] { ended = true; });
    EXPECT_TRUE(ended);
    EXPECT_EQ(cache->readsStarted(), 0u);
    EXPECT_EQ(cache->count(), 0u);
}

TEST_F(SavedFaviconCacheTest, OverlappingCallsShareOneReadAndTheSecondEndsWithIt)
{
    hold();
    bool first = false, second = false;
    cache->prepare({site(1), site(2)}, [&first] { first = true; });
    cache->prepare({site(2)}, [&second] { second = true; });
    EXPECT_TRUE(cache->reading(site(2)));
    EXPECT_EQ(cache->readsStarted(), 1u);
    main.runUntilIdle();
    EXPECT_FALSE(second);
    release();
    ASSERT_TRUE(settle([&] { return first && second; }));
    EXPECT_EQ(cache->favicon(site(2)), pixels(raster(20)));
    // A third caller finds the address known and ends at once.
    bool third = false;
    cache->prepare({site(2)}, [&third] { third = true; });
    EXPECT_TRUE(third);
}

TEST_F(SavedFaviconCacheTest, InstallsDuringAReadWinOverTheStoresAnswer)
{
    hold();
    cache->prepare({site(2)});
    // The newest icon shows at once, and a preserving install keeps the bookmark icon an
    // earlier install left with the read.
    cache->install(raster(30), BookmarkIconUpdate::distinct(raster(31)), site(2));
    cache->install(raster(32), BookmarkIconUpdate::preserve(), site(2));
    EXPECT_EQ(cache->favicon(site(2)), pixels(raster(32)));
    release();
    ASSERT_TRUE(settle([&] { return !cache->reading(site(2)); }));
    EXPECT_EQ(cache->favicon(site(2)), pixels(raster(32)));
    EXPECT_EQ(cache->distinctBookmark(site(2)), pixels(raster(31)));
    EXPECT_TRUE(cache->bookmarkKnown(site(2)));
}

TEST_F(SavedFaviconCacheTest, AnUpdateQueuedForSavingWinsOverTheStoredIcon)
{
    cache->pendingUpdate = [](const std::string& address) -> std::optional<SavedFaviconCache::Update> {
        if (address != site(1))
            return std::nullopt;
        return SavedFaviconCache::Update {raster(40), BookmarkIconUpdate::usePage()};
    };
    ASSERT_TRUE(prepared({site(1)}));
    EXPECT_EQ(cache->favicon(site(1)), pixels(raster(40)));
}

TEST_F(SavedFaviconCacheTest, AFailedReadLeavesTheAddressesReadable)
{
    db_->exec("ALTER TABLE favicon_images RENAME TO hidden_images");
    ASSERT_TRUE(prepared({site(1)}));
    EXPECT_FALSE(cache->cached(site(1)));
    EXPECT_FALSE(cache->reading(site(1)));
    db_->exec("ALTER TABLE hidden_images RENAME TO favicon_images");
    ASSERT_TRUE(prepared({site(1)}));
    EXPECT_EQ(cache->favicon(site(1)), pixels(raster(10)));
}

TEST(SavedFaviconCacheBounds, ADistinctBookmarkEqualToThePageIconIsNoSeparateIcon)
{
    SavedFaviconCache cache;
    cache.install(raster(5), BookmarkIconUpdate::distinct(raster(5)), site(1));
    EXPECT_EQ(cache.favicon(site(1)), *faviconImage(raster(5)));
    EXPECT_EQ(cache.distinctBookmark(site(1)), std::nullopt);
    EXPECT_TRUE(cache.bookmarkKnown(site(1)));
    EXPECT_EQ(cache.decodedBytes(), 16u);
    cache.install(raster(6), BookmarkIconUpdate::preserve(), site(2));
    EXPECT_FALSE(cache.bookmarkKnown(site(2)));
}

TEST(SavedFaviconCacheBounds, The257thAddressEvictsTheOldestInsertedHoweverRecentlyRead)
{
    SavedFaviconCache cache;
    for (std::size_t index = 0; index < 256; ++index)
        cache.install(raster(1, 1), BookmarkIconUpdate::usePage(), site(index));
    EXPECT_TRUE(cache.favicon(site(0)));
    // Replacing an icon keeps its place in the order.
    cache.install(raster(2, 1), BookmarkIconUpdate::usePage(), site(0));
    cache.install(raster(1, 1), BookmarkIconUpdate::usePage(), site(256));
    EXPECT_EQ(cache.count(), 256u);
    EXPECT_FALSE(cache.cached(site(0)));
    EXPECT_TRUE(cache.cached(site(1)));
    EXPECT_TRUE(cache.cached(site(256)));
}

TEST(SavedFaviconCacheBounds, AnEntryEvictedByTheBudgetComesBackAsTheNewest)
{
    SavedFaviconCache cache;
    const auto large = raster(7, 128);
    for (std::size_t index = 0; index < 50; ++index)
        cache.install(large, BookmarkIconUpdate::preserve(), site(index));
    EXPECT_EQ(cache.decodedBytes(), SavedFaviconCache::decodedBudget);
    // A bookmark icon of its own doubles the oldest entry's cost: it and the next oldest go,
    // and it returns as the newest.
    cache.install(large, BookmarkIconUpdate::distinct(raster(8, 128)), site(0));
    EXPECT_TRUE(cache.cached(site(0)));
    EXPECT_FALSE(cache.cached(site(1)));
    EXPECT_EQ(cache.decodedBytes(), SavedFaviconCache::decodedBudget);
    cache.install(large, BookmarkIconUpdate::preserve(), site(50));
    EXPECT_TRUE(cache.cached(site(0)));
    EXPECT_FALSE(cache.cached(site(2)));
    EXPECT_LE(cache.decodedBytes(), SavedFaviconCache::decodedBudget);
}

TEST(SavedFaviconCacheBounds, WithoutAStoreNothingIsReadAndViewsHearOnlyOfTheirAddress)
{
    SavedFaviconCache cache;
    bool ended = false;
    cache.prepare({site(1)}, [&ended] { ended = true; });
    EXPECT_TRUE(ended);
    EXPECT_FALSE(cache.cached(site(1)));

    int heard = 0;
    auto token = trackObservation([&cache] { (void)cache.favicon(site(1)); }, [&heard] { ++heard; });
    cache.install(raster(3), BookmarkIconUpdate::preserve(), site(2));
    EXPECT_EQ(heard, 0);
    cache.install(raster(3), BookmarkIconUpdate::preserve(), site(1));
    EXPECT_EQ(heard, 1);
}

} // namespace
} // namespace plenix::library::testing
