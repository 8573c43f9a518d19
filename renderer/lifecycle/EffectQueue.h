#pragma once

#include "renderer/lifecycle/PageEffect.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace plenix::lifecycle {

// First-in first-out ring of effects waiting to be taken by the caller. Starts with room for 32
// and doubles when full, so steady use allocates nothing.
class EffectQueue {
public:
    EffectQueue()
        : slots_(kInitialCapacity)
    {
    }

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

    void push(const PageEffect& effect)
    {
        if (count_ == slots_.size())
            grow();
        slots_[(head_ + count_) % slots_.size()] = effect;
        ++count_;
    }

    void pushAll(const Effects& effects)
    {
        for (const PageEffect& effect : effects)
            push(effect);
    }

    std::optional<PageEffect> pop()
    {
        if (count_ == 0)
            return std::nullopt;
        PageEffect taken = slots_[head_];
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return taken;
    }

private:
    static constexpr std::size_t kInitialCapacity = 32;

    void grow()
    {
        std::vector<PageEffect> larger(slots_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i)
            larger[i] = slots_[(head_ + i) % slots_.size()];
        slots_ = std::move(larger);
        head_ = 0;
    }

    std::vector<PageEffect> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace plenix::lifecycle
