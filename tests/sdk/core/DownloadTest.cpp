/*
 * Checks how framework records reach a ChromiumDownload and how its commands go back. The fixture
 * announces a download through the client callback, catches the created object in
 * runtime->onDownload and delivers state records for the same handle, while the progress, finish
 * and failure callbacks write into fixture members. Commands such as pause, cancel and
 * setDestination are checked by the calls the fakes recorded. The last test works on a recovery
 * record instead, whose release has to wait for the main queue.
 */
#include "ClientFixture.h"
#include "sdk/core/ChromiumDownload.h"

#include <cstddef>
#include <stdexcept>
#include <thread>

namespace plenix::sdk::testing {
namespace {

// A state record as the framework fills it; tests change what they need.
QVKDownloadStateV2 stateRecord(QVKDownloadStatus status, std::int64_t received = 10, std::int64_t total = 100)
{
    // Zeroed first, so the error text is null and the interrupt reason is 0 unless a test sets
    // them.
    QVKDownloadStateV2 state {};
    state.struct_size = sizeof(QVKDownloadStateV2);
    state.received_bytes = received;
    state.total_bytes = total;
    state.status = status;
    // String literals outlive the returned copy, so the pointers in the record stay valid for the
    // caller.
    state.original_url_utf8 = "http://127.0.0.1/a.zip";
    state.current_url_utf8 = "http://127.0.0.1/b.zip";
    state.mime_type_utf8 = "application/zip";
    return state;
}

class SdkDownload : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        page = makePage(*openContext());
        // The new object is handed out only here, so this must be set before fresh() announces a
        // download.
        runtime->onDownload = [this](auto&, const std::shared_ptr<ChromiumDownload>& created) { download = created; };
        fresh();
    }

    // A new download from the page, with callbacks that record what they hear.
    void fresh()
    {
        progress.clear();
        finished = 0;
        failures.clear();
        // Emptied so that the null check below proves this announcement created an object, not an
        // earlier one.
        download.reset();
        // deliver() reads this member, so after fresh() the records go to the new download.
        handle = qvk_fake::mint<QVKDownload>();
        client.download_created_with_recovery(client.user_data, page->handle(), handle, "a.zip", 1, 2, {});
        ASSERT_NE(download, nullptr);
        download->onProgress = [this](std::int64_t received, std::int64_t total) {
            progress.emplace_back(received, total);
        };
        download->onFinish = [this] { ++finished; };
        download->onFailure = [this](ChromiumDownloadFailure failure) { failures.push_back(failure); };
    }

    // Drops the fixture's own references first, so that they do not outlive the teardown of the
    // base fixture.
    void TearDown() override
    {
        page.reset();
        download.reset();
        SdkClient::TearDown();
    }

    void deliver(const QVKDownloadStateV2& state) { client.download_state_changed(client.user_data, handle, &state); }

    std::shared_ptr<ChromiumPage> page;
    std::shared_ptr<ChromiumDownload> download;
    QVKDownload* handle = nullptr;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    int finished = 0;
    std::vector<ChromiumDownloadFailure> failures;
};

// The records cross to the framework as raw memory, so a moved field would be read from the wrong
// offset. The 32 bytes of the recovery record are four 8-byte pointers: the user data and three
// functions.
TEST(DownloadRecords, LayoutsAreTheFrameworksOwn)
{
    EXPECT_EQ(sizeof(QVKDownloadRecovery), 32u);
    EXPECT_EQ(sizeof(QVKDownloadStateV2), 72u);
    EXPECT_EQ(offsetof(QVKDownloadStateV2, status), 24u);
    EXPECT_EQ(offsetof(QVKDownloadStateV2, interrupt_reason), 64u);
}

