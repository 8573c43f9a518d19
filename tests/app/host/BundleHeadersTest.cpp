// Frame headers in the real bundle: a library of two frames on titled pages served on 127.0.0.1,
// input at the window through XTest. The window's debug log tells where each header and its
// caption control are, and what the caption reads; the screen shows what the renderer drew.

#include "BundleSession.h"
#include "tests/app/library/session/SceneFixtures.h"

#include <QRegularExpression>

#include <string>

namespace {

using namespace plenix::testing;
namespace fixture = plenix::library::testing;

// Two titled pages, each a plain colour, counting the requests.
CountedSite titledPages()
{
    return CountedSite([](QTcpSocket* socket, const QByteArray& path, quint16) {
        const auto page = [socket](const char* title, const char* colour) {
            LoopbackHttp::respond(socket, "text/html",
                QByteArray("<html><head><title>") + title
                    + "</title></head><body style='margin:0;height:100vh;background:" + colour + "'></body></html>");
        };
        if (path == "/alpha")
            page("Alpha page", "#ff0000");
        else if (path == "/beta")
            page("Beta page", "#0000ff");
        else
            LoopbackHttp::notFound(socket);
    });
}

// One open plenix seen at scale 1 with two frames of 480 × 300 points side by side, wide
// enough for the header's toolbar.
void writeTwoTitledFrames(const fs::path& root, const std::string& first, const std::string& second)
{
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    fixture::FixtureFile file(root);
    file.plenix(fixture::plenixB,
        replaced(fixture::plenixPayload(fixture::plenixB, "Headers", true), R"("scale":2.0)", R"("scale":1.0)"));
    const std::pair<const char*, const std::string*> frames[] = {{fixture::frame1, &first}, {fixture::frame2, &second}};
    for (std::size_t index = 0; index < 2; ++index) {
        std::string payload = fixture::framePayload(frames[index].first, fixture::plenixB, index + 1, false);
        payload = replaced(payload, "http://127.0.0.1/a", *frames[index].second);
        payload = replaced(payload, R"("width":400.0)", R"("width":480.0)");
        payload =
            replaced(payload, R"("x":10.0,"y":20.0)", R"("x":)" + std::to_string(20 + 540 * index) + R"(.0,"y":80.0)");
        file.frame(frames[index].first, fixture::plenixB, payload);
    }
}

// The last thing the window logged of the header whose caption begins with `title`.
struct LoggedHeader {
    bool revealed = false;
    QRect header; // in the window
    QString caption;
    QRect control; // the caption's control, in the window
};

std::optional<LoggedHeader> loggedHeader(const QString& output, const QString& title)
{
    static const QRegularExpression line(
        R"re(Frame header \d+( revealed)? over (-?\d+),(-?\d+) (\d+)x(\d+), its caption "([^"]*)" at (-?\d+),(-?\d+) (\d+)x(\d+))re");
    std::optional<LoggedHeader> last;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        if (!match.captured(6).startsWith(title))
            continue;
        const auto at = [&](int first) {
            return QRect(match.captured(first).toInt(), match.captured(first + 1).toInt(),
                match.captured(first + 2).toInt(), match.captured(first + 3).toInt());
        };
        last = LoggedHeader {!match.captured(1).isEmpty(), at(2), match.captured(6), at(7)};
    }
    return last;
}

QImage screen()
{
    return application().primaryScreen()->grabWindow(0).toImage();
}

// How many sampled pixels of `area` differ between two pictures by more than a shade.
int changedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            count +=
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))})
                > 40;
        }
    return count;
}

int inkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) < 170;
    return count;
}

std::string storedPlacement(const fs::path& library)
{
    const std::string query = "SELECT json_extract(CAST(payload AS TEXT), '$.placement.x') || ',' || "
                              "json_extract(CAST(payload AS TEXT), '$.placement.y') FROM frames WHERE id = '"
        + std::string(fixture::frame1) + "'";
    return storedText(library, query.c_str());
}

