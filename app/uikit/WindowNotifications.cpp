/*
 * Turns separate reports of menus showing and hiding into one begin and one end signal. It keeps
 * the menus now showing in a list without duplicates; the list going from empty to one entry
 * begins tracking, and its becoming empty again ends it.
 */
#include "app/uikit/WindowNotifications.h"

#include <algorithm>

namespace plenix::uikit {

WindowNotifications::WindowNotifications(QObject* parent)
    : QObject(parent)
{
}

void WindowNotifications::menuShown(QObject* menu)
{
    if (menu == nullptr || std::find(m_menus.begin(), m_menus.end(), menu) != m_menus.end())
        return;
    m_menus.push_back(menu);
    // A menu deleted while it shows sends no hide of its own.
    connect(menu, &QObject::destroyed, this, [this, menu] { forget(menu); });
    if (m_menus.size() == 1)
        emit menuDidBeginTracking();
}

void WindowNotifications::menuHidden(QObject* menu)
{
    if (std::find(m_menus.begin(), m_menus.end(), menu) == m_menus.end())
        return;
    // Without this, a menu shown again would gather a second destroyed connection.
    disconnect(menu, &QObject::destroyed, this, nullptr);
    forget(menu);
}

void WindowNotifications::forget(QObject* menu)
{
    const auto found = std::find(m_menus.begin(), m_menus.end(), menu);
    if (found == m_menus.end())
        return;
    m_menus.erase(found);
    if (m_menus.empty())
        emit menuDidEndTracking();
}

} // namespace plenix::uikit
