/*
 * Runs the header tests inside one QApplication, with its main thread recorded before the first
 * test starts.
 */
#include "platform/MainThread.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Set before the QApplication exists, which chooses its platform plugin while being
    // constructed.
    if (std::getenv("DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    plenix::platform::recordMainThread();
    return RUN_ALL_TESTS();
}
