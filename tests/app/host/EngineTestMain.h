#pragma once

// The main of a test program over the one engine of EngineFixture.h: the profile root as the
// engine reads it from the process's arguments, its Chromium flags, the application, and the
// runtime stopped as the app would quit.

#include "EngineFixture.h"
#include "engine/host/HostSwitches.h"
#include "platform/MainThread.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace plenix::host::testing {

inline int runEngineTests(int argc, char** argv)
{
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    static std::string userDataDir = "--user-data-dir=" + userDataRoot();
    static std::vector<char*> arguments {argv[0], userDataDir.data(), nullptr};
    static int count = 2;
    const bool root = ::geteuid() == 0;
    const auto flags = plenix::engine::host::chromiumFlags({}, {}, root);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    if (root)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(count, arguments.data());
    plenix::platform::recordMainThread();
    const int result = RUN_ALL_TESTS();
    // Pages and profiles go first, as when the app quits.
    if (auto* started = startedEngine(); started && started->runtime) {
        started->runtime->requestQuit();
        QApplication::exec();
    }
    return result;
}

} // namespace plenix::host::testing
