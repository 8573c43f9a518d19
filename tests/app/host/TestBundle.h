#pragma once

// A bundle of the real launcher, engine host, engine framework and client library in a
// temporary folder, as the start-up chain finds it.

#include <filesystem>

namespace plenix::host::testing {

// Lays the bundle out under `root` and answers the launcher's path.
inline std::filesystem::path makeTestBundle(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    const auto contents = root / "Plenix.app" / "Contents";
    fs::create_directories(contents / "MacOS");
    fs::create_directories(contents / "Frameworks" / "Chromium Framework.framework");
    // The executables find their bundle from their own resolved path, so they are copies.
    fs::copy_file(LAUNCHER_EXECUTABLE, contents / "MacOS" / "PlenixChromium");
    fs::copy_file(ENGINE_HOST_EXECUTABLE, contents / "MacOS" / "Chromium");
    fs::create_symlink(ENGINE_FRAMEWORK, contents / "Frameworks" / "Chromium Framework.framework" / "Chromium Framework");
    fs::create_symlink(CLIENT_LIBRARY, contents / "Frameworks" / "OstrelChromiumClient.dylib");
    fs::copy_file(fs::path(PLENIX_BUNDLE_DIR) / "Contents" / "Info.plist", contents / "Info.plist");
    return contents / "MacOS" / "PlenixChromium";
}

} // namespace plenix::host::testing
