#pragma once

#include <QAccessible>

namespace plenix::uikit {

// Installs an accessibility factory the first time it is asked, and never again: widgets call it
// from their constructors, and Qt would otherwise consult a factory once per installation.
void installAccessibleFactory(QAccessible::InterfaceFactory factory);

// An interface of no role that assistive technologies skip, for a widget that is no element of
// its own: what holds it already says what it shows.
QAccessibleInterface* hiddenAccessible(QWidget* widget);

} // namespace plenix::uikit
