/*
 * Runs the real UsageStore on a file in a temporary folder, with uploads, time and replies under
 * the test's control. Operations are turned into blocking calls through futures, so the file can
 * be read as soon as one returns. Deliveries go on in the background: a test waits for an upload
 * to appear in HeldUploads, answers it, and moves the fake clock past the retry waits.
 */
#include "app/services/UsageStore.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "UsageFakes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace plenix::services {
namespace {

using testing::at;

using namespace std::chrono_literals;

// Replies run on the store's queue at once; the test waits on futures.
class InlineExecutor final : public platform::Executor {
public:
    // The task runs on the calling thread. The test thread is blocked in a future at that time, so
    // a reply posted to it would not get to run.
    void post(platform::Task task) override { task(); }
    bool isCurrent() const override { return true; }
};

// Uploads the test answers, with the fake clock's time of each.
class HeldUploads {
public:
    struct Call {
        QUuid install;
        std::vector<UsageEvent> batch;
        platform::Instant when;
        std::function<void(bool)> accepted;
        bool cancelled = false;
    };
    explicit HeldUploads(platform::Clock& clock)
        : m_clock(clock)
    {
    }

    UsageUpload upload()
    {
        return [this](const QUuid& install, const std::vector<UsageEvent>& batch, std::function<void(bool)> accepted) {
            // The cancel function finds its call by index, because a pointer into the vector would
            // dangle once it grows.
            std::size_t index;
            {
                // Uploads start on the store's side while the test reads from its own thread, so
                // every access to the list takes this lock.
                const std::lock_guard lock(m_mutex);
                index = m_calls.size();
                m_calls.push_back({install, batch, m_clock.now(), std::move(accepted)});
            }
            m_changed.notify_all();
            return std::function<void()>([this, index] {
                const std::lock_guard lock(m_mutex);
                m_calls[index].cancelled = true;
            });
        };
    }
    // Waits until `count` uploads were made; false after five seconds.
    bool waitForCalls(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return m_calls.size() >= count; });
    }
    std::size_t count()
    {
        const std::lock_guard lock(m_mutex);
        return m_calls.size();
    }
    // Returns a copy, so the test can look at it without the lock. It is a snapshot: a later
    // cancellation shows only in a new call().
    Call call(std::size_t index)
    {
        const std::lock_guard lock(m_mutex);
        return m_calls.at(index);
    }
    // The lock is released again before the callback runs. Accepting a batch can lead straight to
    // the next upload, which needs the same lock.
    void answer(std::size_t index, bool accepted) { call(index).accepted(accepted); }

private:
    platform::Clock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

class UsageStoreTest : public ::testing::Test {
protected:
    UsageStoreTest()
        : uploads(clock)
    {
        // Created here and not in the initializer list, because it uses the folder, timers,
        // replies and uploads, which are then all complete.
        store = UsageStore::create(path(), uploads.upload(), timers, replies);
    }

