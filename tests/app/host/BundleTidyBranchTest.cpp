// Tidy Branch in the real bundle: a messy branch A → B → C written by SQL, A selected by a click
// on its header, View ▸ Tidy Branch from the menu bar moves B and C, Ctrl+Z moves them back and
// Ctrl+Shift+Z again, and after quitting the library holds the tidied positions.

#include "BundleSession.h"

#include <QColor>
#include <QThread>

#include <array>
#include <cmath>

namespace plenix::testing {
namespace {

namespace fixture = library::testing;

constexpr QRgb red = qRgb(0xff, 0, 0);   // A, the root
constexpr QRgb green = qRgb(0, 0xc0, 0); // B, opened from A
constexpr QRgb blue = qRgb(0, 0, 0xff);  // C, opened from B
constexpr std::array colours {red, green, blue};

using Boxes = std::array<QRect, 3>;

class BundleTidyBranch : public BundleWindow {
protected:
    static QImage grab() { return application().primaryScreen()->grabWindow(0).toImage(); }

    // The three frames scattered below and beside the root, joined A → B → C.
    void writeMessyBranch(const ColourPages& pages)
    {
        const fs::path library = m_root / "library";
        plenix::host::testing::writeFramesShowing(library,
            {pages.address(red), pages.address(green), pages.address(blue)});
        fixture::FixtureFile file(library, false);
        const auto place = [&](const char* frame, double x, double y) {
            file.insert(
                "UPDATE frames SET payload = CAST(json_set(CAST(payload AS TEXT), '$.placement.x', CAST(?2 AS REAL),"
                " '$.placement.y', CAST(?3 AS REAL)) AS BLOB) WHERE id = ?1",
                {frame, std::to_string(x), std::to_string(y)});
        };
        place(fixture::frame2, 420, 330);
        place(fixture::frame3, 40, 330);
        file.insert("INSERT INTO frame_connectors VALUES(?1, ?2, ?3, 1)",
            {fixture::frame2, fixture::frame1, fixture::plenixB});
        file.insert("INSERT INTO frame_connectors VALUES(?1, ?2, ?3, 2)",
            {fixture::frame3, fixture::frame2, fixture::plenixB});
    }

    // The frames' page boxes once every colour fills one and they held still for a while.
    std::optional<Boxes> settledBoxes(QProcess& process, const QRect& area,
        const std::function<bool(const Boxes&)>& wanted, std::chrono::seconds within = std::chrono::seconds(30))
    {
        std::optional<Boxes> last;
        auto since = std::chrono::steady_clock::now();
        std::optional<Boxes> found;
        const bool settled = waitFor(
            process,
            [&] {
            const QImage screen = grab();
            Boxes boxes;
            for (std::size_t index = 0; index < colours.size(); ++index) {
                const auto shown = colourArea(screen, area, colours[index]);
                if (!shown.fillsBox() || shown.box.width() < 60)
                    return false;
                boxes[index] = shown.box;
            }
            const auto now = std::chrono::steady_clock::now();
            if (last != boxes) {
                last = boxes;
                since = now;
                return false;
            }
            if (now - since < std::chrono::milliseconds(600) || !wanted(boxes))
                return false;
            found = boxes;
            return true;
            },
            within);
        return settled ? found : std::nullopt;
    }

    void saveScreen(const QRect& area, const char* name)
    {
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        grab().copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(QLatin1String(name)));
    }

