// The link preview panel in the real bundle, with input at the window (XTest): a press held on a
// loopback page's link in focus mode grows the panel out of the link to the centre over a scrim
// that takes clicks without closing anything; "Close" closes it and "Full screen" keeps the
// previewed page as a frame joined to its source.

#include "BundleLinkPage.h"

namespace plenix::testing {
namespace {

class BundleLinkPanel : public BundleLinkPage {
protected:
    struct Growth {
        QPoint from;
        double scale = 0;
        QPoint to;
    };
    // Where the last opening grew from and to, on the screen.
    std::optional<Growth> loggedGrowth() const
    {
        static const QRegularExpression line(
            R"re(The link preview grows from (-?\d+),(-?\d+) at ([\d.]+) to (-?\d+),(-?\d+))re");
        std::optional<Growth> last;
        for (auto it = line.globalMatch(m_output); it.hasNext();) {
            const auto match = it.next();
            last = Growth {QPoint(match.captured(1).toInt(), match.captured(2).toInt()) + origin(),
                match.captured(3).toDouble(), QPoint(match.captured(4).toInt(), match.captured(5).toInt()) + origin()};
        }
        return last;
    }
};

TEST_F(BundleLinkPanel, AHeldLinkGrowsThePanelOutOfItOverAScrimThatClosesNothing)
{
    QProcess process;
    open(process);
    if (HasFatalFailure())
        return;
    focus(process);
    if (HasFatalFailure())
        return;
    const ColourArea link = colourArea(grabScreen(), m_area, linkColour);
    ASSERT_TRUE(link.fillsBox());
    holdTheLink(process, 1);
    if (HasFatalFailure())
        return;
    const QImage screen = grabScreen();
    save(screen, m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-panel-open");

    const auto growth = loggedGrowth();
    ASSERT_TRUE(growth.has_value()) << m_output.toStdString();
    EXPECT_TRUE(link.box.adjusted(-2, -2, 2, 2).contains(growth->from)) << growth->from.x() << "," << growth->from.y();
    EXPECT_LT(growth->scale, 0.5) << "the panel starts at about the link's size";
    // The page is 80 % of the content's width, centred, 22 points below the card's centre.
    const ColourArea page = colourArea(screen, m_area, nextColour);
    EXPECT_NEAR(page.box.width(), m_window.width() * 0.8, 4);
    EXPECT_NEAR(page.box.center().x(), growth->to.x(), 3);
    EXPECT_NEAR(page.box.center().y(), growth->to.y() + 22, 3);

    // Outside the card the source page shows darkened by the scrim, and a click there closes nothing.
    const QPoint scrim(m_area.left() + 40, m_area.bottom() - 30);
    const QRgb veiled = screen.pixel(scrim);
    EXPECT_TRUE(qBlue(veiled) < 0xf0 && qBlue(veiled) > 150 && qRed(veiled) < 80) << std::hex << veiled;
    ASSERT_TRUE(xtestMove(scrim.x(), scrim.y()));
    ASSERT_TRUE(xtestClick(scrim.x(), scrim.y()));
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("The link preview's scrim takes a click"); }, std::chrono::seconds(10)))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("The link preview closed"));
    EXPECT_EQ(m_pageRequests, 1) << "the click did not reach the source page";

    ASSERT_TRUE(clickButton("quickLook.close")) << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("The link preview's panel is hidden"); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    EXPECT_EQ(m_output.count("The link preview closed"), 1);
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), m_area, nextColour).box.isEmpty(); }))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] {
        return colourArea(grabScreen(), m_area, pageColour).box.width() > m_window.width() / 2;
    })) << "the scrim went with the panel";
    EXPECT_EQ(storedFrames(m_root / "library"), 1);
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-panel-closed");
    stop(process);
}

TEST_F(BundleLinkPanel, FullScreenKeepsThePreviewedPageAsAFrameJoinedToItsSource)
{
    QProcess process;
    if (!openAndPreview(process))
        return;
    keepWith(process, "quickLook.expand");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitFor(
        process, [&] { return m_output.contains("The link preview's panel is hidden"); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    EXPECT_EQ(m_nextRequests, 1) << "the kept page was not loaded again";
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-panel-full-screen");
    stop(process);
}

} // namespace
} // namespace plenix::testing
