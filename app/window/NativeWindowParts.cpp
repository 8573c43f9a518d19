/*
 * Builds the window's parts over the native runtime and bridge, with small fallbacks where no
 * maker was supplied. The runtime wrapper starts the native runtime, routes its quit request to
 * the window and ends the application after shutdown. The bridge wrapper registers itself as the
 * native bridge's delegate, passes events to one stored callback and answers focus questions from
 * the plenix view or from Qt's widgets. The factory methods at the end choose between a supplied
 * maker and the fallback.
 */
#include "app/window/NativeWindowParts.h"

#include "app/commandbar/WebAddress.h"
#include "app/window/WindowArtworkQueue.h"
#include "platform/qt/MainQueue.h"
#include "platform/ExitStatus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace plenix::window {

namespace {

// Copies the identity's raw bytes into the native array. The copy has no bounds check, so the
// source must not be longer than ArtifactID; a shorter one would leave zeros at the end.
native::ArtifactID artifactBytes(const library::ArtifactIdentity& artifact)
{
    native::ArtifactID bytes {};
    std::ranges::copy(artifact.rawValue.bytes(), bytes.begin());
    return bytes;
}

// Stand-ins for the window parts that are not built yet: a dock without bookmarks and a feedback
// island that shows nothing.
class EmptyDock final : public WindowBookmarksDock {
public:
    // The flag is kept although there is nothing to edit, so a caller reads back what it set.
    bool editsSuspended() const override { return m_suspended; }
    void setEditsSuspended(bool suspended) override { m_suspended = suspended; }
    void setArtworkPressure(bool) override { }
    std::vector<DockBookmark> entries() const override { return {}; }
    void setDidCapture(std::function<void(const BookmarkCoverKey&, const QImage&)>) override { }
    void setDidAdmit(std::function<void(const DockBookmark&)>) override { }
    // No cover is ever being read here, so the completion runs at once, inside the call; callers
    // must be ready for that.
    void finishCoverReads(std::function<void()> completion) override { completion(); }

private:
    bool m_suspended = false;
};

class SilentFeedback final : public WindowFeedback {
public:
    void inputNotice(const std::string&, const library::Uuid&) override { }
    void presentLinkNotice(const std::string&, const library::Uuid&) override { }
    void presentOpenedTab(const library::FrameIdentity&, std::optional<std::int64_t>) override { }
    void dismissOpenedTab(const library::FrameIdentity&) override { }
    void presentArchivedSource(const TabSource&, const library::Uuid&) override { }
};

} // namespace

NativeWindowRuntime::NativeWindowRuntime(native::TelemetryEnvironment telemetry, native::RuntimeSwitches switches,
    std::function<void()> terminate, std::unique_ptr<engine::windowless::RuntimeEngine> engine)
    : m_runtime(telemetry)
    , m_switches(switches)
    , m_terminate(std::move(terminate))
{
    // The engine may be null, as it is by default. It is handed over here, before any start.
    m_runtime.setEngine(std::move(engine));
}

std::expected<void, std::string> NativeWindowRuntime::startWithProfilePath(const std::filesystem::path& path,
    int lifetime)
{
    // The cast does not check the number, so callers must pass a value that ProfileLifetime
    // defines.
    auto started = m_runtime.startWithProfilePath(path, static_cast<native::ProfileLifetime>(lifetime), m_switches);
    if (!started)
        return std::unexpected(std::string(native::describe(started.error())));
    // Installed only after a successful start. The callback is looked up when the quit arrives, so
    // setQuitRequested may be called before or after starting; with none set, the runtime
    // terminates directly.
    m_runtime.setQuitRequested([this] {
        if (m_quitRequested)
            m_quitRequested();
        else
            finishTermination();
    });
    return {};
}

void NativeWindowRuntime::startRecordingAtPath(const std::string& directory,
    std::map<std::string, std::string> identities)
{
    m_runtime.startRecordingAtPath(directory, std::move(identities));
}

void NativeWindowRuntime::recordKind(std::uint32_t kind, std::uint64_t generation,
    const library::ArtifactIdentity& artifact)
{
    m_runtime.recordKind(kind, generation, artifactBytes(artifact));
}

void NativeWindowRuntime::recordPageEvent(const native::BrowserEvent& event)
{
    m_runtime.recordPageEvent(event);
}

void NativeWindowRuntime::finishRecording(std::function<void()> completion)
{
    m_runtime.finishRecording(std::move(completion));
}

void NativeWindowRuntime::finishTermination()
{
    // The runtime shuts down before the application is told to end, because the terminate function
    // may not return. Without that function the Qt event loop is asked to exit with the requested
    // status; without an application only the shutdown happens.
    m_runtime.shutdown();
    if (m_terminate)
        m_terminate();
    else if (QCoreApplication::instance())
        QCoreApplication::exit(platform::requestedExitStatus());
}

void NativeWindowRuntime::requestQuit() const
{
    // Unlike the handler installed at start, this does nothing when no callback is set.
    if (m_quitRequested)
        m_quitRequested();
}

NativeWindowBridge::NativeWindowBridge(std::unique_ptr<native::BrowserBridge> bridge)
    : m_bridge(std::move(bridge))
{
}

NativeWindowBridge::~NativeWindowBridge()
{
    // Detaches first, so no event reaches this object while its members are destroyed. A delegate
    // that someone else set in the meantime is left alone.
    if (m_bridge && m_bridge->delegate() == this)
        m_bridge->setDelegate(nullptr);
}

