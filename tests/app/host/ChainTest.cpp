// The real start-up chain under the test display: the launcher execs the engine host, which
// loads the engine framework and this client library; the runtime becomes ready, the
// application host starts, and a termination signal runs the host's quit to the end.

#include "support/TestBundle.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <signal.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ClientChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("app-host-chain-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        m_launcher = plenix::testing::makeTestBundle(m_root, CLIENT_LIBRARY);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Reads the process's output until it holds `text` or the process ends.
    bool waitForOutput(QProcess& process, const QString& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!m_output.contains(text)) {
            if (std::chrono::steady_clock::now() > deadline || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(200);
            m_output += QString::fromUtf8(process.readAll());
        }
        return true;
    }

    fs::path m_root;
    fs::path m_launcher;
    QString m_output;
};

TEST_F(ClientChain, TheRuntimeReadiesTheHostAndATerminationQuitsThroughIt)
{
    QProcess process;
    ASSERT_TRUE(
        plenix::testing::startTestBundle(process, m_launcher, m_root, plenix::testing::testBundleEnvironment(m_root)));

    ASSERT_TRUE(waitForOutput(process, "The application host started")) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("Plenix Chromium startup:")) << m_output.toStdString();

    // The launcher replaced itself with the engine host, so the pid is the host's.
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    EXPECT_TRUE(waitForOutput(process, "The application host stopped")) << m_output.toStdString();
    ASSERT_TRUE(process.waitForFinished(60000));
    m_output += QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << m_output.toStdString();
}

} // namespace
