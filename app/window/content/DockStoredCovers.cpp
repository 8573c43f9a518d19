/*
 * Answers tiles from a map of finished reads and queues a key the first time it is asked for. The
 * cover method only queues and posts; readNext takes one key at a time, and each answer stores its
 * picture, which notifies observers, and starts the next read.
 */
#include "app/window/content/DockStoredCovers.h"

#include "platform/qt/MainQueue.h"

namespace plenix::window::content {

std::optional<QImage> DockStoredCovers::cover(const std::string& id, const std::string& address)
{
    const Key key {id, address};
    const auto& read = m_read.get();
    if (const auto found = read.find(key); found != read.end())
        return found->second.isNull() ? std::nullopt : std::optional(found->second);
    // Only a bookmark with a UUID id has a stored cover.
    if (!library::Uuid::parse(id) || !m_asked.insert(key).second)
        return std::nullopt;
    m_waiting.push_back(key);
    if (!m_reading) {
        m_reading = true;
        // Asked while a view is evaluated: the read starts after it.
        std::weak_ptr<bool> alive = m_alive;
        platform::MainQueue::executor().post([this, alive] {
            if (!alive.expired())
                readNext();
        });
    }
    return std::nullopt;
}

void DockStoredCovers::readNext()
{
    const auto library = m_library.lock();
    auto* covers = library ? library->bookmarkCovers() : nullptr;
    // Without a library the waiting keys stay queued, and the next new key starts the reading
    // again.
    if (m_waiting.empty() || !covers) {
        m_reading = false;
        return;
    }
    const Key key = m_waiting.front();
    m_waiting.pop_front();
    std::weak_ptr<bool> alive = m_alive;
    covers->storedBookmarkCover(
        {*library::Uuid::parse(key.first), key.second}, [alive] { return alive.expired(); },
        [this, alive, key](QImage picture) {
        if (alive.expired())
            return;
        auto read = m_read.peek();
        // A null picture is stored too, so cover then answers nothing for this key from the map.
        read[key] = std::move(picture);
        m_read.set(std::move(read));
        readNext();
        });
}

} // namespace plenix::window::content
