// Picking tabs in the rail of the real bundle: a tab off screen comes into view with its page
// live, and a tab whose page is live is shown with the keyboard in its page, where the text
// typed right after the click lands. Pages are served on loopback, input goes through XTest.

#include "BundleSession.h"
#include "BundleTabRail.h"

#include "BundleCommandBar.h"
#include "BundleTypingPages.h"

#include <QRegularExpression>

namespace {

using namespace plenix::testing;
namespace fixture = plenix::library::testing;

// A blue page's colour, the opener of a link.
constexpr QRgb blue = qRgb(0x20, 0x40, 0xe0);

// A row's middle in the rail: rows of 33 under an 8-point top inset.
QPoint row(const QRect& rail, int index)
{
    return {rail.left() + 20, rail.top() + 8 + 33 * index + 16};
}

class BundleTabVisits : public BundleWindow {
protected:
    QImage grab() { return application().primaryScreen()->grabWindow(0).toImage(); }
    // Waits up to `within` for the colour to fill a box of the window's area.
    bool shows(QProcess& process, const QRect& area, QRgb colour, std::chrono::seconds within)
    {
        return waitFor(
            process, [&] { return colourArea(grab(), area, colour).fillsBox(); }, within);
    }
    // Starts the bundle and waits until its window of `frames` frames shows `colour`; the
    // window's frame, none when it never did.
    std::optional<QRect> open(QProcess& process, int frames, QRgb colour)
    {
        start(process);
        std::optional<QRect> window;
        const QString loaded = QStringLiteral(" with %1 frames").arg(frames);
        if (!waitFor(process, [&] { return m_output.contains(loaded); })
            || !waitFor(process, [&] { return (window = browserWindow()).has_value(); })
            || !shows(process, window->intersected(application().primaryScreen()->geometry()), colour,
                std::chrono::seconds(90)))
            return std::nullopt;
        return window;
    }
    // The frame of the last visited tab the window logged as shown; 0 for none.
    int shownVisit() const
    {
        static const QRegularExpression line(
            QStringLiteral("The window shows the visited tab of frame (\\d+) on plenix"));
        int frame = 0;
        auto found = line.globalMatch(m_output);
        while (found.hasNext())
            frame = found.next().captured(1).toInt();
        return frame;
    }
};

TEST_F(BundleTabVisits, ARailTabOffScreenComesIntoViewLiveAndTextTypedAfterAVisitLandsInItsPage)
{
    TypingPages pages;
    const QRgb red = qRgb(0xe0, 0x20, 0x20), green = qRgb(0x20, 0xb0, 0x40);
    writeTabs(m_root / "library", {{pages.address(red), {80, 40}}, {pages.address(green), {4200, 2600}}});

    QProcess process;
    const auto window = open(process, 2, red);
    ASSERT_TRUE(window) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    // The green tab lies far off screen: nothing of it is drawn, and no page was made for it.
    EXPECT_TRUE(colourArea(grab(), area, green).box.isEmpty());
    const QRect rail = railFor(*window, 2);
    fs::create_directories(PLENIX_ARTIFACTS_DIR);
    grab().copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-visits-start.png"));

    // The rail lists the tabs in their stored order; the green one is the second row. A click
    // on a freshly shown window may reach it late under load: the click is tried again.
    bool revealed = false;
    for (int click = 0; click < 3 && !revealed; ++click) {
        ASSERT_TRUE(xtestClick(row(rail, 1).x(), row(rail, 1).y()));
        revealed = waitFor(
            process, [&] { return m_output.contains("The window reveals the tab of frame 2 on plenix"); },
            std::chrono::seconds(20));
    }
    ASSERT_TRUE(revealed) << m_output.toStdString();
    // The camera moved to it and its page came live: its colour fills its frame.
    const bool live = shows(process, area, green, std::chrono::seconds(30));
    QImage screen = grab();
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-visits-revealed.png"));
    ASSERT_TRUE(live) << m_output.toStdString();
    EXPECT_TRUE(colourArea(screen, area, red).box.isEmpty()) << "the red tab is now off screen";

    // The red tab's page is still live: a click on its row shows it as a visit, the keyboard
    // goes to its page, and what is typed at once lands in its field.
    ASSERT_TRUE(xtestClick(row(rail, 0).x(), row(rail, 0).y()));
    ASSERT_TRUE(xtestType("hello"));
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("The window shows the visited tab of frame 1 on plenix"); },
        std::chrono::seconds(60)))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return pages.typed("hello"); }, std::chrono::seconds(60)))
        << m_output.toStdString();
    EXPECT_TRUE(shows(process, area, red, std::chrono::seconds(60))) << m_output.toStdString();
    grab().copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-visits-typed.png"));
    stop(process);
}

