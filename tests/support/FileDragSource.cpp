// file_drag_source X Y URL...: drags the files onto the screen point (X, Y) with the real
// pointer, prints "dropped N" with the drop's answer (a Qt::DropAction), or "dropped -1" when
// the drag never began, then serves the files' addresses until it is killed (at most a minute).

#include "support/FileDragSource.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4)
        return 2;
    const QPoint target(arguments[1].toInt(), arguments[2].toInt());
    QList<QUrl> files;
    for (qsizetype index = 3; index < arguments.size(); ++index)
        files << QUrl(arguments[index]);

    plenix::testing::FileDragSource source(files, target);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    source.setGeometry(QRect(screen.left() + 8, screen.bottom() - 88, 80, 80));
    source.show();
    using plenix::testing::waitFor;
    if (waitFor([&] { return source.isExposed(); }, 20000)) {
        const QPoint grip = source.geometry().center();
        plenix::testing::xtestPointer(grip.x(), grip.y(), 1);
        // Small moves with the button held start the drag, which then runs to its end.
        for (int nudge = 1; nudge <= 6 && !source.result; ++nudge) {
            plenix::testing::xtestMove(grip.x() + 3 * nudge, grip.y());
            QElapsedTimer pause;
            pause.start();
            waitFor([&] { return source.result.has_value() || pause.elapsed() > 100; }, 20000);
        }
        waitFor([&] { return source.result.has_value(); }, 20000);
        if (!source.result)
            plenix::testing::xtestPointer(grip.x(), grip.y(), 0);
    }
    std::printf("dropped %d\n", source.result ? int(*source.result) : -1);
    std::fflush(stdout);
    QTimer::singleShot(60000, &application, &QCoreApplication::quit);
    return application.exec();
}
