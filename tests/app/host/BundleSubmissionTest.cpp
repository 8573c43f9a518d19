// A command-bar submission in the real bundle, with keys at the window: Ctrl+T and a typed
// address open that page in a new frame on the board, and Ctrl+L on that frame with another
// address shows the other page in the same frame.

#include "BundleSession.h"

namespace plenix::testing {

class BundleSubmission : public BundleWindow {
protected:
    bool logged(QProcess& process, const QString& line)
    {
        return waitFor(process, [&] { return m_output.contains(line); });
    }
    void save(const QImage& screen, const QRect& window, const char* name)
    {
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        screen.copy(window).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(QLatin1String(name)));
    }
    static QImage grabScreen() { return application().primaryScreen()->grabWindow(0).toImage(); }

    // Return only acts once the typed address's row is on show, which the bar fills in a
    // little later: Return again until the bar has chosen.
    bool chooseWithReturn(QProcess& process, int choice)
    {
        const QString chose = QStringLiteral("The command bar chose ");
        for (int attempt = 0; attempt < 20; ++attempt) {
            QThread::msleep(250);
            if (!xtestKeys({"Return"}))
                return false;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (std::chrono::steady_clock::now() < until && process.state() != QProcess::NotRunning) {
                process.waitForReadyRead(100);
                m_output += QString::fromUtf8(process.readAll());
                if (m_output.count(chose) >= choice)
                    return true;
            }
        }
        return false;
    }
};

TEST_F(BundleSubmission, CtrlTWithAnAddressOpensANewFrameAndCtrlLShowsAnotherAddressInThatFrame)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0), green = qRgb(0, 0xff, 0), blue = qRgb(0, 0, 0xff);
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address(red)});
    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    QImage screen;
    ASSERT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        return colourArea(screen, area, red).fillsBox();
    })) << m_output.toStdString();
    {
        const ColourArea r = colourArea(screen, area, red);
        xtestClick(r.box.center().x(), r.box.top() - 30);
        QThread::msleep(500);
        xtestChord("Control_L", "l");
        logged(process, "The command bar is visible (opening 1)");
        xtestChord("Control_L", "a");
        xtestType(pages.address(blue));
        chooseWithReturn(process, 1);
        QThread::msleep(4000);
        save(grabScreen(), area, "exp-0");
        stop(process);
        return;
    }
    // The window takes the keyboard with a click on the board's backdrop, below the frame.
    ASSERT_TRUE(xtestClick(area.center().x(), area.bottom() - 120));
    QThread::msleep(300);

    // Ctrl+T, the green page's address and Return: a second frame shows the green page.
    const std::string greenAddress = pages.address(green);
    ASSERT_TRUE(xtestChord("Control_L", "t"));
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 1)")) << m_output.toStdString();
    ASSERT_TRUE(xtestType(greenAddress));
    ASSERT_TRUE(chooseWithReturn(process, 1)) << m_output.toStdString();
    EXPECT_TRUE(logged(process, "The command bar is hidden (opening 1)")) << m_output.toStdString();
    QThread::msleep(4000);
    save(grabScreen(), area, "exp-1");
    xtestButton(area.center().x(), area.bottom() - 60, 5, 1);
    QThread::msleep(3000);
    save(grabScreen(), area, "exp-2");
    xtestClick(area.center().x(), area.center().y());
    QThread::msleep(3000);
    save(grabScreen(), area, "exp-3");
    ColourArea shown;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        shown = colourArea(screen, area, green);
        return shown.fillsBox() && shown.box.width() > 100;
    })) << m_output.toStdString();
    save(screen, area, "bundle-submission-new-frame");
    EXPECT_TRUE(waitFor(process, [&] { return storedFrames(m_root / "library") == 2; })) << storedFrames(m_root / "library");
    ASSERT_FALSE(shown.box.isEmpty());

    // Ctrl+L on the green frame, chosen by a click on its header band, and the blue page's
    // address: the same frame shows the blue page, the board keeps two frames.
    ASSERT_TRUE(xtestClick(shown.box.center().x(), shown.box.top() - 30));
    QThread::msleep(500);
    ASSERT_TRUE(xtestChord("Control_L", "l"));
    ASSERT_TRUE(logged(process, QStringLiteral("The command bar is opening (opening 2) to replace a frame with \"%1\"")
                                    .arg(QString::fromStdString(greenAddress))))
        << m_output.toStdString();
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 2)")) << m_output.toStdString();
    ASSERT_TRUE(xtestChord("Control_L", "a"));
    ASSERT_TRUE(xtestType(pages.address(blue)));
    ASSERT_TRUE(chooseWithReturn(process, 2)) << m_output.toStdString();
    EXPECT_TRUE(logged(process, "The command bar is hidden (opening 2)")) << m_output.toStdString();
    ColourArea replaced;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        replaced = colourArea(screen, area, blue);
        return replaced.fillsBox() && colourArea(screen, area, green).samples == 0;
    })) << m_output.toStdString();
    save(screen, area, "bundle-submission-replaced");
    EXPECT_LT((replaced.box.center() - shown.box.center()).manhattanLength(), 40);
    EXPECT_EQ(storedFrames(m_root / "library"), 2);
    stop(process);
}

} // namespace plenix::testing
