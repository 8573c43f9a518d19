#pragma once

// The plenix area of a browser window and what floats over it. Before the browser runtime and
// the library are ready it shows a progress or failure state instead. It keeps the native
// plenix view's camera fit insets and measured viewport in step with its layout.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointer>
#include <QWidget>

#include "app/bookmarks/WindowFeedback.h"
#include "app/window/FramePresentation.h"
#include "app/window/content/ContentDownloads.h"
#include "app/window/content/ContentRules.h"
#include "app/window/content/ThemeFlow.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace plenix::uikit {
class ChromeTooltipLabel;
}

namespace plenix::library {
class PlenixLibrarySession;
}

namespace plenix::frames {
class FocusEdgeBarHost;
}

namespace plenix::frames::zoom {
class PlenixZoomControls;
}

namespace plenix::frames::rail {
class FrameNavigationBar;
}

namespace plenix::bookmarks::dock {
class BookmarksDock;
}

namespace plenix::sheets {
class PlenixUnloadPrompt;
} // namespace plenix::sheets

namespace plenix::island {
class PlenixIsland;
class PlenixIslandPlace;
class PlenixSwipePresentation;
} // namespace plenix::island

namespace plenix::frames {
class WebFrameHeaders;
class FocusedPageHeader;
} // namespace plenix::frames

namespace plenix::window::controls {
class WindowControlReveal;
} // namespace plenix::window::controls

namespace plenix::window::content {

class ContentDownloads;

class BrowserRecovery;

// The native plenix view shown in the window. The bridge owns the view; this only parents
// and sizes it, and gives it back when it goes.
class BrowserSurface final : public QWidget {
    Q_OBJECT
public:
    BrowserSurface(ContentBridge& bridge, QWidget* parent);
    ~BrowserSurface() override;
    QWidget* hostView() const { return m_hostView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_hostView;
};

// The cluster in the bottom trailing corner: the feedback control's place, the link
// destination pill's place and the sharing control's place.
class TrailingUtilities final : public QWidget {
    Q_OBJECT
public:
    explicit TrailingUtilities(QWidget* parent);
    void apply(const TrailingLayout& layout, bool feedbackShown);
    const TrailingLayout& shownLayout() const { return m_layout; }
    // The size the cluster takes at the layout's paddings.
    QSize sizeHint() const override;
    QWidget* linkPill() const { return m_linkPill; }
    QWidget* sharingControl() const { return m_sharing; }
    QWidget* feedbackLayer() const { return m_feedback; }
    // The feedback button stands in its place at the trailing end of the cluster.
    void setFeedbackInstalled(bool installed);
    // The window's sharing control goes into its place, which takes the control's size while it
    // shows and the pointer there.
    void setSharingControl(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updatePointerArea();

    TrailingLayout m_layout;
    bool m_feedbackShown = false;
    bool m_feedbackInstalled = false;
    QWidget* m_feedback;
    QWidget* m_linkPill;
    QWidget* m_sharing;
    QPointer<QWidget> m_sharingControl;
};

// What the plenix content reads of the window content's own view state.
struct PlenixContentState {
    Observable<PanelPhase> commandBar {PanelPhase::hidden};
    Observable<SwitcherPhase> switcher {SwitcherPhase::idle};
    Observable<bool> swipeActive;
    Observable<bool> showsPlenixZoom {true};
    // Whether the plenix takes zoom commands now, and the window's zoom commands.
    Observable<bool> plenixZoomEnabled;
    std::function<PlenixZoomActions()> zoomActions;
    Observable<bool> feedbackEditing;
    Observable<bool> sharingCapture;
    // The tab rail's commands for the menus as it last published them, and a count of its
    // publications that readers observe.
    TabRailCommandValues tabRailCommands;
    Observable<std::uint64_t> tabRailCommandsRevision;
    // The frame whose inspector sheet shows.
    Observable<std::shared_ptr<FramePresentation>> inspectedFrame;
};

// The views that draw the window's pickups in the three places the content gives them: the
// connector guides, the outline guides and the cards; told the theme shown.
class PickupViews {
public:
    virtual ~PickupViews() = default;
    virtual void setTheme(const std::optional<themes::ResolvedTheme>& theme) = 0;
};

class PlenixContentView final : public QWidget {
    Q_OBJECT
public:
    // The margin around the clipped plenix area and its corner radius.
    static constexpr int areaMargin = 8;
    static constexpr double areaCornerRadius = 10;
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 320;

