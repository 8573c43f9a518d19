/*
 * Checks the launcher's start-up sequence in two ways. Tests on the first fixture call
 * Launcher::main in the test process, with hooks for activation, exec and failure messages that
 * append to one Outcome. Tests on the second fixture fork, run the built launcher from a temporary
 * bundle, and then read what the run left behind: the argv record, standard error, memory maps or
 * a socket message. Both start from a bundle that at first holds just an Info.plist, and each test
 * adds or removes sibling files to steer the launch towards activating a running owner, reporting
 * a failure or starting Chromium.
 */
#include "launcher/EngineArguments.h"
#include "launcher/LaunchFailureLibrary.h"
#include "launcher/Launcher.h"
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace plenix::launcher {
namespace {

using testing::makeBundle;
using testing::TemporaryFolder;
using testing::writeFile;

// Answers every lookup with nothing, so a profile lock found by chance can't produce an owner and
// the launch goes on to its sibling checks.
class NoProcesses final : public ProcessTable {
public:
    std::optional<ProcessInfo> process(pid_t) const override { return std::nullopt; }
};

// Reports whatever process id is asked for as alive and running from one bundle. That leaves the
// lock's host and id as the facts a test has to set up for an owner to be found.
class AnyProcessIn final : public ProcessTable {
public:
    explicit AnyProcessIn(std::filesystem::path bundle)
        : m_bundle(std::move(bundle))
    {
    }
    std::optional<ProcessInfo> process(pid_t) const override { return ProcessInfo {false, m_bundle}; }

private:
    std::filesystem::path m_bundle;
};

// Records what the start-up sequence did instead of doing it.
struct Outcome {
    std::vector<std::string> failures;
    std::vector<std::pair<std::string, std::vector<std::string>>> execs;
    std::vector<RunningApplication> activations;
};

// The hooks built by environment() capture this fixture and write to its outcome, so an
// environment must not be used after its test ends.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Writes just the Info.plist. No sibling exists yet, so a test that adds none describes a
        // damaged installation.
        makeBundle(bundleURL,
            {{"CFBundleIdentifier", "local.plenix.browser"}, {"CFBundleExecutable", "PlenixChromium"},
                {"CrProductDirName", "Plenix"}});
    }

    // The numbers index siblingFiles. As the table in the first test shows, 0 is MacOS/Chromium, 1
    // the framework binary and 2 the client library. Each file holds a single "x": it exists and
    // is readable, but it is no program.
    void addSiblings(std::initializer_list<int> which)
    {
        for (int i : which)
            writeFile(bundleURL / "Contents" / siblingFiles[i], "x");
    }

    // Builds an environment around the bundle on disk, with recording hooks. It keeps a pointer to
    // the process table, so the caller's table must outlive the launch; this is why tests hold it
    // in a local variable rather than pass a temporary.
    LaunchEnvironment environment(const ProcessTable& processes,
        std::vector<std::string> arguments = {"/x/PlenixChromium"})
    {
        // The optional is dereferenced at once, so SetUp must already have written the bundle.
        LaunchEnvironment env {*platform::Bundle::atURL(bundleURL)};
        env.arguments = std::move(arguments);
        env.processes = &processes;
        env.hostName = "host";
        env.activate = [this](const RunningApplication& owner) {
            outcome.activations.push_back(owner);
            return true;
        };
        // A successful exec does not return, so a hook that returns stands for a failed one. It
        // sets errno as execv would, because the launcher's failure text is taken from there.
        env.exec = [this](const std::string& path, const std::vector<std::string>& args) {
            outcome.execs.emplace_back(path, args);
            errno = ENOEXEC;
        };
        env.showFailure = [this](const std::string& message) { outcome.failures.push_back(message); };
        return env;
    }

    // Declaration order matters: bundleURL is computed from folder, so folder has to be
    // constructed first. It is also destroyed after the members below it.
    TemporaryFolder folder;
    std::filesystem::path bundleURL = folder.path() / "Plenix.app";
    Outcome outcome;
};

