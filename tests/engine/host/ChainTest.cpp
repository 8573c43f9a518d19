// The start-up chain end to end under the test display: the launcher execs
// the engine host, which loads the framework and a stand-in client and calls
// its QVKClientMain with a working framework handle.

#include "support/TestBundle.h"

#include "launcher/RunningInstance.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class EngineChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("engine-chain-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        m_launcher = plenix::testing::makeTestBundle(m_root, CHAIN_CLIENT);
        m_profile = m_root / "profile";
        m_report = m_root / "report.txt";
    }
    void TearDown() override { fs::remove_all(m_root); }

    enum class Client { quitsWhenReady, stays };

    enum class Profile { given, launchersDefault };

    void start(QProcess& process, Client client, Profile profile = Profile::given, const QStringList& extra = {})
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QVK_CHAIN_REPORT", QString::fromStdString(m_report.string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((m_root / "data").string()));
        if (client == Client::stays)
            environment.insert("QVK_CHAIN_STAY", "1");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments;
        if (profile == Profile::given)
            arguments << QString::fromStdString("--user-data-dir=" + m_profile.string());
        process.start(QString::fromStdString(m_launcher.string()), arguments + extra);
    }

    static int finish(QProcess& process)
    {
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    int launch(Profile profile = Profile::given, const QStringList& extra = {})
    {
        QProcess process;
        start(process, Client::quitsWhenReady, profile, extra);
        return finish(process);
    }

    // The other process writes the report; it is read until it says enough.
    bool waitForReport(const std::string& text) const
    {
        for (int attempt = 0; attempt < 3000; ++attempt) {
            if (report().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string report() const
    {
        std::ifstream file(m_report);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path m_root;
    fs::path m_launcher;
    fs::path m_profile;
    fs::path m_report;
};

TEST_F(EngineChain, LauncherHostFrameworkAndClientRunToAQuit)
{
    // Addresses on the command line are the client's to open once it is ready.
    ASSERT_EQ(launch(Profile::given, {"http://127.0.0.1:9/start.html", "--", "-dash.html"}), 0) << report();
    const auto text = report();
    EXPECT_NE(text.find("ready\nopen http://127.0.0.1:9/start.html\nopen file:///"), std::string::npos) << text;
    EXPECT_NE(text.find("-dash.html\n"), std::string::npos) << text;
    EXPECT_NE(text.find("abi 19\n"), std::string::npos) << text;
    EXPECT_NE(text.find("second client refused\n"), std::string::npos) << text;
    EXPECT_NE(text.find("switch no-startup-window\n"), std::string::npos) << text;
    EXPECT_NE(text.find("switch --enable-features=ExtensionInstallSiteAccessOptions,"), std::string::npos) << text;
    EXPECT_NE(text.find("page created\nview present\n"), std::string::npos) << text;
    // The host held the profile lock while it ran, under its own pid, and removed it at exit.
    const auto lock = text.find("lock ");
    ASSERT_NE(lock, std::string::npos) << text;
    const std::string target = text.substr(lock + 5, text.find('\n', lock) - lock - 5);
    EXPECT_NE(target, "none");
    EXPECT_NE(target.rfind('-'), std::string::npos);
    EXPECT_NE(text.find("stop\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::is_symlink(m_profile / "SingletonLock"));
}

TEST_F(EngineChain, WithoutAProfileSwitchTheEngineUsesTheLaunchersProfile)
{
    ASSERT_EQ(launch(Profile::launchersDefault), 0) << report();
    // The bundle's product folder under the data home, as the launcher reads it.
    const auto profile = m_root / "data" / "Plenix";
    EXPECT_NE(report().find("lock "), std::string::npos) << report();
    EXPECT_EQ(report().find("lock none"), std::string::npos) << report();
    EXPECT_TRUE(fs::is_directory(profile / "Default"));
    EXPECT_FALSE(fs::is_symlink(profile / "SingletonLock"));
}

TEST_F(EngineChain, SecondLaunchActivatesTheRunningHostWhichQuitsOnTermination)
{
    QProcess first;
    start(first, Client::stays);
    ASSERT_TRUE(waitForReport("lock ")) << report();
    ASSERT_TRUE(fs::is_symlink(m_profile / "SingletonLock"));

    // A second launch on the profile brings the owner forward and starts nothing.
    QProcess second;
    start(second, Client::stays);
    EXPECT_EQ(finish(second), 0);
    const auto text = report();
    EXPECT_EQ(text.find("ready\n"), text.rfind("ready\n")) << text;

    // The host answers on its profile's activation socket, and the client hears a reopen.
    EXPECT_TRUE(waitForReport("reopen\n")) << report();
    const plenix::launcher::RunningApplication owner {static_cast<pid_t>(first.processId()), {}, m_profile};
    EXPECT_TRUE(plenix::launcher::activate(owner));
    EXPECT_TRUE(waitForReport("reopen\nreopen\n")) << report();

    // A termination signal asks the client to quit; the client's quit stops the runtime.
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGTERM), 0);
    EXPECT_EQ(finish(first), 0);
    EXPECT_NE(report().find("quit requested\nstop\n"), std::string::npos) << report();
    EXPECT_EQ(report().find("reopen\nreopen\nreopen"), std::string::npos) << report();
    EXPECT_FALSE(fs::is_symlink(m_profile / "SingletonLock"));
}

} // namespace
