#pragma once

// The tab rail at the window's leading edge: the tabs of the selected plenix as a scrolling
// column of rows, a short separator and a New Tab button, on the navigation surface with its
// trailing corners rounded. It sizes itself to its tabs up to a share of the window height,
// keeps a column for the selected plenix and its two catalogue neighbours that slide while the
// user swipes between plenixes, publishes the tab commands for the menus and steps aside in
// focus mode. Everything but its own placement is read from the window's models on each
// rebuild; a change of a value it read rebuilds it once, on the next turn. Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QPointer>
#include <QWidget>

#include "app/frames/rail/FrameNavigationList.h"
#include "app/library/session/PlenixLibrarySession.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace plenix::uikit {
class ChromeButton;
class ChromeSpringAnimation;
} // namespace plenix::uikit

namespace plenix::frames::rail {

// The layout numbers of the rail for `count` listed tabs in a window `windowHeight` high.
struct RailGeometry {
    double listHeight = 0;
    double footerHeight = 0;
    double railHeight = 0;
    double width = 0;
    bool separator = false;
    double footerTopPadding = 0;
    friend bool operator==(const RailGeometry&, const RailGeometry&) = default;
};
RailGeometry railGeometry(std::size_t count, double windowHeight, double columnWidth);

// What the focus-mode edge bar host is given.
struct FocusRailHostValues {
    Qt::Edge edge = Qt::LeftEdge;
    bool onPlenix = true;
    bool available = true;
    bool reduced = false;
    QSizeF tracking;
    double passageBelow = 0;
    friend bool operator==(const FocusRailHostValues&, const FocusRailHostValues&) = default;
};
FocusRailHostValues focusRailHostValues(const RailGeometry& geometry, double windowHeight, bool isPrivate,
    bool onPlenix, bool available, bool reduced);

// "Tab navigation, 3 tabs".
QString railAccessibleName(std::size_t count);

// The catalogue positions that get a column around `anchor`: the previous, the anchor and the
// next, as [first, end); empty when the anchor lies outside the catalogue.
std::pair<std::size_t, std::size_t> columnRange(std::size_t anchor, std::size_t count);

// The opening anchor of a plenix's list: its kept top entry, only outside focus mode and only
// while the kept height equals the list height exactly.
std::optional<ID> openingAnchor(const FrameNavigationDraft* draft, bool focusMode, double listHeight);

// The two-finger swipe between plenixes as the rail reads it.
struct RailSwipe {
    bool showsPreview = false;
    std::optional<std::int64_t> anchor;
    std::optional<double> position;
};

struct FrameNavigationBarInputs {
    TabRail* rail = nullptr;
    TabRailWindow* window = nullptr;
    TabRowModels* rows = nullptr;
    FrameNavigationSession* session = nullptr;
    std::weak_ptr<library::PlenixLibrarySession> library;
    FrameNavigationFixtureSet fixtures = FrameNavigationFixtureSet::empty;
    bool isPrivate = false;
    CaptureControlFactory captureControls;
};

// The values the rail gives the menus.
struct RailCommands {
    bool shown = false;
    std::optional<FrameNavigationAction> showTabsCommand;
    FrameNavigationActions frameNavigation;
};

class FrameNavigationBar final : public QWidget {
    Q_OBJECT
public:
    // What the window content decides; each is read in the rebuild, so observed reads in them
    // rebuild the rail when they change.
    struct ContentInputs {
        std::function<FrameNavigationAction()> creation;
        std::function<RailSwipe()> swipe;
        std::function<bool()> canSelect;
        std::function<bool()> focusRailAvailable;
        std::function<bool()> reduceMotion;
        // Neither a focused page nor a focus header on its way back.
        std::function<bool()> onPlenix;
        // In focus mode, whether the window's edge bar host reveals the rail.
        std::function<bool()> focusRevealed;
        std::function<double()> bottomChromeExtent;
        std::function<void(const RailCommands&)> publish;
    };

    FrameNavigationBar(FrameNavigationBarInputs inputs, QWidget* parent = nullptr);
    ~FrameNavigationBar() override;

    void setContentInputs(ContentInputs inputs);
    // The content's whole area: the rail stands at its leading edge, centred in its height. The
    // rail lies at the origin of its parent, which the content sizes to `placed`.
    void place(const QRect& area);

    // Rebuilds now instead of on the next turn.
    void refreshNow();

    const RailGeometry& geometryShown() const { return m_geometry; }
    const FocusRailHostValues& hostValues() const { return m_host; }
    std::size_t listedCount() const { return m_listed; }
    FrameNavigationList* list(const Identity<PlenixTag>& plenix) const;
    FrameNavigationList* selectedList() const;
    uikit::ChromeButton* createButton() const { return m_create; }
    QWidget* footer() const { return m_footer; }
    // The shown height, which moves towards the rail height when the tab count changes.
    double shownHeight() const { return m_shownHeight; }

signals:
    // Where the rail stands in the content's area, each time it moves or resizes.
    void placed(const QRect& rail);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void scheduleRefresh();
    void rebuild();
    void clear();
    void layoutParts();
    void applyShownHeight(double height);
    void focusCreate();
    void saveAnchor(const Identity<PlenixTag>& plenix, const std::optional<ID>& top, double height);

    FrameNavigationBarInputs m_inputs;
    ContentInputs m_content;
    QRect m_area;
    QWidget* m_columns = nullptr;
    QWidget* m_footer = nullptr;
    QWidget* m_separator = nullptr;
    uikit::ChromeButton* m_create = nullptr;
    FrameNavigationAction m_creation;
    std::map<Identity<PlenixTag>, FrameNavigationList*> m_lists;
    RailGeometry m_geometry;
    FocusRailHostValues m_host;
    std::size_t m_listed = 0;
    std::optional<std::size_t> m_animatedCount;
    double m_shownHeight = 0;
    uikit::ChromeSpringAnimation* m_heightMotion = nullptr;
    bool m_shown = false;
    bool m_appeared = false;
    bool m_scheduled = false;
    bool m_rebuilding = false;
    library::ObservationToken m_observation;
    std::shared_ptr<FrameNavigationBar*> m_alive;
};

} // namespace plenix::frames::rail