    PlenixContentView(ContentWindow& window, ContentCommands& commands, ContentBridge& bridge,
        PlenixContentState& state, QWidget* parent);
    ~PlenixContentView() override;

    const Readiness& shownReadiness() const { return m_readiness; }
    // The plenix area (inside the margins), present once the runtime and library are ready.
    QWidget* plenixArea() const { return m_area; }
    BrowserSurface* surface() const { return m_surface; }
    TrailingUtilities* trailingUtilities() const { return m_trailing; }
    // The theme shown, for the views that draw with it; none until the first theme applies.
    void setDisplayedTheme(const std::optional<Applied>& displayed);
    // The library session the plenix island switches; none, as in a private window, shows none.
    // The island's theme button picks through `theme`, the window's theme model.
    void setIslandLibrary(library::PlenixLibrarySession* session, themes::ThemePresentation* theme = nullptr,
        sheets::PlenixUnloadPrompt* unloadPrompt = nullptr);
    // The plenix island while it shows, and the window's swipe between plenixes once the
    // plenix area is built.
    island::PlenixIsland* plenixIsland() const;
    island::PlenixSwipePresentation* swipe() const;
    // Puts the window's feedback island over the board, with the actions of its notices.
    void installFeedbackIsland(bookmarks::BookmarkAdditionPresentation& presentation,
        bookmarks::WindowFeedback::Callbacks callbacks);
    bookmarks::WindowFeedback* feedbackIsland() const { return m_feedbackView; }
    // Makes the frame header overlay inside the plenix area of a board window; without one the
    // place stays empty.
    using FrameHeadersMaker = std::function<frames::WebFrameHeaders*(QWidget* area)>;
    void setFrameHeaders(FrameHeadersMaker make);
    frames::WebFrameHeaders* frameHeaders() const;
    // Makes the header of the page the window focuses (or is returning from) inside its place,
    // with the shown theme and the motion setting; none makes nothing there.
    using FocusedHeaderMaker =
        std::function<frames::FocusedPageHeader*(QWidget* parent, const themes::ResolvedTheme& theme, bool reduced)>;
    void setFocusedPageHeader(FocusedHeaderMaker make);
    // The focused page changed: its header is made again.
    void refreshFocusedHeader();
    frames::FocusedPageHeader* focusedPageHeader() const;
    // Makes the window's tab rail in its place once the plenix area is built; none leaves the
    // place empty.
    using TabRailFactory = std::function<frames::rail::FrameNavigationBar*(QWidget* parent)>;
    void setTabRail(TabRailFactory make);
    frames::rail::FrameNavigationBar* tabRail() const { return m_rail; }
    // Reveals the rail in focus mode while something holds it; none before the rail is made.
    frames::FocusEdgeBarHost* railEdge() const { return m_railEdge.get(); }
    // The bookmarks dock along the bottom edge, made once the plenix area is built.
    using BookmarksDockFactory = std::function<bookmarks::dock::BookmarksDock*(QWidget* parent)>;
    void setBookmarksDock(BookmarksDockFactory make);
    bookmarks::dock::BookmarksDock* bookmarksDock() const { return m_dockView; }
    // Makes the pickup views in their places once the plenix area is built.
    using PickupViewsMaker =
        std::function<std::unique_ptr<PickupViews>(QWidget* connector, QWidget* outline, QWidget* pickups)>;
    void setPickupViews(PickupViewsMaker make);
    PickupViews* pickupViews() const { return m_pickupViews.get(); }
    // The window's own buttons along the content's top; none before the plenix area is built.
    controls::WindowControlReveal* windowControls() const { return m_windowControls; }

