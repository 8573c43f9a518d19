/*
 * Runs a small HTTP server on the loopback interface: bytes arriving on a connection are gathered
 * until one whole request is there, which is then stored, answered and followed by a disconnect.
 * LoopbackService works on the thread that created it and needs that thread's event loop to run.
 * ThreadedLoopbackService builds the same object on a worker thread and goes through blocking
 * calls into that thread to read what was received or to change the answer.
 */
#pragma once

// A usage service on 127.0.0.1 for tests: it keeps every request and answers each with the
// response the test set.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>

namespace plenix::services::testing {

struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

class LoopbackService : public QObject {
public:
    LoopbackService()
    {
        // Without a port argument the system picks a free one, so the address is known only after
        // this call and test processes running side by side do not collide.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                // A request may arrive in pieces, so each connection gathers its own bytes. The
                // handler below outlives this loop pass, so it shares ownership of the buffer.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    ReceivedRequest request;
                    const QList<QByteArray> lines = buffer->left(end).split('\n');
                    // "POST /batch/ HTTP/1.1" gives "POST" and "/batch/". A missing part becomes
                    // an empty array, because value() tolerates an index out of range.
                    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                    request.method = first.value(0);
                    request.path = first.value(1);
                    for (qsizetype index = 1; index < lines.size(); ++index) {
                        const qsizetype colon = lines[index].indexOf(':');
                        if (colon > 0)
                            request.headers.insert(lines[index].left(colon).trimmed().toLower(),
                                lines[index].mid(colon + 1).trimmed());
                    }
                    // Without the header this is 0, and the request counts as complete without a
                    // body.
                    const qsizetype length = request.headers.value("content-length").toLongLong();
                    // The 4 is the blank line's own length: headers ending at offset 100 with a
                    // 20-byte body need 124 bytes. Until then the next readyRead tries again from
                    // the start.
                    if (buffer->size() < end + 4 + length)
                        return;
                    request.body = buffer->mid(end + 4, length);
                    buffer->clear();
                    // Stored before the answer is written, so a test that has seen the answer also
                    // finds the request.
                    requests.append(request);
                    socket->write(respond ? respond(request) : response);
                    socket->flush();
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString& path = QStringLiteral("/batch/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // The whole HTTP answer; connection closed after it.
    static QByteArray answer(int status, const QByteArray& body, const QByteArray& extraHeaders = {})
    {
        // Each extra header must bring its own line end, because the blank line that closes the
        // headers follows directly.
        return "HTTP/1.1 " + QByteArray::number(status)
            + " Status\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

    QByteArray response = answer(200, R"({"status":"Ok"})");
    // When set, makes the answer from the request instead of `response`.
    std::function<QByteArray(const ReceivedRequest&)> respond;
    QList<ReceivedRequest> requests;
    int connections = 0;

private:
    QTcpServer m_server;
};

// The service on a thread of its own, so it answers while a test blocks on another process.
class ThreadedLoopbackService {
public:
    ThreadedLoopbackService()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        // The server belongs to the thread that creates it, hence the construction inside this
        // call. Blocking means the port is open when the constructor returns, and that the
        // captured references below stay valid while they are used.
        QMetaObject::invokeMethod(
            &m_context, [this] { m_service = std::make_unique<LoopbackService>(); }, Qt::BlockingQueuedConnection);
    }
    ~ThreadedLoopbackService()
    {
        // This must come before quit(): the service is destroyed on its own thread, and a blocking
        // call needs that thread's event loop to still be running.
        QMetaObject::invokeMethod(
            &m_context, [this] { m_service.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url(const QString& path = QStringLiteral("/batch/")) const { return m_service->url(path); }
    QList<ReceivedRequest> requests()
    {
        QList<ReceivedRequest> copy;
        QMetaObject::invokeMethod(
            &m_context, [&] { copy = m_service->requests; }, Qt::BlockingQueuedConnection);
        return copy;
    }
    void setResponse(const QByteArray& response)
    {
        QMetaObject::invokeMethod(
            &m_context, [&] { m_service->response = response; }, Qt::BlockingQueuedConnection);
    }
    // `respond` runs on the service's thread.
    void setResponder(std::function<QByteArray(const ReceivedRequest&)> respond)
    {
        QMetaObject::invokeMethod(
            &m_context, [&] { m_service->respond = std::move(respond); }, Qt::BlockingQueuedConnection);
    }
    int connections()
    {
        int count = 0;
        QMetaObject::invokeMethod(
            &m_context, [&] { count = m_service->connections; }, Qt::BlockingQueuedConnection);
        return count;
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LoopbackService> m_service;
};

} // namespace plenix::services::testing
