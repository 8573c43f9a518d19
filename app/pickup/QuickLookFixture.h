#pragma once

// What a link preview opened without a link shows: in test mode, a source page served on the
// loopback host at port 8765 sends it to that server's "/quick-look.html"; otherwise, and for
// every other source, it opens the bundled "Quick Look Archive".

#include <optional>
#include <string>
#include <string_view>

namespace plenix::pickup {

inline constexpr int quickLookFixturePort = 8765;

// The absolute address of the test page for a source page's address, or none when the bundled
// archive opens. `testMode` is whether PLENIX_TEST_MODE is exactly "1".
std::optional<std::string> quickLookFixtureAddress(std::string_view sourceAddress, bool testMode);

} // namespace plenix::pickup
