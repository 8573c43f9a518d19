#pragma once

// The scrolling column of tab rows inside the rail. Rows stand at a fixed pitch (slot k at
// 8 + 33k, 32 high) laid out by hand and kept by tab id across rebuilds, so keyboard focus
// survives them. The list follows where it is scrolled (the entry at the top, rows hidden
// above or below, faded by a mask over the visible area), puts a remembered entry at the top
// when it first shows and the selected one after its height changed, hands its top entry back
// when it goes, and moves keyboard focus between rows with the arrow keys. Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QScrollArea>

#include "app/frames/rail/FrameNavigationEntry.h"
#include "app/frames/rail/RevealSelectedTab.h"
#include "app/uikit/ChromeScrollMask.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plenix::uikit {
class ChromeSpringAnimation;
}

namespace plenix::frames::rail {

struct FrameNavigationListInputs {
    std::vector<FrameNavigationFixture> entries;
    Identity<PlenixTag> plenix;
    RailSelection selection;
    std::optional<ID> initialAnchor;
    double height = 0;
    double width = railColumnWidth;
    bool reduceMotion = false;
    bool isPreview = false;
    bool isVisible = true;
    std::function<void(const FrameNavigationFixture&)> select;
    std::function<void(const ID&)> archive;
    std::function<FrameNavigationAction(const FrameNavigationFixture&)> bookmark;
    std::function<void()> focusAfterRemoval;
    std::function<void(const std::optional<ID>&, double)> saveAnchor;
};

// The tab's capture-sharing control beside its row, made for a tab with a live frame; none
// makes nothing stand there.
using CaptureControlFactory =
    std::function<QWidget*(const FrameTarget& target, const QString& identifier, const ID& tab, QWidget* parent)>;

struct ScrollLocation {
    std::optional<ID> firstVisible;
    uikit::ChromeScrollEdges edges;
    friend bool operator==(const ScrollLocation&, const ScrollLocation&) = default;
};

// The fixed geometry of the rows.
namespace list_geometry {
inline constexpr double slotHeight = 32;
inline constexpr double pitch = 33;
inline constexpr double topInset = 8;
inline constexpr double bottomInset = 4;
// 33n + 11 for n ≥ 1.
double contentHeight(std::size_t count);
double slotTop(std::size_t index);
// The entry whose slot holds the visible area's top edge, with the content's top at `top`
// (negative by the distance scrolled); none without entries or for a top that is not finite.
std::optional<std::size_t> firstVisibleIndex(double top, std::size_t count);
// Rows hidden above (scrolled more than half a point) and below.
uikit::ChromeScrollEdges edges(double top, double bottom, double height);
} // namespace list_geometry

QString captureControlIdentifier(const ID& tab);

class FrameNavigationList final : public QScrollArea {
    Q_OBJECT
public:
    FrameNavigationList(FrameNavigationListInputs inputs, TabRowModels& models,
        CaptureControlFactory captureControls = {}, MainYield yield = {}, QWidget* parent = nullptr);
    ~FrameNavigationList() override;

    void setInputs(FrameNavigationListInputs inputs);
    const FrameNavigationListInputs& inputs() const { return m_inputs; }
    // Hands the anchor and the height to `saveAnchor`, once; deleting the list does it too.
    void disappear();

    const ScrollLocation& location() const { return m_location; }
    bool needsOpeningAnchor() const { return m_needsOpeningAnchor; }
    bool needsResizeReveal() const { return m_needsResizeReveal; }
    int scrollOffset() const;
    void scrollToOffset(int offset);

    // Rows top to bottom, and the row and capture control of a tab.
    std::vector<FrameNavigationEntry*> rows() const;
    FrameNavigationEntry* row(const ID& id) const;
    QWidget* captureControl(const ID& id) const;
    // Where a row stands now and where it is going, in content coordinates.
    QPoint rowTarget(const ID& id) const;
    // The rail's request that a tab's row take keyboard focus: it scrolls into view while the
    // list is shown, and nothing happens while it is hidden.
    void requestFocus(const ID& id);
    // The row's padded slot scrolled wholly into view with the least movement, or to the top.
    void revealRow(const ID& id);
    void scrollRowToTop(const ID& id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slot {
        FrameNavigationEntry* row = nullptr;
        QWidget* capture = nullptr;
        uikit::ChromeSpringAnimation* motion = nullptr;
        QPoint target;
    };

    FrameNavigationEntryInputs rowInputs(const FrameNavigationFixture& entry);
    void rebuildRows(bool countChanged);
    // Logs the rows' tabs in order when they changed.
    void reportRows();
    void refreshCapture(const FrameNavigationFixture& entry, Slot& slot);
    void placeRow(Slot& slot, QPoint target, bool animated);
    static void moveSlot(Slot& slot, QPoint at);
    void applyGeometry();
    void measure();
    void runReveal();
    bool handleArrow(QKeyEvent* event);
    std::optional<std::size_t> indexOf(const ID& id) const;
    // The padded slot of the entry at `index`, in content coordinates.
    std::pair<int, int> paddedSlot(std::size_t index) const;

    FrameNavigationListInputs m_inputs;
    TabRowModels& m_models;
    CaptureControlFactory m_captureControls;
    MainYield m_yield;
    QWidget* m_content = nullptr;
    uikit::ChromeScrollMask* m_mask = nullptr;
    std::unordered_map<ID, Slot> m_slots;
    ScrollLocation m_location;
    bool m_needsOpeningAnchor = true;
    bool m_needsResizeReveal = false;
    std::optional<double> m_lastViewportHeight;
    std::uint64_t m_revealGeneration = 0;
    bool m_disappeared = false;
    std::string m_reportedRows;
    RevealSelectedTab m_reveal;
    std::shared_ptr<FrameNavigationList*> m_alive;
};

inline constexpr const char* captureIdentifierPrefix = "frame.microphone.";

} // namespace plenix::frames::rail
