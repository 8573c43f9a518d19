#pragma once

// What a window host shows as the content of a browser window: the window's content over its
// model, bound to the model and library session and to the native plenix view of the model's
// bridge. It owns the binding and the bridge the content talks through.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointer>
#include <QWidget>

#include "app/bookmarks/BookmarkDrag.h"
#include "app/window/BrowserModel.h"
#include "app/window/content/BrowserContent.h"
#include "app/window/content/ChromiumPlenixMenus.h"
#include "app/window/content/WindowShortcuts.h"
#include "app/window/content/ModelBinding.h"
#include "app/window/content/PlenixViewBridge.h"
#include "app/window/content/WindowFramePreview.h"
#include "app/plenixes/island/PlenixSwipeTracking.h"

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace plenix::library {
class PlenixLibrarySession;
}

namespace plenix::frames::rail {
class WindowTabRail;
}

namespace plenix::frames {
class PinchEventFixture;
}

namespace plenix::bookmarks {
class BookmarkDragSession;
}

namespace plenix::window::content {

class ContentBookmarksDock;

// The content's bridge over the window model's bridge and the native plenix view it made.
class NativeContentBridge final : public ContentBridge, public island::ChromeScrollHost {
public:
    explicit NativeContentBridge(WindowBridge& bridge);
    ~NativeContentBridge() override;

    QWidget* hostView() const override;
    bool manualFrames() const override { return m_bridge.manualFrames(); }
    void updateCameraFitInsets(const EdgeInsets& insets) override;
    void completeRevealLayout(QSizeF size, bool contextual) override;
    void setThemeSelection(const ThemeSelectionColors& colors, std::uint64_t revision) override;
    void clearWindowActions() override;
    void returnToPlenixFittingSwitchedTab(bool fit) override { m_bridge.returnToPlenixFittingSwitchedTab(fit); }
    void setBoardBackdrop(const QImage& picture) override;
    // What a pinch out of the focused page at its unzoomed scale runs.
    void setPinchReturnAction(std::function<void()> action) override;
    void setSpaceFocusAction(
        std::function<std::function<void()>(std::uint64_t plenix, std::uint64_t frame)> action) override;
    // Whether focus travels go without motion.
    void setReducedMotion(std::function<bool()> reduced);

    island::ChromeScrollHost* chromeScrollHost() override { return this; }
    std::uint64_t setChromeScroll(Callback callback) override;
    void clearChromeScroll(std::uint64_t holder) override;

    // None when the bridge made no plenix view (the single development page).
    view::FrameOperations* frameOperations() const { return m_view ? &m_view->operations() : nullptr; }

private:
    // Once the bridge lets its view go, nothing more is sent to it.
    bool viewAlive() const { return m_viewBridge && m_view; }

    WindowBridge& m_bridge;
    QPointer<view::PlenixHostView> m_view;
    std::unique_ptr<ContentBridge> m_viewBridge;
    // The token of the chrome-scroll callback set last, and the last token given.
    std::uint64_t m_chromeScrollHolder = 0;
    std::uint64_t m_chromeScrollTokens = 0;
};

class BrowserWindowContent final : public QWidget {
    Q_OBJECT
public:
    // `model` outlives the content; `session` is the model's library session when it is the
    // real one (its readiness and theme are read from it). `feedbackIntake` takes the window's
    // feedback reports; none sends nothing.
    BrowserWindowContent(BrowserModel& model, library::PlenixLibrarySession* session, QWidget* parent = nullptr,
        std::shared_ptr<services::FeedbackSender> feedbackIntake = nullptr);
    ~BrowserWindowContent() override;

    BrowserContent& content() const { return *m_content; }
    // The window's notices, which its feedback island shows.
    WindowFeedback& windowFeedback() const { return m_feedback; }
    ModelBinding& binding() { return m_binding; }
    NativeContentBridge& bridge() { return m_bridge; }
    // The application's commands for the window's menus; set before the window shows.
    void setHostCommands(WindowHostCommands commands) { m_host = std::move(commands); }
    // A private window's File menu actions; set before the window shows.
    void setPrivateFile(std::function<PrivateFileActions()> actions) { m_host.privateFile = std::move(actions); }
    // A private window's undo manager for Undo and Redo, when they may use it; set before the window shows.
    void setChromeUndo(std::function<std::shared_ptr<platform::UndoManager>()> undo)
    {
        m_host.chromeUndo = std::move(undo);
    }
    // The window's link preview, as the window's keys reach it: whether it shows, whether the
    // Escape now arriving goes to its page, and its dismissal.
    struct QuickLookKeys {
        std::function<bool()> shown;
        std::function<bool()> keepsEscape;
        std::function<void()> dismiss;
    };
    void setQuickLookKeys(QuickLookKeys keys) { m_quickLookKeys = std::move(keys); }
    // The window's menu bar, made once the content is shown in its main window.
    ChromiumPlenixMenus* menus() const { return m_menus; }
    // The window's hover preview over its plenix area.
    WindowFramePreview* framePreview() const { return m_framePreview; }
    // The window's tab rail; none without the real library session.
    frames::rail::WindowTabRail* tabRail() const { return m_tabRail.get(); }
    // Makes the sharing badge of the focused page's header; the header shown is made again.
    using FocusCaptureControl = std::function<QWidget*(const library::FrameTarget& target, QWidget* parent)>;
    void setFocusCaptureControl(FocusCaptureControl make);
    // Escape closes a tab's sharing popover through this; false when none is open.
    void setSharingEscape(std::function<bool()> dismiss) { m_sharingEscape = std::move(dismiss); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModelBinding m_binding;
    NativeContentBridge m_bridge;
    BrowserContent* m_content;
    WindowFeedback& m_feedback;
    std::unique_ptr<frames::rail::WindowTabRail> m_tabRail;
    std::unique_ptr<ContentBookmarksDock> m_bookmarksDock;
    // The window's one bookmark drag, shared with the views that carry it.
    std::shared_ptr<bookmarks::BookmarkDragSession> m_bookmarkDrag;
    bookmarks::BookmarkAdditionHost* m_additionHost = nullptr;
    // The hover preview over the plenix area; it goes with that area.
    QPointer<WindowFramePreview> m_framePreview;
    std::vector<library::ObservationToken> m_additionSituation;
    std::vector<library::ObservationToken> m_observations;

    WindowHostCommands m_host;
    QuickLookKeys m_quickLookKeys;
    FocusCaptureControl m_focusCapture;
    std::function<bool()> m_sharingEscape;
    // The content blocker's entries in a frame header's menu.
    void addBlockerEntries(QMenu& menu, const library::FrameTarget& target, bool compact);
    QPointer<ChromiumPlenixMenus> m_menus;
    std::unique_ptr<ShortcutParts> m_shortcutParts;
    std::unique_ptr<WindowShortcutMonitor> m_shortcuts;
    // The test runs' pinch script, played by F18; none outside them.
    std::unique_ptr<frames::PinchEventFixture> m_pinchFixture;

    void installMenus();
    void installBookmarkDrag(BrowserModel& model, bookmarks::BookmarkDragSpace space);
    // The board's frame headers and the focused page's header.
    void installHeaders(BrowserModel& model);
    void watchAdditionSituation();
    MenuSources menuSources();
    void addUndoSources(MenuSources& sources);
    FrameMenuItems frameItems();
    ShortcutScene shortcutScene();
};

} // namespace plenix::window::content
