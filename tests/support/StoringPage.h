#pragma once

#include "support/LoopbackHttp.h"

#include <QByteArray>
#include <QTcpSocket>

namespace plenix::testing {

// A page under /<token>/ that keeps the token in a cookie for a day and in localStorage, then
// names it in its title and turns pure green when it sees its cookie (magenta and "no cookie"
// when not): a private context that leaks its storage shows up in pixels, title and files.
inline void storingPage(QTcpSocket* socket, const QByteArray& path, const QByteArray&)
{
    const QByteArray key = path.mid(1).chopped(path.endsWith('/') ? 1 : 0);
    const QByteArray body = "<!doctype html><html style='height:100%'><body style='margin:0;height:100%'><script>"
                            "localStorage.setItem('token', '"
        + key
        + "');"
          "const seen = document.cookie.includes('"
        + key + "') && localStorage.getItem('token') === '" + key
        + "';"
          "document.body.style.background = seen ? '#00ff00' : '#ff00ff';"
          "document.title = seen ? 'stored "
        + key + "' : 'no cookie';</script></body></html>";
    LoopbackHttp::respond(socket, "text/html", body, "200 OK",
        "Set-Cookie: token=" + key + "; Max-Age=86400; Path=/\r\n");
}

} // namespace plenix::testing
