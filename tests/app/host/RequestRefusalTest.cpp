// While no window claims a page, and after the host is gone, every page request gets the
// safe refusal.

#include "app/host/MainPlenix.h"
#include "app/host/RuntimeHandlers.h"
#include "HostTestSupport.h"
#include "platform/Executor.h"
#include "sdk/core/ChromiumRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::host {
namespace {

// The fake requests are handed over as temporaries, so their answers go to this shared list
// instead of the request. SetUp empties it, or the second parameter would start with the first
// one's answers.
std::vector<std::string> answers;

// Each answer is a comma expression: it records the call, then returns true, so the caller sees
// the answer as taken. The null page leaves nothing from which a window could be found.
struct MediaRequest final : ChromiumMediaPermissionRequest {
    std::shared_ptr<sdk::ChromiumPage> page() const override { return nullptr; }
    bool deny() override { return answers.push_back("media denied"), true; }
};

struct FileChooser final : ChromiumFileChooserRequest {
    std::shared_ptr<sdk::ChromiumPage> page() const override { return nullptr; }
    bool cancel() override { return answers.push_back("file chooser cancelled"), true; }
};

struct Dialog final : ChromiumJavaScriptDialogRequest {
    explicit Dialog(Kind kind)
        : m_kind(kind)
    {
    }
    std::shared_ptr<sdk::ChromiumPage> page() const override { return nullptr; }
    Kind kind() const override { return m_kind; }
    bool accept(const std::optional<std::string>&) override { return answers.push_back("dialog accepted"), true; }
    bool cancel() override { return answers.push_back("dialog cancelled"), true; }
    Kind m_kind;
};

enum class Host { present, gone };

// Each test runs twice, once with a live host and once after the host is destroyed while runtime
// and handlers remain.
class RequestRefusal : public ::testing::TestWithParam<Host> {
protected:
    void SetUp() override
    {
        answers.clear();
        runtime = sdk::ChromiumRuntime::createWithTable(QVKAPI {}, mainQueue);
        auto recorded = std::make_unique<RuntimeObjectHandlers>(*runtime);
        // The raw pointer is taken before the move, because recorded is empty once create() has
        // it.
        handlers = recorded.get();
        host = MainPlenixChromiumHost::create(runtime, std::move(recorded), bundle.bundle());
        if (GetParam() == Host::gone) {
            // The handlers stay on the runtime object, holding the host weakly.
            keptHandlers = std::make_unique<RuntimeObjectHandlers>(*handlers);
            // The copy is made while the host still exists, and the pointer moves to it before the
            // reset. The test then calls handlers that it owns itself, whatever becomes of the
            // moved object.
            handlers = keptHandlers.get();
            host.reset();
        }
    }

    platform::ManualExecutor mainQueue;
    testing::TemporaryBundle bundle {"<key>CFBundleIdentifier</key><string>local.plenix.test</string>"};
    std::shared_ptr<sdk::ChromiumRuntime> runtime;
    std::shared_ptr<MainPlenixChromiumHost> host;
    RuntimeObjectHandlers* handlers = nullptr;
    std::unique_ptr<RuntimeObjectHandlers> keptHandlers;
};

TEST_P(RequestRefusal, EveryPageRequestIsRefused)
{
    EXPECT_EQ(runtime->hostWindow(sdk::ChromiumUUID {}, nullptr), nullptr);
    EXPECT_FALSE(runtime->popupPolicy(sdk::ChromiumPopupRequest {}));
    runtime->onPopupWithDisposition(nullptr, nullptr, Disposition::newForegroundTab);
    runtime->onDownload(nullptr, nullptr);
    handlers->onMediaPermissionRequest(std::make_shared<MediaRequest>());
    handlers->onFileChooserRequest(std::make_shared<FileChooser>());
    handlers->onCaptureDeviceFailure(ChromiumCaptureDeviceFailure {});
    // A regular page's leave question is not answered for it: with no window it is cancelled.
    handlers->onJavaScriptDialog(std::make_shared<Dialog>(ChromiumJavaScriptDialogRequest::Kind::beforeUnload));
    handlers->onJavaScriptDialog(std::make_shared<Dialog>(ChromiumJavaScriptDialogRequest::Kind::prompt));
    // Entries follow the order of the calls above. The capture failure adds none, and an accepted
    // dialog would show up as "dialog accepted" and break the comparison.
    const std::vector<std::string> expected {"media denied", "file chooser cancelled", "dialog cancelled",
        "dialog cancelled"};
    EXPECT_EQ(answers, expected);
}

TEST_P(RequestRefusal, ReadyReopenAndStopNeedTheHost)
{
    runtime->onReopen();
    runtime->onReady();
    if (GetParam() == Host::present) {
        EXPECT_TRUE(host->started());
        // The static pointer is filled first, so that the null check below proves onWillStop()
        // cleared it.
        MainPlenixChromiumHost::active = host;
        runtime->onWillStop();
        EXPECT_EQ(MainPlenixChromiumHost::active, nullptr);
    } else {
        runtime->onQuitRequested(true);
        runtime->onWillStop();
        // The executor is run by hand, so work posted by the four calls would still be waiting
        // here.
        EXPECT_EQ(mainQueue.pendingCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Host, RequestRefusal, ::testing::Values(Host::present, Host::gone),
    [](const auto& info) { return info.param == Host::present ? "present" : "gone"; });

} // namespace
} // namespace plenix::host
