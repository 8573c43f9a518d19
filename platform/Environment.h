#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plenix::platform {

// Raw access to the process environment. Each caller parses its own values.
[[nodiscard]] std::optional<std::string> environmentValue(std::string_view name);

// Test switches count only when PLENIX_TEST_MODE is exactly "1"; "true" or "11" do not.
bool testModeEnabled();

// The value of a switch that is honoured only in test mode; none outside it.
[[nodiscard]] std::optional<std::string> testSwitch(std::string_view name);

} // namespace plenix::platform
