#pragma once

// A site's camera and microphone decisions and the rules file that keeps them: one JSON object
// mapping each origin to its "camera" and "microphone" decisions, written as "Allow" or "Block".

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::capture {

// One capture device, in this order.
enum class CaptureInput { microphone, camera };
inline constexpr CaptureInput allCaptureInputs[] = {CaptureInput::microphone, CaptureInput::camera};

// What a question, notice or sharing session is about.
enum class CaptureDevices { microphone, camera, cameraAndMicrophone };

// The engine's kind bits of a device.
inline constexpr std::uint32_t microphoneKind = 1;
inline constexpr std::uint32_t cameraKind = 2;
std::uint32_t kindOf(CaptureInput input);
std::uint32_t kindsOf(CaptureDevices devices);
// The devices of exactly {microphone}, {camera} or both; none for any other set.
std::optional<CaptureDevices> devicesOf(std::uint32_t kinds);

// Stored as the capitalised word: never rename.
enum class CaptureRule { ask, allow, block };
inline constexpr CaptureRule allCaptureRules[] = {CaptureRule::ask, CaptureRule::allow, CaptureRule::block};
std::string_view storedText(CaptureRule rule);
std::optional<CaptureRule> captureRule(std::string_view stored);

struct SiteDeviceRules {
    CaptureRule camera = CaptureRule::ask;
    CaptureRule microphone = CaptureRule::ask;
    bool operator==(const SiteDeviceRules&) const = default;
    bool isAsk() const { return camera == CaptureRule::ask && microphone == CaptureRule::ask; }
    CaptureRule& operator[](CaptureInput input) { return input == CaptureInput::camera ? camera : microphone; }
    CaptureRule operator[](CaptureInput input) const { return input == CaptureInput::camera ? camera : microphone; }
};

// Keyed by the origin text exactly as the runtime gives it.
using CaptureRuleMap = std::map<std::string, SiteDeviceRules>;

// Why a rules file's content is not a rules file, for the log; the user's sentence is made elsewhere.
struct CaptureRulesFormatError {
    std::string detail;
};

// Reading accepts "Ask", a missing member and null as Ask, and ignores other members; any other
// value of a device, a site that is not an object or a top level that is not one is an error.
[[nodiscard]] std::expected<CaptureRuleMap, CaptureRulesFormatError> decodeCaptureRules(std::string_view text);
// Compact, with Ask left out: a site without Allow or Block is an empty object.
[[nodiscard]] std::string encodeCaptureRules(const CaptureRuleMap& rules);

} // namespace plenix::capture
