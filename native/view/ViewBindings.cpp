/*
 * Connects the view to the frame operations and the tidy requests by filling their host structs
 * with small callbacks, so neither needs to know the view's class. Most callbacks read the view
 * when called, so their answers follow its current state; a few tidy settings are copied once.
 * They hold plain pointers to the view and, for tidying, to the frame operations, so both must
 * outlive the hosts and all copies of them.
 */
#include "native/view/ViewBindings.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>

namespace plenix::view {
namespace {

// Calls its observer each time the window it filters becomes the active (key) window.
class WindowActivation final : public QObject {
public:
    // The window becomes the parent and so deletes the filter with itself; the owner must watch it
    // through a QPointer.
    WindowActivation(QWidget& window, std::function<void()> observer)
        : QObject(&window)
        , m_observer(std::move(observer))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && m_observer)
            m_observer();
        // The base returns false, so the window still receives the activation event.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_observer;
};

} // namespace

FrameOperationsHost frameOperationsHost(PlenixHostView& view, const platform::Clock& clock)
{
    PlenixHostView* v = &view;
    FrameOperationsHost host;
    host.settings = &view.settings();
    host.clock = &clock;
    host.sceneForPlenix = [v](std::uint64_t plenix) { return v->scenes().sceneForPlenix(plenix); };
    host.scene = [v] { return v->scenes().scene(); };
    host.plenixID = [v] { return v->scenes().plenixID(); };
    host.closing = [v] { return v->closing(); };
    host.focusFrame = [v] { return v->focusFrame(); };
    host.boundsSize = [v] { return ViewSize {double(v->width()), double(v->height())}; };
    // A view that is itself the top-level window has no enclosing window to measure, so the size
    // is left empty.
    host.windowSize = [v]() -> std::optional<ViewSize> {
        const QWidget* window = v->window();
        if (window == v)
            return std::nullopt;
        return ViewSize {double(window->width()), double(window->height())};
    };
    host.backingScale = [v] { return v->devicePixelRatioF(); };
    host.windowIsKey = [v] { return v->windowIsKey(); };
    host.windowHasSheet = [v] { return v->windowHasSheet(); };
    host.displayedScene = [v] { return v->displayedScene().get(); };
    host.pageSize = [v] { return v->pageSize(); };
    host.scheduleScene = [v] { v->scheduleScene(); };
    host.requestRender = [v] { v->requestRender(); };
    host.interruptRelatedFocus = [v] { v->interruptRelatedFocus(); };
    host.focusPlenix = [v] { v->focusPlenix(); };
    host.syncViewportForFrame = [v](std::uint64_t frame, std::uint64_t plenix, bool) {
        v->syncViewportForFrame(frame, plenix);
    };
    host.sceneInput = [v](const SceneInputEvent& input) { v->sceneInput(input); };
    // Copies of the host copy the callback too; the shared slot makes them all replace the same
    // observer instead of adding a second one.
    auto activation = std::make_shared<QPointer<WindowActivation>>();
    host.observeWindowBecameKey = [v, activation](std::function<void()> becameKey) {
        // The old observer goes first, so at most one is installed, and passing an empty function
        // just removes it. If its window has already deleted it, the pointer is null and the
        // delete does nothing.
        delete activation->data();
        if (becameKey && v->window() != nullptr)
            *activation = new WindowActivation(*v->window(), std::move(becameKey));
    };
    return host;
}

// A snapshot taken at the moment of the call; it goes stale as soon as focus, modality or buttons
// change, so take a new one for each decision.
ArrangeState viewArrangeState(PlenixHostView& view, const FrameOperations& operations)
{
    ArrangeState state;
    state.manualFrames = view.settings().manualFrames;
    state.plenixID = view.scenes().plenixID();
    state.closing = view.closing();
    state.focusFrame = view.focusFrame();
    state.windowIsKey = view.windowIsKey();
    state.windowHasSheet = view.windowHasSheet();
    state.applicationModal = QApplication::activeModalWidget() != nullptr;
    state.overlayInput = operations.overlayInput();
    state.mouseButtonPressed = QGuiApplication::mouseButtons() != Qt::NoButton;
    return state;
}

TidyRequestsHost tidyRequestsHost(PlenixHostView& view, const FrameOperations& operations,
    platform::TimerService& timers, platform::Executor& mainQueue)
{
    PlenixHostView* v = &view;
    const FrameOperations* o = &operations;
    TidyRequestsHost host;
    // Evaluated on each call, so a check made when a solve ends sees the state at that time and
    // not the state at the request.
    host.arrangeState = [v, o] { return viewArrangeState(*v, *o); };
    host.scene = [v] { return v->scenes().scene(); };
    host.plenixID = [v] { return v->scenes().plenixID(); };
    host.windowVisible = [v] { return v->isVisible() && !v->window()->isMinimized(); };
    host.hostsEmbeddedPages = [v] { return v->hostsEmbeddedPages(); };
    // Falls back to 60 when the view has no screen, so the rate is never missing.
    host.screenMaximumFramesPerSecond = [v] {
        const QScreen* screen = v->screen();
        return screen != nullptr ? screen->refreshRate() : 60.0;
    };
    host.scheduleScene = [v] { v->scheduleScene(); };
    host.scheduleScenePublication = [v] { v->scheduleScenePublication(); };
    host.publishScene = [v] { v->publishScene(); };
    host.headerPriorityChanged = [v] { return v->headerPriorityChanged(); };
    host.publishedRevision = [v] { return v->sceneStatusValue().revision; };
    host.timers = &timers;
    host.mainQueue = &mainQueue;
    // This and the next value are read once here; changing the settings later doesn't reach
    // requests already built from this host.
    host.testTidyDelay = view.settings().testTidyDelay;
    host.measure = view.settings().tidyMeasure;
    return host;
}

} // namespace plenix::view
