#pragma once

// A termination request (SIGTERM, SIGINT, SIGHUP) has no one to ask: every open window's
// library gets at most five seconds to save what is pending, then the process exits, with a
// non-zero status and the count of lost changes on the standard error when some stayed unsaved.
// It also hands the run's requested exit status to the engine host when the loop ends.

#include <QObject>

#include <chrono>
#include <memory>

class QSocketNotifier;

namespace plenix::host {

class TerminationFlush final : public QObject {
public:
    static constexpr auto flushLimit = std::chrono::seconds(5);
    static constexpr int unsavedExitStatus = 1;

    // Takes the three signals from whoever had them, once per process; the application
    // object owns the result, so it goes before the event loop's last objects do.
    static void install();
    ~TerminationFlush() override;

private:
    struct Run;
    explicit TerminationFlush(QObject* parent);
    void begin();

    QSocketNotifier* m_notifier = nullptr;
    std::shared_ptr<Run> m_run;
};

} // namespace plenix::host
