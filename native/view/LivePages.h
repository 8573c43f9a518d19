#pragma once

// The live pages of a plenix view: the page table, embedded display of the page views in
// step with each presented board frame, the adapters over the bridge's page objects, and
// the page duties of the view's maintenance. The view joins it to the bridge's page calls
// and to its presentations. Main thread only.

#include "native/view/BridgeEmbeddedPage.h"
#include "native/view/EmbeddedSceneDisplay.h"
#include "native/view/PageTable.h"

#include <QRegion>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace plenix::view {

// A board frame as the view shows it, for masking the page views beneath it.
struct BoardFrame {
    std::uint64_t frame = 0;
    std::uint64_t stacking = 0;
    QRegion area;
};

// The board frames stacked above `frame` (by stacking order), as one region in view points;
// empty when the frame is not among `frames`.
QRegion framesAbove(const std::vector<BoardFrame>& frames, std::uint64_t frame);

class LivePages {
public:
    // The cross links (the table's display, the display's records and presented hooks) are
    // made here.
    LivePages(PageTableHost table, EmbeddedDisplayHost display);

    PageTable& table() { return m_table; }
    const PageTable& table() const { return m_table; }
    EmbeddedSceneDisplay& display() { return m_display; }
    const EmbeddedSceneDisplay& display() const { return m_display; }

    void attach(const std::shared_ptr<native::PlenixEmbeddedPage>& page, std::uint64_t pageID);
    // Answers whether it was the current page.
    bool remove(std::uint64_t pageID);
    BridgeEmbeddedPage* adapter(std::uint64_t pageID) const;
    QWidget* presentationView(std::uint64_t pageID) const;

    // Places the page views for a presented board frame, masked by the board's frames and
    // stacked; answers whether the frame may show now. `presented` must follow each yes.
    bool present(const std::shared_ptr<const DisplayedPlacements>& placements, const std::vector<BoardFrame>& frames);
    // Runs the hooks the last placement armed, with whether its frame reached the screen.
    void presented(bool shown);

    void setClosing();

    // Whether the page views are laid over the board as embedded views; the bridge sets it.
    void setHostsEmbedded(bool hosts) { m_hostsEmbedded = hosts; }
    bool hostsEmbedded() const { return m_hostsEmbedded; }

private:
    PageTable m_table;
    EmbeddedSceneDisplay m_display;
    std::map<std::uint64_t, std::shared_ptr<BridgeEmbeddedPage>> m_adapters;
    std::vector<std::function<void(bool)>> m_presentedHooks;
    bool m_hostsEmbedded = false;
};

} // namespace plenix::view
