// A new frame made from the command bar in the real bundle, with keys at the window: the page
// typed after Ctrl+T shows its own pixels in the new frame on the board, and Ctrl+L on that
// frame with another address shows that page in the same frame.

#include "BundleCommandBar.h"

namespace plenix::testing {

using BundleNewFrame = BundleCommandBar;

TEST_F(BundleNewFrame, CtrlTWithATypedAddressShowsThatPageInANewFrameAndCtrlLThereShowsAnotherInTheSameFrame)
{
    const auto filled = [](const char* colour) {
        return "<html><head><title>" + QByteArray(colour)
            + "</title></head><body style='margin:0;height:100vh;background:" + colour + "'></body></html>";
    };
    LoopbackPages pages(
        {{"/red.html", filled("#ff0000")}, {"/green.html", filled("#00ff00")}, {"/blue.html", filled("#0000ff")}});
    const QRgb red = qRgb(0xff, 0, 0), green = qRgb(0, 0xff, 0), blue = qRgb(0, 0, 0xff);
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address("/red.html")});
    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    const std::optional<QRect> onScreen = shownArea(process);
    ASSERT_TRUE(onScreen) << m_output.toStdString();
    const QRect area = *onScreen;
    QImage screen;
    ASSERT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        return colourArea(screen, area, red).fillsBox();
    })) << m_output.toStdString();

    // Ctrl+T, the green page's address and Return: a new frame, drawn from its page's picture
    // while the board shows it below the page's own size.
    // A click on the empty board first gives the window the keyboard.
    const std::string greenAddress = pages.address("/green.html");
    ASSERT_TRUE(xtestClick(area.center().x(), area.bottom() - 120));
    QThread::msleep(300);
    ASSERT_TRUE(strokes({{"t", "Control_L"}}));
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 1)")) << m_output.toStdString();
    ASSERT_TRUE(xtestType(greenAddress));
    ASSERT_TRUE(chooseWithReturn(process, 1)) << m_output.toStdString();
    EXPECT_TRUE(logged(process, "The command bar is hidden (opening 1)")) << m_output.toStdString();
    ColourArea made;
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        screen = grabScreen();
        made = colourArea(screen, area, green);
        return made.fillsBox() && made.box.width() > 300 && made.box.height() > 200;
        },
        std::chrono::seconds(30)))
        << made.box.width() << "x" << made.box.height() << " " << m_output.toStdString();
    save(screen, area, "bundle-new-frame-green");
    EXPECT_TRUE(waitFor(process, [&] { return storedFrames(m_root / "library") == 2; }))
        << storedFrames(m_root / "library");
    ASSERT_FALSE(made.box.isEmpty());

    // Ctrl+L on the new frame, chosen by a click in its page, and the blue page's address.
    const QPoint inside = made.box.center();
    ASSERT_NE(editLocationAfterClick(process, inside, inside, greenAddress), 0) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"a", "Control_L"}}));
    ASSERT_TRUE(xtestType(pages.address("/blue.html")));
    ASSERT_TRUE(chooseWithReturn(process, 2)) << m_output.toStdString();
    ColourArea replaced;
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        screen = grabScreen();
        replaced = colourArea(screen, area, blue);
        return replaced.fillsBox() && colourArea(screen, area, green).samples == 0;
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    save(screen, area, "bundle-new-frame-blue");
    EXPECT_LT((replaced.box.center() - made.box.center()).manhattanLength(), 40);
    EXPECT_EQ(storedFrames(m_root / "library"), 2);
    stop(process);
}

} // namespace plenix::testing
