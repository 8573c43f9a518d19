// The command bar of the real bundle, reached with keys at the window: Ctrl+T opens it, a typed
// address it refuses shows why, Escape gives the board back, and Ctrl+L on a selected frame
// opens it on that frame's address. The panel's phases are read from the host's debug log.

#include "BundleCommandBar.h"

namespace plenix::testing {
namespace {

// How many pixels of `box`, sampled every fourth, differ by more than a faint shade: the light
// panel stands only a little apart from a light board.
int changedPixels(const QImage& image, const QImage& reference, const QRect& box)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); y += 4)
        for (int x = box.left(); x <= box.right(); x += 4) {
            const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
            count +=
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))})
                    > 10
                ? 1
                : 0;
        }
    return count;
}

} // namespace

TEST_F(BundleCommandBar, CtrlTOpensTheBarWhichRefusesAnFtpAddressEscapeClosesItAndCtrlLEditsTheSelectedFrame)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0);
    const std::string address = pages.address(red);
    plenix::host::testing::writeFramesShowing(m_root / "library", {address});
    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    const std::optional<QRect> onScreen = shownArea(process);
    ASSERT_TRUE(onScreen) << m_output.toStdString();
    const QRect area = *onScreen;
    QImage board;
    ColourArea page;
    ASSERT_TRUE(waitFor(process, [&] {
        board = grabScreen();
        page = colourArea(board, area, red);
        return page.fillsBox() && page.box.width() > 200;
    })) << m_output.toStdString();
    // The window takes the keyboard with a click on the board's backdrop, below the frame.
    const QPoint backdrop(area.center().x(), area.bottom() - 120);
    ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
    QThread::msleep(300);
    board = grabScreen();

    // Ctrl+T: the new-tab bar opens over the board. Under load the window may take the keyboard
    // only after the first stroke, so it is pressed again, as a user would.
    const QString opening = "The command bar is opening (opening 1) for a new tab with \"\"";
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(strokes({{"t", "Control_L"}}));
        opened = waitFor(
            process, [&] { return m_output.contains(opening); }, std::chrono::seconds(10));
    }
    ASSERT_TRUE(opened) << m_output.toStdString();
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 1)")) << m_output.toStdString();
    // 16 in from a 1,000-point-or-wider window the panel is 720 wide, centred.
    const QRect panel(area.center().x() - 340, area.center().y() - 150, 680, 300);
    QImage open;
    EXPECT_TRUE(waitFor(process, [&] {
        open = grabScreen();
        return changedPixels(open, board, panel) > 2000;
    })) << m_output.toStdString();
    save(open, area, "bundle-command-bar-new-tab");

    // A typed address of another scheme is refused in place of rows.
    ASSERT_TRUE(strokes(
        {{"f"}, {"t"}, {"p"}, {"colon", "Shift_L"}, {"slash"}, {"slash"}, {"x"}, {"period"}, {"o"}, {"r"}, {"g"}}));
    EXPECT_TRUE(logged(process, "The command bar shows \"Only HTTP and HTTPS addresses can be opened.\""))
        << m_output.toStdString();
    QImage refused;
    EXPECT_TRUE(waitFor(process, [&] {
        refused = grabScreen();
        return changedPixels(refused, open, panel) > 20;
    }));
    save(refused, area, "bundle-command-bar-refused-scheme");

    // Escape closes the bar and the board shows as it was.
    ASSERT_TRUE(strokes({{"Escape"}}));
    ASSERT_TRUE(logged(process, "The command bar is closing (opening 1)")) << m_output.toStdString();
    ASSERT_TRUE(logged(process, "The command bar is hidden (opening 1)")) << m_output.toStdString();
    QImage closed;
    EXPECT_TRUE(waitFor(process, [&] {
        closed = grabScreen();
        return changedPixels(closed, board, area) < 40 && colourArea(closed, area, red).fillsBox();
    })) << changedPixels(closed, board, area);
    save(closed, area, "bundle-command-bar-closed");

    // Ctrl+L on the frame chosen by a click on its header, the band above its page, opens the
    // bar on the frame's address.
    const QPoint header = headerBand(page);
    const int editing = editLocationAfterClick(process, header, page.box.center(), address);
    ASSERT_NE(editing, 0) << m_output.toStdString();
    EXPECT_TRUE(logged(process, QStringLiteral("The command bar is visible (opening %1)").arg(editing)))
        << m_output.toStdString();
    QImage edited;
    EXPECT_TRUE(waitFor(process, [&] {
        edited = grabScreen();
        return changedPixels(edited, board, panel) > 2000;
    }));
    save(edited, area, "bundle-command-bar-edit-location");
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(logged(process, QStringLiteral("The command bar is hidden (opening %1)").arg(editing)))
        << m_output.toStdString();

    // With the keyboard in the page itself, Ctrl+L still reaches the window.
    const QPoint inside = page.box.center();
    const int fromPage = editLocationAfterClick(process, inside, inside, address);
    ASSERT_GT(fromPage, editing) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(logged(process, QStringLiteral("The command bar is hidden (opening %1)").arg(fromPage)))
        << m_output.toStdString();
    stop(process);
}

} // namespace plenix::testing
