/*
 * Joins the page table and the embedded display around one map of page records, with the adapters
 * owned in a map beside it. For each board frame present() places, masks and restacks the page
 * views, and presented() then passes the outcome to the hooks which that placement armed.
 */
#include "native/view/LivePages.h"

#include <algorithm>

namespace plenix::view {

// Only a strictly higher stacking counts: of frames at 1, 2, 2 and 3, one at 2 is masked by the 3
// alone.
QRegion framesAbove(const std::vector<BoardFrame>& frames, std::uint64_t frame)
{
    const auto own =
        std::find_if(frames.begin(), frames.end(), [frame](const BoardFrame& f) { return f.frame == frame; });
    if (own == frames.end())
        return {};
    QRegion above;
    for (const BoardFrame& other : frames)
        if (other.frame != frame && other.stacking > own->stacking)
            above += other.area;
    return above;
}

namespace {

EmbeddedDisplayHost linked(EmbeddedDisplayHost host, std::map<std::uint64_t, NativePageState>& pages,
    std::vector<std::function<void(bool)>>& hooks)
{
    host.pages = &pages;
    host.onPresented = [&hooks](std::function<void(bool)> hook) { hooks.push_back(std::move(hook)); };
    return host;
}

} // namespace

LivePages::LivePages(PageTableHost table, EmbeddedDisplayHost display)
    : m_table([&] {
        // The display is constructed after the table, whose records it needs, so only its address
        // may be used at this point.
        table.display = &m_display;
        return std::move(table);
    }())
    , m_display(linked(std::move(display), m_table.pages(), m_presentedHooks))
{
}

void LivePages::attach(const std::shared_ptr<native::PlenixEmbeddedPage>& page, std::uint64_t pageID)
{
    if (!page || !m_table.record(pageID))
        return;
    auto adapter = std::make_shared<BridgeEmbeddedPage>(page);
    m_table.attachEmbeddedPage(adapter, pageID);
    // The record holds the adapter weakly; it lives as long as the page's record.
    const NativePageState* state = m_table.record(pageID);
    // An adapter that the table did not keep in the record is not stored and goes away here.
    if (state && !state->page.expired())
        m_adapters[pageID] = std::move(adapter);
}

bool LivePages::remove(std::uint64_t pageID)
{
    const bool current = m_table.removePage(pageID);
    m_adapters.erase(pageID);
    return current;
}

BridgeEmbeddedPage* LivePages::adapter(std::uint64_t pageID) const
{
    const auto found = m_adapters.find(pageID);
    return found == m_adapters.end() ? nullptr : found->second.get();
}

QWidget* LivePages::presentationView(std::uint64_t pageID) const
{
    const BridgeEmbeddedPage* page = adapter(pageID);
    return page ? page->presentationView() : nullptr;
}

bool LivePages::present(const std::shared_ptr<const DisplayedPlacements>& placements,
    const std::vector<BoardFrame>& frames)
{
    // Hooks left from a placement that never got its answer must not run with this frame's result.
    m_presentedHooks.clear();
    if (!m_display.display(placements))
        return false;
    for (const EmbeddedPlacement& placement : placements->pages)
        if (BridgeEmbeddedPage* page = adapter(placement.page)) {
            page->setPageSize(placement.pageSize);
            page->setOccluders(framesAbove(frames, placement.frame));
        }
    std::vector<BridgeEmbeddedPage*> all;
    all.reserve(m_adapters.size());
    for (const auto& [id, page] : m_adapters)
        all.push_back(page.get());
    BridgeEmbeddedPage::restack(all);
    return true;
}

void LivePages::presented(bool shown)
{
    // The list is emptied before the hooks run, so one that arms another hook does not disturb the
    // loop.
    for (auto& hook : std::exchange(m_presentedHooks, {}))
        hook(shown);
}

void LivePages::setClosing()
{
    m_display.setClosing();
    m_presentedHooks.clear();
}

} // namespace plenix::view
