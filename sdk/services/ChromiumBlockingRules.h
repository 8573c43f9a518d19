#pragma once

// Turns a user-editable list of request-blocking rules into the two files of
// an unpacked extension whose declarative rules the engine loads. Checks the
// rule text strictly and adds one allow rule per exempted site. Touches no
// file and no framework object.

#include "sdk/services/ChromiumJSONError.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plenix::sdk {

// A rule text that breaks the rule format, with the message the user sees.
struct ChromiumBlockingRulesError {
    static constexpr const char* domain = "OstrelChromium.BlockingRules";
    static constexpr int code = 1;
    std::string localizedDescription;
    bool operator==(const ChromiumBlockingRulesError&) const = default;
};

using ChromiumBlockingRulesFailure = std::variant<ChromiumBlockingRulesError, ChromiumJSONError>;

namespace ChromiumBlockingRules {

inline constexpr std::size_t maximumBytes = 1'000'000;

// The default rule list: three third-party block rules.
extern const std::string_view bundledJSON;

// "manifest.json" and "rules.json", compact UTF-8 JSON with sorted keys.
std::expected<std::map<std::string, std::vector<std::uint8_t>>, ChromiumBlockingRulesFailure>
files(std::string_view json, const std::vector<std::string>& exceptions);

} // namespace ChromiumBlockingRules

} // namespace plenix::sdk
