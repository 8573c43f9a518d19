// Links in the real bundle: a stored frame's page opens a link in a new browsing context, which
// becomes a second frame joined to it on the board, and follows a link in its own frame; both are
// saved and shown again after a restart.

#include "BundleSession.h"
#include "BundleTabRail.h"

#include "tests/app/library/session/SceneFixtures.h"

#include <QColor>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace plenix::testing {
namespace {

constexpr QRgb pageA = qRgb(0xff, 0, 0);
constexpr QRgb pageB = qRgb(0, 0xc0, 0);
constexpr QRgb pageC = qRgb(0, 0, 0xff);

// Page A: its left half is a link to B in a new browsing context, its right half a link to C
// in the same frame; B and C are plain colours.
std::map<QByteArray, QByteArray> linkPages()
{
    const auto plain = [](QRgb colour, const QByteArray& inside) {
        return "<html><head><title>" + QColor(colour).name().toUtf8() + "</title></head>"
            + "<body style='margin:0;height:100vh;background:" + QColor(colour).name().toUtf8() + "'>" + inside
            + "</body></html>";
    };
    const QByteArray block = "display:block;position:absolute;top:0;height:100vh;width:50vw;";
    return {
        {"/a",
            plain(pageA,
                "<a href='/b' target='_blank' style='" + block
                    + "left:0'></a>"
                      "<a href='/c' style='"
                    + block + "left:50vw'></a>")},
        {"/b", plain(pageB, {})},
        {"/c", plain(pageC, {})},
    };
}

QImage screen()
{
    return application().primaryScreen()->grabWindow(0).toImage();
}

bool shows(const ColourArea& page)
{
    return page.fillsBox() && page.box.width() > 150 && page.box.height() > 100;
}
// A part of the page is on screen, maybe under the rail: a box of it, well sampled.
bool drawn(const ColourArea& page)
{
    return page.samples > 1000 && page.box.width() > 40 && page.box.height() > 100;
}

// Where the window last placed the header of `frame`, in the window's own coordinates.
std::optional<QRect> loggedHeaderOf(const QString& output, int frame)
{
    const QRegularExpression line(
        QStringLiteral(R"re(Frame header %1( revealed)? over (-?\d+),(-?\d+) (\d+)x(\d+))re").arg(frame));
    std::optional<QRect> last;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        last = QRect(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
            match.captured(5).toInt());
    }
    return last;
}

std::string storedCount(const fs::path& root, const char* table)
{
    return storedText(root, (std::string("SELECT CAST(count(*) AS TEXT) FROM ") + table).c_str());
}

} // namespace