TEST_F(SdkDownload, StateRecordsFillTheFieldsAndReachProgress)
{
    auto state = stateRecord(QVKDownloadStatusInProgress);
    // One byte short of the 72 the record needs.
    state.struct_size = 71;
    deliver(state);
    EXPECT_TRUE(progress.empty()) << "a short record is ignored";
    // Neither a handle that was never announced nor a null record may reach the download; the
    // progress count at the end would show it.
    client.download_state_changed(client.user_data, qvk_fake::mint<QVKDownload>(), &state);
    client.download_state_changed(client.user_data, handle, nullptr);

    state.struct_size = 72;
    // A nonzero code is passed on as it is. The rows below leave it 0, which reads as absent.
    state.interrupt_reason = 20;
    deliver(state);
    EXPECT_EQ(download->originalURL(), "http://127.0.0.1/a.zip");
    EXPECT_EQ(download->currentURL(), "http://127.0.0.1/b.zip");
    EXPECT_EQ(download->mimeType(), "application/zip");
    EXPECT_EQ(download->receivedBytes(), 10);
    EXPECT_EQ(download->totalBytes(), 100);
    EXPECT_EQ(download->interruptionReasonCode(), 20);

    // Unknown sizes and empty texts are absent; progress gets the raw numbers.
    struct Row {
        std::int64_t received, total;
        std::int64_t receivedField;
    };
    // A negative received count is stored as 0, not as absent, while a total of 0 or -1 has no
    // value. Row one therefore gives the field 0 but sends -5 and 0 to onProgress.
    for (const Row& row : {Row {-5, 0, 0}, Row {7, -1, 7}}) {
        auto odd = stateRecord(QVKDownloadStatusInProgress, row.received, row.total);
        // The download still holds texts and code 20 from the record before, so the empty results
        // show that a record replaces the old values instead of merging with them. Empty text and
        // a null pointer read the same.
        odd.mime_type_utf8 = "";
        odd.original_url_utf8 = "";
        odd.current_url_utf8 = nullptr;
        deliver(odd);
        EXPECT_EQ(download->receivedBytes(), row.receivedField);
        EXPECT_EQ(download->totalBytes(), std::nullopt);
        EXPECT_EQ(download->mimeType(), std::nullopt);
        EXPECT_EQ(download->originalURL(), std::nullopt);
        EXPECT_EQ(download->currentURL(), std::nullopt);
        EXPECT_EQ(download->interruptionReasonCode(), std::nullopt);
        EXPECT_EQ(progress.back(), std::make_pair(row.received, row.total));
    }
    // One call for the full record and one for each of the two rows; the short record, the unknown
    // handle and the null record added none.
    EXPECT_EQ(progress.size(), 3u);
}

TEST_F(SdkDownload, EndingStatesCallOnceAndSilenceLaterRecords)
{
    // The completing record calls onFinish but not onProgress, although it carries byte counts.
    // The two records after it are dropped.
    deliver(stateRecord(QVKDownloadStatusComplete));
    deliver(stateRecord(QVKDownloadStatusInProgress));
    deliver(stateRecord(QVKDownloadStatusComplete));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(download->isTerminal());
    EXPECT_FALSE(download->canPause());
    EXPECT_EQ(download->pause().error(), ChromiumError::closed());
}

