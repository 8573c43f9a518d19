/*
 * Assembles one private window and answers the application host's questions about it. `create`
 * checks its parts, the constructor makes the controller over the shared session, and `build`
 * makes the board and the window and attaches them to the controller. Popups, page dialogs and
 * device capture then follow one pattern: the state of window, board and preview is gathered into
 * a scene struct, and the controller decides on it. Callbacks that outlast a call hold the host
 * weakly. Closing asks the controller first, except through `close`, and `retire` ends the
 * window's work.
 */
#include "app/private/PrivateWindowHost.h"

#include "app/commandbar/panel/BrowserPanelPresentation.h"
#include "app/host/PrivatePDFSaving.h"
#include "app/host/QuickLookBrowsing.h"
#include "app/host/WindowCapture.h"
#include "app/host/WindowLinkDestination.h"
#include "app/host/WindowSharing.h"
#include "app/host/WindowPageDialogs.h"
#include "app/private/PrivateAddressEditor.h"
#include "app/private/PrivateSession.h"
#include "app/private/PrivateWindow.h"
#include "app/uikit/ChromeClock.h"
#include "app/window/content/BrowserWindowContent.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/services/ChromiumPrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMouseEvent>
#include <QTimer>

namespace plenix::incognito {

namespace {

const platform::Log& windowLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// The board's link preview as the controller closes and retires it.
class BoardLinkPreview final : public PrivateLinkPreview {
public:
    explicit BoardLinkPreview(std::shared_ptr<host::LinkPreview> preview)
        : m_preview(std::move(preview))
    {
    }
    void closeForQuit(std::function<void(bool)> done) override
    {
        // The page is taken first, so that its closing can still be awaited after the preview has
        // been told to close. With no page shown there is nothing to wait for, and the answer is
        // true at once.
        const auto shown = m_preview->shownPage();
        if (!shown)
            return done(true);
        m_preview->closeForQuit();
        shown->waitUntilClosed(std::move(done));
    }
    void retire() override { m_preview->retire(); }

private:
    std::shared_ptr<host::LinkPreview> m_preview;
};

// Runs once, when the window first becomes the active one.
class FirstActivation final : public QObject {
public:
    // The watched window is also the parent, so if it is never activated this object is deleted
    // along with it.
    FirstActivation(QWidget* window, std::function<void()> activated)
        : QObject(window)
        , m_activated(std::move(activated))
    {
        window->installEventFilter(this);
        // A window that is active already may send no further WindowActivate, so the call is
        // posted here.
        if (window->isActiveWindow())
            QTimer::singleShot(0, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Posted, so the window has handled its own activation before the callback runs; returning
        // false lets the event through to it.
        if (event->type() == QEvent::WindowActivate)
            QTimer::singleShot(0, this, [this] { fire(); });
        return false;
    }

private:
    void fire()
    {
        // More than one `fire` can be queued before the object is deleted. The exchange empties
        // the member first, so a second call finds nothing to run.
        if (auto activated = std::exchange(m_activated, nullptr))
            activated();
        deleteLater();
    }
    std::function<void()> m_activated;
};

// The board's panel slot in a private window: a clear backdrop over the content, whose click
// closes the panel, and the editor's panel centred near the top.
class EditorSlot final : public QWidget {
public:
    // Reparenting makes the slot the editor's owner, so deleting the slot deletes both.
    EditorSlot(QWidget* parent, PrivateAddressEditor* editor, std::function<void()> dismiss)
        : QWidget(parent)
        , m_editor(editor)
        , m_dismiss(std::move(dismiss))
    {
        setObjectName("incognito.editorSlot");
        setAttribute(Qt::WA_NoSystemBackground);
        editor->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Leaves 8 pixels free on each side until the maximum width is reached: a slot 400 wide
        // gives a panel 384 wide at x 8, if the maximum allows it. The top is a sixth of the
        // height but at least 12, so a height of 600 gives 100 and one of 60 gives 12. A slot
        // narrower than 16 gives width 0 and not a negative one.
        const int width = std::min(PrivateAddressEditor::panelMaximumWidth, std::max(0, this->width() - 16));
        const int height = m_editor->sizeHint().height();
        m_editor->setGeometry((this->width() - width) / 2, std::max(12, this->height() / 6), width, height);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (!m_editor->geometry().contains(event->position().toPoint()) && m_dismiss)
            m_dismiss();
    }

private:
    PrivateAddressEditor* m_editor;
    std::function<void()> m_dismiss;
};

// No target stays no target, which is different from a new tab. Alternatives other than Replace
// count as a new tab.
std::optional<SubmissionTarget> targetOf(const std::optional<commandbar::CommandBarTarget>& target)
{
    if (!target)
        return std::nullopt;
    return std::holds_alternative<commandbar::CommandBarTarget::Replace>(target->value) ? SubmissionTarget::replace
                                                                                        : SubmissionTarget::newTab;
}

} // namespace

std::shared_ptr<PrivateWindowHost> PrivateWindowHost::create(host::MainPlenixChromiumHost& owner,
    const std::shared_ptr<host::IncognitoSession>& session, const std::shared_ptr<host::CaptureSiteRules>& rules,
    QWidget* beside, const PrivateBoardMaker& board, bool holdExport)
{
    // The later static casts to PrivateSession, in the constructor and in `fileActions`, rest on
    // this check. Building is a second step after construction because `weak_from_this` gives a
    // usable pointer only once a shared pointer owns the host.
    if (!std::dynamic_pointer_cast<PrivateSession>(session) || !board)
        return nullptr;
    const auto host = std::shared_ptr<PrivateWindowHost>(new PrivateWindowHost(owner, session, rules, holdExport));
    if (!host->build(beside, board))
        return nullptr;
    return host;
}

// The owner is kept as a weak pointer and locked at each use, so a host that outlives it simply
// has no one to report to.
PrivateWindowHost::PrivateWindowHost(host::MainPlenixChromiumHost& owner,
    std::shared_ptr<host::IncognitoSession> session, const std::shared_ptr<host::CaptureSiteRules>& rules,
    bool holdExport)
    : m_owner(owner.weak_from_this())
    , m_session(std::move(session))
    , m_capture(std::make_shared<host::WindowCapture>(rules, true))
    , m_links(host::WindowLinkDestination::make())
    , m_dialogs(std::make_shared<host::WindowPageDialogs>())
    , m_export(std::make_shared<host::PrivatePDFExport>(host::privatePDFExportContext(holdExport)))
{
    IncognitoBrowsingParts parts;
    parts.session = std::static_pointer_cast<PrivateSession>(m_session)->shared();
    // The regular windows' shared budget when they have one; without it the board's bridge
    // keeps the budget of the window's pages.
    parts.budget = owner.budget();
    parts.captures = owner.previewCaptures();
    parts.capturePermission = m_capture;
    parts.links = m_links;
    parts.fileExport = m_export;
    parts.mainQueue = uikit::ChromeClock::system().executor;
    m_browsing = IncognitoBrowsing::create(std::move(parts));
}

// The content belongs to the window, whose own deletion is posted to a later turn.
// `takeCentralWidget` takes it out so that it can be deleted here, in time. `m_window` is null
// when `build` failed before making it.
PrivateWindowHost::~PrivateWindowHost()
{
    // The content goes before the board whose model it shows.
    if (m_window)
        delete m_window->takeCentralWidget();
    // The prompt was built on the window and the presenter on the dialogs, so both go while those
    // members still exist.
    m_closePrompt.reset();
    m_dialogPresenter.reset();
    m_board.reset();
}

// The board is made first: without content there is no window to show, and a failure then leaves
// little to undo. The content gets its callbacks before the window takes it, and the controller is
// attached once board, window and preview are all there. A false result makes `create` return
// null.
bool PrivateWindowHost::build(QWidget* beside, const PrivateBoardMaker& makeBoard)
{
    auto parts = makeBoard(*m_browsing, m_links);
    if (!parts || !parts->content) {
        windowLog().error("The private window's board could not be made");
        return false;
    }
    m_board = std::make_shared<PrivateBoard>(std::move(*parts));
    // Deleted on the next turn: its close event may still be on the stack.
    m_window = std::shared_ptr<PrivateWindow>(new PrivateWindow(m_browsing, beside),
        [](PrivateWindow* window) { window->deleteLater(); });
    // The shared pointer owns the window. Were Qt to delete it on close as well, the deleter above
    // would later run on a dead object.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* content = m_board->parts().content;
    // The host owns the board, so strong captures in the content's callbacks would form a cycle
    // and keep both alive. A callback that comes after the host is gone gives null or empty
    // actions.
    const std::weak_ptr<PrivateWindowHost> weak = weak_from_this();
    content->content().setPrivateEditor(
        [weak](QWidget* parent, std::function<void()> dismiss,
            std::function<void(const commandbar::CommandBarIntent&, std::int64_t)> submit) {
        const auto self = weak.lock();
        return self ? self->makeEditor(parent, std::move(dismiss), std::move(submit)) : nullptr;
    });
    content->setChromeUndo([weak]() -> std::shared_ptr<platform::UndoManager> {
        const auto self = weak.lock();
        return self ? self->chromeUndoManager() : nullptr;
    });
    content->setPrivateFile([weak] {
        const auto self = weak.lock();
        return self ? self->fileActions() : window::content::PrivateFileActions {};
    });
    m_window->present(content);
    // Questions show while the window is on screen, and go when it stops being the active one;
    // the window's sharing control tells which of its tabs use a device.
    m_capture->watchWindow(content);
    host::installSharingControl(*content, m_board->model(), m_board->routes(), m_capture->sharing());
    m_dialogPresenter = std::make_unique<host::PageDialogPresenter>(m_dialogs);
    m_closePrompt = std::make_unique<host::PrivatePDFClosePrompt>(m_export, m_window.get());
    // The export is captured weakly, so that it does not keep itself alive through a callback
    // registered on its own `writing`.
    m_writing = m_export->writing.subscribe([exporter = std::weak_ptr(m_export)] {
        if (const auto live = exporter.lock())
            windowLog().debug(
                live->writing.peek() ? "The private window's PDF save runs" : "The private window's PDF save ended");
    });
    std::shared_ptr<PrivateLinkPreview> preview;
    if (const auto& shown = m_board->parts().preview) {
        // The preview's pages are the controller's, in the private context only.
        const std::weak_ptr<IncognitoBrowsing> browsing = m_browsing;
        // The preview may ask for a page after the controller is gone; it then gets the text of
        // the closed error in place of a page.
        shown->setPageMaker([browsing](const std::shared_ptr<sdk::ChromiumContext>& context)
                                -> std::expected<std::shared_ptr<host::PlenixChromiumPage>, std::string> {
            const auto live = browsing.lock();
            if (!live)
                return std::unexpected(sdk::ChromiumError::closed().description());
            return live->makePreviewPage(context);
        });
        preview = std::make_shared<BoardLinkPreview>(shown);
    }
    // `preview` is null for a board without one. The window goes in weakly because it holds the
    // controller itself, and a strong pointer back would keep both alive.
    m_browsing->attach(m_board, std::weak_ptr<PrivateWindowSurface>(m_window), std::move(preview));

    // Runs on a later turn than the confirmed close, when the host or its owner may already be
    // gone; then nothing is reported.
    m_window->closed = [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (const auto owner = self->m_owner.lock())
            owner->privateWindowWillClose(*self);
    };
    const QRect frame = m_window->geometry();
    windowLog().debug("A private window opens at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " "
        + std::to_string(frame.width()) + "x" + std::to_string(frame.height()));
    // The window starts with the editor of its first tab, once it is key: the panel opens only
    // over the key window.
    new FirstActivation(m_window.get(), [weak] {
        if (const auto self = weak.lock())
            self->openNewTab(100);
    });
    return true;
}

// Tries at once and then again at 20 ms intervals while the command is not ready. Starting from
// 100 gives one immediate try and up to 100 more, so about two seconds, after which it gives up
// without a message.
void PrivateWindowHost::openNewTab(int triesLeft)
{
    // Tested on each try, since the window may start to close between two of them.
    if (!m_board || m_browsing->closingWindow() || m_browsing->retired())
        return;
    auto& content = m_board->parts().content->content();
    const auto command = content.windowCommands().newTabCommand(content.commandSnapshot());
    if (command.isEnabled && command.perform) {
        command.perform();
        return;
    }
    // The in-memory library opens its plenix on a later turn.
    if (triesLeft <= 0)
        return;
    const std::weak_ptr<PrivateWindowHost> weak = weak_from_this();
    // The window is the timer's context, so a window deleted in the meantime drops the retry.
    QTimer::singleShot(20, m_window.get(), [weak, triesLeft] {
        if (const auto self = weak.lock())
            self->openNewTab(triesLeft - 1);
    });
}

// Connects the editor to the command bar's panel without owning the panel: its state is read
// through closures over a guarded pointer, its signals update the editor, and a submission goes
// back through `submit`. The returned slot is a child of `parent` and owns the editor, so deleting
// it also ends the connections and the pending timer.
QWidget* PrivateWindowHost::makeEditor(QWidget* parent, std::function<void()> dismiss,
    std::function<void(const commandbar::CommandBarIntent&, std::int64_t)> submit)
{
    auto& panel = m_board->parts().content->content().commandBar();
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    const QPointer<commandbar::BrowserPanelPresentation> watched = &panel;
    EditorPanel reads;
    // Once the panel is gone these closures give neutral answers: not shown, generation 0, no
    // target and no error.
    reads.shown = [watched] {
        return watched && (watched->phase() == Phase::opening || watched->phase() == Phase::visible);
    };
    reads.generation = [watched]() -> std::uint64_t {
        return watched ? static_cast<std::uint64_t>(watched->generation()) : 0;
    };
    reads.target = [watched]() -> std::optional<SubmissionTarget> {
        return watched ? targetOf(watched->target()) : std::nullopt;
    };
    reads.submissionError = [watched]() -> std::optional<std::string> {
        return watched ? watched->submissionError() : std::nullopt;
    };
    const std::weak_ptr<IncognitoBrowsing> browsing = m_browsing;
    // The preparing is the controller's work. If the controller is gone, `done` is still called,
    // with a cancelled session, so the editor is not left waiting.
    auto prepare = [browsing](SubmissionTarget target, std::function<void(std::expected<void, SubmissionError>)> done,
                       sdk::ChromiumCancellation cancellation) {
        const auto live = browsing.lock();
        if (!live)
            return done(std::unexpected(SessionCancelled {}));
        live->prepareSubmission(target, std::move(done), cancellation);
    };
    auto* editor = new PrivateAddressEditor(std::move(prepare), std::move(reads), panel.privateInitialQuery(),
        m_board->model().testReducesMotion());
    // Copied and not moved, because the slot made further down needs `dismiss` too.
    editor->dismiss = dismiss;
    // The editor counts generations as unsigned and the panel as signed; the cast mirrors the one
    // in `reads.generation`, so a value keeps its meaning on the way back.
    editor->submit =
        [submit = std::move(submit)](const commandbar::CommandBarIntent& intent, std::uint64_t generation) {
        windowLog().debug("The private window loads its page");
        if (submit)
            submit(intent, static_cast<std::int64_t>(generation));
    };
    QObject::connect(&panel, &commandbar::BrowserPanelPresentation::submissionErrorChanged, editor,
        [editor] { editor->refreshMessage(); });
    m_editor = editor;
    auto* slot = new EditorSlot(parent, editor, std::move(dismiss));
    // Once the slot is on screen: the panel reveals itself and the field takes the keyboard.
    const bool reduced = m_board->model().testReducesMotion();
    // The editor is the context, so one deleted before the next turn gets no call. The panel is
    // guarded on its own, as it can go while the editor stays.
    QTimer::singleShot(0, editor, [editor, watched, reduced] {
        if (watched)
            watched->reveal(reduced);
        editor->field()->setFocus(Qt::OtherFocusReason);
        windowLog().debug("The private window shows its editor");
    });
    // A later focus request brings the keyboard back to the field of the same editor; no new one
    // is made.
    QObject::connect(&panel, &commandbar::BrowserPanelPresentation::focusRequestChanged, editor,
        [editor] { editor->field()->setFocus(Qt::OtherFocusReason); });
    return slot;
}

// Describes where the input stands and lets the controller choose. Null means that the board's
// undo manager does not apply at the moment.
std::shared_ptr<platform::UndoManager> PrivateWindowHost::chromeUndoManager() const
{
    if (!m_board)
        return nullptr;
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    ChromeUndoScene scene;
    // The test is against hidden alone, so a panel that is still opening counts as taking input.
    scene.overlayInput = m_board->parts().content->content().commandBar().phase() != Phase::hidden;
    const auto& preview = m_board->parts().preview;
    scene.previewShowsPage = preview && preview->shownPage();
    QWidget* focus = QApplication::focusWidget();
    // `qobject_cast` of a null pointer is null, so a missing focus widget counts as no text focus.
    scene.textFocused =
        qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
    const auto active = m_board->activePage();
    const QWidget* clip = active ? active->presentationView() : nullptr;
    // The page has the focus when its view or a widget inside it has. `isAncestorOf` is false for
    // the view itself, hence the separate comparison.
    scene.focusInActivePage = focus && clip && (focus == clip || clip->isAncestorOf(focus));
    return m_browsing->usesChromeUndo(scene) ? m_board->parts().undo : nullptr;
}

// The enabled flags are a snapshot taken now. The actions hold weak pointers and look again when
// they run, because the window may have begun to close, or the page may have gone, in between.
window::content::PrivateFileActions PrivateWindowHost::fileActions()
{
    window::content::PrivateFileActions actions;
    const std::weak_ptr<PrivateWindowHost> weak = weak_from_this();
    // Closing the window takes two conditions: no tab was closed by this action and the board has
    // no frame left. A shown tab that does not close while others remain leaves the window open.
    actions.closeTab = {!m_browsing->closingWindow(), [weak] {
                            const auto self = weak.lock();
                            if (!self || !self->m_board || !self->m_window || self->m_browsing->closingWindow())
                                return;
                            // With no tab left the window itself closes, through its confirmation.
                            if (!self->m_board->closeShownTab() && self->m_board->frameCount() == 0)
                                self->m_window->performClose();
                        }};
    const auto page = m_board ? m_board->activePage() : nullptr;
    // The PDF the page in view shows, saved through the window's export; one save at a time.
    const std::shared_ptr<host::ChromiumPDFSource> pdf = page ? page->privatePDF() : nullptr;
    // A `source` set in the export disables the action. The document is captured weakly, so an
    // action kept after its page has gone does nothing.
    actions.saveFile = {pdf && !m_export->source.peek() && !m_browsing->closingWindow(),
        [weak, source = std::weak_ptr(pdf)] {
        const auto self = weak.lock();
        const auto document = source.lock();
        if (!self || !document || !self->m_window || self->m_browsing->closingWindow())
            return;
        const auto shared = std::static_pointer_cast<PrivateSession>(self->m_session)->shared();
        // Weak, so that the closure does not by itself keep the session alive. If the session has
        // gone when the lease is asked for, an empty function stands in for it.
        const std::weak_ptr<ChromiumSession> session = shared;
        // The session stays open until the write has ended.
        const auto lease = [session]() -> std::function<void()> {
            const auto live = session.lock();
            return live ? live->lease() : std::function<void()> {};
        };
        // The notice may come when the window is already gone, so the host is looked up again at
        // that moment and a notice without a board is dropped.
        const std::weak_ptr<PrivateWindowHost> notified = self;
        self->m_export->choose(document, std::make_shared<host::PDFSaveDialogWindow>(self->m_window.get()), lease,
            [notified](const std::string& text) {
            const auto host = notified.lock();
            if (host && host->m_board)
                host->m_board->inputNotice(platform::Uuid::random(), text);
        });
                        }};
    const std::weak_ptr<sdk::ChromiumPage> engine = page ? page->page() : nullptr;
    // Builds the action for one direction: enabled as the page's history stands now, with the page
    // looked up again on use. Without a page the action is empty.
    const auto step = [engine](bool back) -> window::FrameNavigationAction {
        const auto live = engine.lock();
        if (!live)
            return {};
        return {back ? live->canGoBack() : live->canGoForward(), [engine, back] {
                    if (const auto now = engine.lock())
                        back ? now->goBack() : now->goForward();
                }};
    };
    actions.back = step(true);
    actions.forward = step(false);
    return actions;
}

sdk::ChromiumUUID PrivateWindowHost::browsingID() const
{
    return m_browsing->id();
}

bool PrivateWindowHost::closingWindow() const
{
    return m_browsing->closingWindow();
}

// Asks first, in contrast to `close`: the window stays open until the controller agrees.
void PrivateWindowHost::shouldClosePage()
{
    m_window->performClose();
}

// Passes the controller's answer to `done`; this method does not itself close the window on a yes.
void PrivateWindowHost::confirmWindowClose(std::function<void(bool)> done)
{
    m_browsing->confirmWindowClose(std::move(done));
}

// `closeNow` leads to `closed` as well, so while host and window still live the owner can be told
// a second time on a later turn and has to accept that. The owner is told last because it may let
// go of this host during the call.
void PrivateWindowHost::close()
{
    m_window->closeNow();
    // Told now, not on the window's next turn: the quit goes on to the next window right after.
    if (const auto owner = m_owner.lock())
        owner->privateWindowWillClose(*this);
}

// Capture and an open dialog are ended first, so that neither waits on a window that is going
// away; the dialog is finished with false. The returned task completes when the controller's
// retirement does, which can be after this method has returned.
std::shared_ptr<host::HostTask> PrivateWindowHost::retire()
{
    auto done = std::make_shared<host::HostTask>();
    m_capture->cancel();
    if (m_dialogs->showsRequest())
        m_dialogs->finish(false);
    const auto retirement = m_browsing->retire();
    retirement->whenDone([done] { done->complete(); });
    windowLog().debug("A private window closed");
    return done;
}

bool PrivateWindowHost::windowIsKey() const
{
    return m_window && m_window->isActiveWindow();
}

// Records what a capture request belongs to: the page's adapter, the frame now shown and whether a
// webpage is focused. `captureEligible` compares these with the window's later state, so a switch
// of tab between request and answer is noticed.
std::optional<host::CaptureTarget> PrivateWindowHost::captureTarget(const host::PagePointer& page)
{
    // `frame` is empty without an adapter or a board, so the one test below covers all three
    // before they are used.
    const auto adapter = m_browsing->adapterOf(page);
    const auto frame = adapter && m_board ? m_board->shownFrame() : std::nullopt;
    if (!frame)
        return std::nullopt;
    const bool focused = m_board->model().focusedWebpage.peek() != nullptr;
    const std::weak_ptr<PrivateWindowHost> weak = weak_from_this();
    const std::weak_ptr<host::PlenixChromiumPage> weakAdapter = adapter;
    // The frame and the focus are captured by value, as they are now, the host and the adapter
    // weakly. Without the host the target is not eligible; a lost adapter makes the scene's target
    // count as not alive.
    auto eligible = [weak, weakAdapter, frame = *frame, focused] {
        const auto self = weak.lock();
        return self && self->captureEligible(weakAdapter.lock(), frame, focused);
    };
    return host::CaptureTarget {adapter, *frame, focused, std::move(eligible), adapter->captureSource(),
        adapter->presentationView()};
}

bool PrivateWindowHost::captureEligible(const std::shared_ptr<host::PlenixChromiumPage>& adapter,
    const std::string& frame, bool focused) const
{
    CaptureScene scene;
    // The remaining fields are read through the adapter, the board and the window. If one is
    // missing they keep their defaults, and the controller still gets a scene to judge.
    scene.targetAlive = adapter && m_board && m_window;
    if (scene.targetAlive) {
        const auto* coordinator = m_capture->coordinator();
        scene.shellAvailable = coordinator && coordinator->shellAvailable();
        scene.windowKey = windowIsKey();
        scene.applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
        scene.sheetOrModal = QApplication::activeModalWidget() != nullptr;
        const auto& preview = m_board->parts().preview;
        scene.previewShowsPage = preview && preview->shownPage();
        scene.dialogShown = m_dialogs->showsRequest();
        scene.pageIsActive = m_board->activePage() == adapter;
        // Compares the focus now with the focus at the request. A target made with no focused
        // webpage (false) and checked once there is one (true) gives false here.
        scene.sameFocusMode = (m_board->model().focusedWebpage.peek() != nullptr) == focused;
        scene.sameFrameShown = m_board->shownFrame() == frame;
        const QWidget* view = adapter->presentationView();
        // A view that has moved to another top-level window fails this test even while it is
        // visible.
        scene.viewInWindow = view && view->window() == m_window.get();
        // The board draws its pages from views it keeps beside the window's visible area, so
        // a shown view with a size stands for one the user sees.
        scene.viewVisible = view && view->isVisible() && !view->rect().isEmpty();
    }
    return m_browsing->captureEligible(scene);
}

// Recovery needs a target in this window. A failure for a page without an adapter here, or with no
// frame shown, is dropped.
void PrivateWindowHost::captureFailed(const host::ChromiumCaptureDeviceFailure& failure)
{
    if (const auto target = captureTarget(failure.page))
        host::offerCaptureRecovery(failure, *m_capture, *target);
}

// A request is either shown or cancelled, so that the page is not left waiting for an answer to a
// question nobody sees.
void PrivateWindowHost::present(const std::shared_ptr<host::ChromiumJavaScriptDialogRequest>& request)
{
    if (!request)
        return;
    const auto page = request->page();
    const auto active = m_board ? m_board->activePage() : nullptr;
    DialogScene scene;
    scene.pageIsTheWindows = m_browsing->adapterOf(page) != nullptr;
    // A page's next question comes while the keys are still on their way back from the last one.
    scene.windowKey = windowIsKey() || (m_window && m_dialogPresenter && m_dialogPresenter->handsBackTo(*m_window));
    scene.sheet = QApplication::activeModalWidget() != nullptr;
    const auto previewed = m_board && m_board->parts().preview ? m_board->parts().preview->shownPage() : nullptr;
    // While the preview shows a page, that page alone counts as shown. The tab behind it does not,
    // although it is still the board's active page.
    scene.pageIsShown = previewed ? previewed == page : active && active->page() == page;
    scene.leavePage = request->kind() == host::ChromiumJavaScriptDialogRequest::Kind::beforeUnload;
    if (m_browsing->showsDialog(scene))
        m_dialogs->present(request);
    else
        (void)request->cancel();
}

QWidget* PrivateWindowHost::window() const
{
    return m_window.get();
}

// Gathers the request and the window's present state and returns the controller's answer
// unchanged; nothing is opened here.
bool PrivateWindowHost::permitsPopup(const sdk::ChromiumPopupRequest& request)
{
    using Disposition = sdk::ChromiumPopupRequest::Disposition;
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    const auto active = m_board ? m_board->activePage() : nullptr;
    PopupScene scene;
    scene.userGesture = request.userGesture;
    scene.windowKey = windowIsKey();
    scene.sheet = QApplication::activeModalWidget() != nullptr;
    scene.dialogShown = m_dialogs->showsRequest();
    scene.overlayInput = m_board && m_board->parts().content->content().commandBar().phase() != Phase::hidden;
    scene.openerIsActivePage = active && active->page() == request.opener;
    // These fields are set only while the preview shows a page. Its page is not the board's active
    // one, so an opener in the preview is recognised by a field of its own.
    if (const auto& preview = m_board ? m_board->parts().preview : nullptr; preview && preview->shownPage()) {
        scene.previewShowsPage = true;
        scene.openerIsPreviewPage = preview->shownPage() == request.opener;
        scene.previewClosing = preview->closing();
    }
    scene.openerSuppressed = request.openerSuppressed;
    // Foreground and background tabs count alike; other dispositions give false.
    scene.tabDisposition =
        request.disposition == Disposition::newForegroundTab || request.disposition == Disposition::newBackgroundTab;
    const bool permitted = m_browsing->permitsPopup(scene);
    windowLog().debug(permitted ? "A private page's popup may open" : "A private page's popup is refused");
    return permitted;
}

// `opener` is tested for null because a preview without a page has a null `shownPage`, and a null
// opener would match it and resolve to the active page.
std::shared_ptr<host::PlenixChromiumPage> PrivateWindowHost::openerAdapter(const host::PagePointer& opener) const
{
    // The link preview's popups are the active page's.
    const auto& preview = m_board ? m_board->parts().preview : nullptr;
    if (preview && opener && preview->shownPage() == opener)
        return m_board->activePage();
    return m_browsing->adapterOf(opener);
}

bool PrivateWindowHost::hasAdapter(const host::PagePointer& page) const
{
    return m_browsing->adapterOf(page) != nullptr;
}

// The first of two steps that turn a popup into a tab: the link returned here is later passed to
// `adopt`. Null refuses the popup, when the window is closing or retired, or when the opener has
// no adapter or no page ID.
std::shared_ptr<host::AcceptedLink> PrivateWindowHost::acceptLink(std::uint64_t requestID,
    const host::PagePointer& opener, bool foreground)
{
    const auto adapter = openerAdapter(opener);
    if (!m_board || m_browsing->closingWindow() || m_browsing->retired() || !adapter || !adapter->pageID())
        return nullptr;
    return m_board->routes().acceptLink(requestID, *adapter->pageID(), foreground);
}

// The second step after `acceptLink`. The page becomes a tab when the routes take it with its
// link; otherwise, once it has an adapter, it is closed. A null page, or one that has an adapter
// already, is left as it is, so a repeated call changes nothing.
void PrivateWindowHost::adopt(const host::PagePointer& page, const host::PagePointer& opener,
    const std::shared_ptr<host::AcceptedLink>& link, bool foreground)
{
    if (!page || m_browsing->adapterOf(page))
        return;
    // Looked up before the preview may be closed below. After that the opener would no longer
    // match the preview's page and could not be resolved to the active tab.
    const auto source = openerAdapter(opener);
    const auto adapter = m_browsing->adopt(page, source);
    if (!adapter)
        return;
    // A foreground tab out of the link preview ends the preview.
    const auto& preview = m_board ? m_board->parts().preview : nullptr;
    if (foreground && preview && preview->shownPage() && preview->shownPage() == opener) {
        // Only a preview that is a QuickLookBrowsing is closed here; another kind is left as it
        // is.
        if (const auto quickLook = std::dynamic_pointer_cast<host::QuickLookBrowsing>(preview))
            quickLook->close();
    }
    // Without a link the routes are not asked. A refusal from them ends in the same way, with the
    // page closed below.
    if (m_board && link && m_board->routes().adoptLink(adapter, *source->pageID(), link)) {
        windowLog().debug("A private page's popup became a tab");
        return;
    }
    // A refused page gives its shared slot back before it closes.
    if (auto* slot = adapter->sharedSlot())
        slot->release();
    page->forceClose();
}

host::CapturePermission& PrivateWindowHost::capturePermission()
{
    return *m_capture;
}

} // namespace plenix::incognito
