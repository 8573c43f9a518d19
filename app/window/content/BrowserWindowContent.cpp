/*
 * Joins a browser window's content view to the browser model, the native bridge and the window's
 * menus and keys. The constructor builds the content, then hands it factories for the tab rail,
 * the bookmarks dock and the page headers, which the content calls with the parent to build in.
 * Menus and the shortcut monitor wait for the first show inside a QMainWindow. From then on their
 * callbacks read a command snapshot or the host's hooks when they are asked, so later changes are
 * seen. One bookmark drag session is shared by rail, dock and flying artwork. Teardown order
 * matters, since many callbacks hold plain pointers or references.
 */
#include "app/window/content/BrowserWindowContent.h"

#include "app/bookmarks/BookmarkAdditionHost.h"

#include "app/services/feedback/FeedbackPresentation.h"

#include "app/frames/actions/FrameActions.h"
#include "app/frames/focus/FocusedPageHeader.h"
#include "app/frames/focus/PinchEventFixture.h"
#include "app/frames/header/FrameHeaders.h"

#include <QAccessible>
#include <QMenu>
#include "app/frames/rail/FrameNavigationEntry.h"
#include "app/frames/rail/WindowTabRail.h"
#include "app/frames/tabs/FrameNavigationSession.h"
#include "app/library/session/PlenixLibrarySession.h"

#include "app/uikit/UndoEnvironment.h"
#include "app/uikit/ViewEnvironment.h"
#include "app/window/content/PlenixViewBridge.h"
#include "app/bookmarks/dock/BookmarkCommands.h"
#include "app/window/content/ContentBookmarksDock.h"
#include "app/window/SessionBookmarksDock.h"
#include "native/bridge/BrowserBridge.h"
#include "native/view/FrameOperations.h"

#include "platform/Log.h"
#include "platform/UndoManager.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QKeyEvent>
#include <QResizeEvent>

