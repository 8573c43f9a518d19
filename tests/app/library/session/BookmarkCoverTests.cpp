// The session's bookmark covers over a real library file: which captured covers the writer
// stores, and how reads are serialised, coalesced, cancelled and held back by the test delay.

#include "app/library/media/TabThumbnail.h"
#include "app/library/session/BookmarkCovers.h"
#include "tests/app/library/store/CommitTesting.h"
#include "tests/support/ManualSettle.h"

#include <QImage>

#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace plenix::library::testing {
namespace {

QImage picture(QColor colour, QSize size = {160, 100})
{
    QImage made(size, QImage::Format_RGB32);
    made.fill(colour);
    return made;
}

class Dock final : public BookmarkCoverHost {
public:
    bool bookmarksPending() const override { return pending; }
    std::shared_ptr<LibraryStoreActor> store() const override { return actor; }
    bool dockHolds(const BookmarkCoverKey& key) const override
    {
        return held.contains({key.bookmark.text(), key.address});
    }
    bool dockUnderPressure() const override { return pressure; }

    bool pending = false;
    bool pressure = false;
    std::set<std::pair<std::string, std::string>> held;
    std::shared_ptr<LibraryStoreActor> actor;
};

class BookmarkCoverTest : public CommitTest {
public:
    void SetUp() override
    {
        CommitTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* address : {"https://amber.test/", "https://cobalt.test/", "https://coral.test/",
                 "https://dune.test/", "https://ember.test/", "https://fern.test/"})
            saved.push_back(bookmark(address));
        commitOK({LibraryChange::bookmarks(saved)});
        dock.actor = std::make_shared<LibraryStoreActor>("local.plenix.library", std::move(store_));
        for (const auto& entry : saved)
            dock.held.insert({entry.id.text(), entry.address});
    }
    void TearDown() override
    {
        covers.reset();
        dock.actor.reset();
        CommitTest::TearDown();
    }
    BookmarkCovers& make(bool delayReads = false)
    {
        covers = std::make_unique<BookmarkCovers>(dock, timers, main, delayReads);
        return *covers;
    }
    BookmarkCoverKey key(std::size_t index) const { return {saved[index].id, saved[index].address}; }
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(5))
    {
        return plenix::testing::settle(main, done, within);
    }
    bool writerEnded()
    {
        return settle([&] { return !covers->writerRunning(); });
    }
    // The stored cover's colour at its centre; none when nothing is stored.
    std::optional<QColor> storedColour(std::size_t index)
    {
        std::optional<QImage> answer;
        covers->storedBookmarkCover(key(index), nullptr, [&](QImage image) { answer = std::move(image); });
        EXPECT_TRUE(settle([&] { return answer.has_value(); }));
        if (!answer || answer->isNull())
            return std::nullopt;
        return answer->pixelColor(answer->width() / 2, answer->height() / 2);
    }
    void holdStore()
    {
        held = std::make_shared<std::promise<void>>();
        dock.actor->post([wait = held->get_future().share()](LibraryStore&) { wait.wait(); });
    }
    void releaseStore()
    {
        if (held)
            std::exchange(held, nullptr)->set_value();
    }
    static bool near(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
            && std::abs(a.blue() - b.blue()) < 24;
    }

    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    std::vector<SavedBookmark> saved;
    Dock dock;
    std::unique_ptr<BookmarkCovers> covers;
    std::shared_ptr<std::promise<void>> held;
};

TEST_F(BookmarkCoverTest, TheWriterStoresOnlyTheCoversThatStillBelongToTheDock)
{
    struct Case {
        const char* name;
        std::function<void(BookmarkCoverTest&, BookmarkCovers&, std::size_t)> act;
        std::optional<QColor> stored;
    };
    const std::vector<Case> cases {
        {"the later of two covers for one key",
            [](BookmarkCoverTest& test, BookmarkCovers& covers, std::size_t i) {
        covers.queue(picture(Qt::red), test.key(i));
        covers.queue(picture(Qt::blue), test.key(i));
         },
            QColor(Qt::blue)},
        {"a bookmark that left the dock before its turn",
            [](BookmarkCoverTest& test, BookmarkCovers& covers, std::size_t i) {
        covers.queue(picture(Qt::red), test.key(i));
        test.dock.held.erase({test.saved[i].id.text(), test.saved[i].address});
         },
            std::nullopt},
        {"a picture wider than 512 pixels, never scaled",
            [](BookmarkCoverTest& test, BookmarkCovers& covers, std::size_t i) {
        covers.queue(picture(Qt::red, {513, 200}), test.key(i));
         },
            std::nullopt},
        {"pressure on before the writer's turn",
            [](BookmarkCoverTest& test, BookmarkCovers& covers, std::size_t i) {
        covers.queue(picture(Qt::red), test.key(i));
        test.dock.pressure = true;
         },
            std::nullopt},
        {"covers discarded before the writer's turn",
            [](BookmarkCoverTest& test, BookmarkCovers& covers, std::size_t i) {
        covers.queue(picture(Qt::red), test.key(i));
        covers.discardPending();
         },
            std::nullopt},
        {"a picture of exactly 512 pixels",
            [](BookmarkCoverTest& test, BookmarkCovers& covers, std::size_t i) {
        covers.queue(picture(Qt::green, {512, 512}), test.key(i));
         },
            QColor(Qt::green)},
        };
    auto& covers = make();
    // One bookmark per row: the store keeps the first cover of a bookmark.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& row = cases[index];
        SCOPED_TRACE(row.name);
        row.act(*this, covers, index);
        ASSERT_TRUE(writerEnded());
        dock.pressure = false;
        dock.held.insert({saved[index].id.text(), saved[index].address});
        const auto colour = storedColour(index);
        ASSERT_EQ(colour.has_value(), row.stored.has_value());
        if (row.stored) {
            EXPECT_TRUE(near(*colour, *row.stored)) << colour->name().toStdString();
        }
    }
}

