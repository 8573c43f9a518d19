/*
 * Starts, shuts down and quits a BrowserRuntime over a fake engine whose two answers, helper
 * present and session created, are chosen by the test. The fake writes the session requests it
 * gets into a log shared with the test, which can still read them after the engine has been handed
 * to the runtime. Starts work on real folders, so the checks cover both the runtime's state and
 * what is left on disk. The engine has to be set before the start, and the late cleanup in
 * engineStopped comes after shutdown.
 */
#include "native/bridge/Runtime.h"

#include "native/bridge/TempFolder.h"
#include "native/bridge/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <optional>

namespace plenix::native::testing {
namespace {

using engine::windowless::RuntimeEngine;
using engine::windowless::WebsiteProfileRequest;
using engine::windowless::WebsiteSession;

// Held through a shared pointer because the engine itself moves into the runtime; the test keeps a
// second reference and reads the requests from there.
struct EngineLog {
    std::vector<WebsiteProfileRequest> sessions;
};

class FakeEngine final : public RuntimeEngine {
public:
    FakeEngine(bool helper, bool session, std::shared_ptr<EngineLog> log)
        : m_helper(helper)
        , m_session(session)
        , m_log(std::move(log))
    {
    }
    bool helperProcessPresent() const override { return m_helper; }
    std::unique_ptr<WebsiteSession> createWebsiteSession(const WebsiteProfileRequest& request) override
    {
        // Logged before the answer is decided, so a request that ends in a null session is
        // recorded too.
        m_log->sessions.push_back(request);
        // Null is how the engine says it could not make a session; the runtime is expected to turn
        // that into websiteSessionFailed, code 3.
        return m_session ? std::make_unique<WebsiteSession>() : nullptr;
    }

private:
    bool m_helper;
    bool m_session;
    std::shared_ptr<EngineLog> m_log;
};

// The default log is built anew at each call, so two runtimes share one only when the test passes
// the same pointer to both.
std::unique_ptr<BrowserRuntime> runtimeWith(bool helper, bool session,
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>())
{
    auto runtime = std::make_unique<BrowserRuntime>(TelemetryEnvironment {});
    runtime->setEngine(std::make_unique<FakeEngine>(helper, session, std::move(log)));
    return runtime;
}

TEST(DevelopmentRuntime, EachFailedStartGivesItsCodeAndStillDeletesADisposableFolder)
{
    struct Row {
        const char* name;
        bool engine;
        bool helper;
        bool session;
        RuntimeError error;
        int code;
        const char* text;
    };
    // Each row breaks the start at one point. In the first no engine is set, so its helper and
    // session values are never read. The second allows a session but has no helper, and must give
    // the same error as no engine at all.
    const Row rows[] = {
        {"no engine", false, false, false, RuntimeError::engineMissing, 1,
            "The packaged engine framework could not be loaded."},
        {"no helper process", true, false, true, RuntimeError::engineMissing, 1,
            "The packaged engine framework could not be loaded."},
        {"no website session", true, true, false, RuntimeError::websiteSessionFailed, 3,
            "The website session could not be created."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const auto profile = folder.path() / "profile";
        std::filesystem::create_directories(profile);
        // A file inside a subfolder means the profile is not empty, so deleting it has to be
        // recursive to pass.
        folder.write("profile/Default/Cookies", "kept until shutdown");
        BrowserRuntime runtime(TelemetryEnvironment {});
        if (row.engine)
            runtime.setEngine(std::make_unique<FakeEngine>(row.helper, row.session, std::make_shared<EngineLog>()));
        const auto started = runtime.startWithProfilePath(profile, ProfileLifetime::disposable, RuntimeSwitches {});
        // Stops here if the start succeeded, because error() has meaning only for a failed result.
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), row.error);
        // The number is checked apart from the enumerator, so renumbering RuntimeError fails here
        // even though the names still match.
        EXPECT_EQ(static_cast<int>(started.error()), row.code);
        EXPECT_EQ(describe(started.error()), row.text);
        EXPECT_FALSE(runtime.isStarted());
        // The folder was created before the start and shutdown is not called, so the failed start
        // itself must have removed it.
        EXPECT_FALSE(std::filesystem::exists(profile));
    }
}

TEST(DevelopmentRuntime, ASecondHostOnTheSameProfileIsRefusedUntilTheFirstShutsDown)
{
    // Declared before the runtimes and therefore destroyed after them, so the folder outlives both
    // hosts.
    TempFolder folder;
    auto first = runtimeWith(true, true);
    auto second = runtimeWith(true, true);
    ASSERT_TRUE(first->startWithProfilePath(folder.path(), ProfileLifetime::persistent, RuntimeSwitches {}));
    const auto refused = second->startWithProfilePath(folder.path(), ProfileLifetime::persistent, RuntimeSwitches {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(static_cast<int>(refused.error()), 2);
    EXPECT_EQ(describe(refused.error()), "Engine initialization failed, or this browser profile is already open.");
    // A refused persistent start leaves the other host's folder alone.
    EXPECT_TRUE(std::filesystem::exists(folder.path()));
    EXPECT_TRUE(first->isStarted());

    // Shutdown alone has to release the profile, since the first runtime object is still alive.
    // The same second runtime then starts, which shows that an earlier refusal does not spoil it.
    first->shutdown();
    EXPECT_TRUE(second->startWithProfilePath(folder.path(), ProfileLifetime::persistent, RuntimeSwitches {}));
}

TEST(DevelopmentRuntime, TheSessionFollowsTheLifetime)
{
    struct Row {
        ProfileLifetime lifetime;
        std::map<std::string, std::string> environment;
        bool mockKeychain;
        bool folderKept;
    };
    // A persistent profile uses the mock keychain only when PLENIX_TEST_MODE is 1, a session
    // profile does so with an empty environment, and a disposable one does not. Only the
    // disposable folder is expected to disappear.
    const Row rows[] = {
        {ProfileLifetime::disposable, {}, false, false},
        {ProfileLifetime::persistent, {}, false, true},
        {ProfileLifetime::persistent, {{"PLENIX_TEST_MODE", "1"}}, true, true},
        {ProfileLifetime::session, {}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.lifetime));
        TempFolder folder;
        const auto profile = folder.path() / "profile";
        std::filesystem::create_directories(profile);
        auto log = std::make_shared<EngineLog>();
        auto runtime = runtimeWith(true, true, log);
        ASSERT_TRUE(runtime->startWithProfilePath(profile, row.lifetime,
            RuntimeSwitches::read(TestEnvironment {row.environment}.lookup())));
        EXPECT_TRUE(runtime->isStarted());
        EXPECT_NE(runtime->websiteContext(), nullptr);
        ASSERT_EQ(log->sessions.size(), 1u);
        EXPECT_EQ(log->sessions[0].lifetime, row.lifetime);
        EXPECT_EQ(log->sessions[0].mockKeychain, row.mockKeychain);
        // canonical() throws for a path that does not exist, so this comparison has to come before
        // shutdown, which deletes the disposable profile. It also resolves symbolic links, so the
        // request must carry the resolved path.
        EXPECT_EQ(log->sessions[0].root, std::filesystem::canonical(profile));
        runtime->shutdown();
        EXPECT_FALSE(runtime->isStarted());
        EXPECT_EQ(std::filesystem::exists(profile), row.folderKept);

        // The engine's late flush writes the folder again; once the engine is gone it goes again,
        // and a kept folder stays.
        std::filesystem::create_directories(profile / "Default");
        runtime->engineStopped();
        EXPECT_EQ(std::filesystem::exists(profile), row.folderKept);
    }
}

TEST(DevelopmentRuntime, PagesAreWindowedOnlyForAnotherRendererWithoutManualFrames)
{
    struct Row {
        std::map<std::string, std::string> environment;
        bool windowless;
    };
    // With no settings pages are windowless. The legacy renderer makes them windowed unless
    // PLENIX_MANUAL_FRAMES is 1; a value of 0 counts as not set. A scene count of 3 or a lifecycle
    // of 1 also gives windowed pages when no renderer is named, but naming plenix beside the
    // lifecycle switch brings windowless back.
    const Row rows[] = {
        {{}, true},
        {{{"PLENIX_RENDERER", "plenix"}}, true},
        {{{"PLENIX_RENDERER", "legacy"}}, false},
        {{{"PLENIX_RENDERER", "legacy"}, {"PLENIX_MANUAL_FRAMES", "1"}}, true},
        {{{"PLENIX_RENDERER", "legacy"}, {"PLENIX_MANUAL_FRAMES", "0"}}, false},
        {{{"PLENIX_SCENE_COUNT", "3"}}, false},
        {{{"PLENIX_LIFECYCLE", "1"}}, false},
        {{{"PLENIX_LIFECYCLE", "1"}, {"PLENIX_RENDERER", "plenix"}}, true},
    };
    for (const Row& row : rows) {
        TestEnvironment environment {row.environment};
        EXPECT_EQ(windowlessRenderingEnabled(environment.lookup()), row.windowless)
            << ::testing::PrintToString(row.environment);
    }
    // The rows test the free function; this start checks that the same rule reaches a runtime
    // through its switches.
    TempFolder folder;
    auto runtime = runtimeWith(true, true);
    ASSERT_TRUE(runtime->startWithProfilePath(folder.path(), ProfileLifetime::persistent,
        RuntimeSwitches::read(TestEnvironment {{{"PLENIX_RENDERER", "legacy"}}}.lookup())));
    EXPECT_FALSE(runtime->windowlessRendering());
}

TEST(DevelopmentRuntime, AQuitGoesToItsOwnerAndFinishTerminationEndsOnce)
{
    auto* application = BrowserApplication::shared();
    ASSERT_NE(application, nullptr);

    TempFolder folder;
    const auto profile = folder.path() / "profile";
    std::filesystem::create_directories(profile);
    auto runtime = runtimeWith(true, true);
    ASSERT_TRUE(runtime->startWithProfilePath(profile, ProfileLifetime::disposable, RuntimeSwitches {}));
    // Starting is what ties the runtime to the application, and the quit event below finds its
    // owner through that tie.
    ASSERT_EQ(application->runtime(), runtime.get());
    int asked = 0;
    int exits = 0;
    runtime->setQuitRequested([&] { ++asked; });
    runtime->setExit([&] { ++exits; });

    // The event a quit sends: it reaches the owner, and the application keeps running.
    QEvent quit(QEvent::Quit);
    // sendEvent delivers before it returns, so the counters can be read at once without an event
    // loop.
    EXPECT_TRUE(QCoreApplication::sendEvent(application, &quit));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(runtime->isStarted());

    runtime->finishTermination();
    // The second call must change nothing: exits stays at 1 rather than reaching 2.
    runtime->finishTermination();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(runtime->isStarted());
    EXPECT_FALSE(std::filesystem::exists(profile));

    // Without an owner a quit ends at once.
    auto unowned = runtimeWith(true, true);
    int unownedExits = 0;
    unowned->setExit([&] { ++unownedExits; });
    ASSERT_TRUE(unowned->startWithProfilePath(folder.path(), ProfileLifetime::persistent, RuntimeSwitches {}));
    // No quit callback was set on this runtime, so the request runs the exit callback itself and
    // the count is 1 on return.
    EXPECT_TRUE(unowned->requestTermination());
    EXPECT_EQ(unownedExits, 1);
    // Both runtimes have to be gone before the check, since the application must not keep a
    // pointer to either.
    unowned.reset();
    runtime.reset();
    EXPECT_EQ(application->runtime(), nullptr);
}

} // namespace
} // namespace plenix::native::testing