TEST_F(BundleWindow, ALinkOpenedInANewContextBecomesAConnectedFrameAndAFollowedLinkMovesItsFrame)
{
    LoopbackPages pages(linkPages());
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address("/a")});
    const auto artifact = [](const QString& name) {
        return QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-links-%1.png").arg(name);
    };
    fs::create_directories(PLENIX_ARTIFACTS_DIR);

    QProcess process;
    start(process);
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(" with 1 frames"); })) << m_output.toStdString();
    const std::optional<QRect> onScreen = shownArea(process);
    ASSERT_TRUE(onScreen) << m_output.toStdString();
    const QRect area = *onScreen;
    QImage shot;
    ColourArea a;
    ASSERT_TRUE(waitFor(process, [&] {
        shot = screen();
        return shows(a = colourArea(shot, area, pageA));
    })) << m_output.toStdString();
    shot.copy(area).save(artifact("opener"));

    // The left half opens B beside A, joined to it, with B's page live in the new frame. The
    // window switches to the new tab: the camera brings B into view, which may leave only a
    // part of A on screen.
    const QPoint left(a.box.left() + a.box.width() / 4, a.box.center().y());
    ColourArea b;
    const auto opened = [&] {
        shot = screen();
        b = colourArea(shot, area, pageB);
        return shows(b) && b.box.contains(area.center()) && drawn(colourArea(shot, area, pageA));
    };
    // A page whose view has not come up yet takes no click; the user would click again.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        ASSERT_TRUE(xtestClick(left.x(), left.y()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(shown = opened()) && std::chrono::steady_clock::now() < deadline
            && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            m_output += QString::fromUtf8(process.readAll());
        }
    }
    EXPECT_TRUE(shown) << m_output.toStdString();
    shot.copy(area).save(artifact("related"));
    // Both pages are up: past the pending-load delay the window tells of no view still to come.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < settled && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        m_output += QString::fromUtf8(process.readAll());
    }
    EXPECT_FALSE(m_output.contains("page.display")) << m_output.toStdString();
    a = colourArea(shot, area, pageA);
    EXPECT_FALSE(a.box.intersects(b.box));
    if (b.box.left() > a.box.right()) {
        EXPECT_GT(linePixels(shot, a.box, b.box), 0) << "no connector between the frames";
    }

    // Back to A through its tab on the rail, as a user would: the camera brings it into view.
    const QRect rail = railFor(area, 2);
    const qsizetype beforeTravel = m_output.size();
    ASSERT_TRUE(xtestClick(rail.left() + 20, rail.top() + 8 + 16));
    // Once the camera has come to rest: the board can hold a frame of the travel while a page
    // paints, so like grabs prove nothing. A shows as wide and where the header the window last
    // placed over it says.
    ASSERT_TRUE(waitForCameraRest(process, beforeTravel)) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] {
        shot = screen();
        a = colourArea(shot, area, pageA);
        const auto header = loggedHeaderOf(m_output, 1);
        return shows(a) && header && std::abs(header->width() - a.box.width()) <= 3
            && std::abs(area.left() + header->left() - a.box.left()) <= 8;
    })) << m_output.toStdString();

    // The right half of A loads C in A's own frame; a click the page was not ready for is
    // given again.
    ColourArea c;
    const auto followed = [&] {
        shot = screen();
        c = colourArea(shot, area, pageC);
        return shows(c) && drawn(colourArea(shot, area, pageB)) && colourArea(shot, area, pageA).samples == 0;
    };
    // Near A's right edge: well inside the right half at any scale the fit chose.
    const QPoint right(a.box.right() - std::max(8, a.box.width() / 10), a.box.center().y());
    bool loaded = false;
    for (int click = 0; click < 2 && !loaded; ++click) {
        ASSERT_TRUE(xtestClick(right.x(), right.y()));
        loaded = waitFor(process, followed, std::chrono::seconds(8));
    }
    EXPECT_TRUE(loaded) << m_output.toStdString();
    shot.copy(area).save(artifact("followed"));
    EXPECT_TRUE(c.box.intersects(a.box));

    stop(process);
    EXPECT_TRUE(m_output.contains("The application host stopped"));

    // Both frames are stored, the new one joined to A, and A shows C.
    const auto library = m_root / "library";
    using namespace plenix::library::testing;
    EXPECT_EQ(storedFrames(library), 2);
    EXPECT_EQ(storedCount(library, "frame_connectors"), "1");
    EXPECT_EQ(storedText(library, "SELECT origin FROM frame_connectors"), frame1);
    const auto child = storedText(library, "SELECT child FROM frame_connectors");
    EXPECT_EQ(storedText(library, ("SELECT id FROM frames WHERE id = '" + child + "'").c_str()), child);
    const auto payloadOf = [&](const std::string& id) {
        return storedText(library, ("SELECT CAST(payload AS TEXT) FROM frames WHERE id = '" + id + "'").c_str());
    };
    EXPECT_NE(payloadOf(frame1).find(pages.address("/c")), std::string::npos) << payloadOf(frame1);
    EXPECT_NE(payloadOf(child).find(pages.address("/b")), std::string::npos) << payloadOf(child);
    EXPECT_GE(std::stoi("0" + storedCount(library, "history_entries")), 2);

    // The same board again after a restart: C in A's place, B beside it.
    m_output.clear();
    QProcess again;
    start(again);
    ASSERT_TRUE(waitFor(again, [&] { return m_output.contains(" with 2 frames"); })) << m_output.toStdString();
    EXPECT_TRUE(waitFor(again, [&] {
        shot = screen();
        return shows(colourArea(shot, area, pageC)) && drawn(colourArea(shot, area, pageB));
    })) << m_output.toStdString();
    shot.copy(area).save(artifact("restarted"));
    const auto restartedB = colourArea(shot, area, pageB);
    const auto restartedC = colourArea(shot, area, pageC);
    if (restartedB.box.left() > restartedC.box.right()) {
        EXPECT_GT(linePixels(shot, restartedC.box, restartedB.box), 0) << "no connector after the restart";
    }
    stop(again);
}

} // namespace plenix::testing
