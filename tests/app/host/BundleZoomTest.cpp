// Zooming in the real bundle: a library whose camera is at a known scale (written by SQL), keys
// and clicks at the window. The board is drawn at the new scale (read back from the screen), the
// zoom strip reads the new percentage, and the camera stored after quitting has the new scale.

#include "BundleSession.h"

#include <QColor>
#include <QThread>

#include <array>
#include <cmath>

namespace plenix::testing {
namespace {

namespace fixture = library::testing;

constexpr std::array colours {qRgb(0xff, 0, 0), qRgb(0, 0xc0, 0), qRgb(0, 0, 0xff)};

bool shiftedChord(const char* key)
{
    return withXTest([&](Display* display) {
        const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
        const KeyCode shift = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
        if (!control || !shift || !code)
            return false;
        for (const KeyCode down : {control, shift, code})
            XTestFakeKeyEvent(display, down, 1, CurrentTime);
        for (const KeyCode up : {code, shift, control})
            XTestFakeKeyEvent(display, up, 0, CurrentTime);
        XSync(display, 0);
        return true;
    });
}

// One road: the camera's scale at the start, what the user does, and what follows.
struct ZoomRoad {
    const char* name;
    double startScale;
    // "plus": Ctrl+Shift+= (Ctrl++) twice; "actual": Ctrl+0; "half": the strip's percentage, then
    // "Zoom to 50%" in its options.
    const char* input;
    const char* shownPercent;
    double storedScale;
    // How many pages the board shows whole at the start, once they are loaded.
    int wholeAtStart;
};

void PrintTo(const ZoomRoad& road, std::ostream* out)
{
    *out << road.name;
}

class BundleZoom : public BundleWindow, public ::testing::WithParamInterface<ZoomRoad> {
protected:
    static QImage grab() { return application().primaryScreen()->grabWindow(0).toImage(); }

    void writeLibrary(const ColourPages& pages, double scale)
    {
        const fs::path library = m_root / "library";
        plenix::host::testing::writeFramesShowing(library,
            {pages.address(colours[0]), pages.address(colours[1]), pages.address(colours[2])});
        fixture::FixtureFile file(library, false);
        file.insert(
            "UPDATE plenixes SET payload = CAST(json_set(CAST(payload AS TEXT), '$.camera.scale', CAST(?2 AS REAL))"
            " AS BLOB) WHERE id = ?1",
            {fixture::plenixB, std::to_string(scale)});
    }

    double storedScale() const
    {
        const std::string text = storedText(m_root / "library",
            ("SELECT json_extract(CAST(payload AS TEXT), '$.camera.scale') FROM plenixes WHERE id = '"
                + std::string(fixture::plenixB) + "'")
                .c_str());
        return text.empty() ? std::nan("") : std::stod(text);
    }

    // Each colour's page box where its whole width is shown; none where a side is cut off. (The
    // top may be cut off: zooming about the middle pushes the row of pages up.)
    static std::array<std::optional<QRect>, 3> wholeBoxes(const QImage& screen, const QRect& area)
    {
        std::array<std::optional<QRect>, 3> boxes;
        for (std::size_t index = 0; index < colours.size(); ++index) {
            const auto shown = colourArea(screen, area, colours[index]);
            if (shown.fillsBox() && shown.box.width() >= 40 && shown.box.left() > area.left() + 12
                && shown.box.right() < area.right() - 12)
                boxes[index] = shown.box;
        }
        return boxes;
    }

    void saveScreen(const QRect& area, const std::string& name)
    {
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        grab().copy(area).save(QString::fromStdString(std::string(PLENIX_ARTIFACTS_DIR "/") + name + ".png"));
    }

