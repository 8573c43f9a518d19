// The Safe Storage lookup through the real keyring library, on a session bus of the test's own.

#include "app/host/SafeStorage.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace plenix::host {
namespace {

QString busAddress;

TEST(SafeStorage, ABusWithoutASecretServiceCountsAsNoItem)
{
    if (busAddress.isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    const auto status = lookUpSafeStorageItem("local.plenix.test Safe Storage", "local.plenix.test");
    EXPECT_EQ(status, SafeStorageStatus::noService);
    EXPECT_TRUE(safeStorageAllowsStartup(status));
}

TEST(SafeStorage, ASecretServiceThatCannotAnswerIsAFailure)
{
    if (busAddress.isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    // A connection that owns the service's name but offers none of its objects.
    auto owner = QDBusConnection::connectToBus(busAddress, "secret-owner");
    ASSERT_TRUE(owner.registerService("org.freedesktop.secrets"));
    const auto status = lookUpSafeStorageItem("local.plenix.test Safe Storage", "local.plenix.test");
    EXPECT_FALSE(safeStorageAllowsStartup(status)) << static_cast<int>(status);
    owner.unregisterService("org.freedesktop.secrets");
    QDBusConnection::disconnectFromBus("secret-owner");
}

} // namespace
} // namespace plenix::host

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The bus must be named before the first use of the session bus, so it starts here.
    std::unique_ptr<QProcess> daemon;
    {
        QCoreApplication probe(argc, argv);
        const QString program = QStandardPaths::findExecutable("dbus-daemon");
        if (!program.isEmpty()) {
            daemon = std::make_unique<QProcess>();
            daemon->start(program, {"--session", "--nofork", "--print-address=1"});
            if (daemon->waitForStarted(5000) && daemon->waitForReadyRead(5000))
                plenix::host::busAddress = QString::fromUtf8(daemon->readLine().trimmed());
        }
        if (!plenix::host::busAddress.isEmpty())
            ::setenv("DBUS_SESSION_BUS_ADDRESS", plenix::host::busAddress.toUtf8().constData(), 1);
        const int result = RUN_ALL_TESTS();
        if (daemon) {
            daemon->kill();
            daemon->waitForFinished(5000);
        }
        return result;
    }
}
