// The downloads panel in the real bundle: the download folder chosen with "Choose folder…" in
// Qt's own directory dialog, a slowly served loopback attachment that lands in it, its row in the
// panel with its share and fill, and the row's open and reveal actions as a recording xdg-open,
// first on PATH, sees them. All input goes through XTest; the host's log tells what the window did.

#include "BundleDownloadWindow.h"
#include "support/DownloadBody.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <fstream>

namespace plenix::testing {
namespace {

constexpr qsizetype bodySize = 3 << 20;
constexpr qsizetype chunk = 64 * 1024;

const QByteArray& body()
{
    static const QByteArray bytes = downloadBody(bodySize);
    return bytes;
}

// "/page" is one teal link to a 3 MB attachment served 64 KiB every 80 ms.
void serve(QTcpSocket* socket, const QByteArray& path, const QByteArray&)
{
    if (path == "/page") {
        LoopbackHttp::respond(socket, "text/html",
            "<html><body style='margin:0'><a href='/report.bin' style='display:block;height:100vh;background:#008080'>"
            "</a></body></html>");
        return;
    }
    if (path != "/report.bin") {
        LoopbackHttp::notFound(socket);
        return;
    }
    socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                  "Content-Disposition: attachment; filename=\"report.bin\"\r\nContent-Length: "
        + QByteArray::number(bodySize) + "\r\nConnection: close\r\n\r\n");
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent] {
        socket->write(body().mid(*sent, chunk));
        *sent += chunk;
        if (*sent >= bodySize) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(80);
}

class BundleDownloadsPanel : public BundleDownloadWindow {
protected:
    void SetUp() override
    {
        BundleDownloadWindow::SetUp();
        m_chosen = m_root / "chosen";
        fs::create_directories(m_chosen);
        // Records what it is asked to open, one line each.
        const fs::path bin = m_root / "bin";
        fs::create_directories(bin);
        m_opened = m_root / "opened.txt";
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_opened.string() << "'\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        m_path = {{"PATH", QString::fromStdString(bin.string()) + ":" + qEnvironmentVariable("PATH")}};
    }

    // The button's square in the content once the window has placed it for its full height.
    bool buttonPlaced(QProcess& process)
    {
        static const QRegularExpression placed(QStringLiteral("The downloads button is at (\\d+),(\\d+) 36x36\n"));
        return waitFor(
            process,
            [&] {
            QRegularExpressionMatch at;
            for (auto found = placed.globalMatch(m_output); found.hasNext();)
                at = found.next();
            m_window = browserWindow();
            if (!at.hasMatch() || !m_window || at.captured(2).toInt() != m_window->height() - 16 - 36)
                return false;
            m_button = QRect(at.captured(1).toInt(), at.captured(2).toInt(), 36, 36);
            return true;
            },
            std::chrono::seconds(20));
    }

    QPoint onScreen(QPoint content) const { return content + m_window->topLeft(); }

    // The button's menu, its one item, then Qt's directory dialog with the path typed in.
    bool chooseFolder(QProcess& process)
    {
        const QPoint button = onScreen(m_button.center());
        if (!xtestButton(button.x(), button.y(), 3))
            return false;
        QThread::msleep(600);
        if (!xtestKeys({"Down", "Return"}))
            return false;
        if (!logged(process, QStringLiteral("The download folder chooser shows")))
            return false;
        const QString chosen =
            QStringLiteral("The download folder is %1 (chosen)").arg(QString::fromStdString(m_chosen.string()));
        // The dialog takes a moment to map and take the keyboard; a completion popup may take the
        // first Return.
        QThread::msleep(1200);
        if (!xtestChord("Control_L", "a") || !xtestType(m_chosen.string()))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QThread::msleep(400);
            if (!xtestKeys({"Return"}))
                return false;
            if (waitFor(
                    process, [&] { return m_output.contains(chosen); }, std::chrono::seconds(4)))
                return true;
        }
        return false;
    }

