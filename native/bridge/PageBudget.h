#pragma once

#include "native/bridge/BrowserBridge.h"
#include "native/bridge/PagePressureLevel.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace plenix::native {

// The page budget that every window of one budget shares. The first bridge makes it; later
// bridges hold it too, so it and its sampler outlive the owner while other windows remain.
struct PageBudget {
    BrowserBridge* owner = nullptr; // cleared when the owner goes
    platform::Clock* clock = nullptr;
    bool sharesPageBudget = false;
    std::vector<BrowserBridge*> windows; // in joining order, the owner included
    std::uint64_t lastObservation = 0;
    std::uint64_t lastPolicyClose = 0;
    std::uint64_t policyObservation = 0;
    // The page the memory policy closed last, while it lives.
    std::weak_ptr<BrowserPage> policyPage;
    // Pages started automatically and not yet shown, across every window.
    std::map<const BrowserPage*, std::weak_ptr<BrowserPage>> automaticStarts;
    std::uint64_t peakAutomaticStarts = 0;
    // Declared last so it stops before the fields its callbacks touch go away.
    std::unique_ptr<PagePressureSampler> pressureSampler;

    ~PageBudget()
    {
        if (pressureSampler)
            pressureSampler->stop();
    }

    // Whether the memory policy may close a page now. Never while its last page lives; at
    // critical pressure at most one a second, and only right after a fresh observation.
    bool policyCloseAllowed(bool critical, std::uint64_t now) const
    {
        constexpr std::uint64_t pacingMs = 999;
        if (!policyPage.expired())
            return false;
        if (!critical)
            return true;
        return lastObservation > policyObservation && now >= lastObservation && now - lastObservation <= pacingMs
            && now >= lastPolicyClose && now - lastPolicyClose > pacingMs;
    }

    // The policy's last page went or stayed: the next policy close paces from now.
    void policyPageEnded(const std::shared_ptr<BrowserPage>& page, std::uint64_t now)
    {
        if (policyPage.lock() != page)
            return;
        policyPage.reset();
        policyObservation = lastObservation;
        lastPolicyClose = now;
    }

    // An entry counts only while its page lives: a new page may reuse a gone one's address.
    bool startedAutomatically(const BrowserPage* page) const
    {
        const auto found = automaticStarts.find(page);
        return found != automaticStarts.end() && !found->second.expired();
    }

    bool holds(const BrowserBridge* bridge) const
    {
        return std::find(windows.begin(), windows.end(), bridge) != windows.end();
    }

    void observe(PagePressureLevel level, std::uint64_t now)
    {
        lastObservation = now;
        // A callback may open or close a window meanwhile: walk a copy and skip the ones gone.
        const std::vector<BrowserBridge*> sharing = windows;
        for (BrowserBridge* bridge : sharing) {
            if (holds(bridge))
                bridge->observePressure(level, now);
        }
    }
};

std::uint64_t lifecycleTime(const platform::Clock& clock);

} // namespace plenix::native
