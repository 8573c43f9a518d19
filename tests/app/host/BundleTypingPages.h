#pragma once

// Typing pages on loopback and a library of tabs on one plenix, for the bundle tests that
// visit tabs and check where typed text lands.

#include "BundleSession.h"

#include <QMutex>
#include <QUrl>

namespace plenix::testing {

// Colour pages whose text field reports every change to the server: /rrggbb is a page,
// /typed?<text> a report.
class TypingPages {
public:
    TypingPages()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
            m_http =
                std::make_unique<LoopbackHttp>([this](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                    if (path.startsWith("/typed?")) {
                        QMutexLocker lock(&m_mutex);
                        m_typed.push_back(QUrl::fromPercentEncoding(path.mid(7)).toStdString());
                        LoopbackHttp::respond(socket, "text/plain", "ok");
                        return;
                    }
                    if (path.startsWith("/open/") && path.size() == 12) {
                        // A blue page that is one link to the typing page of the colour, opened in a
                        // new browsing context.
                        LoopbackHttp::respond(socket, "text/html",
                            "<html><body style='margin:0;height:100vh;background:#2040e0'><a href='/" + path.mid(6)
                                + "' target='_blank' style='display:block;height:100vh'></a></body></html>");
                        return;
                    }
                    if (path.size() != 7) {
                        LoopbackHttp::notFound(socket);
                        return;
                    }
                    LoopbackHttp::respond(socket, "text/html",
                        "<html><body style='margin:0;height:100vh;background:#" + path.mid(1)
                            + "'><input id=f autofocus style='margin:8px;width:120px;font-size:18px'>"
                              "<script>const f=document.getElementById('f');"
                              "f.addEventListener('input',()=>fetch('/typed?'+encodeURIComponent(f.value)));"
                              "window.addEventListener('focus',()=>f.focus());f.focus();</script></body></html>");
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~TypingPages()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string address(QRgb colour) const
    {
        return m_http->url(("/" + QColor(colour).name().mid(1).toStdString()).c_str());
    }
    // The blue page whose click opens the typing page of `colour` in a new tab.
    std::string opener(QRgb colour) const
    {
        return m_http->url(("/open/" + QColor(colour).name().mid(1).toStdString()).c_str());
    }
    bool typed(const std::string& text)
    {
        QMutexLocker lock(&m_mutex);
        return std::find(m_typed.begin(), m_typed.end(), text) != m_typed.end();
    }
    // Whether no key has reached any field yet.
    bool typedNothing()
    {
        QMutexLocker lock(&m_mutex);
        return m_typed.empty();
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LoopbackHttp> m_http;
    QMutex m_mutex;
    std::vector<std::string> m_typed;
};

// One open plenix at scale 1: each address in a frame of `size` (300 × 220 unless given) at the
// point given, named by `names` where given.
inline void writeTabs(const fs::path& root, const std::vector<std::pair<std::string, QPoint>>& frames,
    const std::vector<std::string>& names = {}, QSize size = QSize(300, 220))
{
    namespace fixture = library::testing;
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const char* ids[] = {fixture::frame1, fixture::frame2, fixture::frame3};
    fixture::FixtureFile file(root);
    file.plenix(fixture::plenixB,
        replaced(fixture::plenixPayload(fixture::plenixB, "Visits", true), R"("scale":2.0)", R"("scale":1.0)"));
    for (std::size_t index = 0; index < frames.size() && index < 3; ++index) {
        std::string payload = fixture::framePayload(ids[index], fixture::plenixB, index + 1, false);
        payload = replaced(payload, "http://127.0.0.1/a", frames[index].first);
        if (index < names.size())
            payload = replaced(payload, R"("name":"A page")", R"("name":")" + names[index] + R"(")");
        payload = replaced(payload, R"("height":300.0)", R"("height":)" + std::to_string(size.height()) + ".0");
        payload = replaced(payload, R"("width":400.0)", R"("width":)" + std::to_string(size.width()) + ".0");
        payload = replaced(payload, R"("x":10.0,"y":20.0)",
            R"("x":)" + std::to_string(frames[index].second.x()) + R"(.0,"y":)"
                + std::to_string(frames[index].second.y()) + ".0");
        file.frame(ids[index], fixture::plenixB, payload);
    }
}

} // namespace plenix::testing
