// Downloads in the real bundle: a loopback page whose link answers with an attachment, clicked
// through XTest; the file is read back from the test download folder, the window's notices and
// the close question from the host's log and the screen.

#include "BundleDownloadWindow.h"

#include <QRegularExpression>

#include <fstream>
#include <iterator>

namespace plenix::testing {
namespace {

// One megabyte that no two offsets repeat within a line of it.
QByteArray attachment()
{
    QByteArray body(1 << 20, '\0');
    for (int index = 0; index < body.size(); ++index)
        body[index] = char((index * 7 + index / 251) & 0xff);
    return body;
}

QByteArray attachmentHead(const char* name, qsizetype length)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\""
        + QByteArray(name) + "\"\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

// "/report" and "/held" are pages that are one teal link each: to a whole attachment, and to one
// whose first 64 KiB arrive and the rest never does.
void serve(QTcpSocket* socket, const QByteArray& path, const QByteArray&)
{
    if (path == "/report" || path == "/held") {
        LoopbackHttp::respond(socket, "text/html",
            "<html><body style='margin:0'><a href='" + path
                + ".bin' style='display:block;height:100vh;background:#008080'>"
                  "</a></body></html>");
        return;
    }
    if (path == "/report.bin") {
        socket->write(attachmentHead("report.bin", attachment().size()) + attachment());
        socket->disconnectFromHost();
        return;
    }
    if (path == "/held.bin") {
        socket->write(attachmentHead("held.bin", attachment().size()) + attachment().left(64 * 1024));
        socket->flush();
        return;
    }
    LoopbackHttp::notFound(socket);
}

std::string contents(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The regular files under `folder` whose path holds `part`.
std::vector<std::string> filesWith(const fs::path& folder, const std::string& part)
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file() && it->path().string().find(part) != std::string::npos)
            found.push_back(it->path().string());
    return found;
}

// Everything under `folder`, hidden entries too.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        found.push_back(fs::relative(it->path(), folder).string());
    std::sort(found.begin(), found.end());
    return found;
}

class BundleDownloads : public BundleDownloadWindow {
protected:
    // Clicks the link until the window admits a download of `name`: the window may take the
    // first click late on a loaded machine. False when it never does.
    bool download(QProcess& process, const char* name)
    {
        const QString admitted = QStringLiteral("The download of \"%1\" was admitted").arg(QLatin1String(name));
        const qsizetype before = m_output.count(admitted);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestClick(m_link.x(), m_link.y()))
                return false;
            if (waitFor(
                    process, [&] { return m_output.count(admitted) > before; }, std::chrono::seconds(8)))
                return true;
        }
        return false;
    }

    // Opens the File menu from its title and chooses `item`, stepping the highlight as the
    // host's log reports it. False when a step was not confirmed.
    bool chooseFromFileMenu(QProcess& process, const QString& item)
    {
        const std::optional<QRect> window = browserWindow();
        if (!window)
            return false;
        const qsizetype from = m_output.size();
        if (!xtestClick(window->left() + 20, window->top() - windowMenuBarHeight / 2))
            return false;
        const QString lists = QStringLiteral("The menu \"File\" lists ");
        if (!waitFor(
                process, [&] { return m_output.indexOf(lists, from) >= 0; }, std::chrono::seconds(10)))
            return false;
        static const QRegularExpression line(QStringLiteral("The menu \"File\" highlights \"([^\"]*)\"\n"));
        for (int step = 0; step < 24; ++step) {
            const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            (void)waitFor(process, [&] { return std::chrono::steady_clock::now() > settled; });
            QString current;
            for (auto it = line.globalMatch(m_output, from); it.hasNext();)
                current = it.next().captured(1);
            if (current == item)
                return strokes({{"Return"}});
            if (!strokes({{"Down"}}))
                return false;
        }
        return false;
    }
};

