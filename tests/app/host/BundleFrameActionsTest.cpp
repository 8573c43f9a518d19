// A frame's actions menu in the real bundle: one frame on a loopback page, written by SQL, its
// header's "Tab actions" control clicked and the menu driven with the keyboard through XTest.
// The header's place and the menu's items are read from the host's log, the menu from the
// screen and what stays of the frame from the library by SQL.

#include "BundleBarMenus.h"
#include "BundleWideFrame.h"

#include <QRegularExpression>

namespace plenix::testing {
namespace {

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
        last = LoggedHeader {QRect(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
                                 match.captured(5).toInt()),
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

class BundleFrameActions : public BundleBarMenus {
protected:
    // Starts the bundle on the wide frame showing `colour` and waits until its page fills the
    // frame; the window's content and the page's place on the screen.
    void open(QProcess& process, const std::string& address, QRgb colour, QRect& window, ColourArea& page)
    {
        writeWideFrame(m_root / "library", address);
        start(process);
        ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
        std::optional<QRect> shown;
        ASSERT_TRUE(waitFor(process, [&] { return (shown = browserWindow()).has_value(); })) << m_output.toStdString();
        window = *shown;
        const QRect area = window.intersected(application().primaryScreen()->geometry());
        ASSERT_TRUE(waitFor(process, [&] { return (page = colourArea(grabScreen(), area, colour)).fillsBox(); }))
            << m_output.toStdString();
    }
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
            if (waitFor(
                    process, [&] { return m_output.indexOf(QStringLiteral("The frame menu of "), from) >= 0; },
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
            if (!waitFor(
                    process, [&] { return m_output.indexOf(QStringLiteral("The frame menu highlights"), from) >= 0; },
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
    QProcess process;
    QRect window;
    ColourArea page;
    open(process, pages.address(teal), teal, window, page);
    if (HasFatalFailure())
        return;
    const QRect area = window.intersected(application().primaryScreen()->geometry());
    // The frame's own header, once its page has shown.
    ASSERT_TRUE(waitFor(process, [&] {
        const auto header = loggedHeader(m_output);
        return header && !header->revealed;
    })) << m_output.toStdString();

    // The menu opens from the control and lists the frame's items, "Keep Running" off.
    ASSERT_TRUE(openMenu(process, window)) << m_output.toStdString();
    EXPECT_TRUE(loggedMenu(m_output).contains(QStringLiteral("\"Name and Size…\""))) << m_output.toStdString();
    EXPECT_TRUE(loggedMenu(m_output).contains(QStringLiteral("\"Keep Running\", "))) << m_output.toStdString();
    EXPECT_TRUE(loggedMenu(m_output).endsWith(QStringLiteral("\"Remove Tab\""))) << m_output.toStdString();
    QThread::msleep(400);
    save(grabScreen(), area, "bundle-frame-actions-menu");
    ASSERT_TRUE(highlight(process, QStringLiteral("Keep Running"))) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Return"}}));
    QThread::msleep(400);

    // Opened again, it shows "Keep Running" checked.
    ASSERT_TRUE(openMenu(process, window)) << m_output.toStdString();
    EXPECT_TRUE(loggedMenu(m_output).contains(QStringLiteral("\"Keep Running\" (on)"))) << m_output.toStdString();
    QThread::msleep(400);
    save(grabScreen(), area, "bundle-frame-actions-kept-running");

    // "Remove Tab" takes the frame off the board.
    ASSERT_TRUE(highlight(process, QStringLiteral("Remove Tab"))) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Return"}}));
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), area, teal).samples == 0; }))
        << m_output.toStdString();
    QThread::msleep(300);
    save(grabScreen(), area, "bundle-frame-actions-removed");
    stop(process);

    // And the library no longer holds it.
    EXPECT_EQ(storedFrames(m_root / "library"), 0);
}

TEST_F(BundleFrameActions, TheTabMenuListsTheSelectedPagesActionsAndRemoveTabRemovesIt)
{
    // A page that keeps its colour when clicked.
    ColourPages pages([](const QByteArray& colour) {
        return "<html><body style='margin:0;height:100vh;background:#" + colour + "'></body></html>";
    });
    const QRgb teal = qRgb(0, 0x80, 0x80);
    QProcess process;
    QRect window;
    ColourArea page;
    open(process, pages.address(teal), teal, window, page);
    if (HasFatalFailure())
        return;
    const QRect area = window.intersected(application().primaryScreen()->geometry());

    // The page selected by a click on it, then the bar's Tab menu: its page group is the
    // selected page's, without a second Reload.
    ASSERT_TRUE(xtestClick(page.box.center().x(), page.box.center().y()));
    QThread::msleep(500);
    ASSERT_TRUE(openTabMenu(process, window)) << m_output.toStdString();
    const QString listed = loggedBarMenu(m_output, QStringLiteral("Tab"));
    EXPECT_TRUE(listed.startsWith(QStringLiteral("\"Next Visited Tab\""))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("\"Reload\", \"Back\" (off), \"Forward\" (off), \"Enter Focus Mode\", "
                                               "\"Copy URL\", \"Plenix Filters\"")))
        << listed.toStdString();
    // The content blocker's entries, then the site's camera and microphone controls, open the
    // frame's own items.
    EXPECT_TRUE(listed.contains(QRegularExpression(QStringLiteral(
        "\"Manage Plenix Filters…\"( \\(off\\))?, \"Camera and microphone…\"( \\(off\\))?, \"Name and Size…\""))))
        << listed.toStdString();
    EXPECT_EQ(listed.count(QStringLiteral("\"Reload\"")), 1) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("\"Remove Tab\""))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("Select a webpage"))) << listed.toStdString();
    QThread::msleep(400);
    save(grabScreen(), area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-frame-actions-tab-menu");

    // Its "Remove Tab" takes the frame off the board and out of the library.
    // Under load the menu may close before it takes the Return; the user opens it again. Every
    // wait is bounded, so that a miss is told with the host's log before the watchdog.
    bool removed = false;
    for (int attempt = 0; attempt < 3 && !removed; ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(strokes({{"Escape"}}));
            QThread::msleep(300);
            if ((removed = colourArea(grabScreen(), area, teal).samples == 0))
                break;
            ASSERT_TRUE(openTabMenu(process, window)) << m_output.toStdString();
        }
        // A highlight step the menu missed is a menu the user opens again.
        if (!highlightInBar(process, QStringLiteral("Tab"), QStringLiteral("Remove Tab")))
            continue;
        if (attempt == 0) {
            ASSERT_TRUE(colourArea(grabScreen(), area, teal).samples > 0) << "the page shows until then";
        }
        ASSERT_TRUE(strokes({{"Return"}}));
        removed = waitFor(
            process, [&] { return colourArea(grabScreen(), area, teal).samples == 0; }, std::chrono::seconds(10));
    }
    EXPECT_TRUE(removed) << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return storedFrames(m_root / "library") == 0; }, std::chrono::seconds(15)))
        << m_output.toStdString();
    stop(process);
    EXPECT_EQ(storedFrames(m_root / "library"), 0);
}

} // namespace
} // namespace plenix::testing
