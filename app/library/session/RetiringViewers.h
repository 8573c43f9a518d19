#pragma once

// The media viewers of a session that were closed and are still tearing down in the
// background; each holds media memory until its close has finished. Main thread only.

#include "app/library/session/SessionCollaborators.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plenix::library {

class RetiringViewers {
public:
    // Keeps a closed viewer until `finished` is told of it.
    void hold(std::shared_ptr<MediaRuntime> viewer) { m_viewers.push_back(std::move(viewer)); }
    void finished(const std::shared_ptr<MediaRuntime>& viewer) { std::erase(m_viewers, viewer); }
    [[nodiscard]] bool empty() const { return m_viewers.empty(); }
    [[nodiscard]] std::size_t count() const { return m_viewers.size(); }
    // Whether a viewer of the plenix (by the view's number) is still tearing down.
    [[nodiscard]] bool holdsPlenix(std::uint64_t plenix) const
    {
        return std::ranges::any_of(m_viewers,
            [plenix](const std::shared_ptr<MediaRuntime>& viewer) { return viewer->target().plenix == plenix; });
    }

private:
    std::vector<std::shared_ptr<MediaRuntime>> m_viewers;
};

} // namespace plenix::library