TEST_F(SdkDownload, FailureStatesGiveTheirErrors)
{
    struct Row {
        const char* name;
        QVKDownloadStatus status;
        const char* error;
        std::uint32_t control;
        // True when the failure is reported but the download still accepts later records.
        bool staysLive;
        ChromiumDownloadFailure expected;
    };
    // Only an interrupted download with the resume bit stays live. The pause bit is not enough,
    // and the unknown status 7 ends the download even with the resume bit set. A missing error
    // text is replaced by a fixed sentence.
    const Row rows[] = {
        {"cancelled", QVKDownloadStatusCancelled, nullptr, 0, false, CancellationError {}},
        {"interrupted with text", QVKDownloadStatusInterrupted, "Disk full", 0, false,
            ChromiumError::operationFailed("Disk full")},
        {"interrupted without text", QVKDownloadStatusInterrupted, nullptr, QVKDownloadCanPause, false,
            ChromiumError::operationFailed("Chromium could not complete the download.")},
        {"interrupted, resumable", QVKDownloadStatusInterrupted, "Network", QVKDownloadCanResume, true,
            ChromiumError::operationFailed("Network")},
        {"unknown", 7, nullptr, QVKDownloadCanResume, false,
            ChromiumError::operationFailed("Chromium returned an unknown download state.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row that ended its download would silence the next row's record, so each row gets a
        // new one.
        fresh();
        // Set before the record is delivered, because the choice between ending and staying live
        // depends on it.
        qvk_fake::slot<Export::QVKDownloadGetControlState>().result = row.control;
        auto state = stateRecord(row.status);
        state.error_utf8 = row.error;
        deliver(state);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], row.expected);
        EXPECT_EQ(download->isTerminal(), !row.staysLive);
        // Probes the result from outside: a live download counts one progress call, an ended one
        // none.
        deliver(stateRecord(QVKDownloadStatusInProgress));
        EXPECT_EQ(progress.size(), row.staysLive ? 1u : 0u);
    }
}

TEST_F(SdkDownload, OneDestinationDecisionAndOnlyLocalPaths)
{
    // A reference to the fake's own list, so it grows with each call and is not reset by fresh().
    const auto& calls = qvk_fake::slot<Export::QVKDownloadSetDestination>().calls;
    // The escaped space is decoded, so the framework gets a plain path. The second decision is
    // dropped without a call.
    download->setDestination("file:///tmp/some%20dir/a.zip");
    download->setDestination("file:///tmp/other.zip");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<0>(calls[0]), handle);
    EXPECT_EQ(std::get<1>(calls[0]), "/tmp/some dir/a.zip");
    std::size_t expectedCalls = 1;

    // Anything that is not a local file path means no destination.
    for (const char* url : {"http://127.0.0.1/a.zip", "file:///tmp/a%00b", "file://elsewhere/tmp/a", "not a url"}) {
        SCOPED_TRACE(url);
        fresh();
        download->setDestination(std::string(url));
        // The framework still gets an answer for a bad url, only without a path. The count rises
        // from 1 to 2 on the first row and reaches 5 on the last.
        ASSERT_EQ(calls.size(), ++expectedCalls);
        EXPECT_EQ(std::get<0>(calls.back()), handle);
        EXPECT_FALSE(std::get<1>(calls.back()).has_value());
    }
}

TEST_F(SdkDownload, ControlStateAndPausing)
{
    // Each query reads its own bit: the download is paused, but canResume() is false because the
    // resume bit is not set.
    qvk_fake::slot<Export::QVKDownloadGetControlState>().result = QVKDownloadCanPause | QVKDownloadIsPaused;
    EXPECT_TRUE(download->canPause());
    EXPECT_FALSE(download->canResume());
    EXPECT_TRUE(download->isPaused());

    auto& setPaused = qvk_fake::slot<Export::QVKDownloadSetPaused>();
    setPaused.result = 1;
    EXPECT_TRUE(download->pause().has_value());
    EXPECT_TRUE(download->resume().has_value());
    ASSERT_EQ(setPaused.calls.size(), 2u);
    EXPECT_EQ(std::get<1>(setPaused.calls[0]), 1);
    EXPECT_EQ(std::get<1>(setPaused.calls[1]), 0);
    // Only 1 was accepted as success above; 2 is an error, so the answer is not read as "nonzero
    // means yes".
    setPaused.result = 2;
    EXPECT_EQ(download->pause().error(), ChromiumError::operationFailed("This download cannot be paused or resumed."));

    download->release();
    EXPECT_EQ(download->pause().error(), ChromiumError::closed());
    // The fake still reports the paused bit, so a released download does not pass it on.
    EXPECT_FALSE(download->isPaused());
}

