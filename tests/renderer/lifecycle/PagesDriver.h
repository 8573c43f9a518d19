#pragma once

// Drives a page registry the way the native page bridge does: through the pages_ exports only,
// taking every queued effect before the next command.
#include "renderer/capi/plenix.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plenix::lifecycle::testing {

struct RegistryDeleter {
    void operator()(PageRegistry* registry) const { pages_destroy(registry); }
};

class PagesDriver {
public:
    PagesDriver()
        : handle_(pages_create())
    {
    }

    PageRegistry* get() const { return handle_.get(); }

    std::vector<PageEffectRecord> drain()
    {
        std::vector<PageEffectRecord> taken;
        for (PageEffectRecord next = pages_next_effect(get()); next.kind != PageEffectNone;
             next = pages_next_effect(get()))
            taken.push_back(next);
        return taken;
    }

    std::vector<std::uint32_t> drainKinds()
    {
        std::vector<std::uint32_t> kinds;
        for (const PageEffectRecord& effect : drain())
            kinds.push_back(effect.kind);
        return kinds;
    }

    std::uint32_t event(std::uint32_t code, std::uint64_t page, std::uint64_t now = 0, bool flag = false,
        std::uint64_t token = 0)
    {
        return pages_event(get(), code, page, token, flag, now);
    }

    // Admits a frame's page, reports it created and its document ready and painted, and drains.
    std::uint64_t open(std::uint64_t plenix, std::uint64_t frame, bool foreground, std::uint64_t now)
    {
        const PageReservation reserved = pages_admit_frame(get(), plenix, frame, foreground, now);
        drain();
        if (reserved.status != PageStatusDone)
            return 0;
        event(PageEventCreated, reserved.page, now);
        event(PageEventDocumentReady, reserved.page, now, true);
        drain();
        return reserved.page;
    }

    PageStatus status(std::uint64_t plenix, std::uint64_t frame) const { return pages_status(get(), plenix, frame); }
    std::uint32_t state(std::uint64_t plenix, std::uint64_t frame) const { return status(plenix, frame).state; }

private:
    std::unique_ptr<PageRegistry, RegistryDeleter> handle_;
};

} // namespace plenix::lifecycle::testing
