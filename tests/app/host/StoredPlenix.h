#pragma once

// A library written by SQL: one open plenix with two frames and the connector between them.

#include "tests/app/library/session/SceneFixtures.h"

#include <filesystem>

namespace plenix::host::testing {

inline void writeOnePlenix(const std::filesystem::path& root)
{
    library::testing::writeConnectedPair(root, false);
}

} // namespace plenix::host::testing
