/*
 * Finds a frame's page in two steps: the frame key leads to a page id, and the id to the page.
 * Erasing a page leaves its binding, command and roles in place until forgetPage() clears them, so
 * a key may for a while name an id with no page. Both forget calls tell the host last, when their
 * own changes to the table are done.
 */
#include "native/bridge/PageTable.h"

#include "native/bridge/BridgeRecords.h"
#include "native/bridge/BrowserPage.h"

namespace plenix::native {

std::shared_ptr<BrowserPage> PageTable::page(std::uint64_t pageID) const
{
    const auto found = m_pages.find(pageID);
    return found == m_pages.end() ? nullptr : found->second;
}

std::shared_ptr<BrowserPage> PageTable::bound(const std::string& key) const
{
    const auto bound = m_bindings.find(key);
    return bound == m_bindings.end() ? nullptr : page(bound->second);
}

std::uint64_t PageTable::boundID(const std::string& key) const
{
    const auto bound = m_bindings.find(key);
    return bound == m_bindings.end() ? 0 : bound->second;
}

bool PageTable::binds(const std::string& key, std::uint64_t pageID) const
{
    const auto bound = m_bindings.find(key);
    return bound != m_bindings.end() && bound->second == pageID;
}

void PageTable::insert(const std::string& key, const std::shared_ptr<BrowserPage>& page)
{
    m_pages[page->pageID] = page;
    // Replaces just the binding: a different page bound to this key before stays in m_pages until
    // it is erased.
    m_bindings[key] = page->pageID;
}

void PageTable::erase(std::uint64_t pageID)
{
    m_pages.erase(pageID);
    if (m_pages.empty())
        m_activityRotation.clear();
}

void PageTable::forgetPage(std::uint64_t pageID, const std::string& key)
{
    // If page 8 has taken over the frame from page 5, forgetting page 5 must leave the binding to
    // 8 alone.
    if (binds(key, pageID))
        m_bindings.erase(key);
    m_pendingCommands.erase(pageID);
    if (m_confirmationPage == pageID)
        m_confirmationPage = 0;
    endSpeculation(pageID);
    m_host.pageForgotten(pageID);
}

void PageTable::forgetFrame(const std::string& key)
{
    m_automaticTargets.erase(key);
    releaseSuppression(key);
    m_keptFrames.erase(key);
    m_host.frameForgotten(key);
}

std::shared_ptr<BrowserPage> PageTable::rotate()
{
    if (m_activityRotation.empty())
        return nullptr;
    const std::uint64_t pageID = m_activityRotation.front();
    m_activityRotation.pop_front();
    // With 3, 7 and 9 queued and page 7 gone, three calls give page 3, none, then page 9, so none
    // does not mean the rotation is empty.
    auto live = page(pageID);
    if (live)
        m_activityRotation.push_back(pageID);
    return live;
}

void PageTable::releaseSuppression(const std::string& key)
{
    m_policySuppressed.erase(key);
    m_suppressedTargets.erase(key);
}

void PageTable::claim(const std::string& key)
{
    m_automaticTargets.erase(key);
    releaseSuppression(key);
}

void PageTable::keep(const std::string& key, bool keep)
{
    if (keep)
        m_keptFrames.insert(key);
    else
        m_keptFrames.erase(key);
}

void PageTable::deferCommand(std::uint64_t pageID, std::function<void()> command)
{
    m_pendingCommands[pageID] = std::move(command);
}

std::function<void()> PageTable::takeCommand(std::uint64_t pageID)
{
    // Taken out before it runs, so the command may defer another one for the same page.
    auto taken = m_pendingCommands.extract(pageID);
    return taken.empty() ? std::function<void()>() : std::move(taken.mapped());
}

std::string PageTable::targetKey() const
{
    return frameKey(m_targetPlenix, m_targetFrame);
}

void PageTable::setTarget(std::uint64_t plenix, std::uint64_t frame)
{
    m_targetPlenix = plenix;
    m_targetFrame = frame;
}

void PageTable::endSpeculation(std::uint64_t pageID)
{
    // The check keeps a late end for an earlier page from cancelling a newer speculation.
    if (m_speculativePage == pageID)
        m_speculativePage = 0;
}

void PageTable::settleActivation(const std::string& key)
{
    if (m_pendingActivation == key)
        m_pendingActivation.clear();
}

} // namespace plenix::native
