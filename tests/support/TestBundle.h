#pragma once

// A bundle of the real launcher, engine host, engine framework and a client library in a
// temporary folder, as the start-up chain finds it, and its start under a test's own folders.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <filesystem>

namespace plenix::testing {

// Lays the bundle out under `root` with `client` as its client library; answers the launcher's
// path. Needs the test target's LAUNCHER_EXECUTABLE, ENGINE_HOST_EXECUTABLE and ENGINE_FRAMEWORK.
inline std::filesystem::path makeTestBundle(const std::filesystem::path& root, const std::filesystem::path& client)
{
    namespace fs = std::filesystem;
    const auto contents = root / "Plenix.app" / "Contents";
    fs::create_directories(contents / "MacOS");
    fs::create_directories(contents / "Frameworks" / "Chromium Framework.framework");
    // The executables find their bundle from their own resolved path, so they are copies.
    fs::copy_file(LAUNCHER_EXECUTABLE, contents / "MacOS" / "PlenixChromium");
    fs::copy_file(ENGINE_HOST_EXECUTABLE, contents / "MacOS" / "Chromium");
    fs::create_symlink(ENGINE_FRAMEWORK,
        contents / "Frameworks" / "Chromium Framework.framework" / "Chromium Framework");
    fs::create_symlink(client, contents / "Frameworks" / "OstrelChromiumClient.dylib");
    // The launcher loads its failure window from beside the client library.
    fs::create_symlink(fs::path(PLENIX_BUNDLE_DIR) / "Contents" / "Frameworks" / "PlenixLaunchFailure.dylib",
        contents / "Frameworks" / "PlenixLaunchFailure.dylib");
    fs::copy_file(fs::path(PLENIX_BUNDLE_DIR) / "Contents" / "Info.plist", contents / "Info.plist");
    fs::copy(fs::path(PLENIX_BUNDLE_DIR) / "Contents" / "Resources", contents / "Resources",
        fs::copy_options::recursive);
    return contents / "MacOS" / "PlenixChromium";
}

// The environment of a started bundle: its data under `root`, the host's debug log, and no
// session bus, so no Secret Service: the keyring counts as holding no item.
inline QProcessEnvironment testBundleEnvironment(const std::filesystem::path& root)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString((root / "data").string()));
    environment.insert("QT_LOGGING_RULES", "local.plenix.browser.Host.debug=true");
    // An address that refuses at once: without one, the bus library would launch a bus of its own.
    environment.insert("DBUS_SESSION_BUS_ADDRESS",
        QString::fromStdString("unix:path=" + (root / "no-session-bus").string()));
    return environment;
}

// Starts the launcher with the profile under `root`, its output and errors in one channel.
inline bool startTestBundle(QProcess& process, const std::filesystem::path& launcher, const std::filesystem::path& root,
    const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(launcher.string()),
        {QString::fromStdString("--user-data-dir=" + (root / "profile").string())});
    return process.waitForStarted();
}

} // namespace plenix::testing
