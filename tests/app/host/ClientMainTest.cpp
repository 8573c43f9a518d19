// The client entry over the recording fake framework: keychain check, runtime object, the
// host's handlers in their fixed order, registration, and the host's quit without windows.

#include "app/host/MainPlenix.h"
#include "app/host/PlenixClient.h"
#include "app/host/RuntimeHandlers.h"
#include "HostTestSupport.h"
#include "launcher/ProfileLocation.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/loader/fake/QVKFakeFramework.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace plenix::host {
namespace {

using qvk_fake::Export;
using testing::TemporaryBundle;

// Forwards to the runtime object's handlers and notes the order in which they arrive.
class RecordingHandlers final : public HostRuntimeHandlers {
public:
    // The handlers are given the live runtime object, and each call they forward reaches it, so
    // the tests can look at the real runtime after the entry has run. The log belongs to the
    // fixture and must outlive this object.
    RecordingHandlers(sdk::ChromiumRuntime& runtime, std::vector<std::string>& log)
        : m_real(runtime)
        , m_log(log)
    {
    }

// #method turns the method's own name into the logged text, so RECORD(setOnReady, Action) pushes
// "setOnReady". The name is pushed before the handler is forwarded. The handler is taken by value
// and moved on, so m_real gets the very one the host installed.
#define RECORD(method, type)                                                                                           \
    void method(type handler) override                                                                                 \
    {                                                                                                                  \
        m_log.push_back(#method);                                                                                      \
        m_real.method(std::move(handler));                                                                             \
    }
    // The override in the macro makes the compiler reject a name or handler type the interface
    // does not have. A handler added to the interface needs a line here and an entry in the
    // expected order of the first test below.
    RECORD(setHostWindow, HostWindow)
    RECORD(setOnReady, Action)
    RECORD(setOnReopen, Action)
    RECORD(setOnQuitRequested, QuitRequested)
    RECORD(setPopupPolicy, PopupPolicy)
    RECORD(setOnPopupOpenAccepted, PopupOpenAccepted)
    RECORD(setOnPopupOpenFinished, PopupOpenFinished)
    RECORD(setOnPopupWithDisposition, PopupWithDisposition)
    RECORD(setOnMediaPermissionRequest, MediaPermissionRequest)
    RECORD(setOnCaptureDeviceFailure, CaptureDeviceFailure)
    RECORD(setOnDownload, Download)
    RECORD(setOnFileChooserRequest, FileChooserRequest)
    RECORD(setOnJavaScriptDialog, JavaScriptDialog)
    RECORD(setOnWillStop, Action)
#undef RECORD

    RuntimeObjectHandlers m_real;

private:
    // A reference to the fixture's m_log, which the fake QVKSetClient also writes to; one shared
    // list is what makes the order between the handlers and the registration visible.
    std::vector<std::string>& m_log;
};

// Runs QVKClientMain against the fake framework. The entry takes its surroundings from the static
// hooks of ClientStartup, and the fixture swaps these for its own. The framework's side is played
// by the tests, which call the callbacks in m_client, the table the entry registered.
class ClientMain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are saved before the first ASSERT. If loading the framework fails, SetUp
        // returns early but TearDown still runs, and it must have the real values to put back.
        m_savedBundle = ClientStartup::mainBundle;
        m_savedLookup = ClientStartup::lookUpSafeStorage;
        m_savedHandlers = ClientStartup::handlers;
        m_savedNeighbours = ClientStartup::neighbours;
        qvk_fake::reset();
        m_framework = ::dlopen(QVK_FAKE_FRAMEWORK, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_framework, nullptr) << ::dlerror();
        // Gives a build identity the entry accepts: the ABI version this test was built with, and
        // a result of 1. AnotherBuildOfTheFrameworkIsRefused replaces this handler with one of
        // another ABI version.
        qvk_fake::slot<Export::QVKGetRuntimeInfo>().handler = [](QVKRuntimeInfoV1* info) {
            info->abi_version = QVK_ABI_VERSION;
            info->chromium_version_utf8 = "126.0.0.0";
            info->chromium_revision_utf8 = "test";
            return 1;
        };
        // The table is copied, so its callbacks can be called after QVKClientMain has returned.
        // The result is read at call time: a test may set m_setClientResult after SetUp, where 0
        // accepts the table and 1 refuses it.
        qvk_fake::slot<Export::QVKSetClient>().handler = [this](const QVKClientV13* table) {
            m_log.push_back("QVKSetClient");
            m_client = *table;
            return m_setClientResult;
        };
        ClientStartup::mainBundle = [this] { return m_bundle.bundle(); };
        // Notes each query as "service / account" and answers with m_keychain, so no test touches
        // the user's own keychain.
        ClientStartup::lookUpSafeStorage = [this](const std::string& service, const std::string& account) {
            m_keychainQueries.push_back(service + " / " + account);
            return m_keychain;
        };
        ClientStartup::handlers = [this](sdk::ChromiumRuntime& runtime) {
            return std::make_unique<RecordingHandlers>(runtime, m_log);
        };
    }