    std::pair<double, double> stored(const char* frame) const
    {
        const auto read = [&](const char* field) {
            const std::string text = storedText(m_root / "library",
                ("SELECT json_extract(CAST(payload AS TEXT), '$.placement." + std::string(field)
                    + "') FROM frames WHERE id = '" + frame + "'")
                    .c_str());
            return text.empty() ? std::nan("") : std::stod(text);
        };
        return {read("x"), read("y")};
    }
};

bool chordWithShift(const char* key)
{
    return withXTest([&](Display* display) {
        const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
        const KeyCode shift = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
        if (!control || !shift || !code)
            return false;
        XTestFakeKeyEvent(display, control, 1, CurrentTime);
        XTestFakeKeyEvent(display, shift, 1, CurrentTime);
        XTestFakeKeyEvent(display, code, 1, CurrentTime);
        XTestFakeKeyEvent(display, code, 0, CurrentTime);
        XTestFakeKeyEvent(display, shift, 0, CurrentTime);
        XTestFakeKeyEvent(display, control, 0, CurrentTime);
        XSync(display, 0);
        return true;
    });
}

bool near(int a, int b)
{
    return std::abs(a - b) <= 4;
}

TEST_F(BundleTidyBranch, TidyBranchMovesTheDescendantsAndUndoAndRedoMoveThemBackAndAgain)
{
    // Plain pages: a click on one leaves its colour.
    ColourPages pages([](const QByteArray& colour) {
        return "<html><body style='margin:0;height:100vh;background:#" + colour + "'></body></html>";
    });
    writeMessyBranch(pages);
    const auto storedB = stored(fixture::frame2);
    const auto storedC = stored(fixture::frame3);
    ASSERT_EQ(storedB, (std::pair {420.0, 330.0}));
    QProcess process;
    start(process);
    const auto area = shownArea(process);
    ASSERT_TRUE(area) << m_output.toStdString();
    const auto messy = settledBoxes(process, *area, [](const Boxes&) { return true; });
    ASSERT_TRUE(messy) << m_output.toStdString();
    saveScreen(*area, "bundle-tidy-branch-messy");

    // A made the window's frame by a click on its page, which reveals its header, the board given
    // the keys back by a click on its header band past the caption, then View ▸ Tidy Branch: the
    // View menu is two to the right of File. Reached by the keyboard, the menu opens with its
    // first item, Tidy Branch, highlighted. Under load the menu may still list the item off: it is
    // closed and the clicks come again, as a user would try again.
    const QPoint band = headerBand(ColourArea {(*messy)[0]});
    const QPoint viewMenu(area->left() + 100, area->top() + 10);
    const auto loggedSince = [&](qsizetype from, const QString& line) {
        return waitFor(
            process, [&] { return m_output.indexOf(line, from) >= 0; }, std::chrono::seconds(10));
    };
    const auto revealed = [&] {
        const QString marker = QStringLiteral("Frame header 1 ");
        const qsizetype at = m_output.lastIndexOf(marker);
        return at >= 0 && m_output.mid(at + marker.size()).startsWith(QStringLiteral("revealed"));
    };
    bool offered = false;
    for (int attempt = 0; attempt < 3 && !offered; ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(xtestKeys({"Escape"}));
            waitFor(
                process, [&] { return !dialogShownAt(viewMenu); }, std::chrono::seconds(5));
        }
        ASSERT_TRUE(xtestClick((*messy)[0].center().x(), (*messy)[0].center().y()));
        waitFor(process, revealed, std::chrono::seconds(10));
        const qsizetype from = m_output.size();
        ASSERT_TRUE(xtestClick(band.x(), band.y()));
        ASSERT_TRUE(xtestClick(area->left() + 20, area->top() - windowMenuBarHeight / 2));
        ASSERT_TRUE(loggedSince(from, QStringLiteral("The menu \"File\" lists"))) << m_output.toStdString();
        ASSERT_TRUE(xtestKeys({"Right", "Right"}));
        ASSERT_TRUE(loggedSince(from, QStringLiteral("The menu \"View\" lists"))) << m_output.toStdString();
        offered = m_output.indexOf(QStringLiteral("The menu \"View\" lists \"Tidy Branch\","), from) >= 0
            && loggedSince(from, QStringLiteral("The menu \"View\" highlights \"Tidy Branch\""));
    }
    ASSERT_TRUE(offered) << m_output.toStdString();
    // The menu's own window on the screen under its title, for the picture.
    waitFor(
        process, [&] { return dialogShownAt(viewMenu); }, std::chrono::seconds(5));
    saveScreen(area->adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-tidy-branch-view-menu");
    ASSERT_TRUE(xtestKeys({"Return"}));
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("branch notice: Branch tidied"); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    const auto tidied = settledBoxes(process, *area, [&](const Boxes& boxes) { return boxes != *messy; });
    ASSERT_TRUE(tidied) << m_output.toStdString();
    saveScreen(*area, "bundle-tidy-branch-tidied");
    EXPECT_EQ((*tidied)[0], (*messy)[0]) << "the root stays";
    EXPECT_NE((*tidied)[1], (*messy)[1]);
    EXPECT_NE((*tidied)[2], (*messy)[2]);

    // Ctrl+Z puts them back; Ctrl+Shift+Z tidies them again.
    ASSERT_TRUE(xtestChord("Control_L", "z"));
    const auto undone = settledBoxes(process, *area, [&](const Boxes& boxes) { return boxes == *messy; });
    EXPECT_TRUE(undone) << m_output.toStdString();
    saveScreen(*area, "bundle-tidy-branch-undone");
    ASSERT_TRUE(chordWithShift("z"));
    const auto redone = settledBoxes(process, *area, [&](const Boxes& boxes) { return boxes == *tidied; });
    EXPECT_TRUE(redone) << m_output.toStdString();

    // Saved: each frame moved in the library as far as it moved on the board (the camera is at scale 1).
    stop(process);
    const auto movedB = stored(fixture::frame2);
    const auto movedC = stored(fixture::frame3);
    EXPECT_TRUE(near(int(std::lround(movedB.first - storedB.first)), (*tidied)[1].left() - (*messy)[1].left()))
        << movedB.first << " from " << storedB.first;
    EXPECT_TRUE(near(int(std::lround(movedB.second - storedB.second)), (*tidied)[1].top() - (*messy)[1].top()))
        << movedB.second << " from " << storedB.second;
    EXPECT_TRUE(near(int(std::lround(movedC.first - storedC.first)), (*tidied)[2].left() - (*messy)[2].left()))
        << movedC.first << " from " << storedC.first;
    EXPECT_TRUE(near(int(std::lround(movedC.second - storedC.second)), (*tidied)[2].top() - (*messy)[2].top()))
        << movedC.second << " from " << storedC.second;
    EXPECT_EQ(stored(fixture::frame1), (std::pair {20.0, 40.0}));
}

} // namespace
} // namespace plenix::testing
