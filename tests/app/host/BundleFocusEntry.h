#pragma once

// Entering focus mode in the real bundle the way a user does: the pointer reveals the frame's
// header and clicks its focus control. The host logs where the header is.

#include "BundleCommandBar.h"
#include "BundleWideFrame.h"

#include <QRegularExpression>

namespace plenix::testing {

// The last rectangle the host logged after `marker` ("… over x,y wxh"), in window coordinates.
inline std::optional<QRect> loggedRect(const QString& output, const QString& marker)
{
    const QRegularExpression line(
        QRegularExpression::escape(marker) + R"re(( revealed)? over (-?\d+),(-?\d+) (\d+)x(\d+))re");
    std::optional<QRect> last;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        last = QRect(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
            match.captured(5).toInt());
    }
    return last;
}

inline bool loggedRevealed(const QString& output)
{
    static const QRegularExpression line(R"re(Frame header \d+( revealed)? over )re");
    bool revealed = false;
    for (auto it = line.globalMatch(output); it.hasNext();)
        revealed = !it.next().captured(1).isEmpty();
    return revealed;
}

class BundleFocusEntry : public BundleCommandBar {
protected:
    // The window logs in its own coordinates, whose top is its menu bar's.
    QPoint origin() const { return m_window.topLeft() - QPoint(0, windowMenuBarHeight); }
    // Reveals the frame's header with the pointer over its caption and clicks its focus control.
    bool clickEnterFocusMode(QProcess& process)
    {
        const QRect header = loggedRect(m_output, "Frame header 1")->translated(origin());
        if (!xtestMove(header.left() + 60, header.center().y()))
            return false;
        if (!waitFor(
                process, [&] { return loggedRevealed(m_output); }, std::chrono::seconds(20)))
            return false;
        const QRect revealed = loggedRect(m_output, "Frame header 1")->translated(origin());
        // The focus control is the toolbar's third, 175 points from the header's trailing end.
        const QPoint focus(revealed.right() + 1 - 175 + 70 + 16, revealed.center().y());
        if (!xtestMove(focus.x(), focus.y()))
            return false;
        QThread::msleep(300);
        return xtestClick(focus.x(), focus.y());
    }

    // Starts the bundle on one wide frame showing `address`, and waits until the page's `colour`
    // fills its box in the window and the frame's header is logged.
    void openWideFrame(QProcess& process, const std::string& address, const std::string& title, QRgb colour)
    {
        writeWideFrame(m_root / "library", address, title);
        start(process);
        ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
        std::optional<QRect> window;
        ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
        m_window = *window;
        m_area = m_window.intersected(application().primaryScreen()->geometry());
        ASSERT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), m_area, colour).fillsBox(); }))
            << m_output.toStdString();
        ASSERT_TRUE(waitFor(process, [&] { return loggedRect(m_output, "Frame header 1").has_value(); }))
            << m_output.toStdString();
    }

    QRect m_window;
};

} // namespace plenix::testing
