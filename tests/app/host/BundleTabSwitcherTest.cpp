// The recent-tab switcher of the real bundle, with keys at the window through XTest: a quick
// Ctrl+Tab shows the tab visited before, with its page live and the keyboard in it; Ctrl held
// shows the panel with a card per recent tab, Tab moves the highlight and releasing Ctrl
// chooses; Escape and a press beside the tray dismiss without a choice. Pages on loopback.

#include "BundleSession.h"
#include "BundleTabRail.h"
#include "BundleTypingPages.h"

#include <QRegularExpression>

namespace {

using namespace plenix::testing;

constexpr QRgb red = qRgb(0xe0, 0x20, 0x20), green = qRgb(0x20, 0xb0, 0x40), blue = qRgb(0x20, 0x40, 0xe0);

// A row's middle in the rail: rows of 33 under an 8-point top inset.
QPoint row(const QRect& rail, int index)
{
    return {rail.left() + 20, rail.top() + 8 + 33 * index + 16};
}

class BundleTabSwitcher : public BundleWindow {
protected:
    QImage grab() { return application().primaryScreen()->grabWindow(0).toImage(); }
    bool shows(QProcess& process, QRgb colour, std::chrono::seconds within)
    {
        return waitFor(
            process, [&] { return colourArea(grab(), m_area, colour).fillsBox(); }, within);
    }
    // The title a tab of a typing page has: its address without the scheme.
    QString title(QRgb colour) { return QString::fromStdString(pages().address(colour)).mid(7); }
    // How often the host's output holds `text`.
    int count(const QString& text) const { return int(m_output.count(text)); }

    // Three typing pages side by side on screen, visited through the rail in the order
    // green, blue, red: the recent tabs are then red, blue, green, and red is current.
    void openVisited(QProcess& process)
    {
        m_served = std::make_unique<TypingPages>();
        TypingPages& m_pages = pages();
        writeTabs(m_root / "library",
            {{m_pages.address(red), {80, 40}}, {m_pages.address(green), {420, 40}}, {m_pages.address(blue), {760, 40}}},
            {});
        start(process);
        std::optional<QRect> window;
        ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(" with 3 frames"); })) << m_output.toStdString();
        ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
        m_area = window->intersected(application().primaryScreen()->geometry());
        ASSERT_TRUE(shows(process, red, std::chrono::seconds(90))) << m_output.toStdString();
        ASSERT_TRUE(shows(process, blue, std::chrono::seconds(60))) << m_output.toStdString();
        const QRect rail = railFor(*window, 3);
        for (const auto& [index, frame] : {std::pair {1, 2}, std::pair {2, 3}, std::pair {0, 1}}) {
            const QString shown = QStringLiteral("The window shows the visited tab of frame %1 on plenix").arg(frame);
            const int before = count(shown);
            // A click on a freshly shown window may reach it late under load: it is tried again.
            bool visited = false;
            for (int click = 0; click < 3 && !visited; ++click) {
                ASSERT_TRUE(xtestClick(row(rail, index).x(), row(rail, index).y()));
                visited = waitFor(
                    process, [&] { return count(shown) > before; }, std::chrono::seconds(20));
            }
            ASSERT_TRUE(visited) << "frame " << frame << "\n" << m_output.toStdString();
        }
    }
    // Holds Ctrl and presses Tab `tabs` times.
    bool holdCtrlTab(int tabs)
    {
        if (!xtestKey("Control_L", true))
            return false;
        for (int i = 0; i < tabs; ++i) {
            if (!xtestKey("Tab", true) || !xtestKey("Tab", false))
                return false;
        }
        return true;
    }
    bool panelShows(QProcess& process, int before)
    {
        return waitFor(
            process, [&] { return count("The tab switcher panel shows 3 cards") > before; }, std::chrono::seconds(20));
    }
    bool panelCloses(QProcess& process, int before)
    {
        return waitFor(
            process, [&] { return count("The command bar is hidden") > before; }, std::chrono::seconds(20));
    }
    void shoot(const char* name)
    {
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        grab().copy(m_area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/") + name);
    }

    // Made once the test's application is up: its server lives on a thread of its own.
    std::unique_ptr<TypingPages> m_served;
    TypingPages& pages() { return *m_served; }
    QRect m_area;
};

TEST_F(BundleTabSwitcher, AQuickCtrlTabShowsThePreviousTabWithTheKeyboardInItsPage)
{
    QProcess process;
    openVisited(process);
    if (HasFatalFailure())
        return;
    const QString chosen = QStringLiteral("The window shows the visited tab of frame 3 on plenix");
    const int before = count(chosen);
    ASSERT_TRUE(holdCtrlTab(1));
    ASSERT_TRUE(xtestKey("Control_L", false));
    ASSERT_TRUE(waitFor(
        process, [&] { return count(chosen) > before; }, std::chrono::seconds(30)))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("The tab switcher chose \"" + title(blue) + "\"")) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("The tab switcher panel shows")) << "a quick switch shows no panel";
    EXPECT_TRUE(shows(process, blue, std::chrono::seconds(30))) << "its page is live on screen";
    ASSERT_TRUE(xtestType("switched"));
    EXPECT_TRUE(waitFor(
        process, [&] { return pages().typed("switched"); }, std::chrono::seconds(40)))
        << m_output.toStdString();
    shoot("bundle-tab-switcher-quick.png");
    stop(process);
}

