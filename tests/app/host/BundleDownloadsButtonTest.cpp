// The downloads button in the real bundle: a loopback link to a slowly served attachment,
// clicked through XTest; the button, the tile's flight from the click into it, its fill and value
// and its completion mark are read from the host's log and the screen.

#include "BundleDownloadWindow.h"

#include <QRegularExpression>
#include <QTimer>

namespace plenix::testing {
namespace {

constexpr qsizetype bodySize = 2 << 20;
constexpr qsizetype chunk = 64 * 1024;

// "/slow" is a page that is one teal link to a 2 MB attachment served 64 KiB every 80 ms.
void serve(QTcpSocket* socket, const QByteArray& path, const QByteArray&)
{
    if (path == "/slow") {
        LoopbackHttp::respond(socket, "text/html",
            "<html><body style='margin:0'><a href='/slow.bin' style='display:block;height:100vh;background:#008080'>"
            "</a></body></html>");
        return;
    }
    if (path != "/slow.bin") {
        LoopbackHttp::notFound(socket);
        return;
    }
    socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                  "Content-Disposition: attachment; filename=\"slow.bin\"\r\nContent-Length: "
        + QByteArray::number(bodySize) + "\r\nConnection: close\r\n\r\n");
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent] {
        socket->write(QByteArray(chunk, 'x'));
        *sent += chunk;
        if (*sent >= bodySize) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(80);
}

class BundleDownloadsButton : public BundleDownloadWindow {
protected:
    // Clicks the link until the window admits the download: the first click may come late.
    bool download(QProcess& process)
    {
        const QString admitted = QStringLiteral("The download of \"slow.bin\" was admitted");
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_clicked = m_link + QPoint(attempt * 20, attempt * 10);
            if (!xtestClick(m_clicked.x(), m_clicked.y()))
                return false;
            if (waitFor(
                    process, [&] { return m_output.contains(admitted); }, std::chrono::seconds(8)))
                return true;
        }
        return false;
    }

    QPoint m_clicked;
};

TEST_F(BundleDownloadsButton, ADownloadFliesFromTheClickIntoTheButtonWhichFillsAndThenShowsItsCompletion)
{
    ThreadedSite site(serve);
    QProcess process;
    open(process, site.url("/slow"));
    ASSERT_FALSE(HasFatalFailure());

    // The button rests 168 points from the left on the plenix, 16 above the bottom, 36 square.
    // The window may place it once before its menu bar has taken its height: the last place counts.
    static const QRegularExpression placed(QStringLiteral("The downloads button is at (\\d+),(\\d+) 36x36\n"));
    QRegularExpressionMatch at;
    std::optional<QRect> window;
    const auto lastPlace = [&] {
        for (auto found = placed.globalMatch(m_output); found.hasNext();)
            at = found.next();
        window = browserWindow();
        return at.hasMatch() && window && at.captured(2).toInt() == window->height() - 16 - 36;
    };
    waitFor(process, lastPlace, std::chrono::seconds(20));
    ASSERT_TRUE(at.hasMatch() && window) << m_output.toStdString();
    EXPECT_EQ(at.captured(1).toInt(), 168);
    EXPECT_EQ(at.captured(2).toInt(), window->height() - 16 - 36) << m_output.toStdString();

    ASSERT_TRUE(download(process)) << m_output.toStdString();
    static const QRegularExpression flies(
        QStringLiteral("A downloaded file flies from (-?\\d+),(-?\\d+) into the downloads button at (\\d+),(\\d+)\n"));
    QRegularExpressionMatch flight;
    ASSERT_TRUE(waitFor(process, [&] { return (flight = flies.match(m_output)).hasMatch(); }))
        << m_output.toStdString();
    // The tile is in the air for about half a second: a few frames of it.
    for (int frame = 0; frame < 4; ++frame) {
        const QImage screen = grabScreen();
        save(screen, m_area, ("bundle-downloads-button-flight-" + std::to_string(frame)).c_str());
        QThread::msleep(70);
    }
    // From the click, in the window content's coordinates, into the button's centre.
    EXPECT_NEAR(flight.captured(1).toInt() + window->left(), m_clicked.x(), 3);
    EXPECT_NEAR(flight.captured(2).toInt() + window->top(), m_clicked.y(), 3);
    EXPECT_EQ(flight.captured(3).toInt(), 168 + 18);
    ASSERT_TRUE(logged(process, QStringLiteral("The downloads button catches the file"))) << m_output.toStdString();

    // The fill grows with the bytes, and the value tells the share.
    static const QRegularExpression reads(
        QStringLiteral("The downloads button reads \"Collapsed, (\\d+)%\" and fills (\\d+)%\n"));
    std::vector<int> shares;
    ASSERT_TRUE(waitFor(process, [&] {
        shares.clear();
        for (auto it = reads.globalMatch(m_output); it.hasNext();) {
            const auto match = it.next();
            if (match.captured(1) == match.captured(2))
                shares.push_back(match.captured(1).toInt());
        }
        return std::ranges::count_if(shares, [](int share) { return share > 0 && share < 100; }) >= 2;
    })) << m_output.toStdString();
    const QRect button(window->left() + 168 - 24, window->top() + at.captured(2).toInt() - 24, 84, 84);
    save(grabScreen(), m_area, "bundle-downloads-button-filling");
    save(grabScreen(), button, "bundle-downloads-button-filling-button");
    EXPECT_TRUE(std::ranges::is_sorted(shares));

    // Saved: the glyph shows the completion disc for a moment.
    ASSERT_TRUE(logged(process, QStringLiteral("The download \"slow.bin\" is saved at "))) << m_output.toStdString();
    ASSERT_TRUE(logged(process, QStringLiteral("The downloads button shows its completion mark")))
        << m_output.toStdString();
    QThread::msleep(400);
    const QImage done = grabScreen();
    save(done, m_area, "bundle-downloads-button-complete");
    save(done, button, "bundle-downloads-button-complete-button");
    stop(process);
}

} // namespace
} // namespace plenix::testing
