#pragma once

// The state of one window's downloads panel: closed, open, or handing the keyboard focus back to
// the downloads button; the search text; the button's hover and focus flags; the rectangles of
// the button and the open panel; and the keyboard-navigation callback the open panel installs.
// The window content makes one and keeps it for its life. Writing a value equal to the current
// one notifies nobody. Main thread only.

#include "app/library/observation/Observation.h"
#include "app/uikit/UtilityPopover.h"

#include <functional>
#include <memory>
#include <string>

namespace plenix::downloads {

// The text field an Escape may clear: the panel's search field, as the window's focus holds it.
class DownloadsSearchText {
public:
    virtual ~DownloadsSearchText() = default;
    // Whether this is the search field's own editor (and not another text field).
    virtual bool isSearchField() const = 0;
    // Cancels a pending input-method composition; false when none was pending.
    virtual bool cancelComposition() = 0;
    virtual bool isEmpty() const = 0;
    // Selects all and deletes it through the field's ordinary editing.
    virtual void clear() = 0;
};

// What a key press of Escape arrives with.
struct DownloadsEscapeKey {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
    bool autoRepeat = false;
    // A sheet is attached to the window or a modal window runs.
    bool modal = false;
};

class DownloadsPresentation {
public:
    enum class Phase { closed, open, returningFocus };

    library::Observable<Phase> phase {Phase::closed};
    library::Observable<std::string> query;
    library::Observable<bool> hovering;
    library::Observable<bool> buttonFocused;
    library::Observable<bool> accessibilityFocused;
    // Plain: written by the control as geometry changes, read on mouse-downs while open.
    uikit::UtilityPopoverBounds bounds;
    // Installed by the open panel: +1 for Down, −1 for Up; true consumes the key.
    std::function<bool(int step)> navigateResult;

    // Closes an open panel; otherwise opens it with an empty search.
    void toggle();
    // The keyboard focus is to go to the downloads button.
    void focusButton();
    // Empties the search when there is one, else hands the focus back to the button.
    void escape(DownloadsSearchText* clearing = nullptr);
    // Whether Escape belongs to the open panel; performs it and says whether it was consumed.
    // `focused` is the window's focused text field, when there is one.
    [[nodiscard]] bool handleEscape(const DownloadsEscapeKey& key, DownloadsSearchText* focused, bool searchFocused);
    // Whether the downloads button and its receiver show.
    [[nodiscard]] bool isVisible(bool onPlenix, bool tabsVisible, bool holdsReceiver) const;
};

} // namespace plenix::downloads
