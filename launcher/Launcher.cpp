/*
 * Decides what one start of the launcher does: hand over to a running browser, report a problem,
 * run the welcome or become Chromium. `main` works only through the callbacks and data in the
 * environment it is given, and each step either ends the launch or lets the next one run.
 * `processEnvironment` fills that environment with the real implementations, so the order of
 * decisions stays apart from the system calls.
 */
#include "launcher/Launcher.h"

#include "launcher/EngineArguments.h"
#include "launcher/LaunchFailureLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace plenix::launcher {

namespace {

bool readableFile(const std::filesystem::path& path)
{
    // The error_code overload makes a missing or unreachable path answer false instead of
    // throwing. The access call then adds the read permission, which the file type does not tell.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

} // namespace

void Launcher::main(const LaunchEnvironment& environment)
{
    // The owner check comes first: a running browser is brought forward even from a broken copy.
    if (environment.processes != nullptr) {
        if (const auto owner = runningProfileOwner(environment.bundle, environment.arguments, *environment.processes,
                environment.hostName)) {
            environment.activate(*owner);
            return;
        }
    }

    const auto contents = environment.bundle.contents();
    // The first file that fails is the one named in the message; the rest are not checked.
    for (const char* relative : siblingFiles) {
        if (!readableFile(contents / relative)) {
            environment.showFailure(
                std::string("Missing ") + relative + ". Rebuild or reinstall the app, then open it again.");
            return;
        }
    }

    // An environment without a sign-up record skips this step. With an incomplete one, Chromium is
    // not started by this call whatever the welcome answers.
    if (environment.alphaSignup && !environment.alphaSignup->completed()) {
        // The welcome relaunches this program after a sign-up; closing it starts nothing.
        if (!environment.runWelcome || !environment.runWelcome())
            environment.showFailure(welcomeFailureMessage);
        return;
    }

    const auto arguments = engineArguments(environment.arguments);
    environment.exec((contents / "MacOS/Chromium").string(), arguments);
    // Reaching this line means the exec failed. errno is saved at once because building the
    // message may allocate and overwrite it.
    const int error = errno;
    environment.showFailure(std::string("Chromium could not start: ") + std::strerror(error));
}

LaunchEnvironment Launcher::processEnvironment(int argc, char** argv, const ProcessTable& processes)
{
    LaunchEnvironment environment {platform::Bundle::main()};
    environment.arguments.assign(argv, argv + argc);
    // Only the address is kept, so the caller's table must outlive the environment.
    environment.processes = &processes;
    environment.hostName = currentHostName();
    environment.activate = [](const RunningApplication& owner) { return activate(owner); };
    environment.exec = [](const std::string& path, const std::vector<std::string>& arguments) {
        execArguments(path, arguments);
    };
    // The callback captures copies of the arguments and the contents path, because the local
    // environment they come from is returned to the caller.
    environment.showFailure = [arguments = environment.arguments, contents = environment.bundle.contents()](
                                  const std::string& message) { runLaunchFailure(contents, message, arguments); };
    environment.alphaSignup = currentAlphaSignup();
    environment.runWelcome = [contents = environment.bundle.contents()] {
        const auto library = contents / "Frameworks/OstrelChromiumClient.dylib";
        // The handle is not closed, so the client library stays loaded after the welcome ends. The
        // true below says that the entry point was found and returned, not that a sign-up was
        // completed.
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return false;
        using Entry = void (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "PlenixRunAlphaWelcome"));
        if (entry == nullptr)
            return false;
        entry();
        return true;
    };
    return environment;
}

} // namespace plenix::launcher
