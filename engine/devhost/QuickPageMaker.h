#pragma once

#include "native/bridge/Runtime.h"

#include <cstdint>
#include <optional>

namespace plenix::engine::devhost {

// The development engine's pages for the bridge: a windowless page for a plenix page (its frames go
// to the client), else a windowed one; the page's QML signals feed the client. Windowless pages
// talk DevTools to the engine at `devToolsPort` on 127.0.0.1, when given.
[[nodiscard]] native::EnginePageMaker quickPageMaker(std::optional<std::uint16_t> devToolsPort = std::nullopt);

} // namespace plenix::engine::devhost
