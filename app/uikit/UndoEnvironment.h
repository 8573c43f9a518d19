#pragma once

// The window's undo manager as the views below the window content read it; none outside a
// window, where nothing can be undone.

#include "app/uikit/ViewEnvironment.h"
#include "platform/UndoManager.h"

#include <memory>

namespace plenix::uikit {

struct UndoManagerKey {
    using Value = std::shared_ptr<platform::UndoManager>;
    static constexpr const char* name = "UndoManagerKey";
    static Value defaultValue() { return nullptr; }
};

} // namespace plenix::uikit
