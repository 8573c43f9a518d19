#pragma once

// The frames with a resident page whose thumbnail may be taken, each with its page's id: noted
// when a page is created, forgotten when it goes, read for the last thumbnails of a quit.

#include "app/library/session/SessionCollaborators.h"

#include <cstdint>
#include <map>
#include <vector>

namespace plenix::window {

using library::FrameTarget;

class ResidentPages {
public:
    const std::map<FrameTarget, std::uint64_t>& all() const { return m_pages; }
    std::vector<FrameTarget> targets() const;

    void note(const FrameTarget& target, std::uint64_t page) { m_pages[target] = page; }
    void forget(const FrameTarget& target) { m_pages.erase(target); }
    // Forgets the frame only while `page` is its resident page.
    void forget(const FrameTarget& target, std::uint64_t page);

private:
    std::map<FrameTarget, std::uint64_t> m_pages;
};

} // namespace plenix::window