    void TearDown() override
    {
        // The host and the registered runtime are process-wide. They go first, while the framework
        // is still loaded; a runtime left registered would make the next test's entry fail as a
        // second client.
        MainPlenixChromiumHost::active.reset();
        sdk::ChromiumRuntime::forgetActiveRuntimeForTesting();
        ClientStartup::mainBundle = m_savedBundle;
        ClientStartup::lookUpSafeStorage = m_savedLookup;
        ClientStartup::handlers = m_savedHandlers;
        ClientStartup::neighbours = m_savedNeighbours;
        qvk_fake::reset();
        if (m_framework)
            ::dlclose(m_framework);
    }

    TemporaryBundle m_bundle {"<key>CFBundleIdentifier</key><string>local.plenix.test</string>"};
    void* m_framework = nullptr;
    std::vector<std::string> m_log;
    std::vector<std::string> m_keychainQueries;
    // A missing item does not stop the start-up, so tests that say nothing about the keychain get
    // past this check.
    SafeStorageStatus m_keychain = SafeStorageStatus::itemNotFound;
    int m_setClientResult = 0;
    QVKClientV13 m_client {};

private:
    decltype(ClientStartup::mainBundle) m_savedBundle;
    decltype(ClientStartup::lookUpSafeStorage) m_savedLookup;
    decltype(ClientStartup::handlers) m_savedHandlers;
    decltype(ClientStartup::neighbours) m_savedNeighbours;
};

TEST_F(ClientMain, InstallsTheFourteenHandlersInOrderThenRegistersTheClientTable)
{
    ASSERT_EQ(QVKClientMain(m_framework), 0);
    const std::vector<std::string> expected {
        "setHostWindow",
        "setOnReady",
        "setOnReopen",
        "setOnQuitRequested",
        "setPopupPolicy",
        "setOnPopupOpenAccepted",
        "setOnPopupOpenFinished",
        "setOnPopupWithDisposition",
        "setOnMediaPermissionRequest",
        "setOnCaptureDeviceFailure",
        "setOnDownload",
        "setOnFileChooserRequest",
        "setOnJavaScriptDialog",
        "setOnWillStop",
        "QVKSetClient",
    };
    // The whole list is compared, so a handler set twice, left out or set after QVKSetClient fails
    // here. Registration must come last because the framework can call the handlers from then on.
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(m_client.abi_version, 19u);
    EXPECT_EQ(m_client.struct_size, QVK_CLIENT_V13_SIZE);
    // One query only. Both names come from the bundle identifier: the service is the identifier
    // followed by " Safe Storage", the account is the identifier alone.
    EXPECT_EQ(m_keychainQueries, std::vector<std::string> {"local.plenix.test Safe Storage / local.plenix.test"});

    const auto host = MainPlenixChromiumHost::active;
    ASSERT_NE(host, nullptr);
    const auto& runtime = *host->runtime();
    EXPECT_TRUE(runtime.isActive());
    // Ten of the fourteen handlers end up on the runtime itself; the other four are checked on the
    // request handlers below.
    EXPECT_TRUE(runtime.hostWindow && runtime.onReady && runtime.onReopen && runtime.onQuitRequested
        && runtime.popupPolicy && runtime.onPopupOpenAccepted && runtime.onPopupOpenFinished
        && runtime.onPopupWithDisposition && runtime.onDownload && runtime.onWillStop);
    // The handlers the host does not use stay unset.
    EXPECT_FALSE(runtime.onUIReady || runtime.onOpenURLs || runtime.onPopup || runtime.extensionInstallCancelled);
    // The cast holds because the hook in SetUp made these handlers as RecordingHandlers.
    const auto& request = static_cast<RecordingHandlers&>(host->handlers()).m_real;
    EXPECT_TRUE(request.onMediaPermissionRequest && request.onCaptureDeviceFailure && request.onFileChooserRequest
        && request.onJavaScriptDialog);
}

