/*
 * Checks how the launcher decides whether a running process already owns a Chromium profile. The
 * decision is tested in stages: reading host and process id from the SingletonLock link, looking
 * that process up, and matching its bundle with ours. A fake process table feeds the ownership
 * tests, while the /proc reader is tested on a made-up folder and on the live system. The
 * remaining tests cover where the profile lies and where the activation socket goes, both of which
 * depend on environment variables.
 */
#include "launcher/ProfileLocation.h"
#include "launcher/RunningInstance.h"
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace plenix::launcher {
namespace {

using testing::makeBundle;
using testing::TemporaryFolder;
using testing::writeFile;

struct LockCase {
    const char* target;
    const char* host;
    // Empty when the lock must be refused, whether for its format, its number or its host.
    std::optional<pid_t> expected;
};

TEST(LockOwnerProcess, ParsesHostAndProcess)
{
    // The number follows the last hyphen, so "My-Mac-1234" splits into "My-Mac" and 1234 and the
    // host may hold hyphens itself. The whole host must match, ignoring case: "my" does not match
    // "My-Mac". A leading plus is accepted, but not without digits. The smallest id taken is 2,
    // and 2147483647 is the largest; one more is refused rather than wrapped into another process
    // id.
    const LockCase cases[] = {
        {"My-Mac-1234", "my-mac", 1234},
        {"my-mac-2", "MY-MAC", 2},
        {"host-+77", "host", 77},
        {"host-2147483647", "host", 2147483647},
        {"host-2147483648", "host", std::nullopt},
        {"host-99999999999999999999", "host", std::nullopt},
        {"host-0", "host", std::nullopt},
        {"host-1", "host", std::nullopt},
        {"host--5", "host", std::nullopt},
        {"host-12a", "host", std::nullopt},
        {"host-", "host", std::nullopt},
        {"host-+", "host", std::nullopt},
        {"host 12", "host", std::nullopt},
        {"other-12", "host", std::nullopt},
        {"My-Mac-1234", "my", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lockOwnerProcess(c.target, c.host), c.expected) << c.target << " on " << c.host;
}

// Holds the processes a test declares to exist. An id without an entry gives nothing, just as a
// process that has ended would.
class FakeProcessTable final : public ProcessTable {
public:
    std::optional<ProcessInfo> process(pid_t pid) const override
    {
        const auto found = entries.find(pid);
        if (found == entries.end())
            return std::nullopt;
        return found->second;
    }
    std::map<pid_t, ProcessInfo> entries;
};

class RunningProfileOwnerTest : public ::testing::Test {
protected:
    std::filesystem::path bundleAt(const char* name, const std::map<std::string, std::string>& keys)
    {
        return makeBundle(folder.path() / name, keys);
    }

    // Creates a dangling link whose target text is the lock itself. create_symlink throws when the
    // link exists already, so a test that locks the profile repeatedly must remove the old one
    // first.
    void lockProfile(const std::string& target)
    {
        std::filesystem::create_directories(profile);
        std::filesystem::create_symlink(target, profile / "SingletonLock");
    }

    // Runs the ownership check as a launch from the given bundle would. The profile is named on
    // the command line, so the result does not hang on the data folder of the user who runs the
    // tests.
    std::optional<RunningApplication> ownerFor(const std::filesystem::path& ours)
    {
        const auto bundle = platform::Bundle::atURL(ours);
        // ASSERT would need a function returning void, so this is an EXPECT even though the next
        // statement relies on the bundle.
        EXPECT_TRUE(bundle.has_value());
        return runningProfileOwner(*bundle, {"launcher", "--user-data-dir=" + profile.string()}, processes,
            "Build-Host");
    }

    TemporaryFolder folder;
    // Computed from folder, so it must stay declared after it.
    std::filesystem::path profile = folder.path() / "profile";
    FakeProcessTable processes;
    const std::map<std::string, std::string> release = {
        {"CFBundleIdentifier", "local.plenix.browser"},
        {"CFBundleExecutable", "PlenixChromium"},
        {"CrProductDirName", "Plenix"},
    };
};

TEST_F(RunningProfileOwnerTest, SameBundleOwnsTheProfile)
{
    const auto ours = bundleAt("Plenix.app", release);
    lockProfile("build-host-4242");
    // The trailing "." makes the two paths differ as text while they name the same folder, so a
    // plain string comparison would miss this owner.
    processes.entries[4242] = {false, ours / "."};
    const auto owner = ownerFor(ours);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->processIdentifier, 4242);
    EXPECT_EQ(owner->profile, profile);
}

// One pair of bundles, with the keys of the launching side and of the lock's process, and whether
// that process must count as the owner.
struct OwnerCase {
    const char* name;
    std::map<std::string, std::string> ourKeys;
    std::map<std::string, std::string> theirKeys;
    bool owns;
};

TEST_F(RunningProfileOwnerTest, CopyElsewhereMatchesByIdentityAndProfileName)
{
    // The variants are copies with one key changed or erased, so a refused row points at the
    // single key that caused it.
    const std::map<std::string, std::string> dev = {{"CFBundleIdentifier", "local.plenix.browser.dev"},
        {"CFBundleExecutable", "PlenixChromium"}, {"CrProductDirName", "Plenix"}};
    auto devChromium = dev;
    devChromium["CFBundleIdentifier"] = "local.plenix.browser.dev.chromium";
    auto otherProduct = release;
    otherProduct["CrProductDirName"] = "Other";
    auto otherExecutable = release;
    otherExecutable["CFBundleExecutable"] = "Chromium";
    auto otherIdentifier = release;
    otherIdentifier["CFBundleIdentifier"] = "local.plenix.elsewhere";
    auto noIdentifier = release;
    noIdentifier.erase("CFBundleIdentifier");
    auto noProduct = release;
    noProduct.erase("CrProductDirName");

    // Identifiers match when they are equal or when they are the dev pair, with and without
    // ".chromium", in either direction. Being a prefix is not enough: "local.plenix.browser"
    // refuses "local.plenix.browser.dev". The product folder name must agree as well, and the
    // owner's bundle must name the launcher as its executable. A missing identifier or product
    // name gives a refusal.
    const OwnerCase cases[] = {
        {"sameIdentifier", release, release, true},
        {"otherProductDirName", release, otherProduct, false},
        {"devAcceptsDevChromium", dev, devChromium, true},
        {"devChromiumAcceptsDev", devChromium, dev, true},
        {"releaseRefusesDev", release, dev, false},
        {"otherIdentifier", release, otherIdentifier, false},
        {"ownerWithoutIdentifier", release, noIdentifier, false},
        {"oursWithoutIdentifier", noIdentifier, release, false},
        {"ownerExecutableIsNotTheLauncher", release, otherExecutable, false},
        {"ownerWithoutProductDirName", release, noProduct, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each row gets a numbered folder with bundles under A and B. The two paths differ, so the
        // match can't succeed by location and has to come from the keys.
        const auto base = folder.path() / std::to_string(index++);
        const auto ours = makeBundle(base / "A" / "Plenix.app", c.ourKeys);
        const auto theirs = makeBundle(base / "B" / "Plenix.app", c.theirKeys);
        // Removes the link of the previous row. On the first round there is none, which remove
        // accepts without an error.
        std::filesystem::remove(profile / "SingletonLock");
        lockProfile("BUILD-HOST-500");
        processes.entries[500] = {false, theirs};
        EXPECT_EQ(ownerFor(ours).has_value(), c.owns) << c.name;
    }
}

TEST_F(RunningProfileOwnerTest, StaleOrForeignLocksGiveNoOwner)
{
    const auto ours = bundleAt("Plenix.app", release);
    // An empty lock means that no link is made; an empty process means that the table knows
    // nothing of id 600.
    struct Case {
        const char* name;
        std::optional<std::string> lock;
        std::optional<ProcessInfo> process;
    };
    // Each row breaks one condition and keeps the others valid, so a row that finds an owner shows
    // which check is gone. In "otherHost", for example, the process is alive and in our own
    // bundle, and the host alone rules it out.
    const Case cases[] = {
        {"noLock", std::nullopt, ProcessInfo {false, ours}},
        {"processGone", "build-host-600", std::nullopt},
        {"processTerminated", "build-host-600", ProcessInfo {true, ours}},
        {"processIsNoApplication", "build-host-600", ProcessInfo {false, std::nullopt}},
        {"otherHost", "elsewhere-600", ProcessInfo {false, ours}},
        {"malformedTarget", "garbage", ProcessInfo {false, ours}},
    };
    for (const auto& c : cases) {
        // Starts from an empty profile folder. The "noLock" row thus tests a missing link inside
        // an existing folder rather than a missing folder.
        std::filesystem::remove_all(profile);
        std::filesystem::create_directories(profile);
        if (c.lock)
            lockProfile(*c.lock);
        processes.entries.clear();
        if (c.process)
            processes.entries[600] = *c.process;
        EXPECT_FALSE(ownerFor(ours)) << c.name;
    }
}

TEST_F(RunningProfileOwnerTest, LockThatIsAPlainFileGivesNoOwner)
{
    const auto ours = bundleAt("Plenix.app", release);
    // The text and the process would be accepted if this were a link, so the kind of file is the
    // one thing that rules the owner out.
    writeFile(profile / "SingletonLock", "build-host-700");
    processes.entries[700] = {false, ours};
    EXPECT_FALSE(ownerFor(ours));
}

TEST(ProcFileSystemTable, ReadsStateAndBundleFromProc)
{
    // The table takes its root folder as an argument, so a few hand-written files can stand in for
    // /proc.
    TemporaryFolder folder;
    const auto proc = folder.path();
    // The process name may itself contain parentheses and spaces. Read from the first closing one,
    // the next letter would be Z and the process would seem to have ended; read from the last, it
    // is S.
    writeFile(proc / "321" / "stat", "321 (Chromium (x) Z) S 1 2 3\n");
    // The link's target does not have to exist. The bundle is worked out from the path text, by
    // cutting it back to the folder that ends in .app.
    std::filesystem::create_symlink("/opt/Plenix.app/Contents/MacOS/Chromium", proc / "321" / "exe");
    writeFile(proc / "322" / "stat", "322 (bash) S 1 2 3\n");
    std::filesystem::create_symlink("/usr/bin/bash", proc / "322" / "exe");

    const ProcFileSystemTable table(proc);
    const auto zombie = table.process(321);
    ASSERT_TRUE(zombie);
    EXPECT_FALSE(zombie->terminated) << "the state follows the last parenthesis";
    EXPECT_EQ(zombie->bundleURL, std::filesystem::path("/opt/Plenix.app"));

    const auto shell = table.process(322);
    ASSERT_TRUE(shell);
    EXPECT_FALSE(shell->terminated);
    // A program outside any bundle is still a known process. It has no bundle path, and that
    // differs from the empty result for the unknown id 323.
    EXPECT_FALSE(shell->bundleURL);
    EXPECT_FALSE(table.process(323));

    // This entry has no exe link, and the process must still be reported, as terminated.
    writeFile(proc / "324" / "stat", "324 (gone) Z 1 2 3\n");
    EXPECT_TRUE(table.process(324)->terminated);
}

TEST(ProcFileSystemTable, SeesThisProcess)
{
    // Constructed without a folder, the table has to find the live system's processes; the test's
    // own id is one that surely exists.
    const ProcFileSystemTable table;
    const auto self = table.process(::getpid());
    ASSERT_TRUE(self);
    EXPECT_FALSE(self->terminated);
}

TEST(ChromiumProfileLocation, LastUserDataDirWinsElseTheProductFolder)
{
    TemporaryFolder folder;
    const auto url = makeBundle(folder.path() / "Plenix.app", {{"CrProductDirName", "Plenix"}});
    const auto bundle = platform::Bundle::atURL(url);
    ASSERT_TRUE(bundle);
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    // Of repeated switches the last one counts, here /b.
    EXPECT_EQ(ChromiumProfileLocation::userData(*bundle, {"p", "--user-data-dir=/a", "--user-data-dir=/b"}),
        std::filesystem::path("/b"));
    EXPECT_EQ(ChromiumProfileLocation::userData(*bundle, {"p"}), folder.path() / "data" / "Plenix");
    // An empty value gives no location at all, instead of falling back to the product folder.
    EXPECT_EQ(ChromiumProfileLocation::userData(*bundle, {"p", "--user-data-dir="}), std::nullopt);

    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("HOME", folder.path().c_str(), 1);
    // A relative XDG_DATA_HOME is ignored, and the default under HOME takes its place.
    EXPECT_EQ(ChromiumProfileLocation::userData(*bundle, {"p"}), folder.path() / ".local/share/Plenix");

    // Without CrProductDirName there is no folder name to append, so the location stays empty.
    const auto bare = platform::Bundle::atURL(makeBundle(folder.path() / "Bare.app", {}));
    EXPECT_EQ(ChromiumProfileLocation::userData(*bare, {"p"}), std::nullopt);
}

// A second launch must find the first one's socket whatever its working folder, so the socket's
// path never depends on it, whatever XDG_RUNTIME_DIR says.
TEST(ActivationSocket, ThePathIsAbsoluteForEveryRuntimeFolder)
{
    TemporaryFolder folder;
    const std::filesystem::path profile = folder.path() / "profile";
    const std::filesystem::path start = std::filesystem::current_path();
    const char* saved = ::getenv("XDG_RUNTIME_DIR");
    // Copies the value, since the pointer from getenv may become invalid once setenv changes the
    // variable. The optional keeps "not set" apart from "set to nothing", so the end of the test
    // can restore either.
    const std::optional<std::string> original = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct Case {
        const char* name;
        std::optional<std::string> runtime;
        std::filesystem::path folder; // where the socket goes
    };
    // An absolute folder is used as it is; unset, empty and relative values all lead to /tmp.
    const std::vector<Case> cases {
        {"unset", std::nullopt, "/tmp"},
        {"empty", "", "/tmp"},
        {"relative", "run/user", "/tmp"},
        {"dot", ".", "/tmp"},
        {"absolute", folder.path().string(), folder.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtime)
            ::setenv("XDG_RUNTIME_DIR", c.runtime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        // The previous round ended in the temporary folder. Going back gives first and second two
        // different working folders in every round, and a path built from a relative value would
        // then differ between them.
        std::filesystem::current_path(start);
        const std::filesystem::path first = activationSocketPath(profile);
        std::filesystem::current_path(folder.path());
        const std::filesystem::path second = activationSocketPath(profile);
        EXPECT_TRUE(first.is_absolute()) << first;
        EXPECT_EQ(first, second) << "a launch from another folder looks elsewhere";
        EXPECT_EQ(first.parent_path(), c.folder);
    }
    // Working folder and variable belong to the whole process, so later tests would inherit them.
    // The loop uses EXPECT rather than ASSERT, so a failed row still reaches this restore, which
    // also leaves the temporary folder before it is deleted.
    std::filesystem::current_path(start);
    if (original)
        ::setenv("XDG_RUNTIME_DIR", original->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace plenix::launcher
