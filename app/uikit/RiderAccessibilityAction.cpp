/*
 * Finds a widget's riders among its direct children, so riders on nested widgets are neither
 * listed nor performed.
 */
#include "app/uikit/RiderAccessibilityAction.h"

#include <QWidget>

namespace plenix::uikit {

QStringList RiderAccessibilityAction::names(const QWidget* widget)
{
    QStringList names;
    if (widget)
        for (const auto* rider : widget->findChildren<RiderAccessibilityAction*>(Qt::FindDirectChildrenOnly))
            names << rider->actionName();
    return names;
}

bool RiderAccessibilityAction::perform(const QWidget* widget, const QString& name)
{
    if (!widget)
        return false;
    for (auto* rider : widget->findChildren<RiderAccessibilityAction*>(Qt::FindDirectChildrenOnly))
        if (rider->actionName() == name) {
            // The first match ends the search, so of two riders sharing a name only the earlier
            // child acts.
            rider->performAction();
            return true;
        }
    return false;
}

} // namespace plenix::uikit