    std::filesystem::path path() const
    {
        return std::filesystem::path(folder.path().toStdString()) / "Plenix Usage v1.json";
    }
    QByteArray file() const
    {
        QFile read(QString::fromStdString(path().string()));
        // A missing file reads as empty bytes, so comparisons fail plainly instead of stopping the
        // helper.
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }
    QJsonObject json() const { return QJsonDocument::fromJson(file()).object(); }
    void writeFile(const QByteArray& bytes) const
    {
        QFile out(QString::fromStdString(path().string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    std::expected<UsageChoice, std::string> load()
    {
        // The promise may be local because get() does not return before the callback has set it.
        // An operation that did not answer would block the test here.
        std::promise<std::expected<UsageChoice, std::string>> done;
        store->load([&](auto result) { done.set_value(result); });
        return done.get_future().get();
    }
    std::optional<std::string> choose(UsageChoice choice)
    {
        std::promise<std::optional<std::string>> done;
        store->choose(choice, [&](auto error) { done.set_value(error); });
        return done.get_future().get();
    }
    std::optional<std::string> active(UsageInstant date)
    {
        std::promise<std::optional<std::string>> done;
        store->active(date, [&](auto error) { done.set_value(error); });
        return done.get_future().get();
    }
    // The delivery loop ends by itself; false after five seconds.
    bool deliveryEnds()
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // The deadline uses the real clock, since the fake one stands still unless a test moves
        // it.
        while (store->delivering()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Moves the fake clock to the delivery's next wait's end; false when none is scheduled.
    bool endTheWait()
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // The wait is scheduled after the answer was handled, possibly a little later on another
        // thread, so the helper polls for it.
        while (!timers.nextDeadline()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        // Advances by exactly the time left, so the difference between two uploads equals the wait
        // itself.
        clock.advance(*timers.nextDeadline() - clock.now());
        return true;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the store before the
    // uploads, replies, timers and clock it was given. The clock also has to precede the timers
    // and uploads that are built from it.
    QTemporaryDir folder;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    InlineExecutor replies;
    HeldUploads uploads;
    std::shared_ptr<UsageStore> store;
};

TEST_F(UsageStoreTest, AFirstStartWritesOnlyAtTheFirstActiveDayAndDelivers)
{
    EXPECT_EQ(load(), UsageChoice::enabled);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path().string()))) << "loading writes nothing";
    ASSERT_EQ(active(at("2024-03-01T10:00:00Z")), std::nullopt);
    // The ledger is on disk when active() answers, before any upload has been accepted.
    const QJsonObject written = json();
    EXPECT_EQ(written.value("choice").toString(), "enabled");
    EXPECT_EQ(written.value("lastDay").toInteger(), 19783);
    ASSERT_EQ(written.value("pending").toArray().size(), 2);
    // The first open comes first and uses the install id as its uuid.
    EXPECT_EQ(written.value("pending").toArray()[0].toObject().value("uuid"), written.value("install"));

    ASSERT_TRUE(uploads.waitForCalls(1));
    EXPECT_EQ(uploads.call(0).batch.size(), 2u);
    EXPECT_EQ(usageUuidText(uploads.call(0).install, true), written.value("install").toString());
    // Until this answer both events stay pending; acceptance removes them and is written to the
    // file as well.
    uploads.answer(0, true);
    // The accepted batch leaves the ledger empty and the first open acknowledged.
    EXPECT_TRUE(deliveryEnds());
    EXPECT_EQ(json().value("pending").toArray().size(), 0);
    EXPECT_TRUE(json().value("firstAcknowledged").toBool());

    const QByteArray before = file();
    ASSERT_EQ(active(at("2024-03-01T18:00:00Z")), std::nullopt);
    EXPECT_EQ(file(), before) << "a second active on one day writes nothing";
    EXPECT_EQ(uploads.count(), 1u);
}

TEST_F(UsageStoreTest, UndecidedIsEnabledInMemoryUntilTheNextWrite)
{
    writeFile(R"({"choice":"undecided","firstAcknowledged":false,"pending":[],"droppedDays":0})");
    EXPECT_EQ(load(), UsageChoice::enabled);
    // The file still says undecided although load() answered enabled, so loading does not rewrite
    // it.
    EXPECT_EQ(json().value("choice").toString(), "undecided");
    ASSERT_EQ(active(at("2024-03-01T10:00:00Z")), std::nullopt);
    EXPECT_EQ(json().value("choice").toString(), "enabled");
}

TEST_F(UsageStoreTest, DisablingEmptiesPendingAndForgetsTheDayOnlyWhenADayWasPending)
{
    ASSERT_EQ(active(at("2024-03-01T10:00:00Z")), std::nullopt);
    ASSERT_TRUE(uploads.waitForCalls(1));
    // The upload has not been answered at this point, so both the first open and the day are still
    // pending.
    ASSERT_EQ(choose(UsageChoice::disabled), std::nullopt);
    EXPECT_FALSE(store->delivering()) << "the running delivery is cancelled";
    EXPECT_TRUE(uploads.call(0).cancelled);
    const QJsonObject disabled = json();
    EXPECT_EQ(disabled.value("choice").toString(), "disabled");
    EXPECT_EQ(disabled.value("pending").toArray().size(), 0);
    // The forgotten day was not delivered. If lastDay stayed, enabling again on the same date
    // would count as already recorded.
    EXPECT_FALSE(disabled.contains("lastDay"));
    EXPECT_TRUE(disabled.contains("install"));
    // A late answer to the cancelled upload must change nothing: the file is compared with its
    // earlier state below.
    uploads.answer(0, true);
    ASSERT_EQ(active(at("2024-03-01T11:00:00Z")), std::nullopt);
    EXPECT_EQ(json(), disabled) << "nothing happens while disabled";

    // Back on the same day: the day and the first open again, with the same install.
    ASSERT_EQ(choose(UsageChoice::enabled), std::nullopt);
    ASSERT_EQ(active(at("2024-03-01T12:00:00Z")), std::nullopt);
    const QJsonObject again = json();
    EXPECT_EQ(again.value("lastDay").toInteger(), 19783);
    // The first open returns because it was not acknowledged; the answer to the cancelled upload
    // did not count.
    ASSERT_EQ(again.value("pending").toArray().size(), 2);
    EXPECT_EQ(again.value("pending").toArray()[0].toObject().value("uuid"), disabled.value("install"));

    // With nothing pending, the day stays.
    ASSERT_TRUE(uploads.waitForCalls(2));
    uploads.answer(1, true);
    ASSERT_TRUE(deliveryEnds());
    ASSERT_EQ(choose(UsageChoice::disabled), std::nullopt);
    // This time the day was delivered, so it is kept and enabling again on the same date would not
    // report it twice.
    EXPECT_EQ(json().value("lastDay").toInteger(), 19783);
    const QByteArray same = file();
    // With the file gone, its return with the same bytes proves that choosing the current value
    // still writes.
    std::filesystem::remove(path());
    ASSERT_EQ(choose(UsageChoice::disabled), std::nullopt);
    EXPECT_EQ(file(), same) << "the current choice is written again";
}

TEST_F(UsageStoreTest, FailedUploadsWaitLongerEachTimeUpToAnHour)
{
    ASSERT_EQ(active(at("2024-03-01T10:00:00Z")), std::nullopt);
    std::vector<long> waits;
    // Eleven uploads give ten gaps to measure. The last one stays unanswered, because the loop
    // ends before it.
    for (std::size_t attempt = 0; attempt < 11; ++attempt) {
        ASSERT_TRUE(uploads.waitForCalls(attempt + 1));
        if (attempt > 0)
            waits.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                uploads.call(attempt).when - uploads.call(attempt - 1).when)
                                                  .count()));
        if (attempt == 10)
            break;
        // A refusal makes the delivery schedule its next wait, which endTheWait then skips over.
        uploads.answer(attempt, false);
        ASSERT_TRUE(endTheWait());
    }
    // Each wait doubles from 15 seconds: the eighth is 15 × 128 = 1920. The ninth would be 3840
    // and is held at 3600, as is the tenth.
    EXPECT_EQ(waits, (std::vector<long> {15, 30, 60, 120, 240, 480, 960, 1920, 3600, 3600}));
    EXPECT_EQ(uploads.call(10).batch.size(), 2u) << "a failed batch stays pending";
    EXPECT_EQ(json().value("pending").toArray().size(), 2);
}

