#pragma once

// The window's side of its quick look: which focus-mode frame may open one, opening it in the
// window's panel for a link the page reports or for the menu's command, keeping the page's link
// watcher on the right frame, and what follows once the preview ends (focus given back, the kept
// frame focused, the opened-tab feedback). The preview itself, its page and its view are the
// host's, reached through `ContentQuickLook`. Main thread only.

#include "app/commandbar/panel/BrowserPanelPresentation.h"
#include "app/window/WindowCommands.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace plenix::window::content {

// What the window's link preview offers its content.
class ContentQuickLook {
public:
    enum class KeepDisposition { background, fullScreen };
    struct KeptTab {
        library::FrameIdentity id;
        KeepDisposition disposition = KeepDisposition::background;
    };
    // Told once when the preview ends, with the tab it was kept as, if any.
    using Dismiss = std::function<void(const std::optional<KeptTab>&)>;

    virtual ~ContentQuickLook() = default;
    // The preview holds a page, shown or still closing.
    virtual bool hasPage() const = 0;
    // Watches the links of the source's live page (none: no page); `open` gets a held link's box.
    virtual void watch(const std::optional<FrameTarget>& source, std::function<void(QRectF)> open) = 0;
    // Shows the preview of the source's link at `origin`, or of its fixture without one.
    virtual void open(const FrameTarget& source, const std::optional<QRectF>& origin, Dismiss dismiss) = 0;
    virtual void close() = 0;
    // Ends the preview without its exit and without telling its dismiss handler.
    virtual void retire() = 0;
};

// What the quick-look rules read, taken at one moment.
struct QuickLookSourceInputs {
    bool quickLookHasPage = false;
    std::optional<FrameTarget> focusedWebpage;
    bool canPresentCommandBar = false;
    SwitcherPhase switcher = SwitcherPhase::idle;
    PanelPhase panel = PanelPhase::hidden;
    // The frame of the panel's quick look while the panel is not hidden.
    std::optional<FrameTarget> panelQuickLook;
    // Either focus-mode edge bar is held.
    bool edgeBarHeld = false;
};

// The frame a quick look may open for: the focus-mode frame, while no preview holds a page, the
// command bar could be shown, the switcher is not under way and the panel is hidden or is this
// frame's quick look closing.
std::optional<FrameTarget> quickLookSource(const QuickLookSourceInputs& in);
// The frame whose links the shortcut watches: the quick-look source, only while the panel is
// hidden and no edge bar is held.
std::optional<FrameTarget> linkShortcutSource(const QuickLookSourceInputs& in);

class WindowQuickLook {
public:
    struct Window {
        commandbar::BrowserPanelPresentation* panel = nullptr;
        std::function<commandbar::PanelBridge*()> bridge;
        std::function<WindowSnapshot()> snapshot;
        // The window is key with no sheet, and no application-modal window is up.
        std::function<bool()> windowFree;
        // Puts both focus-mode edge bars back; whether one is held the snapshot says.
        std::function<void()> resetEdgeBars;
        // Moves focus mode to the kept frame as related to `from`; false when it cannot.
        std::function<bool(const library::FrameIdentity& kept, const FrameTarget& from)> focusKeptFrame;
        std::function<void(const FrameTarget&)> switchFocusFrame;
        std::function<void(const library::FrameIdentity&)> presentOpenedTab;
        // Runs an action on the next main-queue turn.
        std::function<void(std::function<void()>)> post;
    };

    explicit WindowQuickLook(Window window);
    ~WindowQuickLook();

    // The host's preview, once the window has one; none detaches it.
    void attach(ContentQuickLook* quickLook);
    bool attached() const { return m_quickLook != nullptr; }
    // The preview holds a page, shown or still closing.
    bool hasPage() const { return m_quickLook && m_quickLook->hasPage(); }

    std::optional<FrameTarget> quickLookSource() const;
    std::optional<FrameTarget> linkShortcutSource() const;
    // Opens the panel's quick look of `target` and its preview; nothing unless it is the source.
    void openQuickLook(const FrameTarget& target, const std::optional<QRectF>& origin);
    // Hands the link watcher its source: none unless `active` and the window is free.
    void watchLinkShortcut(bool active);
    // Re-arms the watcher on the next turn when the link shortcut's source is then not what it
    // was last handed. Never at once: a change may come from inside the watcher's own call.
    void rearm();
    // The focus-mode frame changed: a quick look of another frame ends without giving focus back.
    void focusChanged();
    // Closes the shown preview through its exit.
    void close();
    // The menu's quick-look command: the focus-mode frame's preview without a link.
    std::optional<FrameNavigationAction> quickLookPreview();

private:
    QuickLookSourceInputs inputs() const;
    void dismissed(const FrameTarget& target, const std::optional<ContentQuickLook::KeptTab>& kept);
    void followUp(const FrameTarget& target, const std::optional<ContentQuickLook::KeptTab>& kept);
    bool reduced() const;
    std::optional<library::PlenixIdentity> selected() const;

    Window m_window;
    ContentQuickLook* m_quickLook = nullptr;
    // The source last handed to the watcher; none before the first hand-over.
    std::optional<std::optional<FrameTarget>> m_watched;
    std::optional<FrameTarget> m_focused;
    bool m_rearmPosted = false;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::window::content