TEST_F(BundleDownloads, AnAttachmentLandsWholeInTheDownloadFolderUnderAFreeName)
{
    ThreadedSite site(serve);
    QProcess process;
    open(process, site.url("/report"));
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(download(process, "report.bin")) << m_output.toStdString();
    const QString saved = QStringLiteral("The download \"report.bin\" is saved at ")
        + QString::fromStdString((m_downloads / "report.bin").string());
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(saved); })) << m_output.toStdString();
    const QByteArray body = attachment();
    EXPECT_TRUE(contents(m_downloads / "report.bin") == body.toStdString()) << "exactly the bytes served";
    // The window tells of the saved file.
    ASSERT_TRUE(logged(process, QStringLiteral("The feedback island shows \u201cDownload complete\u201d")))
        << m_output.toStdString();
    QThread::msleep(300);
    save(grabScreen(), m_area, "bundle-downloads-complete");

    // The same link again: the name is taken, so the next free one.
    ASSERT_TRUE(download(process, "report.bin")) << m_output.toStdString();
    const QString again = QStringLiteral("The download \"report (2).bin\" is saved at ")
        + QString::fromStdString((m_downloads / "report (2).bin").string());
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(again); })) << m_output.toStdString();
    EXPECT_TRUE(contents(m_downloads / "report (2).bin") == body.toStdString());
    EXPECT_EQ(entries(m_downloads), (std::vector<std::string> {"report (2).bin", "report.bin"}));
    stop(process);
}

TEST_F(BundleDownloads, ClosingTheWindowDuringADownloadAsksFirstAndLeavesNoPartialFile)
{
    ThreadedSite site(serve);
    QProcess process;
    open(process, site.url("/held"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(download(process, "held.bin")) << m_output.toStdString();
    ASSERT_TRUE(logged(process, QStringLiteral("The download \"held.bin\" is receiving"))) << m_output.toStdString();

    // File ▸ Quit Plenix closes the window, through the menu bar; tried again while the window
    // has not asked yet.
    static const QRegularExpression question(
        QStringLiteral("The download close question reads \"([^\"]*)\", \"([^\"]*)\"; its buttons \"([^\"]*)\" at "
                       "(-?\\d+),(-?\\d+) (\\d+)x(\\d+), "
                       "\"([^\"]*)\" at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)\n"));
    QRegularExpressionMatch asked;
    for (int attempt = 0; attempt < 3 && !asked.hasMatch(); ++attempt) {
        if (!chooseFromFileMenu(process, QStringLiteral("Quit Plenix")))
            continue;
        (void)waitFor(
            process, [&] { return (asked = question.match(m_output)).hasMatch(); }, std::chrono::seconds(8));
    }
    ASSERT_TRUE(asked.hasMatch()) << m_output.toStdString();
    EXPECT_EQ(asked.captured(1), QStringLiteral("A download is in progress"));
    EXPECT_EQ(asked.captured(2),
        QStringLiteral("Closing this window will cancel the download and discard the partial file."));
    EXPECT_EQ(asked.captured(3), QStringLiteral("Keep Downloading"));
    EXPECT_EQ(asked.captured(8), QStringLiteral("Cancel Download and Close"));
    const QRect discard(asked.captured(9).toInt(), asked.captured(10).toInt(), asked.captured(11).toInt(),
        asked.captured(12).toInt());
    QThread::msleep(500);
    const QImage shown = grabScreen();
    save(shown, m_area, "bundle-downloads-close-question");
    EXPECT_TRUE(dialogShownAt(discard.center())) << "the question is on the screen";
    EXPECT_FALSE(m_output.contains(QStringLiteral("The download \"held.bin\" is cancelled")))
        << "nothing ends before the answer";

    ASSERT_TRUE(xtestClick(discard.center().x(), discard.center().y()));
    ASSERT_TRUE(logged(process, QStringLiteral("The download \"held.bin\" is cancelled"))) << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return entries(m_downloads).empty(); }, std::chrono::seconds(10)))
        << "no partial file is left: " << (entries(m_downloads).empty() ? "" : entries(m_downloads).front());
    // The window closes once its download has ended, and with it the application.
    EXPECT_TRUE(logged(process, QStringLiteral("The window is asked to close"))) << m_output.toStdString();
    ASSERT_TRUE(process.waitForFinished(30000)) << m_output.toStdString();
    m_output += QString::fromUtf8(process.readAll());
    EXPECT_TRUE(m_output.contains(QStringLiteral("The application host stopped"))) << m_output.toStdString();
    EXPECT_EQ(process.exitCode(), 0);
    // Neither the staged file beside the folder nor the engine's own partial file is left.
    EXPECT_EQ(filesWith(m_root / "cache", "staging"), std::vector<std::string> {});
    EXPECT_EQ(filesWith(m_root, "Download Staging"), std::vector<std::string> {});
}

} // namespace
} // namespace plenix::testing
