/*
 * Runs the start-up sequence once over the process's real environment.
 */
#include "launcher/Launcher.h"

int main(int argc, char** argv)
{
    // Must outlive the call below, because the environment only points to it.
    const plenix::launcher::ProcFileSystemTable processes;
    plenix::launcher::Launcher::main(plenix::launcher::Launcher::processEnvironment(argc, argv, processes));
    return 0;
}
