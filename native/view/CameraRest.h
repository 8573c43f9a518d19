#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plenix::view {

// The moment the board's camera comes to rest after a travel, once per travel: the publication
// that lands the camera on its target is noted, and the first frame on screen that shows it
// gives the line the window writes to the host's log. The bundle's tests wait on that line
// rather than on like grabs, which a board drawn mid-travel can give too.
class CameraRest {
public:
    struct Shown {
        std::uint64_t plenix = 0;
        std::uint64_t revision = 0;
    };
    struct Camera {
        double x = 0;
        double y = 0;
        double scale = 1;
    };

    // Each publication of the board: whether a travel moves the camera on, what it submitted,
    // and the camera there.
    void published(bool travelling, Shown submitted, Camera camera);
    // Each frame on screen with what it shows (none: the latest publication). The line once it
    // shows the camera at rest.
    [[nodiscard]] std::optional<std::string> presented(std::optional<Shown> shown);

private:
    struct Rest {
        Shown submitted;
        Camera camera;
    };
    bool m_travelling = false;
    std::optional<Rest> m_rest;
};

} // namespace plenix::view
