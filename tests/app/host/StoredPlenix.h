#pragma once

// A library written by SQL: one open plenix with two frames and the connector between them.

#include "tests/app/library/session/SceneFixtures.h"

#include <filesystem>
#include <string>

namespace plenix::host::testing {

inline constexpr const char* secondFrame = "F9000000-0000-4000-8000-000000000009";

inline void writeOnePlenix(const std::filesystem::path& root)
{
    using namespace library::testing;
    FixtureFile file(root);
    file.plenix(plenixB, plenixPayload(plenixB, "Research", true));
    file.frame(frame1, plenixB, framePayload(frame1, plenixB, 5, false));
    std::string payload = framePayload(secondFrame, plenixB, 9, false);
    const std::string from = R"("x":10.0,"y":20.0)";
    payload.replace(payload.find(from), from.size(), R"("x":560.0,"y":120.0)");
    file.frame(secondFrame, plenixB, payload);
    file.insert("INSERT INTO frame_connectors VALUES(?1, ?2, ?3, 1)", {secondFrame, frame1, plenixB});
}

} // namespace plenix::host::testing
