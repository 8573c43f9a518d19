/*
 * Checks how the engine host reads its argument vector, builds the engine's flag string from it
 * and marks a profile as taken. The parsing tests pass plain vectors to parseHostSwitches, and one
 * of them feeds the result straight on to chromiumFlags, so a switch is followed from argument to
 * flag. The lock tests work on real folders under the temporary directory: ProfileLock::acquire
 * puts a SingletonLock symlink into the profile, and the end of the lock's scope takes it away.
 * The lock's host name and pid are made-up arguments, so no second process is needed.
 */
#include "engine/host/HostSwitches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

namespace plenix::engine::host {
namespace {

TEST(EngineHostSwitches, ReadsTheLastOfEachSwitchBeforeTheSeparator)
{
    // Before the separator the later value replaces the earlier one and is not merged with it:
    // "/tmp/two" beats "/tmp/one", and "B,C" drops "A". Behind "--" the same two switches appear
    // once more, so a parser that read on would end with "/tmp/after" and "Z".
    const auto switches = parseHostSwitches({"Chromium", "--user-data-dir=/tmp/one", "--enable-features=A",
        "--no-startup-window", "--user-data-dir=/tmp/two", "--enable-features=B,C", "--disable-features=FedCm", "--",
        "--user-data-dir=/tmp/after", "--enable-features=Z"});
    ASSERT_TRUE(switches.userDataDir);
    EXPECT_EQ(*switches.userDataDir, std::filesystem::path("/tmp/two"));
    EXPECT_EQ(switches.enableFeatures, "B,C");
    EXPECT_EQ(switches.disableFeatures, "FedCm");
    EXPECT_TRUE(switches.noStartupWindow);
}

TEST(EngineHostSwitches, ArgumentZeroAndSwitchesAfterTheSeparatorDoNotCount)
{
    // Element 0 is the program's own name, so it is passed over even when it is spelled like a
    // switch. The two real switches stand behind "--" and are not read either.
    const auto switches = parseHostSwitches({"--no-startup-window", "--", "--no-startup-window", "--user-data-dir=/x"});
    EXPECT_FALSE(switches.noStartupWindow);
    EXPECT_FALSE(switches.userDataDir);
    EXPECT_FALSE(switches.enableFeatures);
    // An empty directory names none.
    EXPECT_FALSE(parseHostSwitches({"Chromium", "--user-data-dir="}).userDataDir);
}

TEST(EngineHostSwitches, TheFakeCaptureDevicesReachTheEngineFlagsAsGiven)
{
    struct Row {
        std::vector<std::string> arguments;
        std::optional<std::string> flag;
    };
    // The flag is kept whole, with its "=device-count=2" when there is one. The spelling ending in
    // "streams" is a different switch that a bare prefix comparison would let through.
    const Row rows[] = {
        {{"Chromium", "--use-fake-device-for-media-stream"}, "--use-fake-device-for-media-stream"},
        {{"Chromium", "--use-fake-device-for-media-stream=device-count=2"},
            "--use-fake-device-for-media-stream=device-count=2"},
        {{"Chromium", "--use-fake-device-for-media-streams"}, std::nullopt},
        {{"Chromium", "--", "--use-fake-device-for-media-stream"}, std::nullopt},
        {{"Chromium"}, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto switches = parseHostSwitches(row.arguments);
        EXPECT_EQ(switches.fakeCaptureDevices, row.flag) << row.arguments.back();
        const auto flags = chromiumFlags("", switches, false);
        EXPECT_EQ(flags.find("--use-fake-device-for-media-stream") != std::string::npos, row.flag.has_value()) << flags;
        if (row.flag) {
            // The trailing space marks where the flag ends, so a value that was cut short or added
            // to would not match.
            EXPECT_NE(flags.find(*row.flag + " "), std::string::npos) << flags;
        }
    }
}

TEST(EngineHostSwitches, ChromiumFlagsCarryTheFeatureListsAndTheSandboxOnlyForRoot)
{
    HostSwitches switches;
    switches.enableFeatures = "A,B";
    switches.disableFeatures = "FedCm";
    const auto user = chromiumFlags("--lang=de", switches, false);
    // rfind with position 0 is a prefix test. It fixes the order: the flags handed in, then the
    // enable list, then the disable list, each followed by one space.
    EXPECT_EQ(user.rfind("--lang=de --enable-features=A,B --disable-features=FedCm ", 0), 0u) << user;
    EXPECT_NE(user.find("--disable-background-networking"), std::string::npos);
    EXPECT_EQ(user.find("--no-sandbox"), std::string::npos);
    const auto root = chromiumFlags("", HostSwitches {}, true);
    EXPECT_EQ(root.find("--enable-features"), std::string::npos);
    EXPECT_NE(root.find("--no-sandbox"), std::string::npos);
    // With no flags handed in, the string must not begin with the separating space.
    EXPECT_NE(root[0], ' ');
}

class EngineProfileLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pid keeps test processes that run at the same time apart, and the removal that
        // follows clears what an earlier run with the same pid left behind.
        m_root = std::filesystem::temp_directory_path() / ("engine-lock-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }
    std::filesystem::path m_root;
};

TEST_F(EngineProfileLock, WritesHostAndPidAndRemovesItsOwnLockAtTheEnd)
{
    const auto profile = m_root / "profile" / "nested";
    {
        // Neither "profile" nor "nested" exists yet, so acquire has to create both. The inner
        // braces end the lock's life before the last check.
        auto lock = ProfileLock::acquire(profile, "my-host", 4242);
        ASSERT_TRUE(lock);
        EXPECT_EQ(std::filesystem::read_symlink(profile / "SingletonLock"), std::filesystem::path("my-host-4242"));
    }
    EXPECT_FALSE(std::filesystem::is_symlink(profile / "SingletonLock"));
}

TEST_F(EngineProfileLock, ReplacesAStaleLockAndLeavesAForeignOneAtExit)
{
    std::filesystem::create_directories(m_root);
    // The link's target is just the text host-pid and leads to no file. That is why the checks use
    // read_symlink and is_symlink: exists() would follow the link and find nothing.
    std::filesystem::create_symlink("old-host-77", m_root / "SingletonLock");
    {
        auto lock = ProfileLock::acquire(m_root, "new-host", 88);
        ASSERT_TRUE(lock);
        EXPECT_EQ(std::filesystem::read_symlink(m_root / "SingletonLock"), std::filesystem::path("new-host-88"));
        // Another owner took the profile meanwhile: its lock stays.
        std::filesystem::remove(m_root / "SingletonLock");
        std::filesystem::create_symlink("other-host-99", m_root / "SingletonLock");
    }
    // The lock's scope ended with a link that no longer read "new-host-88", so its cleanup must
    // compare the target before it removes anything.
    EXPECT_EQ(std::filesystem::read_symlink(m_root / "SingletonLock"), std::filesystem::path("other-host-99"));
}

TEST_F(EngineProfileLock, FailsWhereTheProfileCannotBeMade)
{
    std::filesystem::create_directories(m_root);
    // A regular file as the parent makes creating the folder fail for root too, which taking away
    // permissions would not.
    std::ofstream(m_root / "file") << "not a folder";
    EXPECT_FALSE(ProfileLock::acquire(m_root / "file" / "profile", "host", 5));
}

} // namespace
} // namespace plenix::engine::host
