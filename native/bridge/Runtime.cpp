/*
 * Starts and stops the browser engine's session over a profile folder, and connects Qt's event
 * delivery to it. BrowserApplication::notify passes events to the runtime for recording and turns
 * a quit into requestTermination, which asks the owner's callback or finishes at once. setEngine
 * must come before startWithProfilePath, which locks the folder and then creates the session; its
 * failures go through shutdown. Recording is independent of all this and lasts from
 * startRecordingAtPath to finishRecording.
 */
#include "native/bridge/Runtime.h"

#include "platform/MainThread.h"

#include <QLockFile>

#include <cstdio>

namespace plenix::native {

std::string_view describe(RuntimeError error)
{
    switch (error) {
    case RuntimeError::engineMissing:
        return "The packaged engine framework could not be loaded.";
    case RuntimeError::initializationFailed:
        return "Engine initialization failed, or this browser profile is already open.";
    case RuntimeError::websiteSessionFailed:
        return "The website session could not be created.";
    }
    return {};
}

bool windowlessRenderingEnabled(const EnvironmentLookup& environment)
{
    if (environment("PLENIX_MANUAL_FRAMES") == std::optional<std::string>("1"))
        return true;
    const auto renderer = environment("PLENIX_RENDERER");
    // With none of the variables set, pages are windowless. Setting just PLENIX_SCENE_COUNT makes
    // them windowed, unless PLENIX_RENDERER is "plenix" or manual frames are on.
    if (!renderer && !environment("PLENIX_SCENE_COUNT") && !environment("PLENIX_LIFECYCLE"))
        return true;
    return renderer == std::optional<std::string>("plenix");
}

RuntimeSwitches RuntimeSwitches::read(const EnvironmentLookup& environment)
{
    return {.windowlessRendering = windowlessRenderingEnabled(environment), .testMode = testModeOn(environment)};
}

// ---------------------------------------------------------------------------------- application

BrowserApplication::BrowserApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

BrowserApplication::~BrowserApplication() = default;

BrowserApplication* BrowserApplication::shared()
{
    // Null when there is no application object yet or when it is of another class, so callers
    // check the result.
    return dynamic_cast<BrowserApplication*>(QCoreApplication::instance());
}

bool BrowserApplication::notify(QObject* receiver, QEvent* event)
{
    if (m_runtime && event) {
        // Recorded before delivery, so an event comes ahead of those its own handler sends.
        m_runtime->recordInput(*event);
        // A quit (the desktop's or the close button's) is the runtime's to decide: with an owner
        // that closes its windows first, the application keeps running until finishTermination.
        if (receiver == this && event->type() == QEvent::Quit && !m_runtime->requestTermination())
            return true;
    }
    // Handlers can send events of their own, so notify nests. Restoring the former value keeps an
    // inner call from clearing the flag while the outer one is still running.
    const bool previous = m_handlingSendEvent;
    m_handlingSendEvent = true;
    const bool handled = QApplication::notify(receiver, event);
    m_handlingSendEvent = previous;
    return handled;
}

// ---------------------------------------------------------------------------------- runtime

BrowserRuntime::BrowserRuntime(TelemetryEnvironment telemetry)
    : m_telemetry(telemetry)
{
}

BrowserRuntime::~BrowserRuntime()
{
    // The application holds a plain pointer, which would dangle after this. It is cleared only if
    // it still names this runtime, so another runtime's registration survives.
    if (auto* application = BrowserApplication::shared(); application && application->runtime() == this)
        application->setRuntime(nullptr);
    shutdown();
}

std::unique_ptr<BrowserApplication> BrowserRuntime::prepareApplication(int& argc, char** argv)
{
    return std::make_unique<BrowserApplication>(argc, argv);
}

void BrowserRuntime::setEngine(std::unique_ptr<engine::windowless::RuntimeEngine> engine)
{
    m_engine = std::move(engine);
}

std::expected<void, RuntimeError> BrowserRuntime::startWithProfilePath(const std::filesystem::path& profile,
    ProfileLifetime lifetime, const RuntimeSwitches& switches)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (auto* application = BrowserApplication::shared())
        application->setRuntime(this);
    std::error_code ignored;
    // canonical gives an empty path on failure, for instance when the folder does not exist; the
    // path is then used as given.
    std::filesystem::path folder = std::filesystem::canonical(profile, ignored);
    if (folder.empty())
        folder = profile;
    // Set before the first check, because shutdown reads it to delete the folder after a failed
    // start.
    m_disposableProfilePath = lifetime == ProfileLifetime::disposable ? folder : std::filesystem::path();
    m_windowlessRendering = switches.windowlessRendering;
    m_mockKeychain = lifetime == ProfileLifetime::session || switches.testMode;

