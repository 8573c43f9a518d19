#pragma once

// A library written by SQL: one open plenix with two frames and the connector between them.

#include "tests/app/library/session/SceneFixtures.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace plenix::host::testing {

inline void writeOnePlenix(const std::filesystem::path& root)
{
    library::testing::writeConnectedPair(root, false);
}

// Three open plenixes of one frame each; the third's frame lies right of and below the others'.
// Each stores the emoji given for it, if any.
inline void writeThreePlenixesOfOneFrame(const std::filesystem::path& root,
    const std::array<std::optional<std::string>, 3>& emoji = {})
{
    using namespace library::testing;
    FixtureFile file(root);
    const std::pair<const char*, const char*> plenixes[] = {{plenixA, frame1}, {plenixB, frame2}, {plenixC, frame3}};
    std::size_t index = 0;
    for (const auto& [plenix, frame] : plenixes) {
        std::string stored = plenixPayload(plenix, plenix == plenixC ? "Third" : "Other", true);
        if (const auto& symbol = emoji[index++])
            stored.insert(1, R"("emoji":")" + *symbol + R"(",)");
        file.plenix(plenix, stored);
        std::string payload = framePayload(frame, plenix, 5, false);
        if (plenix == plenixC) {
            const std::string from = R"("x":10.0,"y":20.0)";
            payload.replace(payload.find(from), from.size(), R"("x":260.0,"y":140.0)");
        }
        file.frame(frame, plenix, payload);
    }
}

} // namespace plenix::host::testing
