#pragma once

// Rows inside a scroll area move when it scrolls without an event of their own: whoever places
// something against a row follows the area's scroll bars instead.

#include <functional>

class QAbstractScrollArea;
class QObject;
class QWidget;

namespace plenix::uikit {

// The scroll area whose viewport holds `widget` at any depth, or null. A widget in the area's
// frame (its scroll bars, a corner widget) is not held by it.
QAbstractScrollArea* scrollAreaHolding(const QWidget* widget);

// Calls `moved` after every move of either of the area's scroll bars, for as long as `receiver`
// and the area live.
void followScrolling(QAbstractScrollArea& area, QObject* receiver, std::function<void()> moved);

} // namespace plenix::uikit
