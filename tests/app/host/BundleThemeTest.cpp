// The theme picker end to end in the real bundle: the island's theme button opens the selector,
// a swatch changes the board's backdrop, and the stored plenix keeps the theme after a restart.

#include "BundleCommandBar.h"

namespace {

using namespace plenix::testing;

// The island's expanded panel over three plenixes: 320 × 96, centred 14 below the top of the
// plenix area, which lies 8 inside the window.
QRect expandedPanel(const QRect& window)
{
    return QRect(window.left() + 8 + (window.width() - 16 - 320) / 2, window.top() + 8 + 14, 320, 96);
}

// The mean colour of a box around `centre`.
QColor meanColour(const QImage& image, QPoint centre, int radius)
{
    long red = 0, green = 0, blue = 0, count = 0;
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            const QRgb pixel = image.pixel(centre + QPoint(x, y));
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++count;
        }
    return QColor(int(red / count), int(green / count), int(blue / count));
}

int channelDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// A point of the board that no frame covers, below the island and clear of the window's edges.
std::optional<QPoint> backdropPoint(const QRect& window, const DrawnBoard& board)
{
    for (int y = window.bottom() - 60; y > window.top() + 160; y -= 40)
        for (int x = window.left() + 60; x < window.right() - 60; x += 40) {
            const QPoint point(x, y);
            const bool covered = std::any_of(board.frames.begin(), board.frames.end(),
                [&](const QRect& frame) { return frame.adjusted(-24, -24, 24, 24).contains(point); });
            if (!covered)
                return point;
        }
    return std::nullopt;
}