    // The percentage's centre on the screen, as the window last logged it.
    std::optional<QPoint> percentOnScreen(const QRect& area) const
    {
        const qsizetype at = m_output.lastIndexOf("The zoom percentage is at ");
        if (at < 0)
            return std::nullopt;
        const QString rest = m_output.mid(at + qsizetype(std::strlen("The zoom percentage is at ")), 24);
        const QStringList parts = rest.section('\n', 0, 0).trimmed().split(',');
        if (parts.size() != 2)
            return std::nullopt;
        return QPoint(area.left() + parts[0].toInt(), area.top() - windowMenuBarHeight + parts[1].toInt());
    }
};

TEST_P(BundleZoom, TheBoardTheStripAndTheStoredCameraFollowTheZoom)
{
    const ZoomRoad& road = GetParam();
    ColourPages pages([](const QByteArray& colour) {
        return "<html><body style='margin:0;height:100vh;background:#" + colour + "'></body></html>";
    });
    writeLibrary(pages, road.startScale);
    ASSERT_DOUBLE_EQ(storedScale(), road.startScale);
    QProcess process;
    start(process);
    const auto area = shownArea(process);
    ASSERT_TRUE(area) << m_output.toStdString();

    // The board drawn at the stored scale and held still, with the strip shown at its percentage.
    std::array<std::optional<QRect>, 3> before;
    const QString startText = QString::number(std::lround(road.startScale * 100)) + '%';
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        const auto read = wholeBoxes(grab(), *area);
        const auto now = std::chrono::steady_clock::now();
        if (read != before) {
            before = read;
            since = now;
            return false;
        }
        return std::count_if(before.begin(), before.end(), [](const auto& box) { return box.has_value(); })
            >= road.wholeAtStart
            && now - since >= std::chrono::milliseconds(800)
            && m_output.contains("The zoom controls read \"" + startText + "\"")
            && m_output.contains("The zoom percentage is at ");
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    // The keys go to the board: a click on its empty lower middle.
    ASSERT_TRUE(xtestClick(area->center().x(), area->bottom() - 60));
    QThread::msleep(400);

    // What the window logs from here on answers the input.
    const qsizetype from = m_output.size();
    const auto logged = [&](const QString& line) { return m_output.indexOf(line, from) >= 0; };
    const std::string input = road.input;
    if (input == "plus") {
        ASSERT_TRUE(shiftedChord("equal"));
        ASSERT_TRUE(waitFor(
            process, [&] { return logged("The zoom controls read \"125%\""); }, std::chrono::seconds(15)))
            << m_output.toStdString();
        ASSERT_TRUE(shiftedChord("equal"));
    } else if (input == "actual") {
        ASSERT_TRUE(xtestChord("Control_L", "0"));
    } else {
        const auto percent = percentOnScreen(*area);
        ASSERT_TRUE(percent) << m_output.toStdString();
        ASSERT_TRUE(xtestClick(percent->x(), percent->y()));
        // The options open with their first enabled row focused; "Zoom to 50%" is three enabled rows
        // down (nothing is selected, so "Zoom to Selection" is passed over).
        ASSERT_TRUE(waitFor(
            process, [&] { return logged("The zoom options focus \"Zoom In\""); }, std::chrono::seconds(15)))
            << m_output.toStdString();
        saveScreen(area->adjusted(0, area->height() / 2, 0, 0), std::string("bundle-zoom-") + road.name + "-options");
        ASSERT_TRUE(xtestKeys({"Down", "Down", "Down"}));
        ASSERT_TRUE(waitFor(
            process, [&] { return logged("The zoom options focus \"Zoom to 50%\""); }, std::chrono::seconds(15)))
            << m_output.toStdString();
        ASSERT_TRUE(xtestKeys({"Return"}));
    }
    ASSERT_TRUE(waitFor(
        process, [&] { return logged(QString("The zoom controls read \"") + road.shownPercent + "\""); },
        std::chrono::seconds(15)))
        << m_output.toStdString();

    // The board is drawn at the new scale: the distance between the middles of two pages shown
    // whole before and after changed by the ratio of the scales (a page's own width also carries
    // its unscaled border); with one page only, its width did.
    const double ratio = road.storedScale / road.startScale;
    bool drawn = false;
    std::string seen;
    const auto middle = [](const QRect& box) { return (box.left() + box.right()) / 2.0; };
    waitFor(
        process,
        [&] {
        const auto after = wholeBoxes(grab(), *area);
        seen.clear();
        for (std::size_t a = 0; a < colours.size(); ++a) {
            if (!before[a] || !after[a])
                continue;
            seen += " page " + std::to_string(a) + " " + std::to_string(before[a]->width()) + "->"
                + std::to_string(after[a]->width());
            if (std::abs(after[a]->width() - before[a]->width() * ratio) <= 8 + 0.03 * after[a]->width())
                drawn = true;
            for (std::size_t b = a + 1; b < colours.size(); ++b) {
                if (!before[b] || !after[b])
                    continue;
                const double was = middle(*before[b]) - middle(*before[a]);
                const double now = middle(*after[b]) - middle(*after[a]);
                drawn = std::abs(now - was * ratio) <= 3;
                return drawn;
            }
        }
        return drawn;
        },
        std::chrono::seconds(15));
    saveScreen(*area, std::string("bundle-zoom-") + road.name);
    EXPECT_TRUE(drawn) << "the board is not drawn at " << ratio << " times the scale:" << seen;

    // The camera is saved a moment after it settles; quitting keeps it.
    EXPECT_TRUE(waitFor(
        process, [&] { return std::abs(storedScale() - road.storedScale) < 1e-9; }, std::chrono::seconds(15)))
        << storedScale();
    stop(process);
    EXPECT_NEAR(storedScale(), road.storedScale, 1e-9);
}

const ZoomRoad roads[] = {
    {"zoom-in-twice", 1.0, "plus", "156%", 1.5625, 2},
    {"actual-size", 2.0, "actual", "100%", 1.0, 1},
    {"options-half", 1.0, "half", "50%", 0.5, 2},
};

INSTANTIATE_TEST_SUITE_P(Roads, BundleZoom, ::testing::ValuesIn(roads),
    [](const ::testing::TestParamInfo<ZoomRoad>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

} // namespace
} // namespace plenix::testing