TEST_F(ClientMain, ASecondEntryIsRefusedAtRegistrationAndKeepsTheFirstHost)
{
    ASSERT_EQ(QVKClientMain(m_framework), 0);
    // A shared copy keeps the first host alive, so the comparison at the end cannot be met by a
    // new host at the same address.
    const auto first = MainPlenixChromiumHost::active;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(QVKClientMain(m_framework), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "Plenix Chromium startup: Chromium is unavailable: A Chromium client is already registered.\n");
    EXPECT_EQ(MainPlenixChromiumHost::active, first);
    // The count stays at the first entry's one call: the second entry is refused before it reaches
    // the framework.
    EXPECT_EQ(qvk_fake::callCount<Export::QVKSetClient>(), 1u);
}

TEST_F(ClientMain, ARefusedTableLeavesNothingRegistered)
{
    // The fake still records the table and then answers 1, so this refusal comes from the
    // framework, after the handlers were installed. Neither the host nor the runtime may stay
    // active after it.
    m_setClientResult = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(QVKClientMain(m_framework), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "Plenix Chromium startup: Chromium is unavailable: The framework rejected this client ABI or startup "
        "order.\n");
    EXPECT_EQ(MainPlenixChromiumHost::active, nullptr);
    EXPECT_FALSE(sdk::ChromiumRuntime::hasActiveRuntime());
}

TEST_F(ClientMain, ARuntimeThatCannotBeMadeWritesOneStartupLine)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(QVKClientMain(nullptr), -1);
    const auto text = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 looks only at the start of the text, so this is a prefix check; the
    // reason that follows is left open.
    EXPECT_EQ(text.rfind("Plenix Chromium startup: Chromium is unavailable: ", 0), 0u) << text;
    // The first line feed is also the last character, so there is exactly one line. Empty text
    // would pass here, as npos equals 0 - 1 in unsigned arithmetic, but it fails the prefix check
    // above.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(qvk_fake::callCount<Export::QVKSetClient>(), 0u);
    EXPECT_TRUE(m_log.empty());
}

TEST(StartupFailureLine, EndsWithExactlyOneLineFeed)
{
    // With no message the prefix stays whole, with its trailing space.
    EXPECT_EQ(startupFailureLine(""), "Plenix Chromium startup: \n");
    EXPECT_EQ(startupFailureLine("Chromium is unavailable: x"),
        "Plenix Chromium startup: Chromium is unavailable: x\n");
}