    // Clicks the button until the panel opens: a window that has just appeared may miss a click.
    bool openPanel(QProcess& process)
    {
        const qsizetype from = m_output.size();
        const QPoint button = onScreen(m_button.center());
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestClick(button.x(), button.y()))
                return false;
            if (waitFor(
                    process, [&] { return m_output.indexOf(QStringLiteral("The downloads panel opens"), from) >= 0; },
                    std::chrono::seconds(5)))
                return true;
        }
        return false;
    }

    // The last panel line that tells of the row, past `from`.
    QRegularExpressionMatch rowLine(qsizetype from = 0) const
    {
        static const QRegularExpression row(
            QStringLiteral("The downloads panel is at (\\d+),(\\d+) (\\d+)x(\\d+); row \"report.bin\" at (\\d+),(\\d+) "
                           "(\\d+)x(\\d+) reads \"([^\"]*)\" "
                           "filled (\\d+)(?:, downloads.row.open at (\\d+),(\\d+) (\\d+)x(\\d+))?(?:, "
                           "downloads.row.reveal at (\\d+),(\\d+) (\\d+)x(\\d+))?"));
        QRegularExpressionMatch last;
        for (auto found = row.globalMatch(m_output.mid(from)); found.hasNext();)
            last = found.next();
        return last;
    }

    static QPoint centre(const QRegularExpressionMatch& match, int first)
    {
        return QRect(match.captured(first).toInt(), match.captured(first + 1).toInt(),
            match.captured(first + 2).toInt(), match.captured(first + 3).toInt())
            .center();
    }

    QStringList opened() const
    {
        QFile file(QString::fromStdString(m_opened.string()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    fs::path m_chosen;
    fs::path m_opened;
    QList<std::pair<QString, QString>> m_path;
    std::optional<QRect> m_window;
    QRect m_button;
};

TEST_F(BundleDownloadsPanel, AFolderChosenWithItsDialogIsKeptForTheNextLaunch)
{
    ThreadedSite site(serve);
    QProcess process;
    open(process, site.url("/page"), m_path);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(buttonPlaced(process)) << m_output.toStdString();
    ASSERT_TRUE(chooseFolder(process)) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(QStringLiteral("Couldn\u2019t use that download folder")));
    stop(process);

    m_output.clear();
    QProcess again;
    start(again,
        {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_DOWNLOAD_FOLDER", QString::fromStdString(m_downloads.string())},
            {"XDG_CACHE_HOME", QString::fromStdString((m_root / "cache").string())}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(logged(again, " with 1 frames")) << m_output.toStdString();
    ASSERT_TRUE(waitForColour(again, teal)) << m_output.toStdString();
    ASSERT_TRUE(buttonPlaced(again)) << m_output.toStdString();
    ASSERT_TRUE(openPanel(again)) << m_output.toStdString();
    EXPECT_TRUE(logged(again,
        QStringLiteral("The download folder is %1 (chosen)").arg(QString::fromStdString(m_chosen.string()))))
        << m_output.toStdString();
    stop(again);
}

TEST_F(BundleDownloadsPanel, ADownloadLandsInTheChosenFolderShowsItsShareInThePanelAndOpensAndReveals)
{
    ThreadedSite site(serve);
    QProcess process;
    open(process, site.url("/page"), m_path);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(buttonPlaced(process)) << m_output.toStdString();
    ASSERT_TRUE(chooseFolder(process)) << m_output.toStdString();

    const QString admitted = QStringLiteral("The download of \"report.bin\" was admitted");
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        const QPoint link = m_link + QPoint(attempt * 20, attempt * 10);
        ASSERT_TRUE(xtestClick(link.x(), link.y()));
        started = waitFor(
            process, [&] { return m_output.contains(admitted); }, std::chrono::seconds(8));
    }
    ASSERT_TRUE(started) << m_output.toStdString();
    ASSERT_TRUE(openPanel(process)) << m_output.toStdString();

    // While it arrives the row reads its share, and its fill grows under it.
    QRegularExpressionMatch receiving;
    static const QRegularExpression share(QStringLiteral("^(\\d+)%$"));
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        receiving = rowLine();
        const auto read = share.match(receiving.captured(9));
        return read.hasMatch() && read.captured(1).toInt() > 0 && read.captured(1).toInt() < 100
            && receiving.captured(10).toInt() > 0;
        },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    const QRect panel(onScreen(QPoint(receiving.captured(1).toInt(), receiving.captured(2).toInt())),
        QSize(receiving.captured(3).toInt(), receiving.captured(4).toInt()));
    EXPECT_EQ(panel.width(), std::min(320, m_window->width() - 32));
    EXPECT_EQ(panel.bottom() + 1, onScreen(m_button.topLeft()).y() - 10);
    save(grabScreen(), panel.adjusted(-8, -8, 8, 8), "bundle-downloads-panel-receiving");

    // Saved in the chosen folder with every byte.
    ASSERT_TRUE(logged(process, QStringLiteral("The download \"report.bin\" is saved at "))) << m_output.toStdString();
    QFile saved(QString::fromStdString((m_chosen / "report.bin").string()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << m_output.toStdString();
    EXPECT_EQ(QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha256),
        QCryptographicHash::hash(body(), QCryptographicHash::Sha256));
    EXPECT_FALSE(fs::exists(m_downloads / "report.bin"));

    // The saved row: its name opens the file, its button reveals it (no session bus: the folder opens).
    QRegularExpressionMatch done;
    ASSERT_TRUE(waitFor(
        process, [&] { return (done = rowLine()).hasMatch() && !done.captured(15).isEmpty(); },
        std::chrono::seconds(10)))
        << m_output.toStdString();
    save(grabScreen(), panel.adjusted(-8, -8, 8, 8), "bundle-downloads-panel-saved");
    const QString fileUrl = QUrl::fromLocalFile(QString::fromStdString((m_chosen / "report.bin").string())).toString();
    const QString folderUrl = QUrl::fromLocalFile(QString::fromStdString(m_chosen.string())).toString();
    const qsizetype beforeReveal = m_output.size();
    const QPoint reveal = onScreen(centre(done, 15));
    ASSERT_TRUE(xtestClick(reveal.x(), reveal.y()));
    ASSERT_TRUE(waitFor(
        process, [&] { return opened().size() >= 1; }, std::chrono::seconds(10)))
        << m_output.toStdString();
    EXPECT_EQ(opened().front(), folderUrl) << opened().join(' ').toStdString();

    // Should the action have closed the panel, it is opened again.
    QRegularExpressionMatch again = done;
    if (m_output.indexOf(QStringLiteral("The downloads panel closes"), beforeReveal) >= 0) {
        const qsizetype reopened = m_output.size();
        ASSERT_TRUE(openPanel(process)) << m_output.toStdString();
        ASSERT_TRUE(waitFor(
            process, [&] { return (again = rowLine(reopened)).hasMatch() && !again.captured(11).isEmpty(); },
            std::chrono::seconds(10)))
            << m_output.toStdString();
    }
    const QPoint name = onScreen(centre(again, 11));
    ASSERT_TRUE(xtestClick(name.x(), name.y()));
    ASSERT_TRUE(waitFor(
        process, [&] { return opened().size() >= 2; }, std::chrono::seconds(10)))
        << m_output.toStdString();
    EXPECT_EQ(opened().at(1), fileUrl) << opened().join(' ').toStdString();
    stop(process);
}

} // namespace
} // namespace plenix::testing
