// A stand-in client library for the start-up chain: its QVKClientMain binds
// the framework it is handed, registers a client table, opens the regular
// profile with a page once the runtime is ready, and appends what it saw to
// the file named by QVK_CHAIN_REPORT. It quits at once, or with QVK_CHAIN_STAY
// set, when the runtime asks it to.

#include "sdk/loader/QVKLoader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

QVKAPI api {};
QVKContext* context = nullptr;
QVKPage* page = nullptr;
std::ostringstream report;

// Appends what was noted since the last write; several processes may share the file.
void writeReport()
{
    if (const char* path = std::getenv("QVK_CHAIN_REPORT"))
        std::ofstream(path, std::ios::app) << report.str();
    report.str({});
}

bool stays()
{
    return std::getenv("QVK_CHAIN_STAY") != nullptr;
}

void reopened(void*)
{
    report << "reopen\n";
    writeReport();
}

void openURLs(void*, const char* const* urls, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        report << "open " << (urls[i] ? urls[i] : "") << "\n";
}

void quitRequested(void*, uint8_t)
{
    report << "quit requested\n";
    api.request_quit(0);
}

std::string profileLock()
{
    std::ifstream cmdline("/proc/self/cmdline");
    std::string argument;
    std::string lock = "none";
    while (std::getline(cmdline, argument, '\0')) {
        if (argument == "--no-startup-window")
            report << "switch no-startup-window\n";
        if (argument.rfind("--enable-features=", 0) == 0)
            report << "switch " << argument << "\n";
        if (argument.rfind("--user-data-dir=", 0) == 0) {
            std::error_code error;
            const auto target =
                std::filesystem::read_symlink(std::filesystem::path(argument.substr(16)) / "SingletonLock", error);
            if (!error)
                lock = target.string();
        }
    }
    return lock;
}

void contextOpened(void*, QVKContext* opened, const char* error)
{
    if (!opened) {
        report << "context failed " << (error ? error : "") << "\n";
        api.request_quit(0);
        return;
    }
    context = opened;
    page = api.page_create(context, "6F9619FF-8B86-D011-B42D-00C04FC964FF", "about:blank");
    report << "page " << (page ? "created" : "missing") << "\n";
    report << "view " << (page && api.page_view(page) ? "present" : "missing") << "\n";
    report << "lock " << profileLock() << "\n";
    writeReport();
    if (!stays())
        api.request_quit(0);
}

void runtimeReady(void*)
{
    report << "ready\n";
    api.context_open("", "", nullptr, contextOpened);
}

void runtimeWillStop(void*)
{
    report << "stop\n";
    if (page)
        api.page_release(page);
    if (context)
        api.context_release(context);
    writeReport();
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t QVKClientMain(void* framework)
{
    char error[2048] = {};
    if (QVKLoadAPIFromHandle(framework, &api, error, sizeof error) != 0) {
        report << "load failed " << error << "\n";
        writeReport();
        return -1;
    }
    QVKRuntimeInfoV1 info {sizeof(QVKRuntimeInfoV1), 0, nullptr, nullptr};
    if (api.get_runtime_info(&info) != 1 || !info.chromium_version_utf8) {
        report << "no runtime info\n";
        writeReport();
        return -1;
    }
    report << "abi " << info.abi_version << "\n";
    QVKClientV13 table {};
    table.abi_version = QVK_ABI_VERSION;
    table.struct_size = QVK_CLIENT_V13_SIZE;
    table.runtime_ready = runtimeReady;
    table.runtime_will_stop = runtimeWillStop;
    table.app_quit_requested = quitRequested;
    table.app_reopen = reopened;
    table.app_open_urls = openURLs;
    if (api.set_client(&table) != 0) {
        report << "client refused\n";
        writeReport();
        return -1;
    }
    // A second table in the same process is refused.
    report << "second client " << (api.set_client(&table) == 0 ? "accepted" : "refused") << "\n";
    return 0;
}
