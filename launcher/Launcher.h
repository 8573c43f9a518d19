#pragma once

#include "launcher/AlphaSignupRecord.h"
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
    // The sign-up this launch must finish before the browser starts, when there is one.
    std::optional<AlphaSignupRecord> alphaSignup;
    // Runs the client library's welcome window to its end; false when it cannot be loaded.
    std::function<bool()> runWelcome;
};

inline constexpr const char* welcomeFailureMessage =
    "Plenix couldn’t open its welcome window. Reinstall the app and try again.";

namespace Launcher {

// The start-up sequence: bring a running owner forward, check the siblings, ask for the alpha
// sign-up while it is not complete, else hand off to Chromium.
void main(const LaunchEnvironment& environment);

// The process's real environment.
LaunchEnvironment processEnvironment(int argc, char** argv, const ProcessTable& processes);

} // namespace Launcher

} // namespace plenix::launcher
