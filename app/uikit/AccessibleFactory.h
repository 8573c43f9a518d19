#pragma once

#include <QAccessible>

namespace plenix::uikit {

// Installs an accessibility factory the first time it is asked, and never again: widgets call it
// from their constructors, and Qt would otherwise consult a factory once per installation.
void installAccessibleFactory(QAccessible::InterfaceFactory factory);

} // namespace plenix::uikit
