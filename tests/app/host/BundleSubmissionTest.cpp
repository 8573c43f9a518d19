// A command-bar submission in the real bundle, with keys at the window: Ctrl+L on a frame with
// another address shows that page in the same frame, and Ctrl+T with a typed address places a
// new frame for it on the board.

#include "BundleCommandBar.h"

namespace plenix::testing {

using BundleSubmission = BundleCommandBar;

TEST_F(BundleSubmission, CtrlLShowsAnotherAddressInTheChosenFrameAndCtrlTWithAnAddressRecordsANewFrame)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0), green = qRgb(0, 0xff, 0), blue = qRgb(0, 0, 0xff);
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address(red)});
    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    const std::optional<QRect> onScreen = shownArea(process);
    ASSERT_TRUE(onScreen) << m_output.toStdString();
    const QRect area = *onScreen;
    QImage screen;
    ColourArea page;
    ASSERT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        page = colourArea(screen, area, red);
        return page.fillsBox() && page.box.width() > 100;
    })) << m_output.toStdString();

    // Ctrl+L on the frame, chosen by a click on its header band, and the blue page's address:
    // the same frame shows the blue page.
    const std::string redAddress = pages.address(red);
    ASSERT_TRUE(xtestClick(headerBand(page).x(), headerBand(page).y()));
    QThread::msleep(500);
    ASSERT_TRUE(xtestChord("Control_L", "l"));
    ASSERT_TRUE(logged(process,
        QStringLiteral("The command bar is opening (opening 1) to replace a frame with \"%1\"")
            .arg(QString::fromStdString(redAddress))))
        << m_output.toStdString();
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 1)")) << m_output.toStdString();
    ASSERT_TRUE(xtestChord("Control_L", "a"));
    ASSERT_TRUE(xtestType(pages.address(blue)));
    ASSERT_TRUE(chooseWithReturn(process, 1)) << m_output.toStdString();
    EXPECT_TRUE(logged(process, "The command bar is hidden (opening 1)")) << m_output.toStdString();
    ColourArea replaced;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        replaced = colourArea(screen, area, blue);
        return replaced.fillsBox() && colourArea(screen, area, red).samples == 0;
    })) << m_output.toStdString();
    save(screen, area, "bundle-submission-replaced");
    EXPECT_LT((replaced.box.center() - page.box.center()).manhattanLength(), 40);
    EXPECT_EQ(storedFrames(m_root / "library"), 1);

    // Ctrl+T, the green page's address and Return: a second frame on the board, recorded
    // with that address.
    const QImage before = grabScreen();
    ASSERT_TRUE(xtestClick(area.center().x(), area.bottom() - 120));
    QThread::msleep(300);
    const std::string greenAddress = pages.address(green);
    ASSERT_TRUE(xtestChord("Control_L", "t"));
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 2)")) << m_output.toStdString();
    ASSERT_TRUE(xtestType(greenAddress));
    ASSERT_TRUE(chooseWithReturn(process, 2)) << m_output.toStdString();
    EXPECT_TRUE(logged(process, "The command bar is hidden (opening 2)")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return storedFrames(m_root / "library") == 2; }))
        << storedFrames(m_root / "library");
    const char* addresses = "SELECT group_concat(CAST(payload AS TEXT), '|') FROM frames";
    EXPECT_TRUE(waitFor(process, [&] {
        return storedText(m_root / "library", addresses).find(greenAddress) != std::string::npos;
    })) << storedText(m_root / "library", addresses);
    QThread::msleep(1000);
    screen = grabScreen();
    save(screen, area, "bundle-submission-new-frame");
    EXPECT_GT(colourArea(screen, area, qRgb(0x20, 0x20, 0x20)).samples + colourArea(screen, area, green).samples,
        10000);
    stop(process);
}

} // namespace plenix::testing