TEST_F(BundleWindow, TheIslandsThemeButtonPicksAPresetThatRepaintsTheBoardAndIsKeptAfterARestart)
{
    plenix::host::testing::writeThreePlenixesOfOneFrame(m_root / "library");
    QProcess process;
    start(process);
    const DrawnBoard board = grabBoard(process, "theme-e2e-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const std::optional<QPoint> backdrop = backdropPoint(*window, board);
    ASSERT_TRUE(backdrop.has_value());
    const QColor original = meanColour(m_screen, *backdrop, 4);
    const auto screen = [] { return application().primaryScreen()->grabWindow(0).toImage(); };
    const QRect panel = expandedPanel(*window);
    const QRect shot = panel.adjusted(-24, -12, 24, 360);

    // The pointer over the pill opens the panel; the theme button sits in the band's live row,
    // after the emoji button and the name field, before the delete button.
    const QPoint themeButton(panel.left() + 12 + 228 + 16, panel.top() + 39 + 17 + 16);
    const QPoint pill(panel.center().x(), panel.top() + 20);
    ASSERT_TRUE(xtestMove(pill.x(), pill.y()));
    QImage shown;
    ASSERT_TRUE(waitFor(process, [&] {
        shown = screen();
        return channelDistance(meanColour(shown, themeButton, 5), meanColour(shown, themeButton + QPoint(-40, 0), 5))
            > 8;
    })) << "the panel did not open";
    shown.copy(shot).save(PLENIX_ARTIFACTS_DIR "/theme-e2e-expanded.png");

    // The button opens the selector under itself: the first swatch, Rich Rose, lies 17 + 10 in
    // and 12 + 24 + 16 + 10 down from the selector's top-leading corner, 6 under the button.
    const QPoint selectorCorner(themeButton.x() - 116, panel.top() + 39 + 17 + 32 + 6);
    const QPoint rose = selectorCorner + QPoint(27, 62);
    const QColor beforeSelector = meanColour(shown, rose, 3);
    // Under load the panel may still be settling when the click comes and miss the button: the
    // button is clicked again while no selector shows, as a user would.
    const auto selectorShown = [&] {
        shown = screen();
        const QColor disc = meanColour(shown, rose, 3);
        // A pink disc: more red than green and blue, unlike the board under it before.
        return channelDistance(disc, beforeSelector) > 12 && disc.red() > disc.green() + 20;
    };
    bool selector = false;
    for (int attempt = 0; attempt < 3 && !selector; ++attempt) {
        if (selectorShown())
            break;
        ASSERT_TRUE(xtestClick(themeButton.x(), themeButton.y()));
        selector = waitFor(process, selectorShown, std::chrono::seconds(8));
    }
    ASSERT_TRUE(selector || selectorShown()) << "no selector";
    shown.copy(shot).save(PLENIX_ARTIFACTS_DIR "/theme-e2e-picker.png");

    // Choosing Rich Rose repaints the board's backdrop.
    // A swatch chosen again is the same choice, so a click lost under load is simply repeated.
    QColor chosen;
    const auto repainted = [&] {
        shown = screen();
        chosen = meanColour(shown, *backdrop, 4);
        return channelDistance(chosen, original) > 12;
    };
    bool changed = false;
    for (int attempt = 0; attempt < 3 && !changed; ++attempt) {
        ASSERT_TRUE(xtestClick(rose.x(), rose.y()));
        changed = waitFor(process, repainted, std::chrono::seconds(8));
    }
    ASSERT_TRUE(changed) << "the backdrop stayed " << original.name().toStdString();
    // Settled: the same rose colour for a moment. Under load the board can skip frames for
    // longer than two reads take, so two equal reads alone may still be mid-change.
    // Each change read is kept for the failure message: a board that never settles tells how.
    auto sameSince = std::chrono::steady_clock::now();
    std::string readings = chosen.name().toStdString();
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        shown = screen();
        const QColor again = meanColour(shown, *backdrop, 4);
        const auto now = std::chrono::steady_clock::now();
        if (channelDistance(again, chosen) > 2) {
            sameSince = now;
            if (readings.size() < 2000)
                readings += " " + again.name().toStdString();
        }
        chosen = again;
        return now - sameSince >= std::chrono::milliseconds(300) && chosen.red() > chosen.green();
        },
        std::chrono::seconds(20)))
        << "read at the backdrop: " << readings;
    EXPECT_GT(chosen.red(), chosen.green()) << chosen.name().toStdString();
    shown.copy(window->intersected(application().primaryScreen()->geometry()))
        .save(PLENIX_ARTIFACTS_DIR "/theme-e2e-chosen.png");
    // While the picker is open the window takes no commands: Ctrl+T opens no command bar.
    const qsizetype beforeKeys = m_output.size();
    ASSERT_TRUE(strokes({{"t", "Control_L"}}));
    // Escape closes the selector: the rose disc gives way to the board again.
    ASSERT_TRUE(xtestKeys({"Escape"}));
    EXPECT_TRUE(waitFor(process, [&] {
        shown = screen();
        const QColor place = meanColour(shown, rose, 3);
        return channelDistance(place, meanColour(shown, rose + QPoint(0, 40), 3)) <= 6;
    })) << "the selector stayed open";
    EXPECT_FALSE(m_output.mid(beforeKeys).contains("The command bar is ")) << m_output.mid(beforeKeys).toStdString();
    // Closed, the same keys open it: its first opening.
    ASSERT_TRUE(strokes({{"t", "Control_L"}}));
    EXPECT_TRUE(waitFor(process, [&] { return m_output.contains("The command bar is visible (opening 1)"); }))
        << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(waitFor(process, [&] { return m_output.contains("The command bar is hidden (opening 1)"); }))
        << m_output.toStdString();
    ASSERT_TRUE(xtestMove(window->center().x(), window->bottom() - 40));
    stop(process);

    // The library stores the pick as the plenix's theme.
    const fs::path library = m_root / "library";
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM plenix_themes"), "1");
    const std::string payload = storedText(library, "SELECT CAST(payload AS TEXT) FROM plenix_themes");
    const auto stored = nlohmann::json::parse(payload, nullptr, false);
    ASSERT_TRUE(stored.is_object()) << payload;
    EXPECT_EQ(stored.value("preset", ""), "rich-rose") << payload;
    EXPECT_EQ(stored.value("appearance", ""), "system") << payload;

    // After a restart the board shows the stored theme.
    QProcess again;
    m_output.clear();
    start(again);
    grabBoard(again, "theme-e2e-restarted", 1);
    QColor restarted;
    EXPECT_TRUE(waitFor(
        again,
        [&] {
        shown = screen();
        restarted = meanColour(shown, *backdrop, 4);
        return channelDistance(restarted, chosen) <= 6;
        }))
        << "restarted with " << restarted.name().toStdString() << ", chose " << chosen.name().toStdString();
    EXPECT_GT(channelDistance(restarted, original), 12);
    shown.copy(window->intersected(application().primaryScreen()->geometry()))
        .save(PLENIX_ARTIFACTS_DIR "/theme-e2e-restarted.png");
    stop(again);
}

} // namespace
