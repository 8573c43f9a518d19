#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace plenix::native {

class BrowserPage;

// The popups of standalone pages not created yet, keyed by opener page and request.
class PendingPopups {
public:
    static std::string key(std::uint64_t openerPage, std::int32_t request)
    {
        return std::to_string(openerPage) + ":" + std::to_string(request);
    }

    void track(const std::string& key, std::weak_ptr<BrowserPage> popup) { m_popups[key] = std::move(popup); }
    // The popup was created: it is no longer pending.
    void created(const std::string& key) { m_popups.erase(key); }
    // Takes the entry; none when unknown or the popup is gone.
    std::shared_ptr<BrowserPage> take(const std::string& key)
    {
        const auto found = m_popups.find(key);
        if (found == m_popups.end())
            return nullptr;
        auto popup = found->second.lock();
        m_popups.erase(found);
        return popup;
    }
    // Takes the entry only while it still names `popup`.
    bool takeIf(const std::string& key, const BrowserPage& popup)
    {
        const auto found = m_popups.find(key);
        if (key.empty() || found == m_popups.end() || found->second.lock().get() != &popup)
            return false;
        m_popups.erase(found);
        return true;
    }

private:
    std::map<std::string, std::weak_ptr<BrowserPage>> m_popups;
};

} // namespace plenix::native
