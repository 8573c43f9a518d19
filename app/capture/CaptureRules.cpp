/*
 * Converts capture rules between enums, engine kind bits, stored words and the JSON text of the
 * rules file. Decoding is all or nothing, and encoding writes a form that decoding accepts, so a
 * map survives the round trip.
 */
#include "app/capture/CaptureRules.h"

#include <nlohmann/json.hpp>

namespace plenix::capture {

std::uint32_t kindOf(CaptureInput input)
{
    return input == CaptureInput::camera ? cameraKind : microphoneKind;
}

// Both devices give 2 | 1 = 3. The 0 after the switch is reached just for a value outside the
// enum.
std::uint32_t kindsOf(CaptureDevices devices)
{
    switch (devices) {
    case CaptureDevices::microphone:
        return microphoneKind;
    case CaptureDevices::camera:
        return cameraKind;
    case CaptureDevices::cameraAndMicrophone:
        return cameraKind | microphoneKind;
    }
    return 0;
}

// Matches the whole set, not single bits: 3 is both devices, while 0 or 7 gives none.
std::optional<CaptureDevices> devicesOf(std::uint32_t kinds)
{
    switch (kinds) {
    case microphoneKind:
        return CaptureDevices::microphone;
    case cameraKind:
        return CaptureDevices::camera;
    case cameraKind | microphoneKind:
        return CaptureDevices::cameraAndMicrophone;
    default:
        return std::nullopt;
    }
}

std::string_view storedText(CaptureRule rule)
{
    switch (rule) {
    case CaptureRule::ask:
        return "Ask";
    case CaptureRule::allow:
        return "Allow";
    case CaptureRule::block:
        return "Block";
    }
    return "Ask";
}

// Compares with storedText itself, so the two directions cannot drift apart. The match is exact:
// "allow" in lower case gives none.
std::optional<CaptureRule> captureRule(std::string_view stored)
{
    for (const CaptureRule rule : allCaptureRules)
        if (storedText(rule) == stored)
            return rule;
    return std::nullopt;
}

namespace {

constexpr const char* memberName(CaptureInput input)
{
    return input == CaptureInput::camera ? "camera" : "microphone";
}

} // namespace

std::expected<CaptureRuleMap, CaptureRulesFormatError> decodeCaptureRules(std::string_view text)
{
    // The false turns exceptions off; a syntax error then comes back as a discarded value.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        return std::unexpected(CaptureRulesFormatError {"not JSON"});
    if (!document.is_object())
        return std::unexpected(CaptureRulesFormatError {"the top level is not an object"});
    CaptureRuleMap rules;
    for (const auto& [origin, site] : document.items()) {
        if (!site.is_object())
            return std::unexpected(CaptureRulesFormatError {"the site " + origin + " is not an object"});
        SiteDeviceRules decided;
        for (const CaptureInput input : allCaptureInputs) {
            const auto member = site.find(memberName(input));
            if (member == site.end() || member->is_null())
                continue;
            // The type is tested first because get_ref throws on a value that is not a string. A
            // number therefore ends as "not a decision".
            const auto rule = member->is_string() ? captureRule(member->get_ref<const std::string&>()) : std::nullopt;
            if (!rule)
                return std::unexpected(CaptureRulesFormatError {
                    "the " + std::string(memberName(input)) + " of " + origin + " is not a decision"});
            decided[input] = *rule;
        }
        // A site with an empty object still gets an entry, with Ask for both devices.
        rules[origin] = decided;
    }
    return rules;
}

std::string encodeCaptureRules(const CaptureRuleMap& rules)
{
    // Starts as an explicit object, as does each site below: a default JSON value left unfilled
    // would be written as null, which decoding rejects.
    auto document = nlohmann::json::object();
    for (const auto& [origin, site] : rules) {
        auto written = nlohmann::json::object();
        for (const CaptureInput input : allCaptureInputs)
            if (site[input] != CaptureRule::ask)
                written[memberName(input)] = std::string(storedText(site[input]));
        document[origin] = std::move(written);
    }
    return document.dump();
}

} // namespace plenix::capture