TEST_F(SdkDownload, CancelThenReleaseBeforeTheReplyRunsTheCompletionOnce)
{
    int completed = 0;
    download->cancel([&] { ++completed; });
    EXPECT_FALSE(download->isTerminal()) << "live until the framework replies";
    download->release();
    EXPECT_EQ(runtime->downloads.count(handle), 0u);
    const auto& cancel = qvk_fake::slot<Export::QVKDownloadCancel>().calls.back();
    // Plays the framework's late reply: the third argument is the reply function and the second is
    // its context, which must stay usable after release().
    std::get<2>(cancel)(std::get<1>(cancel));
    // Read only after both release and reply. Whichever of them ran the completion, a second run
    // would give 2.
    EXPECT_EQ(completed, 1);
}

TEST_F(SdkDownload, AThrowingCancelCompletionStaysOutOfTheFrameworksReply)
{
    download->cancel([] { throw std::runtime_error("completion failure"); });
    const auto& cancel = qvk_fake::slot<Export::QVKDownloadCancel>().calls.back();
    // The reply is called by the framework through a plain function pointer, so an exception must
    // not leave it.
    EXPECT_NO_THROW(std::get<2>(cancel)(std::get<1>(cancel)));
}

// The state is static because the record holds plain function pointers and its user data is null
// here.
struct RecoveryProbe {
    static inline std::uint8_t current = 0;
    static inline std::uint8_t restartAnswer = 0;
    static inline std::vector<std::uint64_t> tickets;
    static inline int released = 0;
    static inline bool releasedOnMain = false;
    static inline std::thread::id mainThread;
    static std::uint8_t isCurrent(void*) { return current; }
    static std::uint8_t restart(void*, std::uint64_t ticket)
    {
        tickets.push_back(ticket);
        return restartAnswer;
    }
    static void release(void*)
    {
        ++released;
        releasedOnMain = std::this_thread::get_id() == mainThread;
    }
};

TEST_F(SdkRuntime, RecoveryRestartsAndReleasesOnceOnTheMainThread)
{
    // This thread drains mainQueue below, so it counts as the main thread.
    RecoveryProbe::mainThread = std::this_thread::get_id();
    RecoveryProbe::released = 0;
    QVKDownloadRecovery record {nullptr, &RecoveryProbe::isCurrent, &RecoveryProbe::restart, &RecoveryProbe::release};
    auto recovery = ChromiumDownloadRecovery::make(record, mainQueue);

    RecoveryProbe::current = 0;
    RecoveryProbe::restartAnswer = 1;
    EXPECT_FALSE(recovery->isCurrent());
    EXPECT_FALSE(recovery->canRestart());
    EXPECT_TRUE(recovery->restart(42)) << "restart does not consult the current attempt";
    EXPECT_EQ(RecoveryProbe::tickets, (std::vector<std::uint64_t> {42}));
    RecoveryProbe::current = 1;
    // As with pausing, 2 is not a yes: canRestart() follows the current flag, but restart()
    // returns false.
    RecoveryProbe::restartAnswer = 2;
    EXPECT_TRUE(recovery->canRestart());
    EXPECT_FALSE(recovery->restart(43));

    // All function pointers are null here, so the answers must be false without a call through
    // them.
    const auto bare = ChromiumDownloadRecovery::make(QVKDownloadRecovery {}, mainQueue);
    EXPECT_FALSE(bare->isCurrent());
    EXPECT_FALSE(bare->restart(1));

    // The last reference goes on another thread; the release waits for the main queue.
    std::thread([held = std::move(recovery)]() mutable { held.reset(); }).join();
    // The thread has been joined, so dropping the last reference there only queued the release.
    EXPECT_EQ(RecoveryProbe::released, 0);
    mainQueue.runUntilIdle();
    EXPECT_EQ(RecoveryProbe::released, 1);
    EXPECT_TRUE(RecoveryProbe::releasedOnMain);
}

} // namespace
} // namespace plenix::sdk::testing
