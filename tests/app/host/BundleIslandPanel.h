#pragma once

// The plenix island's panel in the real bundle as its tests find it: where its controls sit on
// the screen and where the sheets it opens logged theirs.

#include "BundleCommandBar.h"

#include <QRegularExpression>

#include <map>

namespace plenix::testing {

// The island's expanded panel: 320 × 96, centred 14 below the top of the plenix area, which lies
// 8 inside the window.
inline QRect expandedPanel(const QRect& window)
{
    return QRect(window.left() + 8 + (window.width() - 16 - 320) / 2, window.top() + 8 + 14, 320, 96);
}

// The create button: after the strip of `count` buttons, the separator and 11 points, on the
// panel's top row; the content is centred, so collapsed or expanded it sits at the same place.
inline QPoint createButton(const QRect& panel, int count)
{
    const int strip = 28 * count - 4;
    const int top = int(std::lround((320 - (strip + 35)) / 2.0));
    return QPoint(panel.left() + top + strip + 11 + 12, panel.top() + 10 + 12);
}

// The band's live row: emoji 32, name field, theme 32, delete 32, 4 apart, 12 in from the panel.
inline QPoint nameField(const QRect& panel)
{
    return QPoint(panel.left() + 12 + 36 + 60, panel.top() + 39 + 17 + 16);
}
inline QPoint deleteButton(const QRect& panel)
{
    return QPoint(panel.left() + 12 + 264 + 16, panel.top() + 39 + 17 + 16);
}

inline QImage screen()
{
    return application().primaryScreen()->grabWindow(0).toImage();
}

inline int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The controls of the sheet the window logged last, by identifier, on the screen.
inline std::map<QString, QRect> loggedSheet(const QString& output, const QString& sheet)
{
    const QString opening = "Plenix sheet " + sheet + " shown at ";
    const qsizetype from = output.lastIndexOf(opening);
    if (from < 0)
        return {};
    const QString line = output.mid(from, output.indexOf('\n', from) - from);
    static const QRegularExpression control(R"re((plenix\.[a-z.]+|shown) at (-?\d+),(-?\d+) (\d+)x(\d+))re");
    std::map<QString, QRect> controls;
    for (auto it = control.globalMatch(line); it.hasNext();) {
        const auto match = it.next();
        controls[match.captured(1) == "shown" ? sheet : match.captured(1)] = QRect(match.captured(2).toInt(),
            match.captured(3).toInt(), match.captured(4).toInt(), match.captured(5).toInt());
    }
    return controls;
}

// How many pixels of `box` differ by more than a shade between two pictures.
inline int inkChange(const QImage& a, const QImage& b, const QRect& box)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            count += channelDistance(a.pixel(x, y), b.pixel(x, y)) > 40;
    return count;
}

inline bool click(const QRect& box)
{
    return xtestClick(box.center().x(), box.center().y());
}

class BundleIslandPanel : public BundleCommandBar {
protected:
    // Hovers the island until its panel has opened, then clicks the panel's delete button, until
    // the deletion sheet shows.
    bool openDeletionSheet(QProcess& process, const QRect& panel)
    {
        const qsizetype from = m_output.size();
        const QPoint remove = deleteButton(panel);
        return waitFor(
            process,
            [&] {
            // Over the pill until the panel has opened: its band draws the name where the board was.
            const QImage closed = screen();
            xtestMove(panel.center().x(), panel.top() + 20);
            const QPoint name = nameField(panel) + QPoint(-40, 0);
            if (!waitFor(
                    process,
                    [&] { return inkChange(closed, screen(), QRect(name - QPoint(30, 8), QSize(60, 16))) > 20; },
                    std::chrono::seconds(5)))
                return false;
            xtestMove(remove.x(), remove.y());
            xtestClick(remove.x(), remove.y());
            const bool opened = waitFor(
                process, [&] { return m_output.indexOf("Plenix sheet plenix.delete.sheet shown", from) >= 0; },
                std::chrono::seconds(5));
            if (!opened)
                screen().save(PLENIX_ARTIFACTS_DIR "/island-delete-unopened.png");
            return opened;
            },
            std::chrono::seconds(40));
    }
};

// Two plenixes, "First" and "Second", each of one frame showing `address` at scale 1, where the
// page is live and takes clicks.
inline void writeTwoPlenixesShowing(const fs::path& library, const std::string& address)
{
    namespace fixture = plenix::library::testing;
    fixture::FixtureFile file(library);
    const auto showing = [&](const char* frame, const char* plenix) {
        std::string payload = fixture::framePayload(frame, plenix, 5, false);
        const std::string from = "http://127.0.0.1/a";
        payload.replace(payload.find(from), from.size(), address);
        return payload;
    };
    const auto atScaleOne = [](const char* id, const char* name) {
        std::string payload = fixture::plenixPayload(id, name, true);
        const std::string from = R"("scale":2.0)";
        payload.replace(payload.find(from), from.size(), R"("scale":1.0)");
        return payload;
    };
    file.plenix(fixture::plenixA, atScaleOne(fixture::plenixA, "First"));
    file.frame(fixture::frame1, fixture::plenixA, showing(fixture::frame1, fixture::plenixA));
    file.plenix(fixture::plenixB, atScaleOne(fixture::plenixB, "Second"));
    file.frame(fixture::frame2, fixture::plenixB, showing(fixture::frame2, fixture::plenixB));
}

} // namespace plenix::testing
