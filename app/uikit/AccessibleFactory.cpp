/*
 * Supplies an accessible interface that reports its widget as invisible to assistive tools, and
 * registers interface factories with Qt, each one once per process.
 */
#include "app/uikit/AccessibleFactory.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <mutex>
#include <vector>

namespace plenix::uikit {
namespace {

class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

} // namespace

QAccessibleInterface* hiddenAccessible(QWidget* widget)
{
    return new HiddenAccessible(widget);
}

void installAccessibleFactory(QAccessible::InterfaceFactory factory)
{
    static std::mutex lock;
    static std::vector<QAccessible::InterfaceFactory> installed;
    std::lock_guard guard(lock);
    // Factories are compared by function address. The lock covers both the search and the
    // insertion, so two threads cannot install the same one twice.
    if (std::find(installed.begin(), installed.end(), factory) != installed.end())
        return;
    installed.push_back(factory);
    QAccessible::installFactory(factory);
}

} // namespace plenix::uikit