void NativeWindowBridge::setDelegate(std::function<void(const native::BrowserEvent&)> received)
{
    // Stored before registering, so an event that arrives during registration already finds its
    // callback.
    m_received = std::move(received);
    m_bridge->setDelegate(this);
}

void NativeWindowBridge::received(native::BrowserBridge&, const native::BrowserEvent& event)
{
    if (m_received)
        m_received(event);
}

std::uint64_t NativeWindowBridge::keyboardPage() const
{
    // 0 stands for no page, both without a view and when the view itself reports 0.
    const auto* view = m_bridge->plenixView();
    return view ? view->keyboardPage() : 0;
}

bool NativeWindowBridge::pageInputFocused() const
{
    // When there is a plenix view its answer is final, and the Qt focus is not consulted.
    if (m_bridge->plenixView())
        return keyboardPage() != 0;
    // Without a plenix view: whether the focused widget lies inside the host view.
    QWidget* host = m_bridge->hostView();
    QWidget* focused = QApplication::focusWidget();
    return host && focused && host->isAncestorOf(focused);
}

HostWindowState NativeWindowBridge::hostWindow() const
{
    HostWindowState state;
    QWidget* host = m_bridge->hostView();
    QWidget* window = host ? host->window() : nullptr;
    // A hidden window counts as none, and isKey builds on this, so a hidden window is never key.
    state.hasWindow = window != nullptr && window->isVisible();
    state.isKey = state.hasWindow && window->isActiveWindow();
    if (const auto* view = m_bridge->plenixView())
        state.hasSheet = view->windowHasSheet();
    state.applicationModal = QApplication::activeModalWidget() != nullptr;
    QWidget* focused = QApplication::focusWidget();
    // Tests the window pointer rather than hasWindow, so this can be true while the window is
    // hidden. The casts below run only when it holds, which also means focused is not null there.
    state.hasFirstResponder = focused && window && window->isAncestorOf(focused);
    state.textViewFirstResponder = state.hasFirstResponder
        && (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused)
            || qobject_cast<QPlainTextEdit*>(focused));
    // Qt widgets do not report an uncommitted composition of their own: none is pending.
    return state;
}

std::uint64_t NativeWindowBridge::plenixSelectedFrame() const
{
    const auto* view = m_bridge->plenixView();
    return view ? view->selectedFrame() : 0;
}

void NativeWindowBridge::focusPlenix()
{
    if (auto* view = m_bridge->plenixView())
        view->focusPlenix();
}

std::unique_ptr<WindowRuntime> NativeWindowParts::makeRuntime()
{
    // An absent engine maker gives a null engine; the runtime is still made and returned.
    auto runtime = std::make_unique<NativeWindowRuntime>(m_services.telemetry, m_services.runtimeSwitches,
        m_services.terminate, m_services.makeEngine ? m_services.makeEngine() : nullptr);
    runtime->runtime().setPageMaker(m_services.pageMaker);
    return runtime;
}

std::unique_ptr<WindowBridge> NativeWindowParts::makeBridge(const std::string& initialURL, WindowRuntime& runtime,
    WindowBridge* sharedBudget, bool privatePlenix)
{
    // Null for any other kind of WindowRuntime; the bridge is then created without a native
    // runtime.
    auto* nativeRuntime = dynamic_cast<NativeWindowRuntime*>(&runtime);
    auto services = m_services.bridgeServices ? m_services.bridgeServices() : native::BrowserBridgeServices::system();
    auto made = native::BrowserBridge::create(initialURL, nativeRuntime ? &nativeRuntime->runtime() : nullptr,
        sharedBudget ? sharedBudget->nativeBridge() : nullptr, privatePlenix, std::move(services));
    // The creation error is dropped here, so callers learn of a failure only through the null
    // result.
    if (!made)
        return nullptr;
    return std::make_unique<NativeWindowBridge>(std::move(*made));
}

std::shared_ptr<WindowLibrarySession> NativeWindowParts::makeSession(const WindowSessionRequest& request)
{
    // Null means a window without a library session, a case LinkReveals handles throughout.
    return m_services.makeSession ? m_services.makeSession(request) : nullptr;
}

std::unique_ptr<WindowBookmarksDock> NativeWindowParts::makeDock(BookmarkFixtureSet fixtures, std::size_t capacity)
{
    if (m_services.makeDock)
        return m_services.makeDock(fixtures, capacity);
    return std::make_unique<EmptyDock>();
}

std::unique_ptr<WindowFeedback> NativeWindowParts::makeFeedback(bool privateWindow)
{
    if (m_services.makeFeedback)
        return m_services.makeFeedback(privateWindow);
    return std::make_unique<SilentFeedback>();
}

std::unique_ptr<WindowArtwork> NativeWindowParts::makeArtwork()
{
    if (m_services.makeArtwork)
        return m_services.makeArtwork();
    // Without a maker, the artwork queue is given the main queue's executor.
    return std::make_unique<WindowArtworkQueue>(platform::MainQueue::executor());
}

std::function<std::optional<std::string>(const std::string&)> NativeWindowParts::addressNormaliser() const
{
    // Returned by value, so the function stays usable after these parts are gone, as far as its
    // own captures allow.
    if (m_services.addressNormaliser)
        return m_services.addressNormaliser;
    return [](const std::string& text) { return commandbar::WebAddress::normalized(text); };
}

} // namespace plenix::window
