#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace plenix::native {

class BrowserPage;

// What the page table tells its owner: the page or frame it forgot, so the owner's other
// components drop what they keep for it.
class PageTableHost {
public:
    virtual void pageForgotten(std::uint64_t pageID) = 0;
    virtual void frameForgotten(const std::string& key) = 0;

protected:
    ~PageTableHost() = default;
};

// A window's live pages by id and by frame key, the marks the lifecycle keeps per frame (removal,
// suppression, automatic start, kept running), commands waiting for a page to resume, and the
// pages in a role: the target frame, the speculative and confirmation pages, the pending
// activation and the frame a page opened. Main thread only.
class PageTable {
public:
    using Pages = std::map<std::uint64_t, std::shared_ptr<BrowserPage>>;

    explicit PageTable(PageTableHost& host)
        : m_host(host)
    {
    }
    PageTable(const PageTable&) = delete;
    PageTable& operator=(const PageTable&) = delete;

    // Pages and their frames.
    std::shared_ptr<BrowserPage> page(std::uint64_t pageID) const;
    // The page bound to the frame, or none; 0 for its id.
    std::shared_ptr<BrowserPage> bound(const std::string& key) const;
    std::uint64_t boundID(const std::string& key) const;
    bool isBound(const std::string& key) const { return m_bindings.contains(key); }
    // Whether `pageID` is the page bound to the frame.
    bool binds(const std::string& key, std::uint64_t pageID) const;
    bool holds(std::uint64_t pageID) const { return m_pages.contains(pageID); }
    const Pages& pages() const { return m_pages; }
    std::size_t size() const { return m_pages.size(); }
    std::shared_ptr<BrowserPage> first() const { return m_pages.empty() ? nullptr : m_pages.begin()->second; }
    // Holds the page under its id and binds it to the frame `key`.
    void insert(const std::string& key, const std::shared_ptr<BrowserPage>& page);
    // Drops the page from the table; the rotation ends with the last page.
    void erase(std::uint64_t pageID);
    // Drops what the table keeps for a page that went (its binding when it still holds the frame),
    // then tells the host.
    void forgetPage(std::uint64_t pageID, const std::string& key);
    // Drops the frame's marks, then tells the host.
    void forgetFrame(const std::string& key);

    // The pages whose activity is re-read in turn.
    void joinRotation(std::uint64_t pageID) { m_activityRotation.push_back(pageID); }
    std::size_t rotationLength() const { return m_activityRotation.size(); }
    // The next page of the rotation, which goes to its end; a page that went leaves it (none then).
    std::shared_ptr<BrowserPage> rotate();

    // Frames whose removal is pending.
    bool removing(const std::string& key) const { return m_removals.contains(key); }
    bool anyRemoving() const { return !m_removals.empty(); }
    const std::set<std::string>& removals() const { return m_removals; }
    void markRemoving(const std::string& key) { m_removals.insert(key); }
    void clearRemoval(const std::string& key) { m_removals.erase(key); }

    // Frames not started again: by the user or a failure, and by the memory policy.
    bool suppressed(const std::string& key) const { return m_suppressedTargets.contains(key); }
    const std::set<std::string>& suppressedTargets() const { return m_suppressedTargets; }
    void suppress(const std::string& key) { m_suppressedTargets.insert(key); }
    bool policySuppressed(const std::string& key) const { return m_policySuppressed.contains(key); }
    const std::set<std::string>& policySuppressedFrames() const { return m_policySuppressed; }
    void suppressForPolicy(const std::string& key) { m_policySuppressed.insert(key); }
    void clearPolicySuppression(const std::string& key) { m_policySuppressed.erase(key); }
    void clearPolicySuppressions() { m_policySuppressed.clear(); }
    // Either suppression ends for the frame.
    void releaseSuppression(const std::string& key);