TEST_F(BundleTabSwitcher, HeldCtrlShowsThePanelTabMovesTheHighlightAndReleasingChooses)
{
    QProcess process;
    openVisited(process);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(holdCtrlTab(1));
    ASSERT_TRUE(panelShows(process, 0)) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("The tab switcher highlights \"" + title(blue) + "\" (2 of 3)"))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("The command bar is visible")) << m_output.toStdString();
    // The tray stands centred in the window, 3 × 208 + 24 wide and 198 high, and is drawn over
    // the board: the highlighted card's cover is the picture of its tab's page.
    static const QRegularExpression trayLine(
        QStringLiteral("The tab switcher tray tabSwitcher.panel stands at (-?\\d+),(-?\\d+) (\\d+)x(\\d+), shown"));
    QRect tray;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        const auto found = trayLine.match(m_output);
        if (found.hasMatch())
            tray = QRect(found.captured(1).toInt(), found.captured(2).toInt(), found.captured(3).toInt(),
                found.captured(4).toInt());
        return !tray.isEmpty();
        },
        std::chrono::seconds(10)))
        << m_output.toStdString();
    EXPECT_EQ(tray.size(), QSize(3 * 208 + 24, 198));
    const QRect onScreen = tray.translated(m_area.left(), m_area.top() - windowMenuBarHeight);
    EXPECT_LE(std::abs(onScreen.center().x() - m_area.center().x()), 1);
    const QPoint highlightedCover(onScreen.left() + 12 + 8 + 208 + 96, onScreen.top() + 20 + 68);
    QColor cover;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        cover = grab().pixelColor(highlightedCover);
        return std::abs(cover.red() - qRed(blue)) < 24 && std::abs(cover.green() - qGreen(blue)) < 24
            && std::abs(cover.blue() - qBlue(blue)) < 24;
        },
        std::chrono::seconds(10)))
        << "the highlighted card's cover shows its page, not " << cover.name().toStdString();
    shoot("bundle-tab-switcher-panel.png");

    ASSERT_TRUE(xtestKey("Tab", true) && xtestKey("Tab", false));
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("The tab switcher highlights \"" + title(green) + "\" (3 of 3)"); },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_EQ(count("The tab switcher panel shows"), 1) << "the panel stays while Tab steps";

    const QString chosen = QStringLiteral("The window shows the visited tab of frame 2 on plenix");
    const int before = count(chosen);
    ASSERT_TRUE(xtestKey("Control_L", false));
    ASSERT_TRUE(waitFor(
        process, [&] { return count(chosen) > before; }, std::chrono::seconds(30)))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("The tab switcher chose \"" + title(green) + "\"")) << m_output.toStdString();
    ASSERT_TRUE(panelCloses(process, 0)) << m_output.toStdString();
    ASSERT_TRUE(xtestType("chosen"));
    EXPECT_TRUE(waitFor(
        process, [&] { return pages().typed("chosen"); }, std::chrono::seconds(40)))
        << m_output.toStdString();
    shoot("bundle-tab-switcher-chosen.png");
    stop(process);
}

TEST_F(BundleTabSwitcher, EscapeAndAPressBesideTheTrayDismissWithoutAChoice)
{
    QProcess process;
    openVisited(process);
    if (HasFatalFailure())
        return;
    struct Dismissal {
        const char* name;
        std::function<bool()> act;
    };
    const Dismissal dismissals[] = {
        {"Escape", [] { return xtestKeys({"Escape"}); }},
        {"a press beside the tray", [this] { return xtestClick(m_area.left() + 60, m_area.top() + 60); }},
    };
    int panels = 0;
    for (const Dismissal& dismissal : dismissals) {
        const int closed = count("The command bar is hidden");
        ASSERT_TRUE(holdCtrlTab(1)) << dismissal.name;
        ASSERT_TRUE(panelShows(process, panels)) << dismissal.name << "\n" << m_output.toStdString();
        ++panels;
        ASSERT_TRUE(dismissal.act()) << dismissal.name;
        ASSERT_TRUE(panelCloses(process, closed)) << dismissal.name << "\n" << m_output.toStdString();
        ASSERT_TRUE(xtestKey("Control_L", false));
    }
    // Nothing was chosen: the red tab stays current and takes what is typed.
    ASSERT_TRUE(xtestType("stayed"));
    EXPECT_TRUE(waitFor(
        process, [&] { return pages().typed("stayed"); }, std::chrono::seconds(40)))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("The tab switcher chose")) << m_output.toStdString();
    shoot("bundle-tab-switcher-dismissed.png");
    stop(process);
}

} // namespace
