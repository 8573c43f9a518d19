#include "platform/MainThread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The observers' deferred commands and file work come back through the Qt main queue.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    plenix::platform::recordMainThread();
    return RUN_ALL_TESTS();
}
