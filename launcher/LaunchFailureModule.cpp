// The launch-failure window as the launcher loads it, only when a launch fails.

#include "launcher/LaunchFailure.h"
#include "launcher/LaunchFailureLibrary.h"

#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) void PlenixRunLaunchFailure(const char* message, int count,
    const char* const* arguments)
{
    std::vector<std::string> vector;
    for (int index = 0; index < count && arguments; ++index)
        vector.emplace_back(arguments[index] ? arguments[index] : "");
    plenix::launcher::LaunchFailure::message = message ? message : "";
    plenix::launcher::LaunchFailure::run(vector);
}
