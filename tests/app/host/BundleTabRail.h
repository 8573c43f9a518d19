#pragma once

// Where the tab rail stands in the real bundle's window, and how much a strip of it shows, as
// the bundle tests that use the rail read it.

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstddef>

namespace plenix::testing {

// Where the rail stands for `count` tabs in the window, by its layout rules: the list takes at
// most min(H − 120, 0.8 H) − 42 of the window's height H, the footer 42; 40 wide at the leading
// edge, centred in the height.
inline QRect railFor(const QRect& window, std::size_t count)
{
    const double height = window.height();
    const double list =
        std::min(std::max(std::min(height - 120, 0.8 * height) - 42, 0.0), 33.0 * double(count) - 1 + 12);
    const int rail = int(list) + 42;
    return QRect(window.left(), window.top() + (window.height() - rail) / 2, 40, rail);
}

// The tabs the rail last logged in the host's output, top to bottom.
inline QStringList railTabs(const QString& output)
{
    const QString marker = QStringLiteral("The tab rail lists");
    const qsizetype at = output.lastIndexOf(marker);
    if (at < 0)
        return {};
    return output.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// How far a strip's pixels lie from the rail's surface beside them (two pixels in from the
// rail's leading edge, where no row reaches), summed: how much a row shows.
inline long ink(const QImage& image, const QRect& box)
{
    long sum = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb ground = image.pixel(box.left() - 2, y);
            const QRgb here = image.pixel(x, y);
            sum += std::abs(qRed(here) - qRed(ground)) + std::abs(qGreen(here) - qGreen(ground))
                + std::abs(qBlue(here) - qBlue(ground));
        }
    return sum;
}

} // namespace plenix::testing
