#pragma once

// The window's recent-tab switcher joined to its window: the one session of the window
// content, the routing of the window's keys and clicks into it, the panel in the window's
// panel slot, and the menu values that switch in one step or preview the panel. Main thread only.

#include "app/window/FrameMenuItems.h"
#include "app/window/WindowCommands.h"
#include "app/window/WindowServices.h"
#include "app/window/switcher/TabSwitcherViews.h"
#include "app/window/content/TabSwitchRouting.h"
#include "app/window/switcher/TabSwitcherSession.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace plenix::commandbar {
class BrowserPanelPresentation;
class PanelBridge;
} // namespace plenix::commandbar

namespace plenix::library {
class PlenixLibrarySession;
} // namespace plenix::library

namespace plenix::themes {
struct ResolvedTheme;
} // namespace plenix::themes

namespace plenix::window::switcher {
class TabSwitcherPreview;
}

namespace plenix::window::content {

class WindowTabSwitcher final : private TabSwitchTarget {
public:
    // What the switcher reads and asks of its window; everything outlives it.
    struct Window {
        QWidget* content = nullptr; // the panel's parent, covering the window's content
        commandbar::BrowserPanelPresentation* panel = nullptr;
        std::function<commandbar::PanelBridge*()> bridge;
        library::PlenixLibrarySession* library = nullptr;
        // Where the cards' covers come from; none shows placeholders.
        WindowArtwork* artwork = nullptr;
        std::function<WindowSnapshot()> snapshot;
        // Closes the window's panel, finishing the switcher without a choice.
        std::function<void()> dismissCommandBar;
        std::function<void()> cancelTabActivation;
        std::function<bool()> pageHasMarkedText;
        // Where the gesture's phase is published for the window's other parts.
        std::function<void(SwitcherPhase)> phaseChanged;
    };

    WindowTabSwitcher(Window window,
        switcher::TabSwitcherSession::Time time = switcher::TabSwitcherSession::Time::system());
    ~WindowTabSwitcher() override;

    switcher::TabSwitcherSession& session() { return m_session; }
    // A window event; true when the switcher took it.
    bool route(const QEvent& event);
    // The window resigned key: nothing is owed and the gesture ends without a choice.
    void windowResignedKey();
    // Ends the gesture without a choice.
    void cancel();
    // Keeps the session's live source that of the library, ending a gesture over an old one.
    void followLiveSource();

    // The frame menu's one-step switch and the development menu's preview.
    TabSwitcherActions tabSwitcherCommands();
    std::optional<FrameNavigationAction> switcherPreviewCommand();

    // The panel's view while the window's panel hosts the switcher; made or removed by the window.
    void mountPanel(const themes::ResolvedTheme& theme, bool reduced);
    void unmountPanel();
    QWidget* panelView() const { return m_panelView; }

    // The tab the window shows: the focused page, else the selected one.
    std::optional<library::FrameIdentity> currentTabID() const;
    bool tabShortcutAvailable() const override;

private:
    // The routing's view of the window.
    SwitcherPhase phase() const override;
    bool pageHasMarkedText() const override;
    bool trayShown() const override;
    bool trayContains(QPoint point) const override;
    void dismissCommandBar() override;
    void cancelTabActivation() override;
    bool press(TabSwitchDirection direction, std::uint64_t timestamp) override;
    bool finish(bool choosing) override;

    std::shared_ptr<commandbar::CommandBarLiveSource> liveSource() const;
    std::size_t candidateCount() const;
    bool panelHostsSwitcher() const;
    void showTabTray();
    void activateTab(const switcher::VisitedTab& tab);

    // The cards' covers from the window's artwork.
    class Covers final : public switcher::TabSwitcherCovers {
    public:
        explicit Covers(WindowArtwork& artwork)
            : m_artwork(artwork)
        {
        }
        bool previewReady(const library::FrameIdentity& frame) override { return m_artwork.previewReady(frame); }
        void cachedCover(const switcher::VisitedTab& tab, std::function<void(QImage)> done) override
        {
            m_artwork.cachedCover(tab.frame.id, tab.frame.artifact, tab.frame.address, tab.document, nullptr,
                std::move(done));
        }

    private:
        WindowArtwork& m_artwork;
    };

    Window m_window;
    std::unique_ptr<Covers> m_covers;
    switcher::TabSwitcherSession m_session;
    TabSwitchRouting m_routing {*this};
    library::ObservationToken m_phaseWatch;
    QPointer<QWidget> m_panelView;
    bool m_mounting = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace plenix::window::content
