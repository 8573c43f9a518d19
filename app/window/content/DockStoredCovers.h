#pragma once

// The covers the library stored for the dock's bookmarks, read back for tiles whose bookmark
// has no cover in memory (after a restart). Each key is read once, one read at a time, so the
// session's coalescing of reads never leaves a tile without its answer. An answer is observable:
// a tile that asked is drawn again when its cover arrives. Main thread only.

#include "app/library/observation/Observation.h"
#include "app/library/session/PlenixLibrarySession.h"

#include <QImage>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace plenix::window::content {

class DockStoredCovers {
public:
    explicit DockStoredCovers(std::weak_ptr<library::PlenixLibrarySession> library)
        : m_library(std::move(library))
    {
    }

    // The stored cover of the bookmark when it has been read; asks for it the first time. An
    // observing read.
    [[nodiscard]] std::optional<QImage> cover(const std::string& id, const std::string& address);

private:
    using Key = std::pair<std::string, std::string>;
    void readNext();

    std::weak_ptr<library::PlenixLibrarySession> m_library;
    library::Observable<std::map<Key, QImage>> m_read;
    std::set<Key> m_asked;
    std::deque<Key> m_waiting;
    bool m_reading = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plenix::window::content