TEST_F(BundleWindow, HeadersShowTitlesRevealOnHoverReloadTheirPageAndDragTheirFrame)
{
    const CountedSite site = titledPages();
    writeTwoTitledFrames(m_root / "library", site.url("/alpha"), site.url("/beta"));
    const std::string placedBefore = storedPlacement(m_root / "library");
    ASSERT_FALSE(placedBefore.empty());

    QProcess process;
    start(process);
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(" with 2 frames"); })) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    // The window logs in its own coordinates, whose top is its menu bar's.
    const QPoint origin = window->topLeft() - QPoint(0, windowMenuBarHeight);
    const QRect area = window->intersected(application().primaryScreen()->geometry());

    // Both headers read their page's title once the board has loaded the pages, which show red
    // and blue in the frames' bodies.
    std::optional<LoggedHeader> alpha, beta;
    QImage shown;
    ASSERT_TRUE(waitFor(process, [&] {
        alpha = loggedHeader(m_output, "Alpha page");
        beta = loggedHeader(m_output, "Beta page");
        shown = screen();
        return alpha && beta && colourArea(shown, area, qRgb(0xff, 0, 0)).fillsBox()
            && colourArea(shown, area, qRgb(0, 0, 0xff)).fillsBox();
    })) << m_output.toStdString();
    // The renderer's caption fades in; the board once it stopped changing.
    ASSERT_TRUE(waitFor(process, [&] {
        QThread::msleep(200);
        const QImage now = screen();
        const bool still = changedPixels(now, shown, area) == 0;
        shown = now;
        return still;
    }));
    shown.copy(area).save(PLENIX_ARTIFACTS_DIR "/bundle-headers-board.png");
    EXPECT_FALSE(alpha->revealed);
    const QRect alphaHeader = alpha->header.translated(origin);
    const QRect alphaCaption = alpha->control.translated(origin);
    EXPECT_TRUE(window->contains(alphaCaption));
    // Each idle caption is drawn where the window logged it: dark ink on the light backdrop.
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
            + std::to_string(r.height());
    };
    EXPECT_GT(inkPixels(shown, alphaCaption), 20) << text(alphaCaption);
    EXPECT_GT(inkPixels(shown, beta->control.translated(origin)), 20) << text(beta->control.translated(origin));

    // The pointer over its caption reveals it: the caption reads "title / domain", and the header
    // draws more than it did (the domain and the toolbar).
    const ColourArea redBefore = colourArea(shown, area, qRgb(0xff, 0, 0));
    ASSERT_TRUE(xtestMove(alphaCaption.center().x(), alphaCaption.center().y()));
    ASSERT_TRUE(waitFor(process, [&] {
        alpha = loggedHeader(m_output, "Alpha page");
        return alpha && alpha->revealed;
    })) << m_output.toStdString();
    EXPECT_EQ(alpha->caption.toStdString(), "Alpha page / 127.0.0.1");
    QImage revealed;
    EXPECT_TRUE(waitFor(process, [&] {
        revealed = screen();
        return changedPixels(revealed, shown, alphaHeader) > 60;
    })) << "the revealed header is drawn";
    QThread::msleep(300);
    revealed = screen();
    revealed.copy(area).save(PLENIX_ARTIFACTS_DIR "/bundle-headers-hover.png");

    // Its Reload control, the fourth of the toolbar at the header's trailing end, reloads the page:
    // the server sees one more request for it and none for the other.
    const int served = site.requests("/alpha");
    const int other = site.requests("/beta");
    const QPoint reload(alphaHeader.x() + alphaHeader.width() - 71 + 16, alphaHeader.center().y());
    ASSERT_TRUE(xtestMove(reload.x(), reload.y()));
    QThread::msleep(300);
    ASSERT_TRUE(xtestClick(reload.x(), reload.y()));
    EXPECT_TRUE(waitFor(process, [&] { return site.requests("/alpha") == served + 1; })) << m_output.toStdString();
    QThread::msleep(500);
    EXPECT_EQ(site.requests("/alpha"), served + 1);
    EXPECT_EQ(site.requests("/beta"), other);
    screen().copy(area).save(PLENIX_ARTIFACTS_DIR "/bundle-headers-reloaded.png");

    // Dragging the caption moves the frame: its red body follows the pointer, down and to the
    // right, clear of the other frame.
    ASSERT_TRUE(xtestMove(alphaCaption.center().x(), alphaCaption.center().y()));
    QThread::msleep(200);
    ASSERT_TRUE(xtestPointer(alphaCaption.center().x(), alphaCaption.center().y(), 1));
    for (int step = 1; step <= 10; ++step) {
        QThread::msleep(30);
        ASSERT_TRUE(xtestPointer(alphaCaption.center().x() + 6 * step, alphaCaption.center().y() + 12 * step));
    }
    QThread::msleep(100);
    ASSERT_TRUE(xtestPointer(alphaCaption.center().x() + 60, alphaCaption.center().y() + 120, 0));
    ColourArea redAfter;
    EXPECT_TRUE(waitFor(process, [&] {
        shown = screen();
        redAfter = colourArea(shown, area, qRgb(0xff, 0, 0));
        return redAfter.fillsBox() && redAfter.box.left() > redBefore.box.left() + 30
            && redAfter.box.top() > redBefore.box.top() + 80;
    })) << "the frame did not move";
    shown.copy(area).save(PLENIX_ARTIFACTS_DIR "/bundle-headers-dragged.png");
    // The other frame stays.
    EXPECT_TRUE(colourArea(shown, area, qRgb(0, 0, 0xff)).fillsBox());

    // The quit stores the moved frame's placement.
    stop(process);
    const std::string placedAfter = storedPlacement(m_root / "library");
    EXPECT_FALSE(placedAfter.empty());
    EXPECT_NE(placedAfter, placedBefore);
}

} // namespace