TEST_F(ClientMain, AnotherBuildOfTheFrameworkIsRefused)
{
    qvk_fake::slot<Export::QVKGetRuntimeInfo>().handler = [](QVKRuntimeInfoV1* info) {
        // The handler still answers 1, so the call itself succeeds and the entry has to refuse by
        // what the identity says.
        info->abi_version = 18;
        info->chromium_version_utf8 = "1";
        info->chromium_revision_utf8 = "1";
        return 1;
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(QVKClientMain(m_framework), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "Plenix Chromium startup: Chromium is unavailable: The native runtime did not provide a matching build "
        "identity.\n");
    EXPECT_EQ(qvk_fake::callCount<Export::QVKSetClient>(), 0u);
}

TEST_F(ClientMain, ABundleWithoutIdentifierFailsSilently)
{
    // A display name does not stand in for the identifier. Without one there are no names for the
    // keychain query, so the entry returns -1 before the query, the runtime and any window.
    TemporaryBundle anonymous("<key>CFBundleDisplayName</key><string>Plenix</string>");
    ClientStartup::mainBundle = [&] { return anonymous.bundle(); };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(QVKClientMain(m_framework), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(m_keychainQueries.empty());
    EXPECT_EQ(qvk_fake::callCount<Export::QVKGetRuntimeInfo>(), 0u);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
}

// One keychain answer, the value QVKClientMain must return for it, and whether the failure window
// is shown instead of the start-up.
struct KeychainCase {
    const char* name;
    SafeStorageStatus status;
    int result;
    bool failureWindow;
};

class ClientMainKeychain : public ClientMain, public ::testing::WithParamInterface<KeychainCase> { };

TEST_P(ClientMainKeychain, DecidesBetweenTheFailureWindowAndTheStartUp)
{
    m_keychain = GetParam().status;
    // Stays empty when no failure window was seen, which differs from a window whose message is
    // empty.
    std::optional<QString> shownMessage;
    QString shownTitle;
    // The failure window keeps the main thread; it is read and closed from its own loop.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != "launch-failure" || !window->isVisible())
                continue;
            shownTitle = window->windowTitle();
            if (auto* label = window->findChild<QLabel*>("launch-failure.message"))
                shownMessage = label->text();
        }
        // Called whether or not the window was found, so a wrong or missing window ends in a
        // failed check and not in a test that hangs.
        QCoreApplication::quit();
    });
    EXPECT_EQ(QVKClientMain(m_framework), GetParam().result);
    if (GetParam().failureWindow) {
        EXPECT_EQ(shownMessage,
            QString("Plenix could not access its Safe Storage item. Unlock your Keychain or allow "
                    "access, then try again."));
        // Nothing of the runtime is made while the keychain is unreachable.
        EXPECT_EQ(qvk_fake::callCount<Export::QVKGetRuntimeInfo>(), 0u);
        EXPECT_TRUE(m_log.empty());
        EXPECT_EQ(MainPlenixChromiumHost::active, nullptr);
    } else {
        // In this branch the entry returned without running a loop, so the timer has not fired
        // yet. It must fire before the test ends, because its function refers to the local
        // variables here.
        QCoreApplication::processEvents(); // runs the pending timer
        EXPECT_FALSE(shownMessage.has_value());
        EXPECT_EQ(qvk_fake::callCount<Export::QVKSetClient>(), 1u);
        EXPECT_NE(MainPlenixChromiumHost::active, nullptr);
    }
}

