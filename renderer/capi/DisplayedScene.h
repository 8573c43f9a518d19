#pragma once

// What a PlenixDisplayedScene handle is behind the C interface: an immutable snapshot of what
// one drawable shows, shared by an atomic reference count. The renderer makes one per presented
// drawable with create() (one reference, which it hands to the host) and may retain() it for each
// further handle it gives out; every handle is released once, on any thread.
#include "renderer/capi/plenix.h"
#include "renderer/scene/Snapshot.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct PlenixDisplayedScene {
public:
    // Null for a null snapshot. The snapshot is shared, never copied.
    static PlenixDisplayedScene* create(std::shared_ptr<const plenix::scene::Snapshot> snapshot);

    const plenix::scene::Snapshot& snapshot() const { return *snapshot_; }

    void retain() { references_.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the displayed scene and its share of the snapshot.
    void release();

    PlenixDisplayedScene(const PlenixDisplayedScene&) = delete;
    PlenixDisplayedScene& operator=(const PlenixDisplayedScene&) = delete;

private:
    explicit PlenixDisplayedScene(std::shared_ptr<const plenix::scene::Snapshot> snapshot)
        : snapshot_(std::move(snapshot))
    {
    }
    ~PlenixDisplayedScene() = default;

    std::shared_ptr<const plenix::scene::Snapshot> snapshot_;
    std::atomic<std::uint64_t> references_ {1};
};
