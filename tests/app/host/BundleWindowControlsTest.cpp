// The window's own buttons in the real bundle. By default the window manager's decorations
// stay: the top of the content shows no buttons and the focused page's header keeps no room
// for them. With PLENIX_FRAMELESS_WINDOW=1 the pointer in the top 40 points brings in the
// close, minimize and zoom buttons, leaving takes them away, and close ends the application
// as its last window closing does.

#include "BundleSession.h"

#include <QThread>

namespace plenix::testing {
namespace {

constexpr QRgb red = qRgb(0xff, 0, 0);
constexpr QRgb blue = qRgb(0, 0, 0xff);

// The discs of the three buttons, in their order.
constexpr QRgb discs[] = {qRgb(0xff, 0x5f, 0x57), qRgb(0xfe, 0xbc, 0x2e), qRgb(0x28, 0xc8, 0x40)};

class BundleWindowControls : public BundleWindow {
protected:
    static QImage grab() { return application().primaryScreen()->grabWindow(0).toImage(); }
    bool logged(QProcess& process, const QString& line)
    {
        return waitFor(
            process, [&] { return m_output.contains(line); }, std::chrono::seconds(20));
    }
    // Opens the bundle over a red and a blue frame and waits for red on the board.
    void open(QProcess& process, const QList<std::pair<QString, QString>>& switches)
    {
        (void)application();
        m_pages = std::make_unique<ColourPages>();
        plenix::host::testing::writeFramesShowing(m_root / "library", {m_pages->address(red), m_pages->address(blue)});
        start(process, switches);
        ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(" with 2 frames"); })) << m_output.toStdString();
        std::optional<QRect> window;
        ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
        m_area = window->intersected(application().primaryScreen()->geometry());
        ASSERT_TRUE(waitFor(process, [&] {
            m_page = colourArea(grab(), m_area, red);
            return m_page.fillsBox() && m_page.box.width() > 100;
        })) << m_output.toStdString();
    }
    // The centre of each button's disc: the control area is 16 in from the content's top left,
    // its buttons 14 wide and 8 apart.
    QPoint disc(int index) const { return m_area.topLeft() + QPoint(16 + index * 22 + 7, 16 + 8); }
    // How many of the three discs show in `image`.
    int discsShown(const QImage& image) const
    {
        int shown = 0;
        for (int index = 0; index < 3; ++index) {
            const QRgb pixel = image.pixel(disc(index));
            const QRgb wanted = discs[index];
            shown += std::abs(qRed(pixel) - qRed(wanted)) < 24 && std::abs(qGreen(pixel) - qGreen(wanted)) < 24
                && std::abs(qBlue(pixel) - qBlue(wanted)) < 24;
        }
        return shown;
    }
    void save(const QImage& image, const char* name) const
    {
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        image.copy(m_area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(QString::fromLatin1(name)));
    }
    QPoint strip() const { return m_area.topLeft() + QPoint(220, 20); }

    std::unique_ptr<ColourPages> m_pages;
    QRect m_area;
    ColourArea m_page;
};

TEST_F(BundleWindowControls, ByDefaultTheTopShowsNoButtonsAndTheFocusedHeaderKeepsNoRoomForThem)
{
    QProcess process;
    open(process, {});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(xtestMove(strip().x(), strip().y()));
    QThread::msleep(800);
    const QImage top = grab();
    save(top, "bundle-window-controls-default-top");
    EXPECT_EQ(discsShown(top), 0);
    EXPECT_FALSE(m_output.contains("The window controls take")) << m_output.toStdString();

    // The red frame in focus mode through its header's actions menu, with the pointer in the top
    // band: its header leads by its own 12 points only.
    const QPoint band = headerBand(m_page);
    ASSERT_TRUE(xtestClick(band.x(), band.y()));
    QThread::msleep(500);
    // Clicked again while the header is still rebuilding its controls.
    const QPoint actions(m_page.box.right() - 18, band.y());
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(xtestMove(actions.x(), actions.y()));
        QThread::msleep(300);
        ASSERT_TRUE(xtestClick(actions.x(), actions.y()));
        opened = waitFor(
            process, [&] { return m_output.contains("The frame menu of "); }, std::chrono::seconds(8));
    }
    ASSERT_TRUE(opened) << m_output.toStdString();
    const QString focus = QStringLiteral("The frame menu highlights \"Enter Focus Mode\"");
    for (int step = 0; step < 12 && !m_output.contains(focus); ++step) {
        const qsizetype from = m_output.size();
        ASSERT_TRUE(xtestKeys({"Down"}));
        ASSERT_TRUE(waitFor(
            process, [&] { return m_output.indexOf(QStringLiteral("The frame menu highlights"), from) >= 0; },
            std::chrono::seconds(10)));
    }
    ASSERT_TRUE(m_output.contains(focus)) << m_output.toStdString();
    ASSERT_TRUE(xtestKeys({"Return"}));
    ASSERT_TRUE(logged(process, "The focused page header leads its content by 12")) << m_output.toStdString();
    ASSERT_TRUE(xtestMove(strip().x(), strip().y()));
    QThread::msleep(800);
    const QImage focused = grab();
    save(focused, "bundle-window-controls-default-focus");
    EXPECT_EQ(discsShown(focused), 0);
    EXPECT_FALSE(m_output.contains("The window controls take")) << m_output.toStdString();
    stop(process);
}

TEST_F(BundleWindowControls, FramelessThePointerInTheTopBringsTheButtonsAndCloseEndsTheApplication)
{
    QProcess process;
    open(process, {{QStringLiteral("PLENIX_FRAMELESS_WINDOW"), QStringLiteral("1")}});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(xtestMove(strip().x(), strip().y()));
    EXPECT_TRUE(logged(process, "The window controls take 66 at the leading edge")) << m_output.toStdString();
    QImage shown;
    ASSERT_TRUE(waitFor(process, [&] { return discsShown(shown = grab()) == 3; })) << discsShown(shown);
    save(shown, "bundle-window-controls-revealed");

    // Away from the top they fade out.
    ASSERT_TRUE(xtestMove(m_area.center().x(), m_area.bottom() - 40));
    EXPECT_TRUE(logged(process, "The window controls take 0 at the leading edge")) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] { return discsShown(shown = grab()) == 0; })) << discsShown(shown);
    save(shown, "bundle-window-controls-hidden");

    // Back, and a click on close: the application ends with its window.
    ASSERT_TRUE(xtestMove(disc(0).x(), disc(0).y()));
    ASSERT_TRUE(waitFor(process, [&] { return discsShown(grab()) == 3; }));
    QThread::msleep(300);
    ASSERT_TRUE(xtestClick(disc(0).x(), disc(0).y()));
    ASSERT_TRUE(process.waitForFinished(40000)) << m_output.toStdString();
    m_output += QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << m_output.toStdString();
}

} // namespace
} // namespace plenix::testing