TEST_F(BookmarkCoverTest, ACoverQueuedWhileTheBookmarksSaveIsPendingIsWrittenAfterIt)
{
    auto& covers = make();
    dock.pending = true;
    covers.queue(picture(Qt::red), key(1));
    ASSERT_TRUE(writerEnded());
    EXPECT_EQ(covers.pendingCount(), 1u);
    EXPECT_EQ(storedColour(1), std::nullopt);

    // The finished save starts the writer again.
    dock.pending = false;
    covers.startWriter();
    EXPECT_TRUE(covers.writerRunning());
    bool awaited = false;
    covers.awaitWriter([&] { awaited = true; });
    ASSERT_TRUE(settle([&] { return awaited; }));
    EXPECT_EQ(covers.pendingCount(), 0u);
    const auto colour = storedColour(1);
    ASSERT_TRUE(colour);
    EXPECT_TRUE(near(*colour, Qt::red));
}

TEST_F(BookmarkCoverTest, ReadsDuringARunningReadAreCoalescedToTheLatest)
{
    auto& covers = make();
    covers.queue(picture(Qt::red), key(0));
    ASSERT_TRUE(writerEnded());

    holdStore();
    std::vector<std::optional<QImage>> answers(4);
    const auto ask = [&](std::size_t index) {
        covers.storedBookmarkCover(key(0), nullptr,
            [&answers, index](QImage image) { answers[index] = std::move(image); });
    };
    ask(0);
    // The reader takes the first read to the store, where it waits.
    main.runUntilIdle();
    ASSERT_TRUE(covers.readingBookmarkCover());
    ask(1);
    ask(2);
    ask(3);
    ASSERT_TRUE(answers[1] && answers[2]);
    EXPECT_TRUE(answers[1]->isNull());
    EXPECT_TRUE(answers[2]->isNull());
    EXPECT_FALSE(answers[3]);
    releaseStore();
    ASSERT_TRUE(settle([&] { return answers[0] && answers[3] && !covers.readingBookmarkCover(); }));
    EXPECT_FALSE(answers[0]->isNull());
    EXPECT_FALSE(answers[3]->isNull());
}

TEST_F(BookmarkCoverTest, ACancelledCallerGetsNoneEvenWhenTheStoreDelivers)
{
    auto& covers = make();
    covers.queue(picture(Qt::red), key(0));
    ASSERT_TRUE(writerEnded());
    ASSERT_TRUE(storedColour(0));

    bool cancelled = false;
    std::optional<QImage> answer;
    covers.storedBookmarkCover(
        key(0), [&] { return cancelled; }, [&](QImage image) { answer = std::move(image); });
    cancelled = true;
    ASSERT_TRUE(settle([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->isNull());

    // Cancelled before it starts: answered at once.
    std::optional<QImage> early;
    covers.storedBookmarkCover(
        key(0), [] { return true; }, [&](QImage image) { early = std::move(image); });
    ASSERT_TRUE(early);
    EXPECT_TRUE(early->isNull());
}

TEST_F(BookmarkCoverTest, TheTestDelayAnswersTwoSecondsAfterTheStoreRead)
{
    make();
    covers->queue(picture(Qt::red), key(0));
    ASSERT_TRUE(writerEnded());
    make(true);
    std::optional<QImage> answer;
    covers->storedBookmarkCover(key(0), nullptr, [&](QImage image) { answer = std::move(image); });
    // The store read and the decode end; the answer waits on the clock.
    ASSERT_FALSE(settle([&] { return answer.has_value(); }, std::chrono::milliseconds(400)));
    clock.advance(std::chrono::milliseconds(1999));
    main.runUntilIdle();
    EXPECT_FALSE(answer);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(settle([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->isNull());
    EXPECT_FALSE(covers->readingBookmarkCover());
}

TEST_F(BookmarkCoverTest, AReadStillWaitingWhenTheCoversGoHearsNone)
{
    auto& covers = make(true);
    std::optional<QImage> answer;
    covers.storedBookmarkCover(key(0), nullptr, [&](QImage image) { answer = std::move(image); });
    (void)settle([] { return false; }, std::chrono::milliseconds(400));
    this->covers.reset();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isNull());
}

} // namespace
} // namespace plenix::library::testing
