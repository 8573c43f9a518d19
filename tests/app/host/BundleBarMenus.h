#pragma once

// The bar's menus in the bundle tests: a menu opened from the bar and walked with the keyboard,
// each step confirmed from the host's log.

#include "BundleCommandBar.h"

namespace plenix::testing {

// The items a menu of the bar last listed as it opened.
inline QString loggedBarMenu(const QString& output, const QString& title)
{
    const QString marker = QStringLiteral("The menu \"%1\" lists ").arg(title);
    const qsizetype at = output.lastIndexOf(marker);
    return at < 0 ? QString() : output.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0);
}

class BundleBarMenus : public BundleCommandBar {
protected:
    // Opens the bar's Tab menu: the File menu from its title at the bar's left, then Right over
    // Edit and View, each step confirmed from the log.
    bool openTabMenu(QProcess& process, const QRect& window)
    {
        const qsizetype from = m_output.size();
        if (!xtestClick(window.left() + 20, window.top() - windowMenuBarHeight / 2))
            return false;
        if (!waitFor(process, [&] { return m_output.indexOf(QStringLiteral("The menu \"File\" lists "), from) >= 0; }))
            return false;
        for (const char* next : {"Edit", "View", "Tab"}) {
            const qsizetype at = m_output.size();
            if (!strokes({{"Right"}}))
                return false;
            const QString opened = QStringLiteral("The menu \"%1\" lists ").arg(QLatin1String(next));
            if (!waitFor(
                    process, [&] { return m_output.indexOf(opened, at) >= 0; }, std::chrono::seconds(10)))
                return false;
        }
        return true;
    }
    // Moves the bar menu's highlight down to the item, each step confirmed from the log.
    bool highlightInBar(QProcess& process, const QString& menu, const QString& item)
    {
        const QString marker = QStringLiteral("The menu \"%1\" highlights \"").arg(menu);
        const auto current = [&] {
            const qsizetype at = m_output.lastIndexOf(marker);
            return at < 0 ? QString() : m_output.mid(at + marker.size()).section(QLatin1Char('"'), 0, 0);
        };
        for (int step = 0; step < 16; ++step) {
            if (current() == item)
                return true;
            const qsizetype from = m_output.size();
            if (!strokes({{"Down"}}))
                return false;
            if (!waitFor(
                    process, [&] { return m_output.indexOf(marker, from) >= 0; }, std::chrono::seconds(10)))
                return false;
        }
        return current() == item;
    }
    // Waits until the bar menu's highlight has stayed put on `item`; under load a late line of an
    // earlier step can let the walk overshoot by one, onto `next`, and Up brings it back.
    bool settleHighlight(QProcess& process, const QString& menu, const QString& item, const QString& next)
    {
        const QString marker = QStringLiteral("The menu \"%1\" highlights \"").arg(menu);
        const auto current = [&] {
            const qsizetype at = m_output.lastIndexOf(marker);
            return at < 0 ? QString() : m_output.mid(at + marker.size()).section(QLatin1Char('"'), 0, 0);
        };
        for (int step = 0; step < 6; ++step) {
            const qsizetype from = m_output.size();
            // Quiet for a while: no step is still on its way.
            waitFor(
                process, [&] { return m_output.indexOf(marker, from) >= 0; }, std::chrono::seconds(1));
            if (m_output.indexOf(marker, from) >= 0)
                continue;
            if (current() == item)
                return true;
            if (current() != next || !strokes({{"Up"}}))
                return false;
        }
        return current() == item;
    }
};

} // namespace plenix::testing