namespace plenix::window::content {

// Leaves m_view null when there is no native bridge or when its view is of another type. The view
// bridge is made only over a view found here, and it is not looked for again later.
NativeContentBridge::NativeContentBridge(WindowBridge& bridge)
    : m_bridge(bridge)
{
    if (native::BrowserBridge* native = bridge.nativeBridge())
        m_view = dynamic_cast<view::PlenixHostView*>(native->plenixView());
    if (m_view)
        m_viewBridge = std::make_unique<PlenixViewBridge>(*m_view, &m_bridge);
}

void NativeContentBridge::setReducedMotion(std::function<bool()> reduced)
{
    // The view takes the function directly, not through the view bridge. Without a live view the
    // function is dropped and not kept for later, so it has to be set again if it is to take
    // effect.
    if (viewAlive())
        m_view->setReducedMotionSource(std::move(reduced));
}

void NativeContentBridge::setPinchReturnAction(std::function<void()> action)
{
    if (viewAlive())
        m_view->setPinchReturnAction(std::move(action));
}

// The action is given two numbers and returns a second function, so whoever calls it gets back
// something to run later. As with the other view settings, it is dropped when the view is gone.
void NativeContentBridge::setSpaceFocusAction(std::function<std::function<void()>(std::uint64_t, std::uint64_t)> action)
{
    if (viewAlive())
        m_view->setSpaceFocusAction(std::move(action));
}

// Defined here because destroying the owned PlenixViewBridge needs its full type, which this file
// includes.
NativeContentBridge::~NativeContentBridge() = default;

QWidget* NativeContentBridge::hostView() const
{
    // The plenix view found at construction comes first. Otherwise the native bridge is asked
    // again on each call, so the answer can be null now and a widget later, and callers must allow
    // for null.
    if (m_view)
        return m_view.data();
    native::BrowserBridge* native = m_bridge.nativeBridge();
    return native ? native->hostView() : nullptr;
}

void NativeContentBridge::updateCameraFitInsets(const EdgeInsets& insets)
{
    // The view bridge was built over a reference to the view, so the view's life is checked before
    // the call is passed on. The same guard stands before the other calls through m_viewBridge.
    if (viewAlive())
        m_viewBridge->updateCameraFitInsets(insets);
}

void NativeContentBridge::completeRevealLayout(QSizeF size, bool contextual)
{
    if (viewAlive())
        m_viewBridge->completeRevealLayout(size, contextual);
}

void NativeContentBridge::setThemeSelection(const ThemeSelectionColors& colors, std::uint64_t revision)
{
    if (viewAlive())
        m_viewBridge->setThemeSelection(colors, revision);
}

void NativeContentBridge::setBoardBackdrop(const QImage& picture)
{
    if (viewAlive())
        m_viewBridge->setBoardBackdrop(picture);
}

// Installs the callback and returns a token for its holder, or 0 when there is no native bridge
// and nothing was installed. A newer call replaces both callback and holder: if the first caller
// got 1 and the second gets 2, only 2 can clear it.
std::uint64_t NativeContentBridge::setChromeScroll(Callback callback)
{
    native::BrowserBridge* native = m_bridge.nativeBridge();
    if (!native)
        return 0;
    native->setChromeScroll(std::move(callback));
    m_chromeScrollHolder = ++m_chromeScrollTokens;
    return m_chromeScrollHolder;
}

void NativeContentBridge::clearChromeScroll(std::uint64_t holder)
{
    // A late release by an earlier holder must not remove its successor's callback. With 2 as the
    // current holder, clearing 1 does nothing. Zero is refused by itself because it also stands
    // for "no holder", and would otherwise match after a clear.
    if (holder == 0 || holder != m_chromeScrollHolder)
        return;
    // The holder is forgotten even if the native bridge has gone. The token counter is left as it
    // is, so the next callback gets a fresh number and an old token cannot match it.
    m_chromeScrollHolder = 0;
    if (native::BrowserBridge* native = m_bridge.nativeBridge())
        native->setChromeScroll(nullptr);
}

void NativeContentBridge::clearWindowActions()
{
    if (viewAlive())
        m_viewBridge->clearWindowActions();
}

namespace {

// Gathers the options in one call so that the constructor can pass them from its initializer list.
// The session may be null; the model is kept by address and so has to outlive the content.
BrowserContentOptions sessionOptions(library::PlenixLibrarySession* session, BrowserModel& model,
    std::shared_ptr<services::FeedbackSender> feedbackIntake)
{
    BrowserContentOptions options;
    options.library = session;
    options.model = &model;
    options.feedbackIntake = std::move(feedbackIntake);
    return options;
}

} // namespace

// The content is built from the binding and the bridge, so both members must be declared ahead of
// it. The body then follows a fixed order: drag session, hover preview, addition host, rail, dock.
// Each of these takes something made before it, and installBookmarkDrag comes after them because
// it hooks into the rail that is already there.
BrowserWindowContent::BrowserWindowContent(BrowserModel& model, library::PlenixLibrarySession* session, QWidget* parent,
    std::shared_ptr<services::FeedbackSender> feedbackIntake)
    : QWidget(parent)
    , m_binding(model, session)
    , m_bridge(model.bridge())
    , m_content(new BrowserContent(m_binding.window(), m_binding.commands(), m_bridge,
          sessionOptions(session, model, std::move(feedbackIntake)), this))
    , m_feedback(model.windowFeedback())
{
    // The one bookmark drag is carried over the view that holds the plenix, its rail and dock.
    m_bookmarkDrag = std::make_shared<bookmarks::BookmarkDragSession>();
    QWidget* dragView = &m_content->plenixContent();
    bookmarks::BookmarkAdditionHost::Situation situation;
    // Without a session there is no selected plenix, and the next function reports that adding is
    // not enabled. The host thus gets plain answers and needs no session of its own.
    situation.plenix = [session]() -> std::optional<library::PlenixIdentity> {
        return session ? session->selected.get() : std::nullopt;
    };
    situation.enabled = [session] { return session && session->canEdit(); };
    situation.reduceMotion = [this, &model] {
        return uikit::accessibilityReduceMotion(this) || model.testReducesMotion();
    };
    // The hover preview's presentation is the window content's, made here on first use.
    m_framePreview = new WindowFramePreview(model, session, m_binding.window(), *m_content, m_bookmarkDrag);
    situation.previewVisible = [preview = m_framePreview] { return preview && preview->presentation().visible(); };
    situation.theme = [dragView] { return uikit::browserTheme(dragView); };
    m_additionHost = new bookmarks::BookmarkAdditionHost(dragView, model.windowFeedback().presentation(),
        m_bookmarkDrag, std::move(situation));
    // The dock and the rail rows receive this same drag space, so a tab picked up in the rail and
    // a tile picked up in the dock go through one host and one session.
    const bookmarks::BookmarkDragSpace drag = m_additionHost->space();
    // The tab rail lists the tabs of the window's tab model, which only the real session has.
    auto* tabs = session ? dynamic_cast<frames::FrameNavigationSession*>(session->tabModel()) : nullptr;
    // The rail needs a session whose tab model is a FrameNavigationSession. With another kind, or
    // with no session, no factory is set here and `tabs` goes to the dock as null.
    if (tabs) {
        m_tabRail = std::make_unique<frames::rail::WindowTabRail>(model, *session, *tabs);
        m_tabRail->setPreview(
            [preview = m_framePreview] {
            if (preview)
                preview->dismiss();
            },
            [preview = m_framePreview] {
            if (preview)
                preview->cancel();
        });
        // The factory holds the rail by plain pointer. This is why the destructor deletes the
        // content before the rail's unique_ptr is released; the dock's factory below relies on the
        // same order.
        m_content->plenixContent().setTabRail(
            [rail = m_tabRail.get()](QWidget* parent) { return rail->makeBar(parent); });
    }
    // The bookmarks dock shows the window's dock session, which only the real window parts have.
    if (auto* dock = dynamic_cast<SessionBookmarksDock*>(&model.bookmarks()); dock && session) {
        m_bookmarksDock =
            std::make_unique<ContentBookmarksDock>(model, dock->session(), *session, tabs, *m_content, m_bridge, drag);
        m_bookmarksDock->madeTile = [preview = m_framePreview](bookmarks::BookmarkDockEntry& tile) {
            if (preview)
                preview->attachTile(tile);
        };
        m_bookmarksDock->previewCancel = [preview = m_framePreview] {
            if (preview)
                preview->cancel();
        };
        m_content->plenixContent().setBookmarksDock(
            [made = m_bookmarksDock.get()](QWidget* parent) { return made->makeDock(parent); });
    }
    installBookmarkDrag(model, drag);
    setObjectName(QStringLiteral("window.browserContent"));
    uikit::ViewEnvironment::setValue<uikit::UndoManagerKey>(this, model.undoManager());
    setMinimumSize(m_content->minimumSize());
    installHeaders(model);
    // Either source is enough: the model's test setting or the system's accessibility setting.
    // Both are read at the time of the call, so a change while the window is open is picked up.
    m_bridge.setReducedMotion([&model, content = m_content] {
        return model.testReducesMotion() || uikit::accessibilityReduceMotion(content);
    });
    // Two properties decide which page the focused header belongs to, so a change of either
    // refreshes it. The tokens live in m_observations, which the destructor clears before the
    // content goes.
    for (const library::ObservableBase* focus :
        std::initializer_list<const library::ObservableBase*> {&model.focusedWebpage, &model.returningFocusHeader})
        m_observations.push_back(focus->subscribe([this] { m_content->plenixContent().refreshFocusedHeader(); }));
}

// Sets two factories on the content view: one for the headers over the board's frames, one for the
// single header of the focused page. Both share the copy command below, and both look up the model
// when called, so they follow the state of that moment.
void BrowserWindowContent::installHeaders(BrowserModel& model)
{
    // The board's frame headers, over the real bridge only.
    // Every Copy URL of the window writes through one command, with its read-back and notice.
    const auto copyURL = [this, &model](const FrameTarget& target) {
        (void)webFrameCommandContext(model, [this] { return window(); }).copyURL(target);
    };
    m_content->plenixContent().setFrameHeaders(
        [this, &model, content = m_content, copyURL](QWidget* area) -> frames::WebFrameHeaders* {
            // Asked for when the headers are made, not when the factory is set. Without a native
            // bridge there is nothing to lay them over and the content gets null.
            native::BrowserBridge* bridge = model.bridge().nativeBridge();
            if (!bridge)
                return nullptr;
            frames::HeaderCallbacks callbacks;
            const auto copy = copyURL;
            callbacks.copyURL = copy;
            // A click on a caption opens that frame's location in the command bar.
            callbacks.editLocation = [content](
                                         const FrameTarget& target) { content->windowCommands().editLocation(target); };
            // The compact control carries the navigation, focus and copy items a narrow header
            // cannot show, then the frame's own items.
            callbacks.actionsMenu = [this, &model, content, copy](const FrameTarget& target, bool compact,
                                        std::function<void()> inspect, QWidget* parent) -> QMenu* {
                // The frame may have closed between the press and this call, so it is looked up
                // again by its target. A null menu tells the caller that there is nothing to show.
                const auto found = model.frames().find(target);
                if (found == model.frames().end())
                    return nullptr;
                auto* menu = new QMenu(parent);
                const auto tidy = [content](const library::FrameIdentity& root) { content->tidyBranch(root); };
                if (compact)
                    frames::WebFrameMenuActions {model, found->second, true, [copy, target] { copy(target); },
                        std::move(inspect), content->allowsBranchEditing(), tidy}
                        .addTo(*menu);
                else
                    frames::FrameActionItems {content->allowsBranchEditing(), model, found->second, std::move(inspect),
                        tidy}
                        .addTo(*menu);
                // Comes after the frame's own items are in the menu, because the place for the
                // blocker entries is worked out from the actions already there.
                addBlockerEntries(*menu, target, compact);
                return menu;
            };
            return new frames::WebFrameHeaders(model, *bridge, std::move(callbacks), area);
        });
    // The focused page's header, for the page the window focuses or is bringing back.
    m_content->plenixContent().setFocusedPageHeader(
        [this, &model, content = m_content, copyURL](QWidget* parent, const themes::ResolvedTheme& theme,
            bool reduced) -> frames::FocusedPageHeader* {
            // The focused page wins; the page being brought back is used only when none is
            // focused. This keeps a header during the return, after the focus itself has been
            // cleared.
            auto frame = model.focusedWebpage.peek() ? model.focusedWebpage.peek() : model.returningFocusHeader.peek();
            if (!frame)
                return nullptr;
            // The target and the weak pointer are taken before `frame` is moved into the header
            // below. After that move the local pointer is empty and could no longer supply them.
            const FrameTarget target = frame->id();
            frames::FocusedPageHeaderActions actions;
            actions.copyURL = [copyURL, target] { copyURL(target); };
            actions.editLocation = [content, target] { content->windowCommands().editLocation(target); };
            // Held weakly so that the header's action does not keep a closed page alive. The lock
            // is taken at the press, and yields null once the page is gone.
            const std::weak_ptr<FramePresentation> inspected = frame;
            actions.inspect = [content, inspected] { content->inspect(inspected.lock()); };
            actions.showBookmarks = [content] { return content->showBookmarksCommand(); };
            actions.showTabs = [content] { return content->showTabsCommand(); };
            actions.showDownloads = [content] { return content->showDownloadsCommand(); };
            actions.allowsBranchEditing = [content] { return content->allowsBranchEditing(); };
            actions.tidyBranch = [content](const library::FrameIdentity& root) { content->tidyBranch(root); };
            actions.captureControl = m_focusCapture;
            auto* header =
                new frames::FocusedPageHeader(model, std::move(frame), theme, reduced, std::move(actions), parent);
            // Read once as the header is made. A header that exists already does not learn here of
            // assistive technology starting later.
            header->setVoiceOver(QAccessible::isActive());
            return header;
        });
}

void BrowserWindowContent::setFocusCaptureControl(FocusCaptureControl make)
{
    // A header copies this control when it is made, so storing it is not enough: the refresh asks
    // the content to bring the present header up to date.
    m_focusCapture = std::move(make);
    m_content->plenixContent().refreshFocusedHeader();
}

// Undoes the wiring in the order of dependence. Subscriptions go first, so that no model change
// reaches content that is being taken down; then keys and menus, then the content. Left to
// QWidget, the content would be deleted as a child only after this class's members were destroyed,
// while its factories still point at them.
BrowserWindowContent::~BrowserWindowContent()
{
    m_observations.clear();

    // The keys and menus read the content: they go before it.
    m_binding.commands().consumeWindowShortcut = nullptr;
    m_shortcuts.reset();
    delete m_menus.data();
    // The content reads the binding, the bridge and the tab rail until it is gone, so it goes first.
    delete m_content;
}

namespace {

// The window's parts that answer for keys: the feedback popover and the island's input notice.
class ContentShortcutParts final : public ShortcutParts {
public:
    // Keeps references to the window content's own key hooks, not copies, so hooks assigned after
    // the menus are installed still take effect. The referenced members must outlive this object.
    // A hook that is not set answers false or does nothing.
    ContentShortcutParts(BrowserContent& content, WindowFeedback& notices,
        const BrowserWindowContent::QuickLookKeys& quickLook, const std::function<bool()>& sharingEscape)
        : m_content(content)
        , m_notices(notices)
        , m_quickLook(quickLook)
        , m_sharingEscape(sharingEscape)
    {
    }
    bool dismissSharingPopover() override { return m_sharingEscape && m_sharingEscape(); }
    bool quickLookKeepsEscape() const override { return m_quickLook.keepsEscape && m_quickLook.keepsEscape(); }
    void dismissQuickLook() override
    {
        if (m_quickLook.dismiss)
            m_quickLook.dismiss();
    }
    bool feedbackEditing() const override { return m_content.feedbackEditing(); }
    void dismissFeedback() override { m_content.feedback().dismissToOpener(); }
    bool pasteFeedbackImage() override { return m_content.feedback().pasteImage(); }
    bool routeTabSwitch(const QKeyEvent& event) override { return m_content.routeTabSwitch(event); }
    bool dismissInputNotice() override { return m_notices.dismissInputNotice(); }

private:
    BrowserContent& m_content;
    WindowFeedback& m_notices;
    const BrowserWindowContent::QuickLookKeys& m_quickLook;
    const std::function<bool()>& m_sharingEscape;
};

// A sheet here is a direct child that is a window of its own, is visible and has a modality other
// than NonModal. A hidden dialog or a modeless tool window therefore does not count.
bool hasSheet(const QWidget* window)
{
    for (const QObject* child : window->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && widget->isWindow() && widget->isVisible() && widget->windowModality() != Qt::NonModal)
            return true;
    }
    return false;
}

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

FrameNavigationAction hostAction(const std::function<void()>& command)
{
    // The action is enabled exactly when the host has supplied a command, so a menu item with no
    // command behind it shows as disabled.
    return {bool(command), command};
}

// The field that has the keyboard in the window, when it edits text of its own.
QWidget* editingField(const QWidget* window, const char* slot)
{
    // The focus widget belongs to the whole application, so one in another window is turned away
    // first.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window)
        return nullptr;
    // Whether the widget edits text is judged by its slots, not its class: "undo" becomes
    // "undo()", and a widget whose meta-object has that slot, inherited ones included, is taken. A
    // QLineEdit passes for "undo", while a plain QPushButton gives null.
    const QByteArray signature = QByteArray(slot) + "()";
    return focus->metaObject()->indexOfSlot(signature.constData()) >= 0 ? focus : nullptr;
}

} // namespace

void BrowserWindowContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times. installMenus returns at once when the menus exist, and
    // tries again at the next show if the window was not yet a QMainWindow.
    installMenus();
}

bool BrowserWindowContent::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the main window by installMenus. It only refreshes the menus and passes the
    // event on, so the window still handles its own state change.
    if (event->type() == QEvent::WindowStateChange && watched == window() && m_menus) {
        m_menus->refresh();
        if (QAction* item = m_menus->action("view.fullScreen"))
            hostLog().debug("The full-screen item reads \"" + item->text().toStdString() + "\"");
    }
    return QWidget::eventFilter(watched, event);
}

// Connects the one drag session to the artwork, the rail rows and the window's state. It runs once
// from the constructor, after rail and dock are set up; without a rail, the row hooks are skipped
// and the rest still applies.
void BrowserWindowContent::installBookmarkDrag(BrowserModel& model, bookmarks::BookmarkDragSpace space)
{
    using bookmarks::BookmarkDragSession;
    // The flying artwork shows the bookmark's icon as its tile does.
    m_additionHost->setIcon([this](const bookmarks::BookmarkFixture& bookmark) {
        return m_bookmarksDock ? m_bookmarksDock->bookmarkIcon(bookmark)
                               : uikit::ChromeContentArtworkSource::unavailable();
    });
    watchAdditionSituation();
    // The phases of a bookmark addition are logged as they change.
    if (auto* presentation = model.windowFeedback().presentation())
        m_observations.push_back(presentation->subscribe(
            [presentation, last = std::make_shared<std::optional<std::pair<std::string, int>>>()] {
            // Subscribers may be told of changes that alter neither the request nor its phase. The
            // pair of id and phase is compared with the last one seen, so the log gets one line
            // per real step. The phase's number picks the name, with 1 giving "flying", so the
            // names must stay in the order of the enumerators.
            const auto& request = presentation->request();
            const auto now =
                request ? std::optional(std::pair {request->id.text(), int(presentation->phase())}) : std::nullopt;
            if (now == *last)
                return;
            *last = now;
            static constexpr const char* names[] = {"waiting", "flying", "landed"};
            hostLog().debug(now ? std::string("The bookmark addition is ") + names[now->second]
                                : std::string("The bookmark addition is over"));
        }));
    // Rail rows pick up their tab: a webpage that may be bookmarked, outside focus mode. Each
    // reports its rectangle while its tab is the source of a flight.
    if (m_tabRail)
        m_tabRail->setRowMade([space, &model, preview = m_framePreview](frames::rail::FrameNavigationEntry& row) {
            if (preview)
                preview->attachRow(row);
            // The anchor and the drag source are children of the row and go with it, which is why
            // their functions may hold the row by reference. They read the row's inputs when
            // asked, so a row whose entry is updated reports the present tab.
            new bookmarks::BookmarkAdditionAnchor(
                &row, space.host,
                [&row]() -> std::optional<bookmarks::BookmarkAdditionAnchor::Source> {
                    if (row.inputs().isPreview)
                        return std::nullopt;
                    return bookmarks::BookmarkAdditionAnchor::Source {row.inputs().plenix, row.inputs().entry.id};
                },
                std::nullopt);
            new bookmarks::BookmarkDragSource(
                &row, space,
                [&row, &model]() -> std::optional<bookmarks::BookmarkDragRequest> {
                    const auto& inputs = row.inputs();
                    const auto& address = inputs.entry.webpageURL;
                    // No drag starts while a page is focused, from a preview row, from a disabled
                    // row, or for an entry whose address is missing or not accepted as a bookmark.
                    // The address is tested for presence before it is dereferenced.
                    if (model.focusedWebpage.peek() || inputs.isPreview || !row.isEnabled() || !address
                        || !library::SavedBookmark::accepts(*address))
                        return std::nullopt;
                    // A new random id for each pick-up keeps two drags of the same tab apart as
                    // separate requests.
                    return bookmarks::BookmarkDragRequest {library::Uuid::random(), inputs.plenix, {inputs.entry}, {},
                        std::nullopt, nullptr};
                },
                [&row]() -> std::optional<uikit::ChromeContentArtworkSource> { return row.tabIcon(); });
        });
    // The window's commands and its plenix view hold still while a drag runs; its ends are logged.
    m_observations.push_back(m_bookmarkDrag->observedRequest().subscribe([this, drag = std::weak_ptr(m_bookmarkDrag)] {
        const auto session = drag.lock();
        if (!session)
            return;
        // Set on the start and on the end alike, since the request property is told of both. It
        // must be updated before the test below, which passes only while there is a request.
        m_binding.window().bookmarkDragActive.set(session->isActive());
        if (const auto& request = session->request())
            hostLog().debug(
                std::string("The bookmark drag picks up a ") + (request->origin.tab() ? "tab" : "bookmark"));
    }));
    m_observations.push_back(m_bookmarkDrag->observedPhase().subscribe([drag = std::weak_ptr(m_bookmarkDrag)] {
        const auto session = drag.lock();
        if (!session)
            return;
        static constexpr const char* names[] = {"tracking", "released", "returning", "settling", "removing"};
        hostLog().debug(std::string("The bookmark drag is ") + names[int(session->phase())]);
    }));
}

