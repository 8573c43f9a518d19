/*
 * Turns presses of the button and of Escape into phase changes. Escape works in stages: one press
 * empties the search and leaves the panel open, and the next finds nothing to empty and hands the
 * focus back.
 */
#include "app/downloads/control/DownloadsPresentation.h"

namespace plenix::downloads {

void DownloadsPresentation::toggle()
{
    if (phase.peek() == Phase::open) {
        phase.set(Phase::closed);
        return;
    }
    // Also reached from returningFocus, so a press then reopens the panel. The query is emptied
    // first, so an observer of the phase finds no old search.
    query.set("");
    phase.set(Phase::open);
}

void DownloadsPresentation::focusButton()
{
    phase.set(Phase::returningFocus);
}

void DownloadsPresentation::escape(DownloadsSearchText* clearing)
{
    // The field may hold text while the query is empty; either one makes this press a clearing
    // one.
    const bool fieldHasText = clearing && !clearing->isEmpty();
    if (query.peek().empty() && !fieldHasText) {
        phase.set(Phase::returningFocus);
        return;
    }
    if (fieldHasText)
        clearing->clear();
    query.set("");
}

bool DownloadsPresentation::handleEscape(const DownloadsEscapeKey& key, DownloadsSearchText* focused,
    bool searchFocused)
{
    if (key.shift || key.control || key.alt || key.meta)
        return false;
    if (key.modal)
        return false;
    // Holding Escape does not close the panel step by step.
    if (key.autoRepeat)
        return true;
    if (focused && searchFocused && focused->isSearchField()) {
        if (focused->cancelComposition())
            return true;
        escape(focused);
        return true;
    }
    // Another text field is never cleared.
    escape(nullptr);
    return true;
}

bool DownloadsPresentation::isVisible(bool onPlenix, bool tabsVisible, bool holdsReceiver) const
{
    return onPlenix || tabsVisible || phase.get() != Phase::closed || hovering.get() || buttonFocused.get()
        || accessibilityFocused.get() || holdsReceiver;
}

} // namespace plenix::downloads
