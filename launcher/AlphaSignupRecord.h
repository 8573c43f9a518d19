#pragma once

// Where an alpha sign-up goes and where its proof is kept: the rule the launcher and the welcome
// window share. The proof is the empty marker file "Plenix Alpha Signup v1" in the profile.

#include "platform/qt/Bundle.h"

#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::launcher {

inline constexpr const char* alphaSignupMarkerName = "Plenix Alpha Signup v1";

struct AlphaSignupRecord {
    QUrl endpoint;
    std::optional<std::filesystem::path> profile;

    std::optional<std::filesystem::path> marker() const;
    // True only when the marker is a regular file of 0 bytes.
    bool completed() const;

    friend bool operator==(const AlphaSignupRecord&, const AlphaSignupRecord&) = default;
};

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The bundle's "PlenixAlphaSignupURL" when it parses (an empty text does not), else in test mode an
// http address on 127.0.0.1 from PLENIX_TEST_ALPHA_SIGNUP_URL for a profile given by an absolute
// --user-data-dir=, else none.
std::optional<AlphaSignupRecord> alphaSignupFor(const platform::Bundle& bundle,
    const std::vector<std::string>& arguments, const EnvironmentLookup& environment);

// The record of this process, made once from the main bundle and the process's own arguments.
const std::optional<AlphaSignupRecord>& currentAlphaSignup();

// The process's argument vector as it was started, argument zero included.
std::vector<std::string> processArgumentVector();

} // namespace plenix::launcher
