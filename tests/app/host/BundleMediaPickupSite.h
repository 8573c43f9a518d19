#pragma once

// A page on 127.0.0.1 filled with one colour, with a picture of another in its top left corner,
// and the picture: what the image pickup tests lift out of a page.

#include "BundleSession.h"

#include <QBuffer>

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

} // namespace plenix::testing