TEST_F(BundleTabVisits, ATabALinkOpensIsSwitchedToWithTheKeyboardInItsPage)
{
    TypingPages pages;
    const QRgb green = qRgb(0x20, 0xb0, 0x40);
    writeTabs(m_root / "library", {{pages.opener(green), {80, 40}}});

    QProcess process;
    const auto window = open(process, 1, blue);
    ASSERT_TRUE(window) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    const QRect link = colourArea(grab(), area, blue).box;

    // The click opens the green page in a new tab, and the window switches to it. A page whose
    // view has not come up yet takes no click; the user would click again.
    bool switched = false;
    for (int click = 0; click < 3 && !switched; ++click) {
        ASSERT_TRUE(xtestClick(link.center().x(), link.center().y()));
        switched = waitFor(
            process, [&] { return shownVisit() > 1; }, std::chrono::seconds(20));
    }
    ASSERT_TRUE(switched) << m_output.toStdString();
    // The camera came to the new tab: its page covers the middle of the window.
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        const auto page = colourArea(grab(), area, green);
        return page.fillsBox() && page.box.contains(area.center());
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    // The keyboard is in the new tab's page: what is typed once it shows lands in its field.
    // Under load the keys can go before the page's view takes them; when none of them reached the
    // field, the user types again.
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
        ASSERT_TRUE(xtestType("opened"));
        typed = waitFor(
            process, [&] { return pages.typed("opened"); }, std::chrono::seconds(12));
        if (!typed && !pages.typedNothing())
            typed = waitFor(
                process, [&] { return pages.typed("opened"); }, std::chrono::seconds(20));
        if (!pages.typedNothing())
            break;
    }
    EXPECT_TRUE(typed) << m_output.toStdString();
    fs::create_directories(PLENIX_ARTIFACTS_DIR);
    grab().copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-visits-opened.png"));
    stop(process);
}

TEST_F(BundleTabVisits, AnOpenTabChosenInTheCommandBarIsShownLiveWithTheKeyboardInItsPage)
{
    TypingPages pages;
    const QRgb red = qRgb(0xe0, 0x20, 0x20), green = qRgb(0x20, 0xb0, 0x40);
    writeTabs(m_root / "library", {{pages.address(red), {80, 40}}, {pages.address(green), {4200, 2600}}},
        {"Crimson Harbour", "Teal Meadow"});

    QProcess process;
    const auto window = open(process, 2, red);
    ASSERT_TRUE(window) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    EXPECT_TRUE(colourArea(grab(), area, green).box.isEmpty()) << "the green tab starts off screen";

    // The bar lists the green tab first under the open tabs; Return shows it.
    const QPoint backdrop(area.center().x(), area.bottom() - 120);
    ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(strokes({{"t", "Control_L"}}));
        opened = waitFor(
            process, [&] { return m_output.contains("The command bar is visible"); }, std::chrono::seconds(10));
    }
    ASSERT_TRUE(opened) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"t"}, {"e"}, {"a"}, {"l"}}));
    ASSERT_TRUE(waitFor(process, [&] {
        const auto sections = listedRows(m_output);
        return !sections.empty() && sections.front().first == QStringLiteral("Open tabs")
            && sections.front().second.value(0)
            == QStringLiteral("commandBar.frame.%1*").arg(QLatin1String(fixture::frame2));
    })) << m_output.toStdString();
    ASSERT_TRUE(xtestKeys({"Return"}));
    ASSERT_TRUE(waitFor(
        process, [&] { return shownVisit() == 2; }, std::chrono::seconds(40)))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("The window reveals the tab of frame 2")) << "shown as a visit, not a reveal";

    // The camera came to it with its page live, and the keyboard is in its page.
    ASSERT_TRUE(shows(process, area, green, std::chrono::seconds(30))) << m_output.toStdString();
    ASSERT_TRUE(xtestType("chosen"));
    EXPECT_TRUE(waitFor(
        process, [&] { return pages.typed("chosen"); }, std::chrono::seconds(30)))
        << m_output.toStdString();
    fs::create_directories(PLENIX_ARTIFACTS_DIR);
    grab().copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-tab-visits-command-bar.png"));
    stop(process);
}

} // namespace
