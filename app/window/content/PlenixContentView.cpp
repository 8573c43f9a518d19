/*
 * Builds the content of a browser window as a stack of sibling layers and keeps their visibility,
 * theme, input and geometry in step with observed values. The constructor's subscriptions run
 * refresh, which picks between the opening page, the unavailable page and the plenix area. The
 * area and its layers are built the first time the library is ready and are kept from then on;
 * factories and hosts handed in earlier are stored until that build. After it, refresh updates the
 * layers first and then has layoutLayers place them. The host view is borrowed from the bridge and
 * let go when its surface is destroyed.
 */
#include "app/window/content/PlenixContentView.h"

#include "app/bookmarks/dock/BookmarksDock.h"

#include "app/frames/focus/FocusEdgeBarHost.h"
#include "app/frames/focus/FocusedPageHeader.h"
#include "app/frames/header/FrameHeaders.h"
#include "app/uikit/UtilityPopover.h"

#include "app/frames/rail/FrameNavigationBar.h"
#include "app/frames/zoom/PlenixZoomControls.h"
#include "app/plenixes/island/PlenixIsland.h"
#include "app/plenixes/island/PlenixIslandPlace.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/window/content/BrowserRecovery.h"
#include "app/window/controls/WindowControlReveal.h"
#include "app/uikit/ViewEnvironment.h"
#include "platform/ExitStatus.h"
#include "platform/Log.h"
#include "app/window/content/ContentDownloads.h"

#include <QBoxLayout>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>

namespace plenix::window::content {
namespace {

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

} // namespace

BrowserSurface::BrowserSurface(ContentBridge& bridge, QWidget* parent)
    : QWidget(parent)
    , m_hostView(bridge.hostView())
{
    setObjectName(QStringLiteral("window.plenixSurface"));
    if (m_hostView) {
        m_hostView->setParent(this);
        m_hostView->setGeometry(rect());
        // Qt hides a widget when its parent changes, so the view has to be shown again after the
        // move.
        m_hostView->show();
    }
}

BrowserSurface::~BrowserSurface()
{
    // The bridge keeps the view for the window's life; it must not go with this widget.
    if (m_hostView && m_hostView->parentWidget() == this) {
        // Without a parent Qt treats the view as a window of its own. It stays hidden until
        // another surface adopts it and shows it.
        m_hostView->hide();
        m_hostView->setParent(nullptr);
    }
}

void BrowserSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_hostView)
        m_hostView->setGeometry(rect());
}

TrailingUtilities::TrailingUtilities(QWidget* parent)
    : QWidget(parent)
    , m_feedback(new QWidget(this))
    , m_linkPill(new QWidget(this))
    , m_sharing(new QWidget(this))
{
    setObjectName(QStringLiteral("window.trailingUtilities"));
    m_feedback->setObjectName(QStringLiteral("window.feedbackControl"));
    m_linkPill->setObjectName(QStringLiteral("window.linkDestination"));
    m_sharing->setObjectName(QStringLiteral("window.sharingControl"));
    // Places of controls that are not built yet: they take no room and no pointer input.
    for (QWidget* place : {m_feedback, m_linkPill, m_sharing}) {
        place->setAttribute(Qt::WA_TransparentForMouseEvents);
        place->setFixedSize(0, 0);
    }
    // The cluster starts out transparent to the pointer; updatePointerArea lifts this once a
    // control inside it has an area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QBoxLayout(QBoxLayout::TopToBottom, this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_linkPill, 0, Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_sharing, 0, Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_feedback, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* place = new QHBoxLayout(m_feedback);
    place->setContentsMargins(0, 0, 0, 0);
    // The layout moves the feedback place without a call into this class, so its move and resize
    // events are watched to keep the pointer mask on it.
    m_feedback->installEventFilter(this);
    apply(m_layout, false);
}

// Keeps the sharing place as large as its control and the pointer mask on the places as they move.
// The events are only observed: the result comes from the base class, so the watched widgets still
// handle them.
bool TrailingUtilities::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (watched == m_sharingControl
        && (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide || type == QEvent::LayoutRequest)) {
        // isVisibleTo asks for the control's own state below its place, so a control that is shown
        // inside a hidden cluster still gets its size. A hidden control makes the place 0 by 0 and
        // leaves no gap in the row.
        const QSize size = m_sharingControl->isVisibleTo(m_sharing) ? m_sharingControl->sizeHint() : QSize(0, 0);
        // Setting the control's geometry sends a resize event back into this filter. By then the
        // place already has the new size, so the nested pass skips this block and the recursion
        // ends.
        if (m_sharing->size() != size) {
            m_sharing->setFixedSize(size);
            m_sharingControl->setGeometry(QRect(QPoint(), size));
            updateGeometry();
        }
        updatePointerArea();
    }
    if ((watched == m_feedback || watched == m_sharing) && (type == QEvent::Move || type == QEvent::Resize))
        updatePointerArea();
    return QWidget::eventFilter(watched, event);
}

// Moves the control into the sharing place, which from here on accepts the pointer and takes its
// size from the control. The control must not be null.
void TrailingUtilities::setSharingControl(QWidget* control)
{
    m_sharingControl = control;
    control->setParent(m_sharing);
    m_sharing->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_sharing->installEventFilter(this);
    control->installEventFilter(this);
    // The control may send no event by itself at this point, so a layout request made by hand runs
    // the filter once and gives the place its first size.
    QEvent request(QEvent::LayoutRequest);
    eventFilter(control, &request);
}

// The cluster takes the pointer only where the feedback button stands; elsewhere it reaches
// the plenix view beneath.
void TrailingUtilities::updatePointerArea()
{
    QRegion area;
    if (m_feedbackInstalled && m_feedback->isVisibleTo(this))
        area += m_feedback->geometry();
    if (m_sharingControl && m_sharingControl->isVisibleTo(this) && !m_sharing->size().isEmpty())
        area += m_sharing->geometry();
    // With no area the whole cluster lets the pointer through. Otherwise the attribute is cleared
    // and the mask limits input to the places of the controls. A widget's mask clips its painting
    // as well, so something drawn outside these rectangles would not appear.
    setAttribute(Qt::WA_TransparentForMouseEvents, area.isEmpty());
    if (!area.isEmpty())
        setMask(area);
    else
        clearMask();
}