    auto fail = [this](RuntimeError error) {
        shutdown();
        return std::unexpected(error);
    };
    if (!m_engine || !m_engine->helperProcessPresent())
        return fail(RuntimeError::engineMissing);
    // One host per profile folder: the engine's own files would be shared by two processes.
    auto lock = std::make_unique<QLockFile>(QString::fromStdString((folder / "DevelopmentHost.lock").string()));
    // Zero turns off expiry by age, so a host that runs for long keeps its lock. tryLock(0) then
    // answers without waiting.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return fail(RuntimeError::initializationFailed);
    m_profileLock = std::move(lock);
    m_started = true;
    m_websiteContext = m_engine->createWebsiteSession({folder, lifetime, m_mockKeychain});
    if (!m_websiteContext)
        return fail(RuntimeError::websiteSessionFailed);
    return {};
}

void BrowserRuntime::shutdown()
{
    // The session goes first because it works inside the profile, and the lock goes before the
    // deletion because its file lies in that folder. A second call finds no disposable path and
    // deletes nothing.
    m_websiteContext.reset();
    m_profileLock.reset();
    m_started = false;
    if (m_disposableProfilePath.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(m_disposableProfilePath, error);
    if (error)
        std::fprintf(stderr, "PlenixBrowser: disposable profile cleanup failed (%ld)\n",
            static_cast<long>(error.value()));
    // Kept even when the deletion failed, so that engineStopped can try again. The explicit clear
    // is needed because a moved-from path has no guaranteed value.
    m_deletedProfilePath = std::move(m_disposableProfilePath);
    m_disposableProfilePath.clear();
}

void BrowserRuntime::engineStopped()
{
    // The engine flushes its stores on threads of its own, which may outlive the session's drop.
    if (m_deletedProfilePath.empty())
        return;
    std::error_code error;
    if (std::filesystem::exists(m_deletedProfilePath, error))
        std::filesystem::remove_all(m_deletedProfilePath, error);
    if (error)
        std::fprintf(stderr, "PlenixBrowser: disposable profile cleanup failed (%ld)\n",
            static_cast<long>(error.value()));
    m_deletedProfilePath.clear();
}

bool BrowserRuntime::requestTermination()
{
    // False makes notify swallow the quit event. The callback runs on each request, so a repeated
    // quit reaches the owner again.
    if (m_quitRequested) {
        m_quitRequested();
        return false;
    }
    finishTermination();
    return true;
}

void BrowserRuntime::finishTermination()
{
    if (m_terminated)
        return;
    // Set before shutdown and the exit callback, so a call made from within either returns at
    // once.
    m_terminated = true;
    shutdown();
    if (m_exit)
        m_exit();
    else if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

void BrowserRuntime::startRecordingAtPath(std::string directory, std::map<std::string, std::string> identities)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_recorder = std::make_unique<BrowserTelemetry>(std::move(directory), std::move(identities), m_telemetry);
}

void BrowserRuntime::recordKind(std::uint32_t kind, std::uint64_t generation, const ArtifactID& artifact)
{
    if (m_recorder)
        m_recorder->recordKind(kind, generation, artifact);
}

void BrowserRuntime::recordPageEvent(const BrowserEvent& event)
{
    if (m_recorder)
        m_recorder->recordPageEvent(event);
}

void BrowserRuntime::recordInput(const QEvent& event)
{
    if (m_recorder)
        m_recorder->recordInput(event);
}

void BrowserRuntime::finishRecording(std::function<void()> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_recorder) {
        if (completion)
            completion();
        return;
    }
    // finish hands the records to the writer, so the recorder can be dropped right away.
    // isRecording turns false here, possibly before the files are written.
    m_recorder->finish(std::move(completion));
    m_recorder.reset();
}

} // namespace plenix::native
