#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace plenix::launcher {

// The launch-failure window application: a headline, the cause, "Try again" and "Quit".
class LaunchFailure {
public:
    // Assigned by the caller right before `run`.
    static std::string message;

    // "Try again" replaces the process with this program and the process's own arguments.
    // Tests replace it; the default execs the main bundle's executable.
    static std::function<void(const std::vector<std::string>& arguments)> relaunch;

    // Runs the window as the process's application; returns when its loop ends.
    static void run(const std::vector<std::string>& arguments);

    // Builds the window without running a loop (a QApplication must exist).
    static QWidget* makeWindow(const std::vector<std::string>& arguments);
};

} // namespace plenix::launcher
