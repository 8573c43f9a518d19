#pragma once

class QWidget;

namespace plenix::uikit {

// Records the input method's unfinished composition (preedit) of a text widget as it arrives,
// so it can be cancelled later: Qt's line edit does not say whether it is composing. A
// QLineEdit counts as a single-line field; a QTextEdit or QPlainTextEdit as a text editor.
// The record lives as long as the widget.
void trackFieldComposition(QWidget* editor);

// Throws away an unfinished composition in the focused text widget of `window`: the composed
// characters go, nothing is committed, text committed before stays, and the input method forgets
// the composition. A multi-line editor qualifies only with `includingTextEditor`. Answers true
// when it cancelled something, so Escape does only that; false, changing nothing, without a focused
// tracked text widget or a composition in it.
bool cancelFieldComposition(QWidget* window, bool includingTextEditor);

// Whether the focused text widget of `window`, field or editor, holds an unfinished composition.
bool fieldComposing(QWidget* window);

} // namespace plenix::uikit
