#include "app/uikit/AccessibleFactory.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace plenix::uikit {

void installAccessibleFactory(QAccessible::InterfaceFactory factory)
{
    static std::mutex lock;
    static std::vector<QAccessible::InterfaceFactory> installed;
    std::lock_guard guard(lock);
    if (std::find(installed.begin(), installed.end(), factory) != installed.end())
        return;
    installed.push_back(factory);
    QAccessible::installFactory(factory);
}

} // namespace plenix::uikit
