#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plenix::native {

// One notable page event of a window as the page timeline keeps it: the page's registry status
// and the bridge's view of it at that moment.
struct PageTimelineEntry {
    std::uint64_t uptimeMs = 0;
    std::string phase;
    std::uint32_t reason = 0;
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;
    std::uint64_t page = 0;
    std::uint64_t document = 0;
    std::uint32_t state = 0;
    std::uint32_t protections = 0;
    std::uint32_t resident = 0;
    std::uint32_t queued = 0;
    bool automatic = false;
    std::uint32_t pressure = 0;
    std::uint64_t pressureAgeMs = 0;
    bool selected = false;
    std::uint64_t keyboardPage = 0;
    bool mounted = false;
    bool documentReady = false;
    bool painted = false;

    bool operator==(const PageTimelineEntry&) const = default;
};

// The latest 2,048 entries of a window. Once full, a new entry takes the slot of the oldest, so
// memory stays bounded however long the window runs.
class PageTimeline {
public:
    static constexpr std::size_t capacity = 2048;

    void record(PageTimelineEntry entry);
    std::size_t size() const { return m_ring.size(); }
    // Entries overwritten so far.
    std::uint64_t drops() const { return m_drops; }
    // The slots as stored; once full, slot (drops mod capacity) holds the oldest entry.
    const std::vector<PageTimelineEntry>& ring() const { return m_ring; }
    // In the order recorded, oldest first.
    std::vector<PageTimelineEntry> oldestFirst() const;

private:
    std::vector<PageTimelineEntry> m_ring;
    std::uint64_t m_drops = 0;
};

// "page-timeline.json": a compact JSON array of the entries in the given order, each an object of
// 19 keys.
std::string pageTimelineJSON(const std::vector<PageTimelineEntry>& entries);

// Paces "memory-sample.json": one write at a time, at most one a second.
class MemorySamplePacing {
public:
    static constexpr std::uint64_t intervalMs = 1000;

    // Whether a sample is due at `now`; a due sample counts as begun until it is written.
    bool begin(std::uint64_t now)
    {
        if (m_pending || now < m_last + intervalMs)
            return false;
        m_last = now;
        m_pending = true;
        return true;
    }
    void written() { m_pending = false; }
    bool pending() const { return m_pending; }
    std::uint64_t last() const { return m_last; }

private:
    std::uint64_t m_last = 0;
    bool m_pending = false;
};

// Diagnosis files being written; a quitting window waits for them. Main thread only.
class ArtifactWrites {
public:
    void enter() { ++m_pending; }
    // Once the last write has left, the waiters run in the order they came.
    void leave();
    // Runs `then` now when nothing is being written, else once the last write has left.
    void notify(std::function<void()> then);
    std::size_t pending() const { return m_pending; }

private:
    std::size_t m_pending = 0;
    std::vector<std::function<void()>> m_waiters;
};

} // namespace plenix::native
