/*
 * Runs a settings command in a child process and turns its printed answer into a flag that serves
 * as a view environment default. refresh() starts the process, its finished or errorOccurred
 * signal leads to finish(), and finish() stores the flag before it emits the signals. A non-null
 * m_process marks a read in progress, so a second refresh() during it does nothing.
 */
#include "app/uikit/SystemReduceMotion.h"

#include "app/uikit/ViewEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace plenix::uikit {

SystemReduceMotion::Query SystemReduceMotion::gnomeQuery()
{
    return Query {
        QStringLiteral("gsettings"),
        {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")},
        std::chrono::milliseconds(1500),
    };
}

SystemReduceMotion& SystemReduceMotion::shared()
{
    // Without an application (or off the main thread) nothing can be read: the setting is off.
    static SystemReduceMotion detached(gnomeQuery());
    // The application owns the reader and deletes it as a child; the QPointer then reads null, and
    // a later application object gets a new reader.
    static QPointer<SystemReduceMotion> reader;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return detached;
    if (!reader) {
        reader = new SystemReduceMotion(gnomeQuery(), app);
        // Connected before refresh(), so even an answer that arrives at once reaches the
        // environment.
        connect(reader, &SystemReduceMotion::reduceMotionChanged, reader,
            [] { ViewEnvironment::defaultChanged<AccessibilityReduceMotionKey>(); });
        reader->refresh();
    }
    return *reader;
}

SystemReduceMotion::SystemReduceMotion(Query query, QObject* parent)
    : QObject(parent)
    , m_query(std::move(query))
{
}

SystemReduceMotion::~SystemReduceMotion()
{
    if (m_process) {
        // Disconnected first, so the end of the killed process can't call finish() on an object
        // being destroyed.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(100);
    }
}

void SystemReduceMotion::refresh()
{
    if (m_process || QCoreApplication::instance() == nullptr
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;

    auto* process = new QProcess(this);
    // Set before start(), because the handlers below ignore a process that is not m_process.
    m_process = process;
    process->setProgram(m_query.program);
    process->setArguments(m_query.arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process != m_process)
            return;
        const bool clean = status == QProcess::NormalExit && exitCode == 0;
        finish(clean ? reduceMotionFromEnableAnimations(process->readAllStandardOutput()) : std::nullopt);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A crash or a kill also ends in finished(); only a failed start ends here alone.
        if (process == m_process && error == QProcess::FailedToStart)
            finish(std::nullopt);
    });
    // A hung settings daemon must not keep the answer away for ever.
    QTimer::singleShot(m_query.timeout, process, [process] { process->kill(); });

    process->start();
}

void SystemReduceMotion::finish(std::optional<bool> reduceMotion)
{
    if (m_process) {
        m_process->disconnect(this);
        // finish() runs inside one of the process's own signals, so deletion waits for the event
        // loop.
        m_process->deleteLater();
        // Cleared before the signals below, so a slot may call refresh() again.
        m_process = nullptr;
    }
    m_answered = reduceMotion.has_value();
    // A failed read counts as off: if the flag was true, it falls to false and reduceMotionChanged
    // is emitted.
    const bool value = reduceMotion.value_or(false);
    const bool changed = value != m_reduceMotion;
    m_reduceMotion = value;
    if (changed)
        emit reduceMotionChanged(value);
    emit readFinished();
}

std::optional<bool> reduceMotionFromEnableAnimations(QByteArrayView output)
{
    // The command ends its line with a newline: "false\n" is trimmed to "false" and gives true,
    // since the setting names animations, not their reduction.
    const QByteArrayView value = output.trimmed();
    if (value == "false")
        return true;
    if (value == "true")
        return false;
    return std::nullopt;
}

} // namespace plenix::uikit
