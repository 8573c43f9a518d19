#pragma once

// A library written by SQL: one open plenix with two frames and the connector between them.

#include "tests/app/library/session/SceneFixtures.h"

#include <filesystem>

namespace plenix::host::testing {

inline void writeOnePlenix(const std::filesystem::path& root)
{
    library::testing::writeConnectedPair(root, false);
}

// Three open plenixes of one frame each; the third's frame lies right of and below the others'.
inline void writeThreePlenixesOfOneFrame(const std::filesystem::path& root)
{
    using namespace library::testing;
    FixtureFile file(root);
    const std::pair<const char*, const char*> plenixes[] = {{plenixA, frame1}, {plenixB, frame2}, {plenixC, frame3}};
    for (const auto& [plenix, frame] : plenixes) {
        file.plenix(plenix, plenixPayload(plenix, plenix == plenixC ? "Third" : "Other", true));
        std::string payload = framePayload(frame, plenix, 5, false);
        if (plenix == plenixC) {
            const std::string from = R"("x":10.0,"y":20.0)";
            payload.replace(payload.find(from), from.size(), R"("x":260.0,"y":140.0)");
        }
        file.frame(frame, plenix, payload);
    }
}

} // namespace plenix::host::testing