// Finds out what to watch by running the comparison and noting the properties it reads. The set
// can differ from one pass to the next, for example when the selected plenix changes, so the old
// subscriptions are dropped and new ones made on each pass.
void BrowserWindowContent::watchAdditionSituation()
{
    // What the host reads is watched; each change lets it compare again, on the next turn.
    m_additionSituation.clear();
    // Must be open before situationChanged runs, because it gathers the properties read during
    // that call.
    library::ObservationScope scope;
    m_additionHost->situationChanged();
    for (const auto* property : scope.accessed())
        m_additionSituation.push_back(property->subscribe([this] {
            // Queued because the new pass clears m_additionSituation, which holds the subscription
            // whose callback is running at this moment. With this widget as the context, Qt drops
            // the call if the widget is destroyed first.
            QMetaObject::invokeMethod(
                this, [this] { watchAdditionSituation(); }, Qt::QueuedConnection);
        }));
}

// Builds the menus, the shortcut monitor and the key hook together, once per window. The monitor
// draws its commands from the menus, so the menus come first.
void BrowserWindowContent::installMenus()
{
    auto* main = qobject_cast<QMainWindow*>(window());
    if (m_menus || !main)
        return;
    m_menus = new ChromiumPlenixMenus(*main, menuSources());
    // The bookmark items follow the tile that holds keyboard focus.
    connect(qApp, &QApplication::focusChanged, m_menus, [this, menus = m_menus] {
        if (!menus)
            return;
        menus->refresh();
        if (bookmarks::focusedBookmarkActions(window()))
            hostLog().debug("The bookmark menu acts on the focused tile");
    });
    // Full screen is this window's own state: the View item follows its state changes only.
    main->installEventFilter(this);
    // Made before the monitor, which keeps using it by reference; the parts have to last as long
    // as the monitor does.
    m_shortcutParts = std::make_unique<ContentShortcutParts>(*m_content, m_feedback, m_quickLookKeys, m_sharingEscape);
    ShortcutCommands commands;
    // Collects the commands afresh on each request, so their enabled state is current. Entries
    // shown in the menus come before the key-only ones, and both end in one flat list.
    commands.entries = [this] {
        FrameMenuSection all;
        if (!m_menus)
            return all;
        for (auto& [title, section] : m_menus->entries()) {
            for (FrameMenuEntry& entry : section)
                all.push_back(std::move(entry));
        }
        for (FrameMenuEntry& entry : m_menus->keyOnlyEntries())
            all.push_back(std::move(entry));
        for (FrameMenuEntry& entry : all) {
            if (!entry.perform)
                continue;
            // Wraps the command so that its run by key is logged. The old function is moved into
            // the closure before the closure is assigned back to the same field, so nothing is
            // lost. Entries without a command were passed over above and stay empty.
            entry.perform = [name = entry.objectName, perform = std::move(entry.perform)] {
                hostLog().debug("The window performs \"" + name + "\" for its key");
                perform();
            };
        }
        return all;
    };
    m_shortcuts = std::make_unique<WindowShortcutMonitor>([main = QPointer<QMainWindow>(
                                                               main)]() -> QWidget* { return main.data(); },
        [this] { return shortcutScene(); }, *m_shortcutParts, std::move(commands),
        [this] {
        if (m_menus)
            m_menus->refresh();
    });
    m_pinchFixture = frames::PinchEventFixture::create(m_binding.model().testPinchSequence());
    // Answers true when the event is used up. The hook captures this object but is stored with the
    // binding's commands, so the destructor clears it before the monitor goes.
    m_binding.commands().consumeWindowShortcut = [this](QObject* receiver, QEvent* event) {
        // The pinch script comes before the window's own shortcuts.
        if (m_pinchFixture && event->type() == QEvent::KeyPress
            && m_pinchFixture->play(*static_cast<QKeyEvent*>(event), window()))
            return true;
        return m_shortcuts && m_shortcuts->handle(receiver, event);
    };
}

