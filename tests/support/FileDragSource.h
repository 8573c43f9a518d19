#pragma once

// Files dragged from outside an application with the real pointer, as from a file manager: a
// small window of a program of its own (file_drag_source) is pressed (XTest), the drag of the
// files' addresses starts from it and the pointer travels to a point of the screen, rests and
// lets go there. The X drag-and-drop protocol carries the files to whichever window lies under
// that point. A program of its own, since the drag leaves Qt state behind that a test
// program's function-static application cannot tear down at exit.

#include "support/EventLoopWait.h"
#include "support/XTestInput.h"

#include <QDrag>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <QProcess>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace plenix::testing {

class FileDragSource final : public QRasterWindow {
public:
    FileDragSource(QList<QUrl> files, QPoint target)
        : m_files(std::move(files))
        , m_target(target)
    {
        setFlag(Qt::FramelessWindowHint);
    }

    // The drop's answer once the drag ended: what the target took, Qt::IgnoreAction when it
    // refused; none while no drag ran.
    std::optional<Qt::DropAction> result;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(90, 90, 90)); }
    void mousePressEvent(QMouseEvent*) override { m_pressed = true; }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed || m_started)
            return;
        m_started = true;
        const QPoint from = event->globalPosition().toPoint();
        // The drag runs its own event loop until the release; the pointer's travel is driven
        // from timers inside it.
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(m_files);
        drag->setMimeData(data);
        auto* steps = new QTimer(this);
        int step = 0;
        QObject::connect(steps, &QTimer::timeout, this, [this, from, steps, step]() mutable {
            constexpr int count = 30;
            if (++step <= count) {
                const QPoint at = from + (m_target - from) * step / count;
                xtestMove(at.x(), at.y());
            } else if (step == count + 12) {
                // Rested over the target a moment, then let go.
                xtestPointer(m_target.x(), m_target.y(), 0);
                steps->stop();
            } else {
                xtestMove(m_target.x(), m_target.y());
            }
        });
        steps->start(50);
        result = drag->exec(Qt::CopyAction, Qt::CopyAction);
        steps->stop();
    }

private:
    QList<QUrl> m_files;
    QPoint m_target;
    bool m_pressed = false;
    bool m_started = false;
};

// Starts the drag of `files` onto `target` (a point of the screen) in the helper program and
// waits until the drag ended; its answer (what the target took, Qt::IgnoreAction when it
// refused), or none when the drag never began. The helper goes on serving the addresses, which
// the target reads after the drop, until `helper` is killed.
inline std::optional<Qt::DropAction> startFileDrag(QProcess& helper, const QString& program, const QList<QUrl>& files,
    QPoint target)
{
    QStringList arguments {QString::number(target.x()), QString::number(target.y())};
    for (const QUrl& file : files)
        arguments << file.toString();
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(program, arguments);
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains('\n') && clock.elapsed() < 30000 && helper.state() != QProcess::NotRunning) {
        helper.waitForReadyRead(200);
        said += helper.readAll();
    }
    bool number = false;
    const int answer = said.trimmed().startsWith("dropped ") ? said.trimmed().mid(8).toInt(&number) : -1;
    if (!number)
        return std::nullopt;
    return static_cast<Qt::DropAction>(answer);
}

} // namespace plenix::testing
