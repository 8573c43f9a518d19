#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plenix::native {

// Memory pressure as the page budget sees it. Crosses as a plain u32: never renumber.
enum class PagePressureLevel : std::uint32_t {
    normal = 0,
    warning = 1,
    critical = 2,
    unknown = 3, // no fresh reading
};

// Both called on the main thread, for as long as the sampler lives and is not stopped.
struct PagePressureCallbacks {
    std::function<void(PagePressureLevel level)> observation;
    std::function<void(std::uint64_t bytes, bool complete)> sample;
};

// A running memory-pressure sampler. Destroying it stops it.
class PagePressureSampler {
public:
    virtual ~PagePressureSampler() = default;
    // After this neither callback is called again, not even by deliveries already queued.
    virtual void stop() = 0;
};

using PagePressureSamplerMaker = std::function<std::unique_ptr<PagePressureSampler>(PagePressureCallbacks callbacks)>;

} // namespace plenix::native
