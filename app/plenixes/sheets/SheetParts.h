#pragma once

// What the two plenix sheets draw alike: the message line under their content.

#include "app/plenixes/themes/ThemeResolver.h"

#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace plenix::sheets {

// A hidden, wrapping 12-point line that grows to fit every line of its text.
QLabel* sheetMessage(QWidget* parent);
// Shows `text` verbatim in the shell palette's `role`, or the platform's label colour without a
// theme.
void showSheetMessage(QLabel* label, const QString& text, themes::ThemeRole role,
    const std::optional<themes::ResolvedTheme>& theme, const QString& identifier);

// Logs, for the bundle's tests, where the sheet and its identified controls are on the screen,
// what it says, or that it closed.
void reportSheet(const QWidget* sheet);
void reportSheetMessage(const QWidget* sheet, const QString& text);
void reportSheetClosed(const QString& identifier);

} // namespace plenix::sheets
