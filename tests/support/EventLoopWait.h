#pragma once

// Pumps the Qt event loop until a condition holds, for tests over the real engine: it works in
// other processes, so its answers take real time.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace plenix::testing {

// True once `done` holds; false when a generous deadline passed first.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace plenix::testing
