#pragma once

// Whether the image of the last drop onto the board is on screen yet: the app asks until it is;
// the first question for a drop starts watching it for 3 s, and a presented frame whose scene
// holds the image's preview answers it.

#include <cstdint>
#include <functional>
#include <optional>

namespace plenix::view {

class ImageDropWatch {
public:
    static constexpr double watchFor = 3;

    // True once the drop of `frame` on `plenix` was presented; the first question for another
    // drop records it and answers false.
    bool ask(std::uint64_t frame, std::uint64_t plenix, double now);
    // A frame was presented. `shownPlenix` is the board's current plenix, `sceneRevision` its
    // scene's revision now, `displayedPlenix` and `displayedRevision` what the frame shows.
    void presented(double now, std::uint64_t shownPlenix, const std::function<bool(std::uint64_t frame)>& hasPreview,
        std::uint64_t sceneRevision, std::uint64_t displayedPlenix, std::uint64_t displayedRevision);

private:
    std::uint64_t m_plenix = 0;
    std::uint64_t m_frame = 0;
    std::uint64_t m_revision = 0;
    std::optional<double> m_expires;
    bool m_shown = false;
};

} // namespace plenix::view
