#include "app/host/TerminationFlush.h"

#include "app/library/session/OpenSessions.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "platform/ExitStatus.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace plenix::host {

namespace {

int signalPipe[2] = {-1, -1};

// Read by the engine host's main once the event loop has returned.
constexpr const char* clientExitStatusProperty = "plenixExitStatus";

void signalled(int)
{
    // Only async-signal-safe work here: the main thread reads the byte.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

const platform::Log& terminationLog()
{
    static const platform::Log log("local.plenix.browser", "Library");
    return log;
}

} // namespace

// One flush of every open session; the first of its end and its deadline finishes it.
struct TerminationFlush::Run {
    std::size_t waiting = 0;
    bool finished = false;
    QTimer deadline;

    void finish()
    {
        if (std::exchange(finished, true))
            return;
        deadline.stop();
        std::size_t unsaved = 0;
        std::optional<std::string> error;
        for (const auto& session : library::openSessions()) {
            if (session->isPrivate())
                continue;
            unsaved += session->saveQueue().pending().size();
            if (!error)
                error = session->persistenceError.peek();
        }
        if (unsaved == 0) {
            // Everything is written: the ordinary quit, which closes the windows and their pages.
            QCoreApplication::quit();
            return;
        }
        terminationLog().error("Terminated with " + std::to_string(unsaved)
            + (unsaved == 1 ? " unsaved change" : " unsaved changes")
            + (error ? ": " + *error : std::string(": the library did not finish saving in time")));
        // The ordinary quit would ask about the unsaved changes, and no one is there to answer.
        platform::requestExitStatus(unsavedExitStatus);
        QCoreApplication::exit(platform::requestedExitStatus());
    }
};

TerminationFlush::TerminationFlush(QObject* parent)
    : QObject(parent)
{
}

TerminationFlush::~TerminationFlush()
{
    delete m_notifier;
    // A signal from now on writes to no pipe and is lost with the process.
    for (int& end : signalPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void TerminationFlush::install()
{
    if (!QCoreApplication::instance() || signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* flush = new TerminationFlush(QCoreApplication::instance());
    flush->m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(flush->m_notifier, &QSocketNotifier::activated, flush, [flush] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) { }
        flush->begin();
    });
    struct sigaction action { };
    action.sa_handler = signalled;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    // The engine ends its event loop with 0 whatever ended the run; the host's main reads the
    // status the client asked for here when the loop has returned.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, flush, [] {
        QCoreApplication::instance()->setProperty(clientExitStatusProperty, QVariant(platform::requestedExitStatus()));
    });
}

void TerminationFlush::begin()
{
    // A second signal while the first flush runs changes nothing: the deadline still holds.
    if (m_run)
        return;
    m_run = std::make_shared<Run>();
    const auto run = m_run;
    run->deadline.setSingleShot(true);
    QObject::connect(&run->deadline, &QTimer::timeout, &run->deadline, [run] { run->finish(); });
    run->deadline.start(std::chrono::duration_cast<std::chrono::milliseconds>(flushLimit));
    const auto sessions = library::openSessions();
    run->waiting = sessions.size() + 1;
    const auto answered = [run](std::optional<library::LibraryFailure>) {
        if (--run->waiting == 0)
            run->finish();
    };
    for (const auto& session : sessions)
        session->flushBeforeClosing(answered);
    answered(std::nullopt);
}

} // namespace plenix::host
