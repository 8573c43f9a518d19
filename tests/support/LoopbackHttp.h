#pragma once

// A small HTTP/1.0 server on 127.0.0.1 for tests over the real engine. Each request goes to the
// test's handler once its head has arrived, with the socket to answer on, now or later.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <string>
#include <utility>

namespace plenix::testing {

class LoopbackHttp {
public:
    // The request's path and its whole head.
    using Handler = std::function<void(QTcpSocket* socket, const QByteArray& path, const QByteArray& request)>;

    explicit LoopbackHttp(Handler handler)
        : m_handler(std::move(handler))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

    // Answers with the whole body and closes; `headers` are extra lines, each ending in CRLF.
    static void respond(QTcpSocket* socket, const QByteArray& type, const QByteArray& body,
        const QByteArray& status = "200 OK", const QByteArray& headers = {})
    {
        socket->write("HTTP/1.0 " + status + "\r\nContent-Type: " + type + "\r\n" + headers
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    static void notFound(QTcpSocket* socket) { respond(socket, "text/plain", {}, "404 Not Found"); }

private:
    void serve(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (socket->property("answered").toBool())
                return;
            const QByteArray request = socket->peek(socket->bytesAvailable());
            if (!request.contains("\r\n\r\n"))
                return;
            socket->setProperty("answered", true);
            m_handler(socket, request.split(' ').value(1), request);
        });
    }

    Handler m_handler;
    QTcpServer m_server;
};

} // namespace plenix::testing
