#include "app/window/content/BrowserWindowContent.h"

#include "app/frames/actions/FrameActions.h"
#include "app/frames/focus/FocusedPageHeader.h"
#include "app/frames/header/FrameHeaders.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include "app/frames/rail/WindowTabRail.h"
#include "app/frames/tabs/FrameNavigationSession.h"
#include "app/library/session/PlenixLibrarySession.h"

#include "app/uikit/UndoEnvironment.h"
#include "app/window/content/PlenixViewBridge.h"
#include "native/bridge/BrowserBridge.h"
#include "native/view/commands/FrameOperations.h"

#include <QResizeEvent>

namespace plenix::window::content {

NativeContentBridge::NativeContentBridge(WindowBridge& bridge)
    : m_bridge(bridge)
{
    if (native::BrowserBridge* native = bridge.nativeBridge())
        m_view = dynamic_cast<view::PlenixHostView*>(native->plenixView());
    if (m_view)
        m_viewBridge = std::make_unique<PlenixViewBridge>(*m_view, &m_bridge);
}

NativeContentBridge::~NativeContentBridge() = default;

QWidget* NativeContentBridge::hostView() const
{
    if (m_view)
        return m_view.data();
    native::BrowserBridge* native = m_bridge.nativeBridge();
    return native ? native->hostView() : nullptr;
}

void NativeContentBridge::updateCameraFitInsets(const EdgeInsets& insets)
{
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

void NativeContentBridge::clearWindowActions()
{
    if (viewAlive())
        m_viewBridge->clearWindowActions();
}

namespace {

BrowserContentOptions sessionOptions(library::PlenixLibrarySession* session, BrowserModel& model)
{
    BrowserContentOptions options;
    options.library = session;
    options.model = &model;
    return options;
}

} // namespace

BrowserWindowContent::BrowserWindowContent(BrowserModel& model, library::PlenixLibrarySession* session, QWidget* parent)
    : QWidget(parent)
    , m_binding(model, session)
    , m_bridge(model.bridge())
    , m_content(new BrowserContent(m_binding.window(), m_binding.commands(), m_bridge, sessionOptions(session, model), this))
{
    // The tab rail lists the tabs of the window's tab model, which only the real session has.
    auto* tabs = session ? dynamic_cast<frames::FrameNavigationSession*>(session->tabModel()) : nullptr;
    if (tabs) {
        m_tabRail = std::make_unique<frames::rail::WindowTabRail>(model, *session, *tabs);
        m_content->plenixContent().setTabRail([rail = m_tabRail.get()](QWidget* parent) { return rail->makeBar(parent); });
    }
    setObjectName(QStringLiteral("window.browserContent"));
    uikit::ViewEnvironment::setValue<uikit::UndoManagerKey>(this, model.undoManager());
    setMinimumSize(m_content->minimumSize());
    // The board's frame headers, over the real bridge only.
    m_content->plenixContent().setFrameHeaders([&model, content = m_content](QWidget* area) -> frames::WebFrameHeaders* {
        native::BrowserBridge* bridge = model.bridge().nativeBridge();
        if (!bridge)
            return nullptr;
        frames::HeaderCallbacks callbacks;
        const auto copy = [&model](const FrameTarget& target) {
            if (const auto address = model.copyAddress(target))
                QGuiApplication::clipboard()->setText(QString::fromStdString(*address));
        };
        callbacks.copyURL = copy;
        // The compact control carries the navigation, focus and copy items a narrow header
        // cannot show, then the frame's own items.
        callbacks.actionsMenu = [&model, content, copy](const FrameTarget& target, bool compact,
                                    std::function<void()> inspect, QWidget* parent) -> QMenu* {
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
                frames::FrameActionItems {content->allowsBranchEditing(), model, found->second, std::move(inspect), tidy}
                    .addTo(*menu);
            return menu;
        };
        return new frames::WebFrameHeaders(model, *bridge, std::move(callbacks), area);
    });
    // The focused page's header, for the page the window focuses or is bringing back.
    m_content->plenixContent().setFocusedPageHeader(
        [&model, content = m_content](QWidget* parent, const themes::ResolvedTheme& theme, bool reduced)
            -> frames::FocusedPageHeader* {
            auto frame = model.focusedWebpage.peek() ? model.focusedWebpage.peek() : model.returningFocusHeader.peek();
            if (!frame)
                return nullptr;
            const FrameTarget target = frame->id();
            frames::FocusedPageHeaderActions actions;
            actions.copyURL = [&model, target] {
                if (const auto address = model.copyAddress(target))
                    QGuiApplication::clipboard()->setText(QString::fromStdString(*address));
            };
            actions.editLocation = [content, target] { content->windowCommands().editLocation(target); };
            const std::weak_ptr<FramePresentation> inspected = frame;
            actions.inspect = [content, inspected] { content->inspect(inspected.lock()); };
            actions.showBookmarks = [content] { return content->showBookmarksCommand(); };
            actions.showTabs = [content] { return content->showTabsCommand(); };
            actions.showDownloads = [content] { return content->showDownloadsCommand(); };
            actions.allowsBranchEditing = [content] { return content->allowsBranchEditing(); };
            actions.tidyBranch = [content](const library::FrameIdentity& root) { content->tidyBranch(root); };
            auto* header = new frames::FocusedPageHeader(model, std::move(frame), theme, reduced, std::move(actions), parent);
            header->setVoiceOver(QAccessible::isActive());
            return header;
        });
    for (const library::ObservableBase* focus :
        std::initializer_list<const library::ObservableBase*> {&model.focusedWebpage, &model.returningFocusHeader})
        m_observations.push_back(focus->subscribe([this] { m_content->plenixContent().refreshFocusedHeader(); }));
}

BrowserWindowContent::~BrowserWindowContent()
{
    m_observations.clear();
    // The content reads the binding, the bridge and the tab rail until it is gone, so it goes first.
    delete m_content;
}

void BrowserWindowContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
}

} // namespace plenix::window::content
