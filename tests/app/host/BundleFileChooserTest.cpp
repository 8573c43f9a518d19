// A page's file input in the real bundle, with input at the window: a click opens the window's
// file chooser, Escape gives the page nothing, and a file named in the chooser reaches the page.

#include "BundleCommandBar.h"

#include <QFile>

namespace plenix::testing {

namespace {

// Red, with a file input over all of it that names the chosen file in the title.
const QByteArray uploadPage =
    "<html><head><title>Waiting</title></head><body style='margin:0;height:100vh;background:#ff0000'>"
    "<input type='file' id='f' style='position:fixed;left:0;top:0;width:100vw;height:100vh;"
    "opacity:0.01'><script>"
    "const f = document.getElementById('f');"
    "f.addEventListener('change', () => {"
    "  document.title = f.files.length ? 'chose ' + f.files[0].name : 'chose nothing';"
    "});</script></body></html>";

} // namespace

class BundleFileChooser : public BundleCommandBar {
protected:
    // Clicks into the page until the chooser has opened since `from`, then clicks its message so
    // that it has the keyboard (the test display has no window manager to hand it over).
    bool openChooser(QProcess& process, QPoint at, qsizetype from)
    {
        static const QRegularExpression placed(R"re(The file chooser's message is at (-?\d+),(-?\d+) (\d+)x(\d+))re");
        QRect message;
        const auto opened = [&] {
            const auto match = placed.match(m_output, from);
            if (match.hasMatch())
                message = QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                    match.captured(4).toInt());
            return match.hasMatch();
        };
        for (int attempt = 0; attempt < 5 && !opened(); ++attempt) {
            if (!xtestClick(at.x(), at.y()))
                return false;
            waitFor(process, opened, std::chrono::seconds(4));
        }
        if (!opened())
            return false;
        // The chooser's own window is on the screen where its message is, not only placed.
        const bool mapped = waitFor(
            process, [&] { return dialogShownAt(message.center()); }, std::chrono::seconds(10));
        if (!mapped || !xtestClick(message.center().x(), message.center().y()))
            return false;
        // The keys typed next go to the chooser once the click has handed it the keyboard.
        return waitFor(
            process, [&] { return keyboardFocusCovers(message.center().x(), message.center().y()); },
            std::chrono::seconds(10));
    }
};

TEST_F(BundleFileChooser, AFileInputOpensTheChooserEscapeGivesNothingAndANamedFileReachesThePage)
{
    const fs::path chosen = m_root / "chosen-file.txt";
    {
        QFile file(QString::fromStdString(chosen.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plenix");
    }
    LoopbackPages pages({{"/upload.html", uploadPage}});
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address("/upload.html")});
    // The chooser opens in the bundle's working folder, where the file is: only its name is typed.
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(m_root.string()));
    start(process);
    const auto shown = waitForColour(process, qRgb(0xff, 0, 0));
    ASSERT_TRUE(shown) << m_output.toStdString();
    const QPoint inside = shown->box.center();
    const QRect area = m_area;

    // Escape: the chooser closes and the page hears of no file.
    qsizetype from = m_output.size();
    ASSERT_TRUE(openChooser(process, inside, from)) << m_output.mid(from).toStdString();
    EXPECT_GE(m_output.indexOf("The window chooses files: \"Choose files for http://127.0.0.1:", from), 0)
        << m_output.mid(from).toStdString();
    EXPECT_GE(m_output.indexOf("\" with \"Open\"", from), 0) << m_output.mid(from).toStdString();
    save(grabScreen(), area, "bundle-file-chooser-open");
    ASSERT_TRUE(strokes({{"Escape"}}));
    waitFor(
        process, [] { return false; }, std::chrono::seconds(2));
    EXPECT_FALSE(m_output.contains("its caption \"chose ")) << m_output.mid(from).toStdString();

    // The file's name and Return: it reaches the page.
    from = m_output.size();
    ASSERT_TRUE(openChooser(process, inside, from)) << m_output.mid(from).toStdString();
    const QString reached = QStringLiteral("its caption \"chose chosen-file.txt\"");
    // Under load the name can be typed before the field takes the keyboard: a second round types
    // it again over whatever the field holds.
    for (int round = 0; round < 2 && !m_output.contains(reached); ++round) {
        ASSERT_TRUE(strokes({{"a", "Control_L"}}));
        ASSERT_TRUE(xtestType(chosen.filename().string()));
        // The name field's completion list may take the first Return.
        for (int attempt = 0; attempt < 3 && !m_output.contains(reached); ++attempt) {
            ASSERT_TRUE(strokes({{"Return"}}));
            waitFor(
                process, [&] { return m_output.contains(reached); }, std::chrono::seconds(4));
        }
    }
    EXPECT_TRUE(m_output.contains(reached)) << m_output.mid(from).toStdString();
    waitFor(
        process, [] { return false; }, std::chrono::seconds(1));
    save(grabScreen(), area, "bundle-file-chooser-chosen");
    stop(process);
}

} // namespace plenix::testing
