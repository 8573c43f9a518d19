#pragma once

#include <QApplication>

namespace plenix::launcher {

// The launcher's single application object; created on the main thread only, when a window
// must be shown (the ordinary hand-off never needs a display).
class LauncherApplication final : public QApplication {
public:
    LauncherApplication();

private:
    static int& argumentCount();
    static char** argumentVector();
};

} // namespace plenix::launcher
