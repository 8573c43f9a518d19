#pragma once

#include "platform/qt/Plist.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::platform {

enum class BundleError {
    missing,    // no directory at the bundle's path
    unreadable, // Contents/Info.plist exists but cannot be read
    malformed,  // Contents/Info.plist does not parse as a property list
};

// An application bundle laid out as Name.app/Contents/{MacOS,Frameworks,Info.plist}.
class Bundle {
public:
    // Opens the bundle at `url`. A bundle without Info.plist has an empty dictionary.
    [[nodiscard]] static std::expected<Bundle, BundleError> atURL(const std::filesystem::path& url);

    // The bundle of the running executable: two levels above it when it lies in
    // Contents/MacOS, else the executable's own directory with an empty dictionary.
    static Bundle main();

    // The bundle an executable path lies in, when it lies in some Contents/MacOS.
    [[nodiscard]] static std::optional<std::filesystem::path> bundleURLForExecutable(
        const std::filesystem::path& executable);

    const std::filesystem::path& url() const { return m_url; }
    std::filesystem::path contents() const { return m_url / "Contents"; }
    const PlistValue& infoDictionary() const { return m_info; }

    const PlistValue* object(std::string_view key) const { return m_info.find(key); }
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> identifier() const { return string("CFBundleIdentifier"); }

private:
    Bundle(std::filesystem::path url, PlistValue info);

    std::filesystem::path m_url;
    PlistValue m_info;
};

// Lexically normal absolute form, for comparing bundle locations.
std::filesystem::path standardizedPath(const std::filesystem::path& path);

} // namespace plenix::platform