TEST_F(UsageStoreTest, AnEventRecordedDuringAnUploadGoesRightAfter)
{
    ASSERT_EQ(active(at("2024-03-01T10:00:00Z")), std::nullopt);
    ASSERT_TRUE(uploads.waitForCalls(1));
    // The second day is written to the ledger while the first batch is still out. It neither joins
    // that batch nor starts an upload beside it.
    ASSERT_EQ(active(at("2024-03-02T10:00:00Z")), std::nullopt);
    EXPECT_EQ(uploads.count(), 1u) << "one delivery at a time";
    uploads.answer(0, true);
    ASSERT_TRUE(uploads.waitForCalls(2)) << "no wait after an accepted batch";
    const auto second = uploads.call(1);
    // Accepting the first batch removed just the two events it contained, so the day added
    // meanwhile is what remains.
    ASSERT_EQ(second.batch.size(), 1u);
    EXPECT_EQ(second.batch[0].name, UsageEvent::Name::activeDay);
    // The fake clock was not moved, so equal times show that no wait lay between the two uploads.
    EXPECT_EQ(second.when, uploads.call(0).when);
    EXPECT_TRUE(json().value("firstAcknowledged").toBool());
    // The second batch is unanswered, so its event is still in the file.
    EXPECT_EQ(json().value("pending").toArray().size(), 1);
}

TEST_F(UsageStoreTest, ACorruptFileFailsEveryOperationAndStaysByteForByte)
{
    // Valid JSON with an event the reader refuses, so the failure comes from the content and not
    // from the syntax.
    const QByteArray corrupt =
        R"({"choice":"enabled","firstAcknowledged":false,"pending":[{"name":"nope"}],"droppedDays":0})";
    writeFile(corrupt);
    EXPECT_FALSE(load());
    EXPECT_NE(choose(UsageChoice::disabled), std::nullopt);
    EXPECT_NE(active(at("2024-03-01T10:00:00Z")), std::nullopt);
    EXPECT_FALSE(load()) << "read again each time";
    // Failed operations must not replace the file with a fresh ledger, which would lose whatever
    // it held.
    EXPECT_EQ(file(), corrupt);
    EXPECT_EQ(uploads.count(), 0u);
}

TEST_F(UsageStoreTest, EventsLeftByAnEarlierRunGoOutAtTheFirstActive)
{
    // The file is made to look as if a run had ended before its events were delivered.
    UsageLedger left;
    left.record(at("2024-03-01T10:00:00Z"));
    writeFile(encodeUsageLedger(left));
    // This date is already recorded, so the call adds no event but still starts the delivery of
    // what was left.
    ASSERT_EQ(active(at("2024-03-01T12:00:00Z")), std::nullopt);
    ASSERT_TRUE(uploads.waitForCalls(1));
    EXPECT_EQ(uploads.call(0).batch, left.pending);
}

TEST_F(UsageStoreTest, AFailedWriteLeavesMemoryAsItWas)
{
    // The parent folder does not exist, so reading finds no file, which is a normal first start,
    // while each write fails.
    store = UsageStore::create(path().parent_path() / "missing" / "Plenix Usage v1.json", uploads.upload(), timers,
        replies);
    EXPECT_NE(active(at("2024-03-01T10:00:00Z")), std::nullopt) << "no folder is created";
    EXPECT_NE(choose(UsageChoice::disabled), std::nullopt);
    // The refused choice must not linger in memory: enabled is still the answer. The failed day
    // likewise leads to no upload, as the count below shows.
    EXPECT_EQ(load(), UsageChoice::enabled);
    EXPECT_EQ(uploads.count(), 0u);
}

} // namespace
} // namespace plenix::services
