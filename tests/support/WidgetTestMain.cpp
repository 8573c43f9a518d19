// The main of widget tests: a QApplication on the test run's X display, or offscreen without one.
#include "platform/MainThread.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // On the test run's X display when there is one.
    setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 0);
    QApplication application(argc, argv);
    plenix::platform::recordMainThread();
    return RUN_ALL_TESTS();
}