// Adds the host's blocker entries to a frame menu that is already filled. Each is inserted before
// the same action, so they keep their order: a compact menu of Copy, divider, Inspect with entries
// X and Y becomes Copy, divider, X, Y, Inspect.
void BrowserWindowContent::addBlockerEntries(QMenu& menu, const FrameTarget& target, bool compact)
{
    if (!m_host.blockerEntries)
        return;
    // They open the frame's own items: after the compact menu's first divider, else first.
    QAction* before = nullptr;
    const QList<QAction*> actions = menu.actions();
    if (!compact)
        before = actions.value(0);
    else
        for (qsizetype index = 0; index < actions.size(); ++index)
            if (actions[index]->isSeparator()) {
                // A divider in last place gives null here, as does an empty menu or a compact menu
                // without a divider. QMenu then appends the entries at the end.
                before = actions.value(index + 1);
                break;
            }
    for (FrameMenuEntry& entry : m_host.blockerEntries(blockerAvailable(m_content->commandSnapshot()), target)) {
        auto* action = new QAction(QString::fromStdString(entry.title), &menu);
        action->setObjectName(QString::fromStdString(entry.objectName));
        action->setShortcuts(entry.shortcuts);
        action->setEnabled(entry.enabled);
        // The enabled state is the one found when the menu was built. It is tested again in the
        // handler along with the command, since an entry may come without one.
        connect(action, &QAction::triggered, &menu, [perform = std::move(entry.perform), enabled = entry.enabled] {
            if (enabled && perform)
                perform();
        });
        menu.insertAction(before, action);
    }
}

