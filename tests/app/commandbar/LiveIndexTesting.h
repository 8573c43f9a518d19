#pragma once

// What the live index and live source tests share: a main executor that the test pumps and
// that wakes when the index's queue posts to it, and small builders of plenixes and frames.

#include "app/commandbar/CommandBarLiveIndex.h"
#include "app/library/records/FrameRecord.h"
#include "platform/TextFolding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace plenix::commandbar::testing {

// Stands in for the main queue: runs nothing until the test pumps it, and a pump waits for
// replies that the index's queue has yet to post.
class PumpedMain final : public platform::Executor {
public:
    void post(platform::Task task) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_posted.notify_all();
    }
    bool isCurrent() const override { return std::this_thread::get_id() == m_thread; }

    // Runs tasks as they arrive until `done` holds; false after 10 s without it.
    template <class Predicate>
    bool runUntil(Predicate done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            platform::Task task;
            {
                std::unique_lock lock(m_mutex);
                if (!m_posted.wait_until(lock, deadline, [&] { return !m_tasks.empty(); }))
                    return false;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
        return true;
    }
    // Runs what is queued now and what that queues, without waiting.
    void runQueued()
    {
        for (;;) {
            platform::Task task;
            {
                std::lock_guard lock(m_mutex);
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

private:
    std::thread::id m_thread = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<platform::Task> m_tasks;
};

inline library::PlenixNavigationItem plenixItem(const std::string& name, const std::string& emoji = "\xF0\x9F\x8F\xA1")
{
    return {library::PlenixIdentity {}, name, emoji};
}

inline CommandBarFrame frameOn(const library::PlenixNavigationItem& plenix, const std::string& title,
    std::optional<std::string> address = std::string("https://example.com/"), bool archived = false)
{
    CommandBarFrame frame {library::FrameIdentity {}, plenix.id, library::ArtifactIdentity {}, std::nullopt, title,
        std::move(address), {}};
    if (archived)
        frame.archivedAt = library::Date {700000000.0};
    return frame;
}

inline library::FrameRecord webRecord(const library::PlenixIdentity& plenix, const std::string& address,
    const std::string& name = "A page")
{
    library::FrameRecord record;
    record.plenix = plenix;
    record.name = name;
    record.content = library::FrameContent::webpage(address);
    return record;
}

inline CommandBarResult::ID placementKey(const CommandBarFrame& frame)
{
    return {CommandBarResult::ID::Placement {frame.id}};
}
inline CommandBarResult::ID archiveKey(const CommandBarFrame& frame)
{
    return {CommandBarResult::ID::Archive {frame.id}};
}

// The frames of a list's tab rows, in order.
inline std::vector<library::FrameIdentity> tabRows(const CommandBarResultList& list)
{
    std::vector<library::FrameIdentity> frames;
    for (const auto& row : list.rows) {
        if (const auto* placement = std::get_if<CommandBarResult::Placement>(&row.value))
            frames.push_back(placement->frame.id);
    }
    return frames;
}

// Whether some field of the entry holds `text`, folded as typed text is.
inline bool searchable(const CommandBarCatalog::Entry& entry, const std::string& text)
{
    const auto folded = platform::folded(text);
    for (const auto& field : entry.fields) {
        if (field == folded)
            return true;
    }
    return false;
}

} // namespace plenix::commandbar::testing
