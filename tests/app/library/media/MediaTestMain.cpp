#include "platform/MainThread.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Decoding and drawing need fonts and image plugins, never a window.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    plenix::platform::recordMainThread();
    return RUN_ALL_TESTS();
}
