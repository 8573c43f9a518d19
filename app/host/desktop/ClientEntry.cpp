#include "app/host/PlenixClient.h"
#include "app/host/desktop/BrowserWindowParts.h"

// The client's entry hands the application host its desktop of browser windows, so the host
// itself never reaches up to the windows that are built over it.
extern "C" std::int32_t QVKClientMain(void* launcherFrameworkHandle)
{
    return plenix::host::plenixClientMain(launcherFrameworkHandle, plenix::host::browserNeighbours);
}
