// The tab rail in the real bundle: a plenix of frames on loopback pages, written by SQL, and
// input at the window through XTest.

#include "BundleSession.h"
#include "BundleTabRail.h"

namespace {

using namespace plenix::testing;
namespace fixture = plenix::library::testing;

std::string frameId(std::size_t index)
{
    const std::string number = std::to_string(index + 1);
    return "F" + std::string(7 - number.size(), '0') + number + "-0000-4000-8000-"
        + std::string(12 - number.size(), '0') + number;
}

// One open plenix at scale 1 whose frames show the addresses, in rows of `perRow`.
void writeTabs(const fs::path& root, const std::vector<std::string>& addresses, std::size_t perRow, int width,
    int height)
{
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    fixture::FixtureFile file(root);
    file.plenix(fixture::plenixB,
        replaced(fixture::plenixPayload(fixture::plenixB, "Tabs", true), R"("scale":2.0)", R"("scale":1.0)"));
    for (std::size_t index = 0; index < addresses.size(); ++index) {
        const std::string id = frameId(index);
        std::string payload = fixture::framePayload(id.c_str(), fixture::plenixB, index + 1, false);
        payload = replaced(payload, "http://127.0.0.1/a", addresses[index]);
        payload = replaced(payload, R"("height":300.0)", R"("height":)" + std::to_string(height) + ".0");
        payload = replaced(payload, R"("width":400.0)", R"("width":)" + std::to_string(width) + ".0");
        const std::size_t column = index % perRow, row = index / perRow;
        payload = replaced(payload, R"("x":10.0,"y":20.0)",
            R"("x":)" + std::to_string(80 + int(column) * (width + 30)) + R"(.0,"y":)"
                + std::to_string(40 + int(row) * (height + 30)) + ".0");
        file.frame(id.c_str(), fixture::plenixB, payload);
    }
}

class BundleTabRail : public BundleWindow {
protected:
    QImage grab() { return application().primaryScreen()->grabWindow(0).toImage(); }
    // The screen once the rail shows the same for 500 ms: its rows arrive, spring and scroll in
    // steps, which a loaded machine spreads out.
    QImage settledRail(QProcess& process, const QRect& rail)
    {
        QImage last = grab();
        auto since = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitFor(process, [&] {
            QThread::msleep(50);
            QImage now = grab();
            if (now.copy(rail) != last.copy(rail)) {
                last = std::move(now);
                since = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(500);
        })) << m_output.toStdString();
        return last;
    }
};

TEST_F(BundleTabRail, FiveTabsStandAtTheLeadingEdgeAndArchiveTabTakesOneOffRailAndBoard)
{
    ColourPages pages;
    const std::vector<QRgb> colours {qRgb(0xff, 0, 0), qRgb(0, 0xc0, 0), qRgb(0, 0, 0xff), qRgb(0xff, 0, 0xff),
        qRgb(0, 0xc0, 0xc0)};
    std::vector<std::string> addresses;
    for (const QRgb colour : colours)
        addresses.push_back(pages.address(colour));
    writeTabs(m_root / "library", addresses, 5, 180, 140);

    QProcess process;
    start(process);
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(" with 5 frames"); })) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    // 5 rows: a list 33 × 5 + 11 high over the 42-point footer, 40 wide, flush with the leading edge.
    const QRect onScreen = railFor(*window, 5);
    EXPECT_EQ(onScreen.height(), 33 * 5 + 11 + 42);
    const QRect area = window->intersected(application().primaryScreen()->geometry());

    QImage screen;
    std::vector<ColourArea> shown;
    ASSERT_TRUE(waitFor(process, [&] {
        screen = grab();
        shown.clear();
        for (const QRgb colour : colours)
            shown.push_back(colourArea(screen, area, colour));
        return std::all_of(shown.begin(), shown.end(), [](const ColourArea& page) { return page.fillsBox(); });
    })) << m_output.toStdString();
    fs::create_directories(PLENIX_ARTIFACTS_DIR);
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-rail-five.png"));
    // The rail's surface and its rows stand over the board at the leading edge, beside no page.
    for (const ColourArea& page : shown)
        EXPECT_FALSE(page.box.intersects(onScreen));
    for (int row = 0; row < 5; ++row)
        EXPECT_GT(ink(screen, QRect(onScreen.left() + 4, onScreen.top() + 8 + 33 * row, 32, 32)), 2000) << row;
    // Beside the rail the board's backdrop shows.
    EXPECT_LT(ink(screen, QRect(onScreen.right() + 8, onScreen.top() + 8, 32, 32)), 2000);

    // The second row's context menu: its last item is "Archive Tab".
    const QPoint second(onScreen.left() + 4 + 16, onScreen.top() + 8 + 33 + 16);
    ASSERT_TRUE(xtestButton(second.x(), second.y(), 3));
    QThread::msleep(400);
    ASSERT_TRUE(xtestKeys({"Up", "Return"}));
    // One page has left the board, the others stay.
    int gone = -1;
    ASSERT_TRUE(waitFor(process, [&] {
        screen = grab();
        std::size_t left = 0;
        gone = -1;
        for (std::size_t index = 0; index < colours.size(); ++index) {
            if (colourArea(screen, area, colours[index]).fillsBox())
                ++left;
            else
                gone = int(index);
        }
        return left == 4 && gone >= 0;
    })) << m_output.toStdString();
    // The rail has shrunk to four rows around the same middle.
    const QRect footer = railFor(*window, 4);
    ASSERT_TRUE(waitFor(process, [&] {
        screen = grab();
        return ink(screen, QRect(footer.left() + 4, footer.top() + 8 + 33 * 3, 32, 32)) > 2000
            && ink(screen, QRect(onScreen.left() + 14, onScreen.top() + 2, 20, 4)) < 200;
    })) << m_output.toStdString();
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-rail-archived.png"));

    // New Tab, under the rows, opens the command bar for a new tab.
    ASSERT_TRUE(xtestClick(footer.left() + 20, footer.bottom() - 4 - 16));
    EXPECT_TRUE(waitFor(process, [&] { return m_output.contains("The tab rail runs New Tab"); }))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] {
        return m_output.contains("The command bar is opening (opening 1) for a new tab with \"\"");
    })) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return m_output.contains("The command bar is visible (opening 1)"); }))
        << m_output.toStdString();
    QThread::msleep(300);
    grab().copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-rail-new-tab.png"));
    stop(process);

    // The archived tab's record is archived in the file; the others are not.
    const std::string archived = storedText(m_root / "library",
        "SELECT group_concat(json_extract(payload, '$.content.webpage._0'), '|') FROM frames"
        " WHERE json_extract(payload, '$.archivedAt') IS NOT NULL");
    ASSERT_GE(gone, 0);
    EXPECT_EQ(archived, addresses.at(std::size_t(gone)));
}

