// The start-up floor: a bare engine view in a window of its own, loading the page it is given.
// Nothing else: no board, no library, no window of ours.

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Chromium refuses to run sandboxed as root, as the bundle's engine host knows too.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    view.setGeometry(0, 0, 800, 600);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return application.exec();
}
