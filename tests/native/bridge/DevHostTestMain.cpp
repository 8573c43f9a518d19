#include "native/bridge/Runtime.h"
#include "platform/MainThread.h"

#include <gtest/gtest.h>

// The development host's application object, made the way the host makes it.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto application = plenix::native::BrowserRuntime::prepareApplication(argc, argv);
    plenix::platform::recordMainThread();
    return RUN_ALL_TESTS();
}