TEST_F(LauncherTest, MissingSiblingsNameTheFirstInTableOrder)
{
    struct Case {
        std::initializer_list<int> present;
        const char* named;
    };
    // Each row lists the siblings that exist and the one the message must name. With only 1
    // present, both 0 and 2 are missing and 0 is named; with 0 and 2 present, the gap in the
    // middle is found.
    const Case cases[] = {
        {{}, "MacOS/Chromium"},
        {{0}, "Frameworks/Chromium Framework.framework/Chromium Framework"},
        {{1}, "MacOS/Chromium"},
        {{0, 1}, "Frameworks/OstrelChromiumClient.dylib"},
        {{0, 2}, "Frameworks/Chromium Framework.framework/Chromium Framework"},
    };
    const NoProcesses processes;
    for (const auto& c : cases) {
        // The siblings live in these two folders, so clearing them undoes the previous row while
        // Contents/Info.plist stays for environment() to read.
        std::filesystem::remove_all(bundleURL / "Contents" / "MacOS");
        std::filesystem::remove_all(bundleURL / "Contents" / "Frameworks");
        addSiblings(c.present);
        // The hooks append, so without this reset the second row would see two failures and the
        // size check would stop the test.
        outcome = {};
        Launcher::main(environment(processes));
        ASSERT_EQ(outcome.failures.size(), 1u);
        EXPECT_EQ(outcome.failures[0],
            std::string("Missing ") + c.named + ". Rebuild or reinstall the app, then open it again.");
        EXPECT_TRUE(outcome.execs.empty());
    }
}

TEST_F(LauncherTest, UnreadableOrDirectorySiblingCountsAsMissing)
{
    addSiblings({0, 1});
    // A folder stands where the client library should be. A check for mere existence would accept
    // it, so this row requires a regular file.
    std::filesystem::create_directories(bundleURL / "Contents" / siblingFiles[2]);
    const NoProcesses processes;
    Launcher::main(environment(processes));
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0],
        "Missing Frameworks/OstrelChromiumClient.dylib. Rebuild or reinstall the app, then open it again.");

    // Root can read a file whatever its mode, so the permission half would prove nothing when the
    // tests run as root.
    if (::geteuid() != 0) {
        // The folder has to go before a file can be written under the same name. After this all
        // three siblings exist, and the mode 0 set on the framework binary is the one remaining
        // defect.
        std::filesystem::remove(bundleURL / "Contents" / siblingFiles[2]);
        addSiblings({2});
        ::chmod((bundleURL / "Contents" / siblingFiles[1]).c_str(), 0);
        outcome = {};
        Launcher::main(environment(processes));
        ASSERT_EQ(outcome.failures.size(), 1u);
        // The message ends the sibling's path with a full stop, so "Chromium Framework." matches
        // the end of that path and not the ".framework" folder in front of it, where a lower-case
        // "f" follows the dot.
        EXPECT_NE(outcome.failures[0].find("Chromium Framework."), std::string::npos);
    }
}

TEST_F(LauncherTest, AllSiblingsPresentHandsOffWithoutAWindow)
{
    addSiblings({0, 1, 2});
    const NoProcesses processes;
    auto env = environment(processes, {"/x/PlenixChromium", "--", "http://a"});
    // Replaces the recording hook, which leaves ENOEXEC behind, by one that records the same call
    // and leaves errno at 0.
    env.exec = [this](const std::string& path, const std::vector<std::string>& args) {
        outcome.execs.emplace_back(path, args);
        errno = 0;
    };
    Launcher::main(env);
    ASSERT_EQ(outcome.execs.size(), 1u);
    EXPECT_EQ(outcome.execs[0].first, (bundleURL / "Contents" / "MacOS" / "Chromium").string());
    // The expectation is computed with engineArguments from the same input, so this test pins that
    // the launcher passes that result on. The literal vector is pinned by
    // HandsTheExactVectorToChromium below.
    EXPECT_EQ(outcome.execs[0].second, engineArguments({"/x/PlenixChromium", "--", "http://a"}));
    EXPECT_TRUE(outcome.activations.empty());
}

