/*
 * Finds the scroll area around a widget and reports movement of its scroll bars.
 */
#include "app/uikit/ScrollFollowing.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace plenix::uikit {

QAbstractScrollArea* scrollAreaHolding(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        // Only the viewport counts: from a scroll bar of the area, the walk goes on to outer
        // areas.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(at->parentWidget()); area && area->viewport() == at)
            return area;
    }
    return nullptr;
}

void followScrolling(QAbstractScrollArea& area, QObject* receiver, std::function<void()> moved)
{
    // Qt drops the connection when the receiver is destroyed.
    for (QScrollBar* bar : {area.horizontalScrollBar(), area.verticalScrollBar()})
        QObject::connect(bar, &QScrollBar::valueChanged, receiver, [moved] { moved(); });
}

} // namespace plenix::uikit
