// The window panel's quick look and the board's window actions in the real bundle, with input at
// the window (XTest): one stored frame on a loopback page whose top-left corner is a green link
// to a red page. Space on the chosen frame enters focus mode; a press held on the link opens the
// quick look in the window's panel, which holds the board's input while it shows; keeping it
// full screen moves focus mode to the kept frame, and keeping it in the background tells of the
// kept tab and arms the link shortcut again.

#include "BundleHeldLink.h"
#include "StoredPlenix.h"

namespace plenix::testing {
namespace {

constexpr QRgb pageColour = linkPageColour;
constexpr QRgb nextColour = qRgb(0xff, 0, 0);

class BundleWindowPanel : public BundleHeldLink {
protected:
    void SetUp() override
    {
        BundleHeldLink::SetUp();
        serve("<html><head><title>Kept</title></head><body "
              "style='margin:0;height:100vh;background:#ff0000'></body></html>");
    }

    // Chooses the frame by its header band and presses Space: focus mode on its page.
    void spaceIntoFocus(QProcess& process)
    {
        ASSERT_TRUE(waitFor(process, [&] { return loggedRect(m_output, "Frame header 1").has_value(); }))
            << m_output.toStdString();
        // Between the caption and the toolbar, which takes the header's trailing 175 points.
        const QRect header = loggedRect(m_output, "Frame header 1")->translated(origin());
        const QPoint band(header.right() + 1 - 175 - 30, header.center().y());
        ASSERT_TRUE(xtestMove(band.x(), band.y()));
        ASSERT_TRUE(xtestClick(band.x(), band.y()));
        QThread::msleep(400);
        ASSERT_TRUE(xtestKeys({"space"}));
        ASSERT_TRUE(waitFor(process, [&] {
            const auto header = loggedRect(m_output, "The focused page header is");
            return header && header->height() == 36
                && colourArea(grabScreen(), m_area, pageColour).box.width() > m_window.width() * 3 / 4;
        })) << m_output.toStdString();
    }

    // Opens the window on the link page, enters focus mode with Space and holds the link.
    void quickLookInFocusMode(QProcess& process)
    {
        openOnTheLinkPage(process);
        if (!HasFatalFailure())
            spaceIntoFocus(process);
        if (!HasFatalFailure())
            holdTheLink(process, 1);
    }

    // Holds the link until the `opening`th quick look shows, which the window's panel opened.
    void holdTheLink(QProcess& process, int opening)
    {
        BundleHeldLink::holdTheLink(process, opening, nextColour);
        EXPECT_EQ(m_output.count("The window panel opens a quick look"), opening) << m_output.toStdString();
    }
};

TEST_F(BundleWindowPanel, SpaceOnTheChosenFrameEntersFocusMode)
{
    QProcess process;
    openOnTheLinkPage(process);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(loggedRect(m_output, "The focused page header is").has_value());
    spaceIntoFocus(process);
    if (HasFatalFailure())
        return;
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-window-panel-space-focus");
    stop(process);
}

TEST_F(BundleWindowPanel, TheQuickLookHoldsTheWindowPanelAndAFullScreenKeepMovesFocusModeToTheKeptFrame)
{
    QProcess process;
    quickLookInFocusMode(process);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(logged(process, "The command bar is visible (opening 1) for a quick look")) << m_output.toStdString();
    // While the quick look holds the panel the window's commands open no other panel.
    ASSERT_TRUE(xtestChord("Control_L", "t"));
    QThread::msleep(500);
    EXPECT_FALSE(m_output.contains("for a new tab")) << m_output.toStdString();
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-window-panel-quick-look");

    ASSERT_TRUE(clickButton("quickLook.expand")) << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("The link preview is kept as a frame"); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("Focus mode moves to the kept frame"); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    EXPECT_TRUE(logged(process, "The command bar is hidden (opening 1)")) << m_output.toStdString();
    // Focus mode now shows the kept page across the window, where the source's blue was.
    EXPECT_TRUE(waitFor(process, [&] {
        const QImage screen = grabScreen();
        return colourArea(screen, m_area, nextColour).box.width() > m_window.width() * 3 / 4
            && colourArea(screen, m_area, pageColour).box.width() < m_window.width() / 4;
    })) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return storedFrames(m_root / "library") == 2; })) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("The window tells of the kept tab"));
    EXPECT_EQ(m_nextRequests, 1) << "the kept page is the previewed one";
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-window-panel-full-screen-kept");
    stop(process);
}

TEST_F(BundleWindowPanel, ABackgroundKeepTellsOfTheKeptTabAndTheLinkShortcutOpensAgain)
{
    QProcess process;
    quickLookInFocusMode(process);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(clickButton("quickLook.open")) << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("The window tells of the kept tab"); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("Focus mode moves to the kept frame"));
    // Focus mode stays on the source, whose page shows again once the panel has gone.
    EXPECT_TRUE(waitFor(process, [&] {
        const QImage screen = grabScreen();
        return colourArea(screen, m_area, pageColour).box.width() > m_window.width() * 3 / 4
            && colourArea(screen, m_area, nextColour).box.isEmpty();
    })) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return storedFrames(m_root / "library") == 2; })) << m_output.toStdString();
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-window-panel-background-kept");

    holdTheLink(process, 2);
    stop(process);
}

} // namespace
} // namespace plenix::testing
