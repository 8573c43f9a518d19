#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plenix::launcher {

// The launch-failure window lives in a library of its own beside the client library, so that a
// launch that succeeds never loads the widget toolkit: the launcher loads it only to fail.
inline constexpr const char* launchFailureLibrary = "Frameworks/PlenixLaunchFailure.dylib";
inline constexpr const char* launchFailureEntry = "PlenixRunLaunchFailure";

// Loads the library from the bundle's `contents` and runs the window with `message` to its end.
// Without the library the message goes to standard error, after "Plenix: ", and false is answered.
bool runLaunchFailure(const std::filesystem::path& contents, const std::string& message,
    const std::vector<std::string>& arguments);

} // namespace plenix::launcher