void TrailingUtilities::setFeedbackInstalled(bool installed)
{
    m_feedbackInstalled = installed;
    m_feedback->setAttribute(Qt::WA_TransparentForMouseEvents, !installed);
    // The place is the size of a utility popover's button.
    const int side = installed ? int(uikit::UtilityPopoverLayout::buttonWidth) : 0;
    m_feedback->setFixedSize(side, side);
    // Applies the last layout again, because the changed size of the place alters the size hint
    // and the pointer mask.
    apply(m_layout, m_feedbackShown);
}

// Takes over a layout as a whole, so it can be called again with the same values. Both arguments
// are kept, since setFeedbackInstalled applies them once more.
void TrailingUtilities::apply(const TrailingLayout& layout, bool feedbackShown)
{
    m_layout = layout;
    // The constructor installs a QBoxLayout on this widget, and the cast relies on it; another
    // kind of layout here would break the direction change.
    auto* row = static_cast<QBoxLayout*>(this->layout());
    row->setDirection(layout.axis == TrailingLayout::Axis::row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    row->setSpacing(int(std::lround(layout.spacing)));
    row->setContentsMargins(int(std::lround(layout.leadingPadding)), 0, int(std::lround(layout.trailingPadding)), 0);
    setMinimumHeight(int(std::lround(layout.minimumHeight)));
    m_feedbackShown = feedbackShown;
    // The feedback place needs both a displayed theme and a docked layout. In a layout that is not
    // docked it is hidden, and so it drops out of the pointer mask too.
    m_feedback->setVisible(feedbackShown && layout.docked);
    updatePointerArea();
    updateGeometry();
}

QSize TrailingUtilities::sizeHint() const
{
    const QSize contents = layout()->sizeHint();
    // The parent places the cluster by this hint and not through a layout, so the minimum height
    // has to be part of it. Contents 30 high with a minimum of 58 give a hint of 58.
    return {contents.width(), std::max(contents.height(), minimumHeight())};
}

// Builds the opening and unavailable pages at once and leaves the plenix area for later. The
// window, commands, bridge and state are held by reference and must outlive the view.
PlenixContentView::PlenixContentView(ContentWindow& window, ContentCommands& commands, ContentBridge& bridge,
    PlenixContentState& state, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_commands(commands)
    , m_bridge(bridge)
    , m_state(state)
{
    setObjectName(QStringLiteral("window.plenixContent"));
    setMinimumSize(minimumWidth, minimumHeight);

    m_opening = new QWidget(this);
    m_opening->setObjectName(QStringLiteral("window.openingLibrary"));
    {
        auto* stack = new QVBoxLayout(m_opening);
        stack->setSpacing(0);
        stack->addStretch();
        auto* progress = new QProgressBar(m_opening);
        // A range from 0 to 0 makes the bar a busy indicator without a percentage, as the length
        // of the load is not known.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(160);
        progress->setAccessibleName(QString::fromUtf8(openingLibraryText.data(), openingLibraryText.size()));
        auto* label = new QLabel(QString::fromUtf8(openingLibraryText.data(), openingLibraryText.size()), m_opening);
        label->setObjectName(QStringLiteral("window.openingLibrary.label"));
        stack->addWidget(progress, 0, Qt::AlignHCenter);
        stack->addWidget(label, 0, Qt::AlignHCenter);
        stack->addStretch();
    }

    m_unavailable = new QWidget(this);
    m_unavailable->setObjectName(QStringLiteral("window.unavailable"));
    {
        auto* stack = new QVBoxLayout(m_unavailable);
        stack->setSpacing(12);
        stack->addStretch();
        auto* headline =
            new QLabel(QString::fromUtf8(unavailableHeadline.data(), unavailableHeadline.size()), m_unavailable);
        headline->setObjectName(QStringLiteral("window.unavailable.headline"));
        QFont font = headline->font();
        font.setBold(true);
        headline->setFont(font);
        m_unavailableDetail = new QLabel(m_unavailable);
        m_unavailableDetail->setObjectName(QStringLiteral("window.unavailable.detail"));
        m_unavailableDetail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto* quit = new QPushButton(QString::fromUtf8(quitButtonText.data(), quitButtonText.size()), m_unavailable);
        quit->setObjectName(QStringLiteral("window.unavailable.quit"));
        connect(quit, &QPushButton::clicked, this, [this] {
            // Quitting from a library that did not open is a failed run, for whoever started it.
            if (m_window.runtimeStarted.peek() && m_window.operationError.peek())
                platform::requestExitStatus(1);
            if (m_commands.quit)
                m_commands.quit();
        });
        stack->addWidget(headline, 0, Qt::AlignHCenter);
        stack->addWidget(m_unavailableDetail, 0, Qt::AlignHCenter);
        stack->addWidget(quit, 0, Qt::AlignHCenter);
        stack->addStretch();
    }

    const auto observe = [this](const library::ObservableBase& value) {
        m_observations.push_back(value.subscribe([this] { refresh(); }));
    };
    observe(m_window.runtimeStarted);
    observe(m_window.load);
    observe(m_window.hasLibrary);
    observe(m_window.libraryReady);
    observe(m_window.operationError);
    observe(m_window.dockEntries);
    observe(m_window.bookmarkDragActive);
    observe(m_window.hasFocusedWebpage);
    observe(m_window.hasReturningFocusHeader);
    observe(m_state.showsPlenixZoom);
    observe(m_state.plenixZoomEnabled);
    observe(m_state.feedbackEditing);
    observe(m_state.sharingCapture);
    observe(m_state.commandBar);
    observe(m_window.selected);
    // Shows the values as they stand now. If the library is already ready, the whole plenix area
    // is built inside this constructor call.
    refresh();
}

PlenixContentView::~PlenixContentView()
{
    // The island reads the swipe presentation its place owns; both go before the rest.
    delete m_islandPlace;
}

// May be called before the plenix area exists. The three pointers are then only kept, and the
// refresh that builds the area hands them to the island place. They are borrowed and stored as
// given.
void PlenixContentView::setIslandLibrary(library::PlenixLibrarySession* session, themes::ThemePresentation* theme,
    sheets::PlenixUnloadPrompt* unloadPrompt)
{
    m_islandLibrary = session;
    m_islandTheme = theme;
    m_islandPrompt = unloadPrompt;
    refreshIsland();
    layoutLayers();
}

island::PlenixIsland* PlenixContentView::plenixIsland() const
{
    return m_islandPlace ? m_islandPlace->island() : nullptr;
}

island::PlenixSwipePresentation* PlenixContentView::swipe() const
{
    return m_islandPlace ? &m_islandPlace->swipe() : nullptr;
}

void PlenixContentView::refreshIsland()
{
    if (!m_islandPlace)
        return;
    // Only regular windows with a library have one; focus mode takes it out with its states.
    const bool focus = m_window.hasFocusedWebpage.peek() || m_window.hasReturningFocusHeader.peek();
    // A null library stands for showing no island, so private windows, focus mode and a window
    // without a session all take the same path.
    m_islandPlace->show(!m_window.isPrivate && !focus ? m_islandLibrary : nullptr, m_islandTheme, m_islandPrompt);
    if (m_window.testPlenixSwipeFraction)
        m_islandPlace->swipeOnceForTest(*m_window.testPlenixSwipeFraction);
}

void PlenixContentView::setBookmarksDock(BookmarksDockFactory make)
{
    m_makeDock = std::move(make);
    installBookmarksDock();
    layoutLayers();
}

// Runs from the setter and from the build of the plenix area, whichever comes last. It needs both
// the dock's place and the factory, and a dock that already exists is kept, so a later factory
// does not replace it.
void PlenixContentView::installBookmarksDock()
{
    if (!m_dock || m_dockView || !m_makeDock)
        return;
    m_dockView = m_makeDock(m_dock);
    if (!m_dockView)
        return;
    // The place takes the dock's size, so the plenix beside it keeps its pointer input.
    m_dock->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    connect(m_dockView, &bookmarks::dock::BookmarksDock::placed, this, [this] {
        // The dock's width decides how the trailing cluster is laid out, so the cluster is worked
        // out again before the layers get their places.
        refreshTrailing();
        layoutLayers();
        const QRect shown = m_dock->geometry();
        hostLog().debug("The bookmarks dock shows " + std::to_string(m_dockView->tiles().size()) + " bookmarks at "
            + std::to_string(shown.x()) + " " + std::to_string(shown.y()) + " " + std::to_string(shown.width()) + " "
            + std::to_string(shown.height()));
    });
    // The dock gets the window's width here as well, because no resize event needs to follow its
    // creation.
    m_dockView->setWindowWidth(width());
}

void PlenixContentView::setTabRail(TabRailFactory make)
{
    m_makeTabRail = std::move(make);
    installTabRail();
    layoutLayers();
}

// Works like installBookmarksDock: it needs the place and the factory, and it makes the rail once.
// The rail gets its inputs before it is shown, and the edge tracker is made last because its
// functions read the rail.
void PlenixContentView::installTabRail()
{
    if (!m_tabRail || m_rail || !m_makeTabRail)
        return;
    m_rail = m_makeTabRail(m_tabRail);
    if (!m_rail)
        return;
    // The place takes the rail's size, so the plenix around it keeps its pointer input.
    m_tabRail->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The rail decides its own rectangle, and the place follows it, so the place covers no more of
    // the plenix than the rail does.
    connect(m_rail, &frames::rail::FrameNavigationBar::placed, m_tabRail,
        [this](const QRect& rail) { m_tabRail->setGeometry(rail); });
    // The functions that feed the rail's content mostly read with get(), the observing read, so an
    // evaluation of the rail that calls them is tied to the values it used. Other code in this
    // class reads with peek() and relies on its own subscriptions.
    frames::rail::FrameNavigationBar::ContentInputs inputs;
    inputs.creation = [this] {
        return m_commands.newTabCommand ? m_commands.newTabCommand() : FrameNavigationAction {};
    };
    inputs.swipe = [this] {
        frames::rail::RailSwipe read;
        if (m_islandPlace) {
            auto& swipe = m_islandPlace->swipe();
            read.showsPreview = swipe.showsPreview.get();
            read.anchor = swipe.anchor.get();
            read.position = swipe.position.get();
        }
        return read;
    };
    // Rows are not used while the window's panel is up.
    inputs.canSelect = [this] { return m_state.commandBar.get() == PanelPhase::hidden; };
    inputs.reduceMotion = [this] { return uikit::accessibilityReduceMotion(this) || m_window.testReducesMotion; };
    inputs.onPlenix = [this] { return !m_window.hasFocusedWebpage.get() && !m_window.hasReturningFocusHeader.get(); };
    // The edge tracker is created after these inputs are set, so the rail can ask before it
    // exists; the answer is then false.
    inputs.focusRevealed = [this] { return m_railEdge && m_railEdge->tracking() && m_railEdge->revealed(); };
    inputs.bottomChromeExtent = [this] {
        return dockHeight(m_window.dockEntries.get(), m_window.bookmarkDragActive.get());
    };
    inputs.publish = [this](const frames::rail::RailCommands& commands) {
        TabRailCommandValues values;
        values.showTabsCommand = commands.showTabsCommand;
        // A rail that is not shown publishes no frame navigation. The empty optional also tells
        // the downloads button, here and in layoutLayers, that no rail is up.
        if (commands.shown)
            values.frameNavigation = FrameNavigationCommands {commands.frameNavigation.archive,
                commands.frameNavigation.reopen, commands.frameNavigation.bookmark};
        m_state.tabRailCommands = std::move(values);
        // The revision is raised after the commands are stored, so whoever reacts to it finds the
        // new values. The commands are a plain member and would not notify by themselves.
        m_state.tabRailCommandsRevision.set(m_state.tabRailCommandsRevision.peek() + 1);
        // The downloads button stays on screen while the rail shows.
        if (m_downloadsControl && m_area)
            m_downloadsControl->place(rect(),
                !m_window.hasFocusedWebpage.peek() && !m_window.hasReturningFocusHeader.peek(),
                m_state.tabRailCommands.frameNavigation.has_value());
    };
    m_rail->setContentInputs(std::move(inputs));
    m_rail->show();
    installRailEdge();
}

// Gives the edge tracker functions that read the rail and the window at each call, so it holds no
// copies that could grow stale when the rail moves or focus mode changes.
void PlenixContentView::installRailEdge()
{
    frames::FocusEdgeBarHost::Inputs edge;
    edge.edge = frames::FocusBarEdge::leading;
    edge.onPlenix = [this] { return !m_window.hasFocusedWebpage.peek() && !m_window.hasReturningFocusHeader.peek(); };
    // The tracker covers the rail's box where it last stood, with the passage hanging below it.
    edge.trackingBox = [this]() -> QRect {
        if (!m_rail || !m_tabRail || !window())
            return {};
        // The box is in the coordinates of the top-level window. With the place at 10, 40, a
        // tracking size of 50 by 300 and a passage of 20 below, the box is 50 wide and 320 high
        // from that point.
        const frames::rail::FocusRailHostValues& values = m_rail->hostValues();
        const QPoint at = m_tabRail->mapTo(window(), QPoint(0, 0));
        return QRect(at.x(), at.y(), int(values.tracking.width()), int(values.tracking.height() + values.passageBelow));
    };
    edge.passageBelow = [this] { return m_rail ? m_rail->hostValues().passageBelow : 0.0; };
    edge.revealedChanged = [this](bool revealed) {
        static const platform::Log log("local.plenix.browser", "Host");
        if (m_railEdge && m_railEdge->tracking())
            log.debug(revealed ? "The tab rail is revealed in focus mode" : "The tab rail is hidden in focus mode");
        if (m_rail)
            m_rail->refreshNow();
    };
    // Each focusable control of the rail is itself for the bar: its object name, else its address.
    edge.control = [this](const QWidget* widget) -> std::optional<std::string> {
        // A widget is not its own ancestor, so the place itself gives no control; only widgets
        // inside it do.
        if (!m_tabRail || !m_tabRail->isAncestorOf(widget))
            return std::nullopt;
        return widget->objectName().isEmpty() ? std::to_string(reinterpret_cast<std::uintptr_t>(widget))
                                              : widget->objectName().toStdString();
    };
    m_railEdge = std::make_unique<frames::FocusEdgeBarHost>([this] { return window(); }, std::move(edge));
}

QWidget* PlenixContentView::place(const char* name)
{
    // The place of a view that a later part of the window fills: no pixels, no pointer input.
    auto* container = new QWidget(this);
    container->setObjectName(QString::fromLatin1(name));
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt does not show a child that is added to a parent already on screen, so each place is shown
    // explicitly.
    container->show();
    return container;
}

// Runs once, from showReadiness. Siblings stack in the order they are created, so the order of the
// statements is the order of the layers, apart from those moved with stackUnder or raise. Several
// steps also need an earlier one: the rail and the island place need their containers, and the
// dock's first placement needs every layer.
void PlenixContentView::buildPlenixArea()
{
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("window.plenixArea"));
    m_surface = new BrowserSurface(m_bridge, m_area);
    // Right over the board, which paints every pixel under it.
    m_connectorGuides = new QWidget(m_area);
    m_connectorGuides->setObjectName(QStringLiteral("window.pickupGuides.connector"));
    m_outlineGuides = new QWidget(m_area);
    m_outlineGuides->setObjectName(QStringLiteral("window.pickupGuides.outline"));
    // The frame headers exist only where the user arranges frames.
    if (m_bridge.manualFrames()) {
        m_frameHeaders = new QWidget(m_area);
        m_frameHeaders->setObjectName(QStringLiteral("window.frameHeaders"));
    }
    m_focusedHeader = new QWidget(m_area);
    m_focusedHeader->setObjectName(QStringLiteral("window.focusedPageHeader"));
    // Empty places take no pointer input, so the plenix view under them gets it.
    for (QWidget* guides : {m_connectorGuides, m_outlineGuides, m_frameHeaders.data(), m_focusedHeader}) {
        // The frame header place is null in a window whose bridge has no manual frames.
        if (!guides)
            continue;
        guides->setAttribute(Qt::WA_TransparentForMouseEvents);
        guides->setAccessibleName(QString());
    }
    // The filter must be in place before the area gets its first size, because that resize event
    // rounds the corners, sizes the children and tells the bridge.
    m_area->installEventFilter(this);
    m_area->show();
    makeFrameHeaders();

    // Back to front.
    m_feedbackIsland = place("window.feedbackIsland");
    m_island = place("window.plenixIsland");
    if (m_pendingFeedback) {
        auto [presentation, callbacks] = std::move(*m_pendingFeedback);
        // The stored pair is moved out and cleared before the install. The install has to wait for
        // the switcher's island, under which it stacks the notice view.
        m_pendingFeedback.reset();
        installFeedbackIsland(*presentation, std::move(callbacks));
    }
    m_islandPlace = new island::PlenixIslandPlace(m_island, this,
        [this] { return uikit::accessibilityReduceMotion(this) || m_window.testReducesMotion; });
    // The host may be null, when the bridge offers no chrome scrolls.
    m_islandPlace->setChromeScrollHost(m_bridge.chromeScrollHost());
    connect(m_islandPlace, &island::PlenixIslandPlace::regionChanged, this, [this] { layoutLayers(); });
    // Other plenix interactions hold back while a swipe or click switch runs.
    m_observations.push_back(m_islandPlace->swipe().active.subscribe(
        [this] { m_state.swipeActive.set(m_islandPlace->swipe().active.peek()); }));
    m_tabRail = place("window.tabRail");
    installTabRail();
    if (m_window.recovery) {
        m_recoveryNotices = new BrowserRecovery(*m_window.recovery, this);
        m_recoveryNotices->setReduced(m_window.testReducesMotion);
        m_recovery = m_recoveryNotices;
    } else {
        m_recovery = place("window.recoveryNotices");
    }
    m_dock = place("window.bookmarksDock");
    m_trailing = new TrailingUtilities(this);
    m_trailing->show();
    // Sent in the middle of the build: the cluster exists, but the downloads, media pickups and
    // window controls do not. A handler may put its controls into the cluster, but must not cause
    // a layout of the layers, which uses the downloads and pickups without a check.
    emit trailingUtilitiesBuilt();
    m_downloads = place("window.downloads");
    m_downloadsControl = new ContentDownloads(this);
    // A host set before the control existed is handed over now; later calls to setDownloadsHost go
    // straight to the control.
    if (m_downloadsHost)
        m_downloadsControl->setHost(std::move(*m_downloadsHost));
    m_downloadsHost.reset();
    m_mediaPickups = place("window.mediaPickups");
    if (m_makePickupViews)
        m_pickupViews = m_makePickupViews(m_connectorGuides, m_outlineGuides, m_mediaPickups);
    // The window's buttons lie over everything else at the content's top.
    controls::WindowControlReveal::Options controlOptions;
    controlOptions.reduceMotion = [this] {
        return uikit::accessibilityReduceMotion(this) || m_window.testReducesMotion;
    };
    m_windowControls = new controls::WindowControlReveal(this, std::move(controlOptions));
    connect(m_windowControls, &controls::WindowControlReveal::revealedWidthChanged, this, [this](double width) {
        hostLog().debug("The window controls take " + std::to_string(int(width)) + " at the leading edge");
        if (frames::FocusedPageHeader* header = focusedPageHeader())
            header->setWindowControlsWidth(width);
    });
    connect(m_islandPlace, &island::PlenixIslandPlace::regionChanged, this, [this] { publishIslandRegion(); });
    connect(m_islandPlace, &island::PlenixIslandPlace::themePickerChanged, this,
        &PlenixContentView::themePickerChanged);
    m_windowControls->show();
    // Last: the dock places itself at once, which lays out every layer.
    installBookmarksDock();
    layoutLayers();
    // The bridge learns the insets here as well, since the build may run before refresh gets to
    // them. An unchanged value is not sent a second time.
    reportFitInsets();
}

void PlenixContentView::setPickupViews(PickupViewsMaker make)
{
    m_makePickupViews = std::move(make);
    if (!m_mediaPickups || !m_makePickupViews)
        return;
    // The old views are destroyed before the new ones are made, so two sets never share the same
    // three places.
    m_pickupViews.reset();
    m_pickupViews = m_makePickupViews(m_connectorGuides, m_outlineGuides, m_mediaPickups);
    // The new views missed earlier theme changes, so they get the displayed theme at once, or
    // none.
    if (m_pickupViews)
        m_pickupViews->setTheme(m_displayed ? std::optional(m_displayed->theme) : std::nullopt);
}

void PlenixContentView::setDownloadsHost(ContentDownloads::Host host)
{
    if (m_downloadsControl)
        m_downloadsControl->setHost(std::move(host));
    else
        m_downloadsHost = std::move(host);
}

// Makes the notice view once; a call after that changes nothing. A call before the plenix area
// exists is stored, and the build repeats it.
void PlenixContentView::installFeedbackIsland(bookmarks::BookmarkAdditionPresentation& presentation,
    bookmarks::WindowFeedback::Callbacks callbacks)
{
    if (m_feedbackView)
        return;
    // Made with the plenix area, which comes once the window's library is ready.
    if (!m_feedbackIsland) {
        // Only the address of the presentation is stored, so it has to stay alive until the area
        // is built and beyond, while the view uses it.
        m_pendingFeedback = std::make_pair(&presentation, std::move(callbacks));
        return;
    }
    m_feedbackView = new bookmarks::WindowFeedback(presentation, std::move(callbacks), this);
    m_feedbackView->setTrailingInset(16);
    m_feedbackView->setReduceMotion(uikit::accessibilityReduceMotion(this) || m_window.testReducesMotion);
    // Where the place was among the layers: above the board, below the switcher's island.
    m_feedbackView->stackUnder(m_island);
    m_feedbackView->show();
    connect(m_feedbackView, &bookmarks::WindowFeedback::noticePlaced, this, [this] { reportFeedbackIsland(); });
    connect(m_feedbackView, &bookmarks::WindowFeedback::actionRegionChanged, this, [this] {
        if (!m_windowControls)
            return;
        // The strip of window controls learns where the notice can be clicked. An empty region
        // clears the one it had.
        const auto region = m_feedbackView->actionRegion();
        m_windowControls->coordinator().setFeedbackActionRegion(region ? std::optional(QRectF(*region)) : std::nullopt);
    });
    placeFeedbackIsland();
}

// Gives the notice its area and the island to keep clear of. Called from layoutLayers, so it
// follows resizes, focus mode and changes of the island's region.
void PlenixContentView::placeFeedbackIsland()
{
    if (!m_feedbackView)
        return;
    // In focus mode no island is in the way; the notice sits lower instead.
    const bool chromeVisible = !m_window.hasFocusedWebpage.peek() && !m_window.hasReturningFocusHeader.peek();
    const int top = chromeVisible ? 0 : 44;
    std::optional<bookmarks::WindowFeedbackLayout::Island> avoided;
    if (island::PlenixIsland* shown = plenixIsland(); chromeVisible && shown && shown->region()) {
        // The region's top counts from the plenix area and the notice is laid out in the whole
        // content, so the area's offset is added. A region at 10 in an area that starts at 8 lies
        // at 18.
        const auto region = *shown->region();
        avoided = bookmarks::WindowFeedbackLayout::Island {region.width, region.height,
            region.top + (m_area ? m_area->y() : 0)};
    }
    m_feedbackView->setIsland(avoided);
    // In focus mode a content height of 600 leaves an area 556 high, starting at 44. A height
    // below 44 gives 0 and not a negative size.
    m_feedbackView->setArea(QRect(0, top, width(), std::max(0, height() - top)));
}

void PlenixContentView::reportFeedbackIsland()
{
    std::string line = "The feedback island shows nothing";
    if (uikit::ChromeTooltipLabel* label = m_feedbackView ? m_feedbackView->label() : nullptr) {
        // The label's bubble is in its own coordinates. It is rounded outwards to whole pixels and
        // then mapped into this view, so the log line gives the position in the content.
        const QRect bubble = label->bubbleRect().toAlignedRect().translated(label->mapTo(this, QPoint(0, 0)));
        // A private window tells only its own notices; the others may name its pages.
        const bool told = !m_window.isPrivate || label->objectName() == QStringLiteral("window.inputNotice");
        line = "The feedback island shows \u201c"
            + (told ? label->content().text.toStdString() : std::string("a private notice")) + "\u201d ("
            + label->objectName().toStdString() + ") at " + std::to_string(bubble.x()) + ","
            + std::to_string(bubble.y()) + " " + std::to_string(bubble.width()) + "x" + std::to_string(bubble.height())
            + " in " + std::to_string(width());
        if (island::PlenixIsland* shown = plenixIsland(); shown && shown->region())
            line += ", island " + std::to_string(int(shown->region()->width)) + "x"
                + std::to_string(int(shown->region()->height)) + " at "
                + std::to_string(int(shown->region()->top + (m_area ? m_area->y() : 0)));
    }
    // Placement runs often with the same outcome, so a line is logged only when it differs from
    // the last one.
    if (line == m_reportedFeedback)
        return;
    m_reportedFeedback = line;
    hostLog().debug(line);
}

void PlenixContentView::publishIslandRegion()
{
    if (!m_windowControls)
        return;
    // The island's region counts from the plenix area's top; the strip's from the content's.
    std::optional<island::PlenixIslandWindowRegion> region;
    if (island::PlenixIsland* shown = plenixIsland(); shown && shown->region()) {
        region = *shown->region();
        region->top += m_area ? m_area->y() : 0;
    }
    // An empty region is passed on too, so the coordinator forgets an island that is gone.
    m_windowControls->coordinator().setIslandRegion(region);
}

// Takes the theme the window shows, or none, and hands it to every layer that draws with one. It
// can arrive before the layers exist: the checks skip those that are missing, and showReadiness
// calls this again after the build.
void PlenixContentView::setDisplayedTheme(const std::optional<Applied>& displayed)
{
    m_displayed = displayed;
    if (m_window.isPrivate && m_displayed && m_area) {
        uikit::ChromeTooltipLabel::Content content {QStringLiteral("Incognito mode"), uikit::ChromeTooltipSize::small,
            m_displayed->theme, uikit::ChromeTooltipLabel::Format::capsule, QIcon(), std::nullopt};
        if (!m_incognito) {
            m_incognito = new uikit::ChromeTooltipLabel(std::move(content), this);
            m_incognito->setObjectName(QStringLiteral("window.incognito.indicator"));
            m_incognito->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_incognito->show();
        } else {
            m_incognito->setContent(std::move(content));
        }
    }
    if (m_pickupViews)
        m_pickupViews->setTheme(m_displayed ? std::optional(m_displayed->theme) : std::nullopt);
    if (m_connectorGuides) {
        // The pickup guides show only once a theme is applied.
        m_connectorGuides->setVisible(m_displayed.has_value());
        // The two guide places are built together, so the check of the first one covers both.
        m_outlineGuides->setVisible(m_displayed.has_value());
    }
    if (m_recoveryNotices)
        m_recoveryNotices->setTheme(m_displayed ? std::optional(m_displayed->theme) : std::nullopt);
    // The island and its popovers draw with the shown theme; without one it shows nothing.
    if (m_island)
        uikit::setBrowserTheme(m_island, m_displayed ? std::optional(m_displayed->theme) : std::nullopt);
    // The trailing cluster is updated before the layout because its size hint depends on the theme
    // being there, and layoutLayers places it by that hint.
    refreshTrailing();
    refreshFocusLayers();
    layoutLayers();
    // The rail's New Tab reads whether a theme shows.
    if (m_rail)
        m_rail->refreshNow();
}

// Brings everything in line with the current values, whichever of them changed. Readiness comes
// first, since it may build the area that the remaining steps need; the layout comes last, since
// it reads sizes that those steps set.
void PlenixContentView::refresh()
{
    const Readiness next = readiness(m_window.runtimeStarted.peek(), m_window.hasLibrary.peek(),
        m_window.libraryReady.peek(), m_window.operationError.peek(), m_window.load.peek());
    // The flag forces the first pass. A default Readiness already means a shown plenix without
    // detail, so a window whose library is ready from the start would compare equal and never
    // build its area.
    if (!m_readinessShown || next != m_readiness)
        showReadiness(next);
    if (m_area) {
        reportFitInsets();
        refreshTrailing();
        refreshFocusLayers();
        // The steps from here on also set right what showReadiness just made visible, such as zoom
        // controls that should stay hidden.
        refreshIsland();
        refreshZoom();
        m_downloadsControl->refresh(m_window.downloads, uikit::browserThemeRef(this),
            uikit::accessibilityReduceMotion(this) || m_window.testReducesMotion);
        layoutLayers();
    }
}

// The zoom controls need the setting, a theme, the actions and a window outside focus mode. They
// are made the first time all four hold and are only hidden afterwards, so they keep their place
// among the layers.
void PlenixContentView::refreshZoom()
{
    const std::optional<themes::ResolvedTheme>& theme = uikit::browserThemeRef(this);
    const bool onPlenix = !m_window.hasFocusedWebpage.peek() && !m_window.hasReturningFocusHeader.peek();
    const bool shown = m_state.showsPlenixZoom.peek() && theme && m_state.zoomActions && onPlenix;
    if (!shown) {
        if (m_zoomControls)
            m_zoomControls->hide();
        return;
    }
    if (!m_zoomControls) {
        m_zoomControls = new frames::zoom::PlenixZoomControls(m_state.zoomActions(), *theme, this);
        // Over the plenix and the dock, under the trailing cluster and the downloads.
        m_zoomControls->stackUnder(m_trailing);
        hostLog().debug("The window shows its zoom controls");
    } else {
        // The actions are fetched again on every refresh, so the controls work with the current
        // ones and not those from their creation.
        m_zoomControls->setActions(m_state.zoomActions());
        m_zoomControls->setTheme(*theme);
    }
    m_zoomControls->setEnabled(m_state.plenixZoomEnabled.peek());
    m_zoomControls->show();
}

// Theme and reduced motion come from the view environment, which has no subscription here. When it
// changes, the zoom controls and the downloads are updated, as they take their theme from it; the
// event then goes on to the base class.
bool PlenixContentView::event(QEvent* event)
{
    if (event->type() == uikit::EnvironmentChangeEvent::eventType() && m_area) {
        refreshZoom();
        m_downloadsControl->refresh(m_window.downloads, uikit::browserThemeRef(this),
            uikit::accessibilityReduceMotion(this) || m_window.testReducesMotion);
    }
    return QWidget::event(event);
}

void PlenixContentView::showReadiness(const Readiness& readiness)
{
    m_readiness = readiness;
    m_readinessShown = true;
    m_opening->setVisible(readiness.kind == Readiness::Kind::opening);
    m_unavailable->setVisible(readiness.kind == Readiness::Kind::unavailable);
    m_unavailableDetail->setVisible(readiness.detail.has_value());
    m_unavailableDetail->setText(QString::fromStdString(readiness.detail.value_or(std::string())));
    if (readiness.kind == Readiness::Kind::plenix && !m_area) {
        buildPlenixArea();
        // The theme may have arrived before there were layers to take it. The argument is
        // m_displayed itself, so the value stays and only its effects are applied.
        setDisplayedTheme(m_displayed);
    }
    if (m_area) {
        // Once built the area stays; it is hidden while the window is not ready again.
        const bool shown = readiness.kind == Readiness::Kind::plenix;
        // Hides or shows every direct child except the two state pages, so a layer added later is
        // covered without being listed. The incognito label also needs a theme. Showing ignores a
        // layer's own conditions, which the steps after this one in refresh apply again.
        for (QObject* child : children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && widget != m_opening && widget != m_unavailable)
                widget->setVisible(shown && (widget != m_incognito || m_displayed));
        }
    }
    layoutLayers();
}

