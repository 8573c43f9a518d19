// A frame's actions menu in the real bundle: one frame on a loopback page, written by SQL, its
// header's "Tab actions" control clicked and the menu driven with the keyboard through XTest.
// The header's place and the menu's items are read from the host's log, the menu from the
// screen and what stays of the frame from the library by SQL.

#include "BundleCommandBar.h"
#include "tests/app/library/session/SceneFixtures.h"

#include <QRegularExpression>

namespace plenix::testing {
namespace {

// One open plenix seen at scale 1 with one frame of 480 × 300 points, wide enough for the
// header's toolbar, on `address`.
void writeWideFrame(const fs::path& root, const std::string& address)
{
    namespace fixture = library::testing;
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    fixture::FixtureFile file(root);
    file.plenix(fixture::plenixB,
        replaced(fixture::plenixPayload(fixture::plenixB, "Actions", true), R"("scale":2.0)", R"("scale":1.0)"));
    std::string payload = fixture::framePayload(fixture::frame1, fixture::plenixB, 1, false);
    payload = replaced(payload, "http://127.0.0.1/a", address);
    payload = replaced(payload, R"("width":400.0)", R"("width":480.0)");
    payload = replaced(payload, R"("x":10.0,"y":20.0)", R"("x":20.0,"y":80.0)");
    file.frame(fixture::frame1, fixture::plenixB, payload);
}

// The last header the window logged: its rectangle in the window, and whether it was revealed.
struct LoggedHeader {
    QRect rect;
    bool revealed = false;
};

std::optional<LoggedHeader> loggedHeader(const QString& output)
{
    static const QRegularExpression line(R"re(Frame header \d+( revealed)? over (-?\d+),(-?\d+) (\d+)x(\d+))re");
    std::optional<LoggedHeader> last;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        last = LoggedHeader {
            QRect(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(), match.captured(5).toInt()),
            !match.captured(1).isEmpty()};
    }
    return last;
}

// The items of the frame menu the window last logged.
QString loggedMenu(const QString& output)
{
    const QString marker = QStringLiteral("The frame menu of ");
    const qsizetype at = output.lastIndexOf(marker);
    return at < 0 ? QString() : output.mid(at).section(QLatin1Char('\n'), 0, 0);
}

QString highlighted(const QString& output)
{
    const QString marker = QStringLiteral("The frame menu highlights \"");
    const qsizetype at = output.lastIndexOf(marker);
    return at < 0 ? QString() : output.mid(at + marker.size()).section(QLatin1Char('"'), 0, 0);
}

class BundleFrameActions : public BundleCommandBar {
protected:
    // Opens the menu from the header's actions control: the pointer reveals the header over
    // its caption, then clicks the control at the header's trailing end.
    bool openMenu(QProcess& process, const QRect& window)
    {
        const qsizetype from = m_output.size();
        // The window logs in its own coordinates, whose top is its menu bar's.
        const QPoint origin = window.topLeft() - QPoint(0, windowMenuBarHeight);
        const std::optional<LoggedHeader> header = loggedHeader(m_output);
        if (!header)
            return false;
        if (!header->revealed) {
            const QRect shown = header->rect.translated(origin);
            if (!xtestMove(shown.left() + 60, shown.center().y()))
                return false;
            if (!waitFor(process, [&] {
                    const auto now = loggedHeader(m_output);
                    return now && now->revealed;
                }))
                return false;
        }
        const QRect revealed = loggedHeader(m_output)->rect.translated(origin);
        const QPoint actions(revealed.right() - 34 + 16, revealed.center().y());
        // Clicked again when the menu has not opened: just after a menu closed, the header may still
        // be rebuilding its controls and the first click can miss.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestMove(actions.x(), actions.y()))
                return false;
            QThread::msleep(300);
            if (!xtestClick(actions.x(), actions.y()))
                return false;
            if (waitFor(process, [&] { return m_output.indexOf(QStringLiteral("The frame menu of "), from) >= 0; },
                    std::chrono::seconds(8)))
                return true;
        }
        return false;
    }
    // Moves the highlight down to the item, one step at a time as the log confirms each.
    bool highlight(QProcess& process, const QString& item)
    {
        for (int step = 0; step < 12; ++step) {
            if (highlighted(m_output) == item)
                return true;
            const qsizetype from = m_output.size();
            if (!strokes({{"Down"}}))
                return false;
            if (!waitFor(process, [&] { return m_output.indexOf(QStringLiteral("The frame menu highlights"), from) >= 0; },
                    std::chrono::seconds(10)))
                return false;
        }
        return highlighted(m_output) == item;
    }
};

TEST_F(BundleFrameActions, TheHeadersTabActionsOpenTheMenuKeepRunningStaysCheckedAndRemoveTabRemovesTheFrame)
{
    ColourPages pages;
    const QRgb teal = qRgb(0, 0x80, 0x80);
    writeWideFrame(m_root / "library", pages.address(teal));
    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    ASSERT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), area, teal).fillsBox(); })) << m_output.toStdString();
    // The frame's own header, once its page has shown.
    ASSERT_TRUE(waitFor(process, [&] {
        const auto header = loggedHeader(m_output);
        return header && !header->revealed;
    })) << m_output.toStdString();

    // The menu opens from the control and lists the frame's items, "Keep Running" off.
    ASSERT_TRUE(openMenu(process, *window)) << m_output.toStdString();
    EXPECT_TRUE(loggedMenu(m_output).contains(QStringLiteral("\"Name and Size…\""))) << m_output.toStdString();
    EXPECT_TRUE(loggedMenu(m_output).contains(QStringLiteral("\"Keep Running\", "))) << m_output.toStdString();
    EXPECT_TRUE(loggedMenu(m_output).endsWith(QStringLiteral("\"Remove Tab\""))) << m_output.toStdString();
    QThread::msleep(400);
    save(grabScreen(), area, "bundle-frame-actions-menu");
    ASSERT_TRUE(highlight(process, QStringLiteral("Keep Running"))) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Return"}}));
    QThread::msleep(400);

    // Opened again, it shows "Keep Running" checked.
    ASSERT_TRUE(openMenu(process, *window)) << m_output.toStdString();
    EXPECT_TRUE(loggedMenu(m_output).contains(QStringLiteral("\"Keep Running\" (on)"))) << m_output.toStdString();
    QThread::msleep(400);
    save(grabScreen(), area, "bundle-frame-actions-kept-running");

    // "Remove Tab" takes the frame off the board.
    ASSERT_TRUE(highlight(process, QStringLiteral("Remove Tab"))) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Return"}}));
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), area, teal).samples == 0; })) << m_output.toStdString();
    QThread::msleep(300);
    save(grabScreen(), area, "bundle-frame-actions-removed");
    stop(process);

    // And the library no longer holds it.
    EXPECT_EQ(storedFrames(m_root / "library"), 0);
}

} // namespace
} // namespace plenix::testing