    // The zoom strip while the plenix shows zoom and its theme is resolved.
    frames::zoom::PlenixZoomControls* zoomControls() const { return m_zoomControls; }
    // The downloads button with its flight layer and the panel's presentation state.
    ContentDownloads& downloadsControl() const { return *m_downloadsControl; }
    // What the window hands its downloads control: file actions, notices and the focus rail.
    void setDownloadsHost(ContentDownloads::Host host);

signals:
    // The trailing cluster exists from now on, with the feedback control's place.
    void trailingUtilitiesBuilt();
    // The island's theme picker opened or closed.
    void themePickerChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void refresh();
    void refreshZoom();
    void showReadiness(const Readiness& readiness);
    void buildPlenixArea();
    void layoutLayers();
    void reportFitInsets();
    void refreshTrailing();
    void refreshFocusLayers();
    void refreshIsland();
    void installTabRail();
    QWidget* place(const char* name);
    void makeFrameHeaders();
    void placeFocusedHeader();
    void reportFocusedHeader();
    void installRailEdge();
    void refreshFrameHeaders();
    void publishIslandRegion();
    void placeFeedbackIsland();
    void reportFeedbackIsland();

    ContentWindow& m_window;
    ContentCommands& m_commands;
    ContentBridge& m_bridge;
    PlenixContentState& m_state;
    std::optional<Applied> m_displayed;
    Readiness m_readiness {Readiness::Kind::opening, std::nullopt};
    bool m_readinessShown = false;

    QWidget* m_opening = nullptr;
    QWidget* m_unavailable = nullptr;
    QLabel* m_unavailableDetail = nullptr;
    QWidget* m_area = nullptr;
    BrowserSurface* m_surface = nullptr;
    QWidget* m_connectorGuides = nullptr;
    QWidget* m_outlineGuides = nullptr;
    QPointer<QWidget> m_frameHeaders;
    FrameHeadersMaker m_makeHeaders;
    QPointer<QWidget> m_headerOverlay; // the frame header overlay, once made
    QWidget* m_focusedHeader = nullptr;
    FocusedHeaderMaker m_makeFocusedHeader;
    QPointer<QWidget> m_focusedPage; // the header inside the place, while one is made
    // Reveals the tab rail in focus mode while something holds it.
    std::unique_ptr<frames::FocusEdgeBarHost> m_railEdge;
    // The focused header's place as last told to the host's log.
    std::string m_reportedFocusedHeader;
    QWidget* m_mediaPickups = nullptr;
    PickupViewsMaker m_makePickupViews;
    std::unique_ptr<PickupViews> m_pickupViews;
    QWidget* m_island = nullptr;
    library::PlenixLibrarySession* m_islandLibrary = nullptr;
    themes::ThemePresentation* m_islandTheme = nullptr;
    sheets::PlenixUnloadPrompt* m_islandPrompt = nullptr;
    island::PlenixIslandPlace* m_islandPlace = nullptr;
    QWidget* m_feedbackIsland = nullptr;
    bookmarks::WindowFeedback* m_feedbackView = nullptr;
    std::optional<std::pair<bookmarks::BookmarkAdditionPresentation*, bookmarks::WindowFeedback::Callbacks>>
        m_pendingFeedback;
    std::string m_reportedFeedback;
    uikit::ChromeTooltipLabel* m_incognito = nullptr;
    QWidget* m_tabRail = nullptr;
    TabRailFactory m_makeTabRail;
    BookmarksDockFactory m_makeDock;
    bookmarks::dock::BookmarksDock* m_dockView = nullptr;
    void installBookmarksDock();
    frames::rail::FrameNavigationBar* m_rail = nullptr;
    QWidget* m_recovery = nullptr;
    BrowserRecovery* m_recoveryNotices = nullptr;
    QWidget* m_dock = nullptr;
    frames::zoom::PlenixZoomControls* m_zoomControls = nullptr;
    QWidget* m_downloads = nullptr;
    ContentDownloads* m_downloadsControl = nullptr;
    std::optional<ContentDownloads::Host> m_downloadsHost;
    TrailingUtilities* m_trailing = nullptr;
    controls::WindowControlReveal* m_windowControls = nullptr;

    std::optional<EdgeInsets> m_reportedInsets;
    std::optional<QSize> m_reportedSize;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::window::content
