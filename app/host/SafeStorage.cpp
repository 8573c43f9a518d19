/*
 * Finds out whether the desktop keyring holds an item for a service and account, reporting a
 * status and dropping the secret. It checks the session bus first, then runs a read job and waits
 * for it in a local event loop.
 */
#include "app/host/SafeStorage.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QStringList>

#include <qt6keychain/keychain.h>

namespace plenix::host {

namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");

// The keyring library answers a plain "unknown error" when the bus or the service is missing,
// so the service is looked for first.
bool secretServiceReachable()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    if (bus.interface()->isServiceRegistered(secretService).value())
        return true;
    // A service that is not running but can be started on demand counts as reachable too.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(secretService);
}

} // namespace

SafeStorageStatus lookUpSafeStorageItem(const std::string& service, const std::string& account)
{
    if (!secretServiceReachable())
        return SafeStorageStatus::noService;
    QKeychain::ReadPasswordJob job(QString::fromStdString(service));
    // The job lives on the stack, so the library must not delete it when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(account));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Clicks and keys are held back while waiting, but timers and other events still run, so other
    // code can execute during this call.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    switch (job.error()) {
    case QKeychain::NoError:
        return SafeStorageStatus::success;
    case QKeychain::EntryNotFound:
        return SafeStorageStatus::itemNotFound;
    case QKeychain::NoBackendAvailable:
        return SafeStorageStatus::noService;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return SafeStorageStatus::accessDenied;
    default:
        return SafeStorageStatus::failed;
    }
}

} // namespace plenix::host
