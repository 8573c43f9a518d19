/*
 * Builds the bookmark section of the frame menu and finds the context its commands act on. section
 * wraps each bookmark action in an entry that shows the state at building time but looks the
 * action up again when chosen. focusedBookmarkActions supplies the context of the dock entry that
 * holds the keyboard focus in a given window.
 */
#include "app/bookmarks/dock/BookmarkCommands.h"

#include <QApplication>
#include <QKeySequence>
#include <QWidget>

namespace plenix::bookmarks {

namespace {

using Field = window::FrameNavigationAction BookmarkActions::*;

// Enabled by the context as it is now; choosing it reads the context again.
window::FrameNavigationAction fresh(const std::shared_ptr<BookmarkCommandContext>& context, Field field)
{
    // A missing context or missing actions give a disabled entry, not an absent one, so the menu
    // keeps its shape.
    const bool enabled = context && context->actions && ((*context->actions).*field).isEnabled;
    // The weak pointer keeps a menu left open from prolonging the context's life; choosing an
    // entry after the context is gone does nothing.
    return {enabled, [held = std::weak_ptr(context), field] {
                const auto live = held.lock();
                if (!live || !live->actions)
                    return;
                // Copied, so the function being run survives even if it replaces the context's
                // actions.
                const window::FrameNavigationAction action = (*live->actions).*field;
                if (action.isEnabled && action.perform)
                    action.perform();
            }};
}

} // namespace

window::FrameMenuSection BookmarkMenuItems::section() const
{
    using window::FrameMenuEntry;
    window::FrameMenuSection section;
    // The divider comes only with the show entry, so the section never starts with one.
    if (showBookmarks) {
        section.push_back(FrameMenuEntry::item("Show Bookmarks Dock", {}, "bookmarks.show", showBookmarks));
        section.push_back(FrameMenuEntry::divider());
    }
    // Alt with the arrows stays back and forward, so the moves take Ctrl as well.
    section.push_back(FrameMenuEntry::item("Move Bookmark Earlier", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)},
        "bookmarks.moveEarlier", fresh(context, &BookmarkActions::earlier)));
    section.push_back(FrameMenuEntry::item("Move Bookmark Later", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right)},
        "bookmarks.moveLater", fresh(context, &BookmarkActions::later)));
    section.push_back(FrameMenuEntry::divider());
    // Disabled, the key stays with page fields.
    section.push_back(FrameMenuEntry::item("Remove Bookmark", {QKeySequence(Qt::Key_Delete)}, "bookmarks.remove",
        fresh(context, &BookmarkActions::remove)));
    return section;
}

std::shared_ptr<BookmarkCommandContext> focusedBookmarkActions(const QWidget* window)
{
    // Focus may sit on a child of the entry, hence the walk up through the parents. The nearest
    // entry decides alone: if it is in another window or its tile is not focused, the result is
    // null and the search goes no higher.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (auto* entry = qobject_cast<BookmarkDockEntry*>(widget))
            return entry->window() == window && entry->tileFocused() ? entry->commandContext() : nullptr;
    return nullptr;
}

} // namespace plenix::bookmarks
