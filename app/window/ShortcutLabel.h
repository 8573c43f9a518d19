#pragma once

// How a keyboard shortcut is shown in help texts and tooltips.

#include <QKeyCombination>

#include <string>

namespace plenix::window {

// Qt's native text of the shortcut, modifiers in Qt's order (Meta+Ctrl+Alt+Shift), the key
// upper-cased, and the minus key shown as the minus sign "−".
std::string displayLabel(QKeyCombination shortcut);

} // namespace plenix::window
