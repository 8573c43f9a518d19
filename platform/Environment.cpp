/*
 * Copies environment variables into owned strings and lets test switches through only in test
 * mode, checked afresh on every call.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace plenix::platform {

std::optional<std::string> environmentValue(std::string_view name)
{
    // getenv needs a terminated string, which a view does not promise.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

bool testModeEnabled()
{
    const auto mode = environmentValue("PLENIX_TEST_MODE");
    return mode && *mode == "1";
}

std::optional<std::string> testSwitch(std::string_view name)
{
    if (!testModeEnabled())
        return std::nullopt;
    return environmentValue(name);
}

} // namespace plenix::platform
