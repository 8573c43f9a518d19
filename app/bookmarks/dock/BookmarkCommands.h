#pragma once

// The content of the menu bar's Bookmarks menu: the window's show-dock command when it has one,
// then moving the focused dock bookmark earlier or later and removing it, over the command
// context of the tile that holds keyboard focus. A choice reads the context afresh, so a stale
// enabled item never runs a disabled action. Main thread only.

#include "app/bookmarks/dock/BookmarkDockEntry.h"
#include "app/window/FrameMenuItems.h"

#include <memory>
#include <optional>

class QWidget;

namespace plenix::bookmarks {

struct BookmarkMenuItems {
    std::optional<window::FrameNavigationAction> showBookmarks;
    std::shared_ptr<BookmarkCommandContext> context;

    window::FrameMenuSection section() const;
};

// The command context of the dock tile that holds keyboard focus in `window`; none otherwise.
std::shared_ptr<BookmarkCommandContext> focusedBookmarkActions(const QWidget* window);

} // namespace plenix::bookmarks
