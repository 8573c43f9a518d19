#pragma once

// Whether a theme picker's popover is open, and whether keyboard focus goes back to its button
// once it has closed. A plain value owned by the view that places the button; both start false.

namespace plenix::themes {

struct ThemePickerPresentation {
    bool isPresented = false;
    bool returnsFocus = false;
    friend bool operator==(const ThemePickerPresentation&, const ThemePickerPresentation&) = default;
};

} // namespace plenix::themes
