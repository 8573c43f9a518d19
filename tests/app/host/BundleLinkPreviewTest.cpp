// The link preview and the link destination in the real bundle, with input at the window (XTest):
// one stored frame on a loopback page whose top-left corner is a green link to a red page that
// counts in its title and asks before it is left. In focus mode a press held on the link opens its preview; "Open in
// new Tab" keeps the very page as a frame beside the source; Escape closes it. The pointer resting on the link shows
// its address, and Alt shows the background-tab hint.

#include "BundleLinkPage.h"

namespace plenix::testing {
namespace {

class BundleLinkPreview : public BundleLinkPage { };

TEST_F(BundleLinkPreview, AHeldLinkOpensItsPreviewAndKeepingPutsThatVeryPageOnTheBoard)
{
    QProcess process;
    if (!openAndPreview(process))
        return;
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-open");

    keepWith(process, "quickLook.open");
    if (HasFatalFailure())
        return;
    const fs::path library = m_root / "library";
    // Back on the board the kept frame shows the same document: its title, which the library
    // keeps, is a count well past the start, and the page was asked for once.
    ASSERT_TRUE(xtestChord("Shift_L", "Escape"));
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), m_area, nextColour).box.width() > 100; }))
        << m_output.toStdString();
    const QRegularExpression counted(R"re("title":"Count (\d+)")re");
    QRegularExpressionMatch title;
    const auto keptPayload = [&] {
        return QString::fromStdString(storedText(library,
            "SELECT CAST(payload AS TEXT) FROM frames WHERE id IN (SELECT child FROM frame_connectors)"));
    };
    EXPECT_TRUE(waitFor(
        process, [&] { return (title = counted.match(keptPayload())).hasMatch() && title.captured(1).toInt() >= 3; },
        std::chrono::seconds(20)))
        << keptPayload().toStdString();
    EXPECT_EQ(m_nextRequests, 1) << "the kept page was not loaded again";
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-kept");
    stop(process);
}

// The previewed page asks before it is left once the user clicked in it; the preview's own
// close leaves it all the same, and the next hold makes a new page.
TEST_F(BundleLinkPreview, EscapeClosesAPreviewThatAsksBeforeLeavingAndTheNextHoldOpensANewOne)
{
    QProcess process;
    if (!openAndPreview(process))
        return;
    const ColourArea preview = colourArea(grabScreen(), m_area, nextColour);
    ASSERT_TRUE(xtestMove(preview.box.center().x(), preview.box.center().y()));
    ASSERT_TRUE(xtestClick(preview.box.center().x(), preview.box.center().y()));
    QThread::msleep(400);
    ASSERT_TRUE(xtestKeys({"Escape"}));
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("The link preview closed"); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), m_area, nextColour).box.isEmpty(); }))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("Leave this page?")) << "the preview never shows a leave question";
    EXPECT_EQ(storedFrames(m_root / "library"), 1);
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-closed");

    holdTheLink(process, 2);
    stop(process);
}

TEST_F(BundleLinkPreview, ARestingPointerShowsTheLinksAddressAndAltTheBackgroundTabHint)
{
    QProcess process;
    open(process);
    if (HasFatalFailure())
        return;
    // The page is live in focus mode, where the pointer rests on its link.
    focus(process);
    if (HasFatalFailure())
        return;
    const ColourArea link = colourArea(grabScreen(), m_area, linkColour);
    const QPoint rest = link.box.center();
    ASSERT_TRUE(xtestMove(rest.x() - 5, rest.y() - 5));
    ASSERT_TRUE(xtestMove(rest.x(), rest.y()));
    const QString shown = "The link destination shows \"" + QString::fromStdString(m_site->url("/next")) + "\"";
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains(shown); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-pill");

    ASSERT_TRUE(xtestKey("Alt_L", true));
    const QRegularExpression hint(R"re(The link hint shows at (-?\d+),(-?\d+) for the pointer at (-?\d+),(-?\d+))re");
    QRegularExpressionMatch match;
    const bool hinted = waitFor(
        process, [&] { return (match = hint.match(m_output)).hasMatch(); }, std::chrono::seconds(20));
    QThread::msleep(200);
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-hint");
    ASSERT_TRUE(xtestKey("Alt_L", false));
    ASSERT_TRUE(hinted) << m_output.toStdString();
    EXPECT_EQ(match.captured(2).toInt() - match.captured(4).toInt(), 22)
        << "the hint's top is 22 points below the pointer";
    EXPECT_EQ(QPoint(match.captured(3).toInt(), match.captured(4).toInt()) + origin(), rest);
    stop(process);
}

} // namespace
} // namespace plenix::testing