TEST_F(BundleTabRail, FortyTabsScrollInTheListWhichFadesItsEdges)
{
    ColourPages pages;
    std::vector<std::string> addresses;
    for (int index = 0; index < 40; ++index)
        addresses.push_back(pages.address(qRgb(0x20 + index * 5, 0x80, 0xff - index * 5)));
    writeTabs(m_root / "library", addresses, 8, 90, 60);

    QProcess process;
    start(process);
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(" with 40 frames"); })) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    // The list takes its share of the window and no more.
    const QRect onScreen = railFor(*window, 40);
    const int list = onScreen.height() - 42;
    EXPECT_EQ(list, int(std::min(window->height() - 120.0, 0.8 * window->height()) - 42));
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    // Once the rows stand in the rail.
    QImage screen;
    ASSERT_TRUE(waitFor(process, [&] {
        screen = grab();
        return ink(screen, QRect(onScreen.left() + 8, onScreen.top() + 8 + 33, 24, 32)) > 2000;
    })) << m_output.toStdString();
    screen = settledRail(process, onScreen);
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-rail-forty-top.png"));

    // Rows look alike, so a band of the list and the band three rows below or above it show
    // the same; under a fade the band shows less.
    // The middle of the column, clear of the rail's rounded trailing corners.
    const auto band = [&](int top) { return QRect(onScreen.left() + 8, onScreen.top() + top, 24, 16); };
    const long bottomBand = ink(screen, band(list - 16));
    const long bottomReference = ink(screen, band(list - 16 - 99));
    EXPECT_GT(bottomReference, 500);
    EXPECT_LT(bottomBand * 10, bottomReference * 8) << bottomBand << " vs " << bottomReference;
    // Not scrolled: the top shows whole.
    EXPECT_GE(ink(screen, band(0)) * 10, ink(screen, band(99)) * 9);

    // The wheel over the list scrolls it: the rows move and the top fades too.
    ASSERT_TRUE(xtestButton(onScreen.left() + 20, onScreen.top() + list / 2, 5, 10));
    QImage scrolled;
    EXPECT_TRUE(waitFor(process, [&] {
        scrolled = grab();
        return scrolled.copy(onScreen) != screen.copy(onScreen);
    })) << m_output.toStdString();
    scrolled = settledRail(process, onScreen);
    scrolled.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-rail-forty-scrolled.png"));
    // Ten steps of 24 points put a row's artwork under the top fade.
    const auto topStrip = [&](int top) { return QRect(onScreen.left() + 8, onScreen.top() + top, 24, 12); };
    const long topBand = ink(scrolled, topStrip(0));
    const long topReference = ink(scrolled, topStrip(99));
    EXPECT_GT(topReference, 500);
    EXPECT_LT(topBand * 10, topReference * 8) << topBand << " vs " << topReference;
    stop(process);
}

} // namespace