void PlenixContentView::reportFitInsets()
{
    const EdgeInsets insets =
        cameraFitInsets(dockHeight(m_window.dockEntries.peek(), m_window.bookmarkDragActive.peek()));
    // The dock's values and the library's trigger many refreshes, but the bridge hears only of
    // insets that differ from the last ones sent.
    if (m_reportedInsets == insets)
        return;
    m_reportedInsets = insets;
    m_bridge.updateCameraFitInsets(insets);
}

// Divides the top of the area between the frame headers and the focused page's header. While a
// header is returning, the frames are no longer focused, so both are visible until it has arrived.
void PlenixContentView::refreshFocusLayers()
{
    if (!m_area)
        return;
    const bool focused = m_window.hasFocusedWebpage.peek();
    if (m_railEdge)
        m_railEdge->update();
    // Headers of the plenix step aside in focus mode, where the focused page's header shows.
    if (m_frameHeaders)
        m_frameHeaders->setVisible(!focused);
    refreshFrameHeaders();
    m_focusedHeader->setVisible(m_displayed && (focused || m_window.hasReturningFocusHeader.peek()));
    // Has to follow the line that sets the visibility, because placeFocusedHeader reads that state
    // to decide whether a header exists at all.
    placeFocusedHeader();
    m_mediaPickups->setVisible(m_displayed.has_value());
}

