#pragma once

// A page on 127.0.0.1 filled with one colour, with a picture of another in its top left corner,
// and the picture: what the image pickup tests lift out of a page; and the real bundle started on
// a stored plenix of one frame showing that page.

#include "BundleSession.h"
#include "StoredPlenix.h"
#include "support/XTestInput.h"

#include <QBuffer>
#include <QElapsedTimer>

namespace plenix::testing {

inline std::unique_ptr<ThreadedSite> pagePictureSite(const char* title, QRgb page, QRgb picture, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(picture));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray html = QStringLiteral(
        "<html><head><title>%1</title></head><body style='margin:0;height:100vh;background:%2'>"
        "<img src='/picture.png' width='%3' height='%4' style='position:absolute;left:0;top:0'></body></html>")
                                .arg(QString::fromUtf8(title), QColor(page).name())
                                .arg(size.width())
                                .arg(size.height())
                                .toUtf8();
    return std::make_unique<ThreadedSite>([png, html](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
        if (path == "/page")
            LoopbackHttp::respond(socket, "text/html", html);
        else if (path == "/picture.png")
            LoopbackHttp::respond(socket, "image/png", png);
        else
            LoopbackHttp::notFound(socket);
    });
}

class BundlePicturePage : public BundleWindow {
protected:
    // Serves the page with its picture of `size`, stores a plenix of one frame showing it and
    // starts the bundle on it; none if the window never paints the page and its picture.
    std::optional<PageWithPiece> startOnPictureSite(QProcess& process, const char* title, QSize size, QRgb page,
        QRgb picture)
    {
        m_site = pagePictureSite(title, page, picture, size);
        plenix::host::testing::writeFramesShowing(library(), {m_site->url("/page")});
        return startOnPageWithPiece(process, page, picture);
    }
    fs::path library() const { return m_root / "library"; }

    // Lets the bundle run for a while, reading what it tells.
    void pause(QProcess& process, qint64 milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        waitFor(process, [&] { return timer.elapsed() > milliseconds; });
    }
    // The pointer rests on the picture at `grip`, presses and holds still until the hold lifts it.
    bool liftPicture(QProcess& process, QPoint grip)
    {
        if (!xtestPointer(grip.x() - 12, grip.y()) || !xtestPointer(grip.x(), grip.y()))
            return false;
        pause(process, 1000);
        if (!xtestPointer(grip.x(), grip.y(), 1))
            return false;
        const bool lifted = waitFor(process, [&] { return m_output.contains("A pickup of an image began"); });
        pause(process, 600);
        return lifted;
    }
    // The held pointer travels from `from` to `to` in 30 steps.
    bool carry(QProcess& process, QPoint from, QPoint to)
    {
        for (int step = 1; step <= 30; ++step) {
            const QPoint at = from + (to - from) * step / 30;
            if (!xtestPointer(at.x(), at.y()))
                return false;
            pause(process, 30);
        }
        return true;
    }

    std::unique_ptr<ThreadedSite> m_site;
};

} // namespace plenix::testing