// Only a refused or failed lookup stops the start-up. A system without a secret service goes on
// just as with a found or a missing item.
INSTANTIATE_TEST_SUITE_P(Outcomes, ClientMainKeychain,
    ::testing::Values(KeychainCase {"found", SafeStorageStatus::success, 0, false},
        KeychainCase {"notFound", SafeStorageStatus::itemNotFound, 0, false},
        KeychainCase {"noSecretService", SafeStorageStatus::noService, 0, false},
        KeychainCase {"denied", SafeStorageStatus::accessDenied, -1, true},
        KeychainCase {"failed", SafeStorageStatus::failed, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientMain, AReadyRuntimeOpensARegularBrowserWindow)
{
    ASSERT_EQ(QVKClientMain(m_framework), 0);
    // The test plays the framework: the UI is reported ready first, then the runtime, and after
    // both the host counts as started.
    m_client.runtime_ui_ready(m_client.user_data);
    m_client.runtime_ready(m_client.user_data);
    ASSERT_TRUE(MainPlenixChromiumHost::active->started());
    std::vector<QWidget*> regular;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->accessibleName().startsWith("regular.window."))
            regular.push_back(window);
    ASSERT_EQ(regular.size(), 1u) << "the desktop the entry hands the host makes the first window";
    // The fake runtime never opens the profile, so the window waits on it.
    const auto* opening = regular.front()->findChild<QLabel*>("opening");
    ASSERT_NE(opening, nullptr);
    EXPECT_EQ(opening->text(), "Opening Plenix\u2026");
}

TEST_F(ClientMain, WithoutWindowsAQuitRequestFinishesAndStopsTheHost)
{
    // Empty neighbours give the host no desktop to make a first window, so the quit has no window
    // to wait for.
    ClientStartup::neighbours = [] { return HostNeighbours {}; };
    ASSERT_EQ(QVKClientMain(m_framework), 0);
    // A weak pointer, so the test does not keep the host alive and the last check can show that it
    // was really destroyed.
    const std::weak_ptr<MainPlenixChromiumHost> host = MainPlenixChromiumHost::active;
    m_client.runtime_ui_ready(m_client.user_data);
    m_client.runtime_ready(m_client.user_data);
    ASSERT_TRUE(host.lock()->started());

    m_client.app_quit_requested(m_client.user_data, 0);
    EXPECT_TRUE(host.lock()->quittingAll());
    EXPECT_TRUE(host.lock()->finishing());
    // The final shutdown runs as a later main-thread task.
    EXPECT_EQ(qvk_fake::callCount<Export::QVKRequestQuit>(), 0u);
    // Runs the posted task. The count going from 0 to 1 across this line shows that the shutdown
    // is not requested inside the quit callback.
    QCoreApplication::processEvents();
    ASSERT_EQ(qvk_fake::callCount<Export::QVKRequestQuit>(), 1u);
    EXPECT_EQ(std::get<0>(qvk_fake::slot<Export::QVKRequestQuit>().calls[0]), 0);
    // A second request during the quit starts nothing more.
    m_client.app_quit_requested(m_client.user_data, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(qvk_fake::callCount<Export::QVKRequestQuit>(), 1u);

    m_client.runtime_will_stop(m_client.user_data);
    // runtime_will_stop drops the active host, and expired() below proves that nothing else still
    // owned it.
    EXPECT_EQ(MainPlenixChromiumHost::active, nullptr);
    EXPECT_TRUE(host.expired());
}

// One command line and bundle, with the directory that must be found; an empty expected value
// means that none is found.
struct ProfileCase {
    const char* name;
    std::vector<std::string> arguments;
    bool productDirectory;
    std::optional<std::string> expected; // relative to the data home when it starts with '~'
};

class ProfileLocation : public ::testing::TestWithParam<ProfileCase> { };

TEST_P(ProfileLocation, FindsTheUserDataDirectory)
{
    ::setenv("XDG_DATA_HOME", "/tmp/app-host-data", 1);
    // Without the product directory the key is still there but holds an integer, so the case tests
    // a value of the wrong type and not a missing key.
    TemporaryBundle bundle(GetParam().productDirectory ? "<key>CrProductDirName</key><string>Plenix</string>"
                                                       : "<key>CrProductDirName</key><integer>3</integer>");
    const auto found = launcher::ChromiumProfileLocation::userData(bundle.bundle(), GetParam().arguments);
    if (!GetParam().expected) {
        // The message is built only when the check fails, which is when there is a value to read.
        EXPECT_FALSE(found.has_value()) << found->string();
        return;
    }
    ASSERT_TRUE(found.has_value());
    // Compared as plain text, so a relative argument such as "rel/dir" must come back without
    // being made absolute.
    EXPECT_EQ(found->string(), *GetParam().expected);
}

// Of two --user-data-dir= arguments the last counts, so /a then /b gives /b. The option without
// "=" is passed over, and the search falls back to the data home set above joined with the product
// name: /tmp/app-host-data/Plenix. With no usable product name either, nothing is found.
INSTANTIATE_TEST_SUITE_P(Table, ProfileLocation,
    ::testing::Values(ProfileCase {"laterArgumentWins", {"Chromium", "--user-data-dir=/a", "--user-data-dir=/b"}, true,
                          "/b"},
        ProfileCase {"relativeKeptAsGiven", {"Chromium", "--user-data-dir=rel/dir"}, true, "rel/dir"},
        ProfileCase {"bareOptionIsNoMatch", {"Chromium", "--user-data-dir"}, true, "/tmp/app-host-data/Plenix"},
        ProfileCase {"productFolderUnderDataHome", {"Chromium"}, true, "/tmp/app-host-data/Plenix"},
        ProfileCase {"productNameNotText", {"Chromium", "--user-data-dir"}, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace plenix::host