void PlenixContentView::setFocusedPageHeader(FocusedHeaderMaker make)
{
    m_makeFocusedHeader = std::move(make);
    refreshFocusedHeader();
}

frames::FocusedPageHeader* PlenixContentView::focusedPageHeader() const
{
    return static_cast<frames::FocusedPageHeader*>(m_focusedPage.data());
}

void PlenixContentView::refreshFocusedHeader()
{
    // Another page focused: its own header, with its own hover and focus state.
    delete m_focusedPage;
    placeFocusedHeader();
}

// Creates, updates or deletes the focused page's header so that it matches the place's visibility,
// the theme and the maker. Calling it again without a change only sets the theme and geometry once
// more.
void PlenixContentView::placeFocusedHeader()
{
    if (!m_area)
        return;
    // Visibility is asked relative to the area, so a header is kept while the area itself is
    // hidden.
    const bool shown = m_focusedHeader->isVisibleTo(m_area) && m_displayed && m_makeFocusedHeader;
    if (!shown) {
        delete m_focusedPage;
    } else if (!m_focusedPage) {
        m_focusedPage = m_makeFocusedHeader(m_focusedHeader, m_displayed->theme,
            uikit::accessibilityReduceMotion(this) || m_window.testReducesMotion);
        if (m_focusedPage) {
            // The window controls may have been revealed before this header existed, and their
            // signal reports only changes, so the current width is handed over here.
            if (m_windowControls)
                focusedPageHeader()->setWindowControlsWidth(m_windowControls->revealedWindowControlsWidth());
            hostLog().debug("The focused page header leads its content by "
                + std::to_string(int(focusedPageHeader()->contentLeading())));
            m_focusedPage->show();
        }
    } else {
        focusedPageHeader()->setTheme(m_displayed->theme);
    }
    // The place takes the pointer only while it holds a header, 36 high.
    m_focusedHeader->setAttribute(Qt::WA_TransparentForMouseEvents, !m_focusedPage);
    const int height = m_focusedPage ? frames::FocusedPageHeader::height : 0;
    m_focusedHeader->setGeometry(0, 0, m_area->width(), height);
    if (m_focusedPage)
        m_focusedPage->setGeometry(0, 0, m_area->width(), height);
    // Keeps the header above its siblings in the area, including a frame header overlay that was
    // made after it.
    m_focusedHeader->raise();
    reportFocusedHeader();
}

