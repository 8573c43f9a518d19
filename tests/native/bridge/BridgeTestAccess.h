/*
 * Lets tests put a BrowserBridge into a chosen internal state without walking through the steps
 * that lead there. The helpers are static, keep nothing themselves and forward to a call on one of
 * the bridge's members, most often its table. Reaching private members rests on friendship, which
 * goes by name, so renaming this struct needs the same change in the bridge.
 */
#pragma once

#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserPage.h"

#include <memory>
#include <string>

namespace plenix::native {

// Reaches the bridge's private state for setups no public road makes yet.
struct BrowserBridgeTestAccess {
    static void setQuitting(BrowserBridge& bridge) { bridge.m_quit.begin({}); }
    static void suppressForPolicy(BrowserBridge& bridge, std::string key) { bridge.m_table.suppressForPolicy(key); }
    static void markRemoving(BrowserBridge& bridge, std::string key) { bridge.m_table.markRemoving(key); }
    static void clearRemoval(BrowserBridge& bridge, const std::string& key) { bridge.m_table.clearRemoval(key); }
    static void setFocusEntry(BrowserBridge& bridge, std::uint64_t plenix, std::uint64_t frame)
    {
        bridge.m_focusOrigin.entered(plenix, frame);
    }
    // Passes a fixed true, so this helper cannot be used to undo the keep.
    static void keepFrame(BrowserBridge& bridge, std::string key) { bridge.m_table.keep(key, true); }
    static void setAddress(BrowserBridge& bridge, std::string key, std::string address)
    {
        bridge.m_texts.setAddress(key, std::move(address));
    }
    static void setPendingActivation(BrowserBridge& bridge, std::string key)
    {
        bridge.m_table.setPendingActivation(key);
    }
    static void setTarget(BrowserBridge& bridge, std::uint64_t plenix, std::uint64_t frame)
    {
        bridge.m_table.setTarget(plenix, frame);
    }
    // Puts a page made outside the create effect into the page table, bound to its frame.
    static void registerPage(BrowserBridge& bridge, const std::shared_ptr<BrowserPage>& page)
    {
        // The key comes from the page's own ids, so both must be set before the call: plenix 3 and
        // frame 42 are filed under 3:42.
        bridge.m_table.insert(frameKey(page->plenixID, page->frameID), page);
    }
};

} // namespace plenix::native
