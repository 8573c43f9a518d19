#pragma once

// One plenix's tab list as the rail shows it, and the tabs archived from it. Every tab that
// ever joined the list keeps an order number, so an archived tab comes back between the
// neighbours it had. Main thread only.

#include "app/library/observation/Observation.h"
#include "app/library/session/FrameTabEntry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace plenix::frames {

using library::FrameNavigationFixture;

class FrameNavigationDraft {
public:
    using ID = FrameNavigationFixture::ID;

    // A tab taken off the list, with the selection in force when it was taken.
    struct Archived {
        FrameNavigationFixture entry;
        std::optional<ID> selection;
        friend bool operator==(const Archived&, const Archived&) = default;
    };

    explicit FrameNavigationDraft(std::vector<FrameNavigationFixture> entries = {});

    // Observing reads.
    const std::vector<FrameNavigationFixture>& entries() const { return m_entries.get(); }
    const std::optional<ID>& selection() const { return m_selectedID.get(); }
    // Whether the tab is the effective selection: the stored one, else the first entry. A
    // reader depends on this tab's selection state only.
    bool selected(const ID& id) const;
    const std::optional<ID>& topEntry() const { return m_topEntry.get(); }
    const std::optional<double>& viewportHeight() const { return m_viewportHeight.get(); }

    void setEntries(std::vector<FrameNavigationFixture> entries) { m_entries.set(std::move(entries)); }
    // Tells the rows of the previous and next effective selection, not the whole list.
    void setSelection(std::optional<ID> id);
    void setTopEntry(std::optional<ID> id) { m_topEntry.set(std::move(id)); }
    void setViewportHeight(std::optional<double> height) { m_viewportHeight.set(height); }

    // Unobserved reads.
    const std::optional<ID>& selectedID() const { return m_selectedID.peek(); }
    std::optional<ID> effectiveSelection() const;
    std::optional<std::int64_t> order(const ID& id) const;
    std::int64_t nextOrder() const { return m_nextOrder; }

    void reserveOrder(const ID& id);
    // Forgets the tab's place; a tab appended later goes to the end.
    void dropOrder(const ID& id) { m_order.erase(id); }
    // Callers append only tabs not listed.
    void append(FrameNavigationFixture entry);
    // Takes the first entry with the id off the list; the selection moves to its neighbour
    // when it was selected.
    std::optional<Archived> archive(const ID& id);
    // Puts the entry back before the first entry with a greater order number.
    void restore(const Archived& archived);

private:
    // The observed selection state of one tab.
    class SelectionCell : public library::ObservableBase {
    public:
        void read() const { accessed(); }
        void changed() const { notify(); }
    };
    const SelectionCell& cell(const ID& id) const;

    library::Observable<std::vector<FrameNavigationFixture>> m_entries;
    library::Observable<std::optional<ID>> m_selectedID;
    library::Observable<std::optional<ID>> m_topEntry;
    library::Observable<std::optional<double>> m_viewportHeight;
    mutable std::unordered_map<ID, std::unique_ptr<SelectionCell>> m_cells;
    std::unordered_map<ID, std::int64_t> m_order;
    std::int64_t m_nextOrder = 0;
};

// One plenix's archived tabs, with the order they were archived in (the most recent last).
struct FrameNavigationArchive {
    std::unordered_map<FrameNavigationFixture::ID, FrameNavigationDraft::Archived> records;
    std::vector<FrameNavigationFixture::ID> order;

    // A tab already held keeps its first record and place.
    void insert(FrameNavigationDraft::Archived archived);
    std::optional<FrameNavigationDraft::Archived> take(const FrameNavigationFixture::ID& id);

    friend bool operator==(const FrameNavigationArchive&, const FrameNavigationArchive&) = default;
};

} // namespace plenix::frames