void PlenixContentView::reportFocusedHeader()
{
    static const platform::Log log("local.plenix.browser", "Host");
    // The text is built only when it will be written, as this runs with each placement of the
    // header.
    if (!log.isEnabled(platform::LogLevel::debug))
        return;
    std::string line = "The focused page header is hidden";
    if (m_focusedPage) {
        const QPoint at = m_focusedHeader->mapTo(window(), QPoint());
        line = "The focused page header is over " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " "
            + std::to_string(m_focusedHeader->width()) + "x" + std::to_string(m_focusedHeader->height());
    }
    if (line == m_reportedFocusedHeader)
        return;
    m_reportedFocusedHeader = line;
    log.debug(line);
}

void PlenixContentView::setFrameHeaders(FrameHeadersMaker make)
{
    m_makeHeaders = std::move(make);
    makeFrameHeaders();
}

frames::WebFrameHeaders* PlenixContentView::frameHeaders() const
{
    return static_cast<frames::WebFrameHeaders*>(m_headerOverlay.data());
}

// Replaces the empty frame header place with the real overlay, once, when both the area and the
// maker are there. In a window without manual frames the place is null and no overlay is made.
void PlenixContentView::makeFrameHeaders()
{
    if (!m_area || !m_frameHeaders || m_headerOverlay || !m_makeHeaders)
        return;
    // The overlay takes the empty place's spot, under the focused page's header.
    frames::WebFrameHeaders* made = m_makeHeaders(m_area);
    if (!made)
        return;
    m_headerOverlay = made;
    delete m_frameHeaders;
    // From here both pointers name the same widget, so the code that sizes and hides the place now
    // acts on the overlay. Without this the overlay would miss later resizes.
    m_frameHeaders = m_headerOverlay;
    m_frameHeaders->stackUnder(m_focusedHeader);
    // The area's resize event may already be over, so the overlay takes the current size itself.
    m_frameHeaders->setGeometry(QRect(QPoint(0, 0), m_area->size()));
    m_frameHeaders->show();
    const auto observe = [this](const library::ObservableBase& value) {
        // These values decide whether the headers accept input, and the swipe is not among those
        // the constructor follows. The early return above keeps the subscriptions from being made
        // twice.
        m_observations.push_back(value.subscribe([this] { refreshFrameHeaders(); }));
    };
    observe(m_state.commandBar);
    observe(m_state.swipeActive);
    observe(m_window.hasFocusedWebpage);
    observe(m_window.bookmarkDragActive);
    refreshFrameHeaders();
}

