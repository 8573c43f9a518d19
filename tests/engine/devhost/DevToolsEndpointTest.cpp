// The DevTools port of the development host: the setting's when it is a port, else a free one,
// and always on 127.0.0.1.

#include "engine/devhost/DevToolsEndpoint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace plenix::engine::devhost::testing {
namespace {

TEST(DevToolsEndpoint, ThePortSettingIsOneToFiveDigitsUpTo65535)
{
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases {
        {"9222", 9222},
        {"1", 1},
        {"65535", 65535},
        {"00080", 80},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"000080", std::nullopt},
        {"-1", std::nullopt},
        {"12a", std::nullopt},
        {" 80", std::nullopt},
        {"", std::nullopt},
        {"0x50", std::nullopt},
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(parsePort(text), port) << '"' << text << '"';
}

TEST(DevToolsEndpoint, TheEngineListensOnLoopbackAtTheSettingsPortOrAFreeOne)
{
    const auto lookup = [](std::map<std::string, std::string> values) {
        return [values](std::string_view name) -> std::optional<std::string> {
            const auto found = values.find(std::string(name));
            return found == values.end() ? std::nullopt : std::optional(found->second);
        };
    };
    std::string error;
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    EXPECT_EQ(enableRemoteDebugging(lookup({{devToolsPortSetting, "9222"}}), error), 9222);
    EXPECT_STREQ(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), "127.0.0.1:9222");

    // A setting that is no port is an error, and leaves the engine's address as it was.
    EXPECT_EQ(enableRemoteDebugging(lookup({{devToolsPortSetting, "all"}}), error), std::nullopt);
    EXPECT_NE(error.find("PLENIX_DEVTOOLS_PORT"), std::string::npos) << error;
    EXPECT_STREQ(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), "127.0.0.1:9222");

    const auto chosen = enableRemoteDebugging(lookup({}), error);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::string(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING")), "127.0.0.1:" + std::to_string(*chosen));
}

} // namespace
} // namespace plenix::engine::devhost::testing