    // Frames started automatically and not yet shown.
    bool automatic(const std::string& key) const { return m_automaticTargets.contains(key); }
    const std::set<std::string>& automaticTargets() const { return m_automaticTargets; }
    void markAutomatic(const std::string& key) { m_automaticTargets.insert(key); }
    void clearAutomatic(const std::string& key) { m_automaticTargets.erase(key); }
    // The user took the frame: it is neither automatic nor suppressed any more.
    void claim(const std::string& key);

    // Frames kept running while off screen.
    bool kept(const std::string& key) const { return m_keptFrames.contains(key); }
    const std::set<std::string>& keptFrames() const { return m_keptFrames; }
    void keep(const std::string& key, bool keep);

    // A command for a page that runs once the page resumed; a later one replaces it.
    bool hasPendingCommand(std::uint64_t pageID) const { return m_pendingCommands.contains(pageID); }
    void deferCommand(std::uint64_t pageID, std::function<void()> command);
    // The page's command, taken out of the table (empty when none).
    std::function<void()> takeCommand(std::uint64_t pageID);
    void dropCommand(std::uint64_t pageID) { m_pendingCommands.erase(pageID); }

    // The frame the window's commands go to.
    std::uint64_t targetPlenix() const { return m_targetPlenix; }
    std::uint64_t targetFrame() const { return m_targetFrame; }
    bool isTarget(std::uint64_t plenix, std::uint64_t frame) const
    {
        return plenix == m_targetPlenix && frame == m_targetFrame;
    }
    std::string targetKey() const;
    void setTarget(std::uint64_t plenix, std::uint64_t frame);

    // The page promoted ahead of a visit; 0 for none.
    std::uint64_t speculativePage() const { return m_speculativePage; }
    void setSpeculativePage(std::uint64_t pageID) { m_speculativePage = pageID; }
    // Ends the speculation when `pageID` was its page.
    void endSpeculation(std::uint64_t pageID);

    // The page asking the user to confirm leaving; 0 for none.
    std::uint64_t confirmationPage() const { return m_confirmationPage; }
    void beginConfirmation(std::uint64_t pageID) { m_confirmationPage = pageID; }
    void endConfirmation() { m_confirmationPage = 0; }

    // The frame whose activation waits for its page; empty for none.
    const std::string& pendingActivation() const { return m_pendingActivation; }
    void setPendingActivation(const std::string& key) { m_pendingActivation = key; }
    void clearPendingActivation() { m_pendingActivation.clear(); }
    // Clears the pending activation when it is the frame's.
    void settleActivation(const std::string& key);

    // The frame a page is being opened into by another page while its create effect runs.
    bool openedByPage(const std::string& key) const { return m_popupTarget == key; }
    void beginPopupTarget(const std::string& key) { m_popupTarget = key; }
    void endPopupTarget() { m_popupTarget.clear(); }

    // Pages prepared for a visit that was canceled while a leave was confirmed; retried after.
    const std::set<std::uint64_t>& canceledPreparations() const { return m_canceledPreparations; }
    void cancelPreparation(std::uint64_t pageID) { m_canceledPreparations.insert(pageID); }
    void forgetCanceledPreparation(std::uint64_t pageID) { m_canceledPreparations.erase(pageID); }

private:
    PageTableHost& m_host;
    Pages m_pages;
    std::map<std::string, std::uint64_t> m_bindings;
    std::deque<std::uint64_t> m_activityRotation;
    std::set<std::string> m_removals;
    std::set<std::string> m_suppressedTargets;
    std::set<std::string> m_policySuppressed;
    std::set<std::string> m_automaticTargets;
    std::set<std::string> m_keptFrames;
    std::map<std::uint64_t, std::function<void()>> m_pendingCommands;
    std::uint64_t m_targetPlenix = 0;
    std::uint64_t m_targetFrame = 0;
    std::uint64_t m_speculativePage = 0;
    std::uint64_t m_confirmationPage = 0;
    std::string m_pendingActivation;
    std::string m_popupTarget;
    std::set<std::uint64_t> m_canceledPreparations;
};

} // namespace plenix::native