TEST_F(LauncherTest, RunningOwnerIsActivatedEvenWhenSiblingsAreMissing)
{
    const auto profile = folder.path() / "profile";
    std::filesystem::create_directories(profile);
    // The lock is a symbolic link whose target text is host-pid; nothing has to exist at that
    // target. "HOST" matches the environment's "host" because host names are compared without
    // regard to case, and 999 becomes the process id.
    std::filesystem::create_symlink("HOST-999", profile / "SingletonLock");
    const AnyProcessIn processes(bundleURL);
    // No sibling was added, so a launch that checked siblings before looking for an owner would
    // record a failure here. The empty failures and execs lists prove that the owner comes first.
    Launcher::main(environment(processes, {"p", "--user-data-dir=" + profile.string()}));
    ASSERT_EQ(outcome.activations.size(), 1u);
    EXPECT_EQ(outcome.activations[0].processIdentifier, 999);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_TRUE(outcome.execs.empty());
}

TEST_F(LauncherTest, RealExecFailureShowsTheSystemText)
{
    // The Chromium file is readable but not executable, so the real execv returns EACCES.
    addSiblings({0, 1, 2});
    ::chmod((bundleURL / "Contents" / siblingFiles[0]).c_str(), 0644);
    const NoProcesses processes;
    auto env = environment(processes);
    // Performs the real system call instead of recording one, so the errno that the launcher
    // reports comes from the kernel.
    env.exec = [](const std::string& path, const std::vector<std::string>& args) {
        // execv wants mutable, null-terminated C strings in an array that itself ends with a null
        // pointer. The copies own those bytes and must stay alive, unchanged in size, until execv
        // returns.
        std::vector<std::string> copies(args);
        std::vector<char*> vector;
        for (auto& a : copies)
            vector.push_back(a.data());
        vector.push_back(nullptr);
        ::execv(path.c_str(), vector.data());
    };
    Launcher::main(env);
    // Even root needs an execute bit, so this holds for every user.
    ASSERT_EQ(outcome.failures.size(), 1u);
    // Compares with strerror rather than a fixed sentence, since the system text can differ
    // between platforms and locales.
    EXPECT_EQ(outcome.failures[0], std::string("Chromium could not start: ") + std::strerror(EACCES));
}

// The built launcher, copied into a temporary bundle whose Chromium records its argv.
class LauncherProcessTest : public LauncherTest {
protected:
    void SetUp() override
    {
        // The base step writes the Info.plist; the lines below add the programs to the same
        // bundle.
        LauncherTest::SetUp();
        const auto macos = bundleURL / "Contents" / "MacOS";
        // copy_file does not create missing parent folders, so this has to come before both
        // copies.
        std::filesystem::create_directories(macos);
        std::filesystem::copy_file(LAUNCHER_EXECUTABLE, macos / "PlenixChromium");
        std::filesystem::copy_file(ARGV_RECORDER, macos / "Chromium");
        // Sibling 0 is left out because the argv recorder already stands in its place. Writing "x"
        // there would overwrite the program that the hand-off is meant to start.
        addSiblings({1, 2});
    }