void PlenixContentView::refreshFrameHeaders()
{
    frames::WebFrameHeaders* headers = frameHeaders();
    if (!headers)
        return;
    headers->setTheme(m_displayed ? std::optional(m_displayed->theme) : std::nullopt);
    // The headers react only when nothing else owns the pointer: no focused page, no open panel,
    // no swipe and no bookmark drag. One of them is enough to turn input off.
    headers->setAcceptsInput(!m_window.hasFocusedWebpage.peek() && m_state.commandBar.peek() == PanelPhase::hidden
        && !m_state.swipeActive.peek() && !m_window.bookmarkDragActive.peek());
}

// Gathers what the layout rule needs, applies the result and sets whether the cluster is enabled.
// It does not move the cluster; callers follow it with layoutLayers, which does.
void PlenixContentView::refreshTrailing()
{
    if (!m_trailing)
        return;
    TrailingInputs inputs;
    inputs.showsPlenixZoom = m_state.showsPlenixZoom.peek();
    inputs.isPrivate = m_window.isPrivate;
    inputs.inFocus = m_window.hasFocusedWebpage.peek() || m_window.hasReturningFocusHeader.peek();
    inputs.feedbackEditing = m_state.feedbackEditing.peek();
    inputs.sharingCapture = m_state.sharingCapture.peek();
    inputs.windowWidth = width();
    // The width is computed from the entry count and the window's width and not read from the dock
    // widget, so it does not wait for the dock to place itself. Without a dock view it is 0.
    inputs.dockWidth = m_dockView
        ? bookmarks::dock::dockWidth(std::int64_t(m_window.dockEntries.peek()), width(), bookmarks::dock::utilityExtent)
        : 0;
    m_trailing->apply(trailingLayout(inputs), m_displayed.has_value());
    // The controls of the cluster are disabled while the window panel is shown.
    m_trailing->setEnabled(m_state.commandBar.peek() == PanelPhase::hidden);
}

void PlenixContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cluster's layout depends on the window's width, so it is chosen anew before the layers
    // are placed.
    refreshTrailing();
    layoutLayers();
}

// Reacts to a new size of the plenix area, whichever call caused it: it cuts the rounded corners,
// sizes the children and then tells the bridge.
bool PlenixContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), areaCornerRadius, areaCornerRadius);
        // A mask works in whole pixels, so the rounded outline is turned into an integer polygon.
        // It clips the children as well, the host view among them.
        m_area->setMask(QRegion(clip.toFillPolygon().toPolygon()));
        for (QWidget* child : {static_cast<QWidget*>(m_connectorGuides), static_cast<QWidget*>(m_surface),
                 static_cast<QWidget*>(m_outlineGuides), static_cast<QWidget*>(m_frameHeaders)}) {
            // The frame header place can be null, so each child is checked.
            if (child)
                child->setGeometry(QRect(QPoint(0, 0), size));
        }
        m_focusedHeader->setGeometry(0, 0, size.width(), m_focusedPage ? frames::FocusedPageHeader::height : 0);
        if (m_focusedPage)
            m_focusedPage->setGeometry(0, 0, size.width(), frames::FocusedPageHeader::height);
        // The bridge is told last, after the surface has been given its size, and only once for
        // each new size.
        if (m_reportedSize != size) {
            m_reportedSize = size;
            m_bridge.completeRevealLayout(QSizeF(size), false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gives every layer its rectangle from the current size and state. It can run at any time once the
// build is complete, and before the build it only stretches the two state pages.
void PlenixContentView::layoutLayers()
{
    const QRect whole = rect();
    for (QWidget* state : {m_opening, m_unavailable})
        state->setGeometry(whole);
    if (!m_area)
        return;
    // A changed size here sends the area a resize event, and the event filter then sizes what lies
    // inside it.
    m_area->setGeometry(whole.adjusted(areaMargin, areaMargin, -areaMargin, -areaMargin));
    const int dock = int(dockHeight(m_window.dockEntries.peek(), m_window.bookmarkDragActive.peek()));
    const bool chromeVisible = !m_window.hasFocusedWebpage.peek() && !m_window.hasReturningFocusHeader.peek();
    m_islandPlace->layout(m_area->geometry());
    // The place has no height. It marks the top edge for notices: 0 on the plenix, 44 in focus
    // mode.
    m_feedbackIsland->setGeometry(0, chromeVisible ? 0 : 44, whole.width(), 0);
    placeFeedbackIsland();
    // A rail positions itself and its place through its signal; without one the place is an empty
    // strip of no width.
    if (m_rail)
        m_rail->place(QRect(QPoint(0, 0), whole.size()));
    else
        m_tabRail->setGeometry(0, 0, 0, whole.height());
    if (m_recoveryNotices)
        m_recoveryNotices->place(whole, dock);
    else
        m_recovery->setGeometry(0, whole.height() - dock, whole.width(), 0);
    if (m_dockView) {
        m_dockView->setWindowWidth(whole.width());
        const int shown = int(m_dockView->dockWidth());
        const int high = shown > 0 ? int(bookmarks::dock::geometry::viewportHeight) : 0;
        // Centred on the bottom edge: a dock 400 wide in a window 1000 wide starts at 300. A dock
        // without width also gets no height, so its place takes no pointer input.
        m_dock->setGeometry((whole.width() - shown) / 2, whole.height() - high, shown, high);
        m_dockView->setGeometry(0, 0, shown, high);
    } else {
        // Without a dock view the place still covers the height reserved for the dock, but it lets
        // the pointer through.
        m_dock->setGeometry(0, whole.height() - dock, whole.width(), dock);
    }
    if (m_zoomControls)
        m_zoomControls->place(whole, 16);
    m_downloads->setGeometry(16, whole.height() - 16, 0, 0);
    m_downloadsControl->place(whole, chromeVisible, m_state.tabRailCommands.frameNavigation.has_value());
    m_mediaPickups->setGeometry(whole);
    if (m_incognito) {
        const QSize ideal = m_incognito->sizeHint();
        m_incognito->setGeometry((whole.width() - ideal.width()) / 2, 14, ideal.width(), ideal.height());
        // Raised on each layout, since layers built after the label would otherwise cover it.
        m_incognito->raise();
    }
    if (m_windowControls) {
        m_windowControls->place();
        // The area's offset is part of the published region, so the region is sent again once the
        // area and the controls have their places.
        publishIslandRegion();
    }
    // Inset 16 from the trailing and bottom edges.
    const QSize cluster = m_trailing->sizeHint();
    // Keeps a wide cluster inside the window. In a window 300 wide a hint of 320 is cut to 284,
    // which starts at 0. With 800 by 600 and a cluster of 204 by 60, nothing is cut and it stands
    // at 580, 524.
    const int clusterWidth = std::min(cluster.width(), whole.width() - 16);
    m_trailing->setGeometry(whole.width() - 16 - clusterWidth, whole.height() - 16 - cluster.height(), clusterWidth,
        cluster.height());
}

} // namespace plenix::window::content