// Builds the values for the frame menu from one snapshot, so that return, reload, location and new
// tab agree on the same window state and the same current page.
FrameMenuItems BrowserWindowContent::frameItems()
{
    BrowserContent& content = *m_content;
    const WindowSnapshot snapshot = content.commandSnapshot();
    const WindowCommands& commands = content.windowCommands();
    FrameMenuItems items;
    items.privateWindow = snapshot.isPrivate;
    const TabRailCommandValues& rail = content.state().tabRailCommands;
    items.showTabs = rail.showTabsCommand;
    items.switcher = content.tabSwitcherCommands();
    items.actions = rail.frameNavigation;
    items.returnToPlenix = commands.returnToPlenixCommand(snapshot);
    items.reload = commands.reloadCommand(snapshot, snapshot.currentWebpageTarget);
    items.editLocation = commands.editLocationCommand(snapshot, snapshot.currentWebpageTarget);
    items.newTab = commands.newTabCommand(snapshot);
    items.closeWindow = content.browserWindowClosing();
    BrowserModel& model = m_binding.model();
    items.webpage = webFrameCommandContext(model, [this] { return window(); });
    // The map is searched when the command runs, because the page may have closed since the items
    // were built. In that case nothing happens.
    items.webpage->inspect = [&model, content = m_content](const FrameTarget& target) {
        if (const auto found = model.frames().find(target); found != model.frames().end())
            content->inspect(found->second);
    };
    // The page group: item 3 of the menu already offers Reload.
    const bool blockerOffered = blockerAvailable(snapshot);
    // The blocker function and its availability are copied in here, so the section follows the
    // state at the time these items were built. The frame itself is looked up when the section is
    // asked for, and a closed one gives an empty section.
    items.webpage->menuActions = [&model, content = m_content, blocker = m_host.blockerEntries,
                                     blockerOffered](const FrameTarget& target, std::function<void()> copy,
                                     std::function<void()> inspect) -> FrameMenuSection {
        const auto found = model.frames().find(target);
        if (found == model.frames().end())
            return {};
        const auto tidy = [content](const library::FrameIdentity& root) { content->tidyBranch(root); };
        FrameMenuSection section = frames::menuSection(frames::WebFrameMenuActions {model, found->second, false,
            std::move(copy), std::move(inspect), content->allowsBranchEditing(), tidy}
                                                           .items());
        if (!blocker)
            return section;
        // The blocker's entries open the frame's own items, after the copy and its divider.
        auto at = std::find_if(section.begin(), section.end(),
            [](const FrameMenuEntry& entry) { return entry.kind == FrameMenuEntry::Kind::divider; });
        // Steps past the divider: with the divider at index 1 the entries start at index 2.
        // Without a divider, the end is kept as it is, since moving beyond it is not allowed, and
        // the entries are appended.
        at = at == section.end() ? at : at + 1;
        FrameMenuSection entries = blocker(blockerOffered, target);
        section.insert(at, std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
        return section;
    };
    return items;
}

// Undo and redo go through one function each for the action and its name, with a flag for the
// direction. Both use the same order of field, page, window, so the name in the menu belongs to
// the step that would be taken.
void BrowserWindowContent::addUndoSources(MenuSources& sources)
{
    BrowserModel& model = m_binding.model();
    // Undo and redo are the focused field's own, the page's while it holds the keyboard, and
    // else the window's steps: a private window says when its own may be undone.
    const auto windowUndo = [this, &model]() -> std::shared_ptr<platform::UndoManager> {
        return m_host.chromeUndo ? m_host.chromeUndo() : model.undoManager();
    };
    const auto step = [this, &model, windowUndo](bool undo) -> FrameNavigationAction {
        if (QWidget* field = editingField(window(), undo ? "undo" : "redo")) {
            // The field may be deleted while the menu is open, so it is held by a guarded pointer
            // and tested before its slot is invoked.
            return {true, [field = QPointer<QWidget>(field), undo] {
                        if (field)
                            QMetaObject::invokeMethod(field, undo ? "undo" : "redo");
                    }};
        }
        // While the page has the keyboard the window's history must not be touched, so an empty
        // action is returned instead of falling through to the undo manager.
        if (model.bridge().pageInputFocused())
            return {};
        const auto manager = windowUndo();
        const std::weak_ptr<platform::UndoManager> weak = manager;
        if (!manager)
            return {};
        // The enabled state is that of the moment the action was built. The history may change
        // before the press, so the manager is locked and asked again before it takes a step.
        return {undo ? manager->canUndo() : manager->canRedo(), [weak, undo] {
                    const auto now = weak.lock();
                    if (!now)
                        return;
                    if (undo && now->canUndo())
                        now->undo();
                    else if (!undo && now->canRedo())
                        now->redo();
                }};
    };
    sources.undo = [step] { return step(true); };
    sources.redo = [step] { return step(false); };
    const auto stepName = [this, &model, windowUndo](bool undo) -> std::string {
        // Returns no name while a field or the page owns the step; otherwise the menu could name a
        // window step beside an undo that acts on typed text.
        if (editingField(window(), undo ? "undo" : "redo") || model.bridge().pageInputFocused())
            return {};
        const auto manager = windowUndo();
        if (!manager || !(undo ? manager->canUndo() : manager->canRedo()))
            return {};
        return undo ? manager->undoActionName() : manager->redoActionName();
    };
    sources.undoName = [stepName] { return stepName(true); };
    sources.redoName = [stepName] { return stepName(false); };
}

// Fills the menus' sources with functions, not values: the menus can ask again at each refresh and
// get the present state. They capture this object, which is why the menus are deleted in the
// destructor before the content.
MenuSources BrowserWindowContent::menuSources()
{
    BrowserModel& model = m_binding.model();
    MenuSources sources;
    sources.frameItems = [this] { return frameItems(); };
    // The presence of this source is settled when the menus are installed, so the host's private
    // file hook must be set before the first show. The hooks used below are read at each call and
    // may be set later.
    if (m_host.privateFile)
        sources.privateFile = [this] { return m_host.privateFile ? m_host.privateFile() : PrivateFileActions {}; };
    sources.windowValues = [this] {
        return focusedCommandValues(m_content->commandSnapshot(), m_content->windowCommands(), true);
    };
    sources.previewSwitcher = [this] { return m_content->switcherPreviewCommand(); };
    // The development menu's preview without a link, enabled while a page in focus may open one.
    sources.previewQuickLook = [this] { return m_content->quickLook().quickLookPreview(); };
    sources.previewCommandBar = [this] { return m_content->commandBarPreviewCommand(); };
    sources.bookmarkActions = [this] { return bookmarks::focusedBookmarkActions(window()); };
    sources.newWindow = [this] { return hostAction(m_host.newWindow); };
    sources.newPrivateWindow = [this] { return hostAction(m_host.newPrivateWindow); };
    sources.quit = [this] { return hostAction(m_host.quit); };
    sources.settings = [this] { return hostAction(m_host.settings); };
    sources.about = [this] { return hostAction(m_host.about); };
    // Keeps apart two cases: no value when the host offers no update check, and otherwise whatever
    // action its hook returns.
    sources.checkForUpdates = [this] {
        return m_host.checkForUpdates ? m_host.checkForUpdates() : std::optional<FrameNavigationAction>();
    };
    addUndoSources(sources);
    sources.edit = [this](const char* slot) -> FrameNavigationAction {
        QWidget* field = editingField(window(), slot);
        if (!field)
            return {};
        // The slot's name is copied into a string, since the action may run after the caller's
        // character pointer has gone.
        return {true, [field = QPointer<QWidget>(field), name = std::string(slot)] {
                    if (field)
                        QMetaObject::invokeMethod(field, name.c_str());
                }};
    };
    sources.copyURL = [this, &model] {
        return webFrameCommandContext(model, [this] { return window(); }).copyURLShortcut();
    };
    // Back and forward act on the focused page, or on the selected one if none is focused. The
    // page is held weakly and asked again at the press whether it supports the step, because its
    // history may have moved on since the menu was refreshed.
    const auto navigation = [&model](bool back) -> FrameNavigationAction {
        std::shared_ptr<FramePresentation> frame = model.focusedWebpage.peek();
        if (!frame)
            frame = model.selectedWebpage();
        if (!frame)
            return {};
        const WebNavigationAction action = back ? WebNavigationAction::back : WebNavigationAction::forward;
        const std::weak_ptr<FramePresentation> weak = frame;
        return {frame->supports(action), [&model, weak, back, action] {
                    const auto now = weak.lock();
                    if (now && now->supports(action))
                        model.command(back ? BrowserModel::commandBack : BrowserModel::commandForward, *now, false);
                }};
    };
    sources.back = [navigation] { return navigation(true); };
    sources.forward = [navigation] { return navigation(false); };
    sources.fullScreen = [this] { return window()->isFullScreen(); };
    sources.setFullScreen = [this](bool full) {
        if (full)
            window()->showFullScreen();
        else
            window()->showNormal();
    };
    return sources;
}

// Gives the shortcut monitor the facts it decides by, gathered anew for each request. The values
// taken from the snapshot share one reading of the window; focus, sheets and modal windows come
// straight from Qt.
ShortcutScene BrowserWindowContent::shortcutScene()
{
    const WindowSnapshot snapshot = m_content->commandSnapshot();
    QWidget* main = window();
    ShortcutScene scene;
    scene.keyWindow = QApplication::activeWindow() == main;
    scene.sheet = hasSheet(main);
    scene.modalWindow = QApplication::activeModalWidget() != nullptr;
    // Text being composed counts whether it is in the window's own input or in the page, so one
    // flag covers both kinds of unfinished input.
    scene.composing = snapshot.compositionPending || m_binding.model().bridge().pageHasMarkedText();
    scene.panelHidden = snapshot.view.panel == PanelPhase::hidden;
    scene.pageInputFocused = m_binding.model().bridge().pageInputFocused();
    // Quick look counts as shown if the content has a source for it or if the host's hook says so.
    // An unset hook counts as not shown.
    scene.quickLook = snapshot.view.quickLookSource || (m_quickLookKeys.shown && m_quickLookKeys.shown());
    scene.returnToPlenix = m_content->windowCommands().returnToPlenixCommand(snapshot);
    return scene;
}

void BrowserWindowContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content is placed by hand to fill this widget, as the constructor gives it no layout;
    // without this line it would keep its old size.
    m_content->setGeometry(rect());
}

} // namespace plenix::window::content