    // Starts the launcher with `arguments` (argv[0] included), its standard error in `errors`.
    pid_t spawnLauncher(const std::vector<std::string>& arguments)
    {
        // The environment changes below happen in the child, so the test process and later
        // launches keep their own values. They reach the launcher because execv passes on the
        // current environment.
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("ARGV_RECORD_FILE", record.c_str(), 1);
            ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
            ::unsetenv("DISPLAY");
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // Truncates the file, so errorText() shows the latest launch alone. When the open
            // fails, standard error stays where it was and the launch still goes ahead.
            const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (errorFile >= 0)
                ::dup2(errorFile, STDERR_FILENO);
            std::vector<std::string> copies(arguments);
            std::vector<char*> vector;
            for (auto& a : copies)
                vector.push_back(a.data());
            vector.push_back(nullptr);
            // The program is found by this path, while argv[0] is whatever the caller passed. A
            // test can therefore check that a made-up argv[0] such as "launcher-argv0" arrives
            // unchanged.
            const auto launcher = bundleURL / "Contents" / "MacOS" / "PlenixChromium";
            ::execv(launcher.c_str(), vector.data());
            ::_exit(127);
        }
        // Reached in the parent alone: the child either becomes the launcher or leaves through
        // _exit, which keeps it from running the rest of the tests a second time. The caller must
        // wait for the returned process.
        return child;
    }

    // Runs the launcher with `arguments` (argv[0] included) and returns its exit status.
    int runLauncher(const std::vector<std::string>& arguments)
    {
        const pid_t child = spawnLauncher(arguments);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A launcher ended by a signal gives -1, which can't be confused with a real exit status
        // from 0 to 255. The 127 from a failed execv arrives here as a normal status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Returns everything written to standard error so far. It is empty when the file does not
    // exist yet, so it can be called while the launcher is still running.
    std::string errorText()
    {
        std::ifstream in(errors);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Returns one entry for each line of the record, which the tests compare with one argument
    // each. A record that was not written gives an empty vector, and this is how a test sees that
    // Chromium did not start.
    std::vector<std::string> recorded()
    {
        std::ifstream in(record);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Both paths derive from folder in the base fixture, which is constructed before these
    // members.
    std::filesystem::path record = folder.path() / "argv.txt";
    std::filesystem::path errors = folder.path() / "errors.txt";
};

// Kills and reaps a child process however the test ends.
struct Reaper {
    // Create it right after the fork: an ASSERT that fails returns from the test body at once, and
    // the destructor is then the one place that still ends the child. Waiting after the kill
    // leaves no zombie behind.
    pid_t pid;
    ~Reaper()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// The libraries a process has mapped, one path a line.
std::string mappedFiles(pid_t pid)
{
    // A process that is gone has no readable maps, so the result is then empty and the caller's
    // search simply fails.
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(LauncherProcessTest, AFailingLaunchLoadsTheWidgetToolkitOnlyWithItsWindowLibrary)
{
    // Removing one sibling is what makes this launch fail, and so ask for the failure window.
    std::filesystem::remove(bundleURL / "Contents" / siblingFiles[2]);
    const auto library = bundleURL / "Contents" / launchFailureLibrary;
    std::filesystem::create_directories(library.parent_path());
    // The link puts the built library where the launcher looks for it. The kernel lists the
    // resolved file in maps, so the name sought below is that of the link's target.
    std::filesystem::create_symlink(LAUNCH_FAILURE_LIBRARY, library);
    const pid_t child = spawnLauncher({"launcher-argv0"});
    const Reaper reaper {child};
    // The window's loop keeps the process: it has loaded the library and the toolkit with it.
    bool loaded = false;
    // Polls for up to 1000 rounds of 10 ms, about ten seconds, and stops as soon as both names
    // show up in the same snapshot. The library alone would not prove that its toolkit was loaded
    // with it.
    for (int i = 0; i < 1000 && !loaded; ++i) {
        const std::string maps = mappedFiles(child);
        loaded = maps.find("PlenixLaunchFailure.dylib") != std::string::npos
            && maps.find("libQt6Widgets") != std::string::npos;
        if (!loaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(loaded) << mappedFiles(child) << errorText();
    // "Plenix: " begins the lines of the standard-error fallback, so its absence shows that the
    // window took the message.
    EXPECT_EQ(errorText().find("Plenix: "), std::string::npos) << errorText();

    // The launcher itself names no toolkit library among those it needs, so a launch that hands
    // off loads none.
    std::ifstream program(LAUNCHER_EXECUTABLE, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(program)), {});
    // An unreadable program would give an empty string, in which no library name is found, and the
    // checks below would pass without having tested a thing.
    ASSERT_FALSE(bytes.empty());
    // A dynamically linked program stores the names of the libraries it needs as plain text, so a
    // search through its bytes finds a direct dependency without starting it.
    for (const char* needed : {"libQt6Widgets.so", "libQt6Gui.so", "libQt6DBus.so"})
        EXPECT_EQ(bytes.find(needed), std::string::npos) << needed;
}

TEST_F(LauncherProcessTest, WithoutItsWindowLibraryAFailingLaunchTellsTheMessageOnStandardError)
{
    std::filesystem::remove(bundleURL / "Contents" / siblingFiles[2]);
    // SetUp does not install the window library, so loading it fails. The launcher still exits
    // with 0 after telling the message.
    EXPECT_EQ(runLauncher({"launcher-argv0"}), 0);
    const std::string text = errorText();
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this message. The note about the window library may come later in the output.
    EXPECT_EQ(text.rfind(std::string("Plenix: Missing ") + siblingFiles[2]
                      + ". Rebuild or reinstall the app, then open it again.\n",
                  0),
        0u)
        << text;
    EXPECT_NE(text.find("Plenix: the launch-failure window did not load: "), std::string::npos) << text;
    EXPECT_TRUE(recorded().empty()) << "nothing was started";
}

TEST_F(LauncherProcessTest, HandsTheExactVectorToChromium)
{
    const std::vector<std::string> arguments = {"launcher-argv0", "--enable-features=A", "--", "--no-startup-window"};
    EXPECT_EQ(runLauncher(arguments), 0);
    // Traces three rules. The caller's feature A stays first in a single merged --enable-features
    // switch; the launcher's own switches go in front of "--"; and what follows "--" is passed on
    // as it is. The caller's --no-startup-window stands after "--" and so does not count as the
    // switch, which is why it appears twice.
    const std::vector<std::string> expected = {"launcher-argv0",
        "--enable-features=A,ExtensionInstallSiteAccessOptions,"
        "fill-on-account-select,OstrelHostedResizeGutter,PlenixPointerLinkStatus,WebContentsDiscard",
        "--no-startup-window", "--disable-features=FedCm", "--", "--no-startup-window"};
    EXPECT_EQ(recorded(), expected);
}

TEST_F(LauncherProcessTest, ActivatesTheRunningOwnerOverItsSocket)
{
    // A live process whose executable lies in another copy of the bundle owns the profile.
    const auto owner = makeBundle(folder.path() / "Other" / "Plenix.app",
        {{"CFBundleIdentifier", "local.plenix.browser"}, {"CFBundleExecutable", "PlenixChromium"},
            {"CrProductDirName", "Plenix"}});
    std::filesystem::create_directories(owner / "Contents" / "MacOS");
    std::filesystem::copy_file(ARGV_RECORDER, owner / "Contents" / "MacOS" / "Chromium");
    // This child is the owner. spawnLauncher alone points ARGV_RECORD_FILE at the fixture's
    // record, so that file stays tied to the launcher's run.
    const pid_t running = ::fork();
    if (running == 0) {
        ::setenv("ARGV_RECORD_SLEEP", "30", 1);
        const auto path = owner / "Contents" / "MacOS" / "Chromium";
        ::execl(path.c_str(), "Chromium", nullptr);
        ::_exit(127);
    }
    // The child is killed however the test ends.
    const Reaper reaper {running};

    // Wait until the child has become the owner's executable.
    bool becameOwner = false;
    // Between fork and execl the child's exe link still names the test program. Locking the
    // profile in that gap would let the launcher see an owner that belongs to no bundle.
    for (int i = 0; i < 1000 && !becameOwner; ++i) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(running) + "/exe", error);
        becameOwner = !error && exe.filename() == "Chromium";
        if (!becameOwner)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(becameOwner);

    const auto profile = folder.path() / "profile";
    std::filesystem::create_directories(profile);
    // The real launcher compares the lock with the machine's own host name, so unlike the
    // in-process tests this one can't use a made-up host.
    std::filesystem::create_symlink(currentHostName() + "-" + std::to_string(running), profile / "SingletonLock");

    const auto socketPath = activationSocketPath(profile);
    // bind refuses a path that already exists, so a socket file left by an earlier run has to be
    // removed first.
    std::filesystem::remove(socketPath);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening before the launcher starts means that its connection is queued by the kernel even
    // if the acceptor thread has not yet reached accept.
    ASSERT_EQ(::listen(server, 1), 0);

    std::string received;
    // The thread writes received and the test reads it after join, which orders the two accesses
    // without a lock.
    std::thread acceptor([&] {
        // The ten-second limit keeps join from hanging when the launcher does not connect;
        // received then stays empty and the comparison below fails.
        pollfd waiting {server, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) != 1)
            return;
        const int connection = ::accept(server, nullptr, nullptr);
        char buffer[64] = {};
        const auto count = ::read(connection, buffer, sizeof buffer - 1);
        if (count > 0)
            received.assign(buffer, static_cast<std::size_t>(count));
        ::close(connection);
    });

    EXPECT_EQ(runLauncher({"PlenixChromium", "--user-data-dir=" + profile.string()}), 0);
    acceptor.join();
    ::close(server);
    std::filesystem::remove(socketPath);

    EXPECT_EQ(received, "activate\n");
    EXPECT_FALSE(std::filesystem::exists(record)) << "no hand-off happens when an owner runs";
}

} // namespace
} // namespace plenix::launcher
