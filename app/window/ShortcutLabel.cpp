#include "app/window/ShortcutLabel.h"

#include <QKeySequence>

namespace plenix::window {

std::string displayLabel(QKeyCombination shortcut)
{
    const QString text = QKeySequence(shortcut).toString(QKeySequence::NativeText);
    const QString key = QKeySequence(shortcut.key()).toString(QKeySequence::NativeText);
    // The modifiers are the text before the key's own name.
    const QString modifiers = text.endsWith(key) ? text.left(text.size() - key.size()) : QString();
    const QString shown = shortcut.key() == Qt::Key_Minus ? QStringLiteral("\u2212") : key.toUpper();
    return (modifiers + shown).toStdString();
}

} // namespace plenix::window
