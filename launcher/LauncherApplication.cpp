/*
 * Gives QApplication a fixed argument list with one entry, so Qt does not parse the launcher's
 * real arguments.
 */
#include "launcher/LauncherApplication.h"

namespace plenix::launcher {

int& LauncherApplication::argumentCount()
{
    // QApplication takes the count by reference and needs it and the vector for its whole
    // lifetime, hence the statics.
    static int count = 1;
    return count;
}

char** LauncherApplication::argumentVector()
{
    static char name[] = "PlenixChromium";
    static char* vector[] = {name, nullptr};
    return vector;
}

LauncherApplication::LauncherApplication()
    : QApplication(argumentCount(), argumentVector())
{
    setObjectName("BrowserCrApplication");
    setQuitOnLastWindowClosed(true);
}

} // namespace plenix::launcher
