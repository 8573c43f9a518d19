// The engine host, "Chromium": the program the launcher execs. It sets the
// engine up, loads the framework and the client, hands the client the
// framework's handle and runs the application's event loop.

#include "engine/host/HostSwitches.h"
#include "launcher/ProfileLocation.h"
#include "launcher/RunningInstance.h"
#include "platform/MainThread.h"
#include "platform/qt/Bundle.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QWidget>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using ClientMain = int32_t (*)(void*);

int fail(const std::string& message)
{
    std::fprintf(stderr, "Chromium: %s\n", message.c_str());
    return 1;
}

// A second launch on this profile asks the running one to come forward: its
// windows are raised, and the engine hears an activation it turns into the
// client's reopen event.
void activateApplication()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::ApplicationActivate));
}

std::unique_ptr<QLocalServer> listenForActivation(const std::filesystem::path& profile)
{
    const QString path = QString::fromStdString(plenix::launcher::activationSocketPath(profile).native());
    // Only one host runs per profile (the launcher checked the lock), so a
    // socket left here is stale.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        return nullptr;
    auto* listener = server.get();
    QObject::connect(listener, &QLocalServer::newConnection, listener, [listener] {
        while (QLocalSocket* socket = listener->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine().trimmed() == "activate")
                        activateApplication();
                }
            });
        }
    });
    return server;
}

int quitPipe[2] = {-1, -1};

// Where the client leaves the status the process should end with.
constexpr const char* clientExitStatusProperty = "plenixExitStatus";

void requestQuitFromSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

// A termination request (a session ending, a kill) asks the application to
// quit the ordinary way, so the client stops its pages and the lock goes.
std::unique_ptr<QSocketNotifier> quitOnTerminationSignals()
{
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [] {
        char bytes[16];
        while (::read(quitPipe[0], bytes, sizeof bytes) > 0) { }
        QCoreApplication::quit();
    });
    struct sigaction action { };
    action.sa_handler = requestQuitFromSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    return notifier;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto switches = plenix::engine::host::parseHostSwitches(arguments);

    // QtWebEngine reads its Chromium flags and sandbox setting when it starts.
    const bool root = ::geteuid() == 0;
    const char* existing = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto flags = plenix::engine::host::chromiumFlags(existing ? existing : "", switches, root);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    if (root)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine reads its profile root from the process's arguments, so the
    // default one the launcher would use is made explicit.
    auto profile = switches.userDataDir;
    if (!profile)
        profile = plenix::launcher::ChromiumProfileLocation::userData(plenix::platform::Bundle::main(), arguments);
    std::string userDataSwitch;
    std::vector<char*> engineArguments(argv, argv + argc);
    if (profile && !switches.userDataDir) {
        userDataSwitch = "--user-data-dir=" + profile->string();
        engineArguments.insert(engineArguments.begin() + 1, userDataSwitch.data());
    }
    int engineArgumentCount = static_cast<int>(engineArguments.size());
    engineArguments.push_back(nullptr);
    QApplication application(engineArgumentCount, engineArguments.data());
    plenix::platform::recordMainThread();
    const auto termination = quitOnTerminationSignals();

    std::unique_ptr<QLocalServer> activation;
    const auto lock = profile
        ? plenix::engine::host::ProfileLock::acquire(*profile, plenix::launcher::currentHostName(), ::getpid())
        : std::optional<plenix::engine::host::ProfileLock> {};
    if (profile) {
        if (!lock)
            std::fprintf(stderr, "Chromium: the profile lock could not be written in %s\n", profile->c_str());
        activation = listenForActivation(*profile);
    }

    const QDir frameworks(QCoreApplication::applicationDirPath() + QStringLiteral("/../Frameworks"));
    const QByteArray frameworkPath =
        QDir::cleanPath(frameworks.filePath(QStringLiteral("Chromium Framework.framework/Chromium Framework")))
            .toLocal8Bit();
    void* framework = ::dlopen(frameworkPath.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!framework)
        return fail(std::string("the engine framework could not be loaded: ") + ::dlerror());
    const QByteArray clientPath =
        QDir::cleanPath(frameworks.filePath(QStringLiteral("OstrelChromiumClient.dylib"))).toLocal8Bit();
    void* clientLibrary = ::dlopen(clientPath.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!clientLibrary)
        return fail(std::string("the client library could not be loaded: ") + ::dlerror());
    const auto clientMain = reinterpret_cast<ClientMain>(::dlsym(clientLibrary, "QVKClientMain"));
    if (!clientMain)
        return fail("the client library has no QVKClientMain");

    if (clientMain(framework) != 0)
        return 1;
    const int status = QApplication::exec();
    // The client may end a run as failed (a library it could not open, changes it could not
    // save) while the engine's own quit exits the loop with 0.
    return std::max(status, application.property(clientExitStatusProperty).toInt());
}
