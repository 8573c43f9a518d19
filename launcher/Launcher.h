#pragma once

#include "launcher/RunningInstance.h"
#include "platform/qt/Bundle.h"

#include <functional>
#include <string>
#include <vector>

namespace plenix::launcher {

// The sibling files a launch needs, relative to Contents, in the order they are checked.
inline constexpr const char* siblingFiles[] = {
    "MacOS/Chromium",
    "Frameworks/Chromium Framework.framework/Chromium Framework",
    "Frameworks/OstrelChromiumClient.dylib",
};

// Everything the start-up sequence touches outside itself, so tests can stand in for it.
struct LaunchEnvironment {
    platform::Bundle bundle;
    std::vector<std::string> arguments;
    const ProcessTable* processes = nullptr;
    std::string hostName;
    std::function<bool(const RunningApplication&)> activate;
    // Replaces the process; returns only on failure, with errno set.
    std::function<void(const std::string& path, const std::vector<std::string>& arguments)> exec;
    std::function<void(const std::string& message)> showFailure;
};

namespace Launcher {

// The start-up sequence: bring a running owner forward, check the siblings, hand off to Chromium.
void main(const LaunchEnvironment& environment);

// The process's real environment.
LaunchEnvironment processEnvironment(int argc, char** argv, const ProcessTable& processes);

} // namespace Launcher

} // namespace plenix::launcher
