/*
 * Finds the video module on disk, loads it with `dlopen` and hands out its table of function
 * pointers. `videoCodecs` offers `loadVideoCodecs` the file beside the binary that holds this
 * code, then the build's path, and keeps the first table that passes. Good or bad, the outcome is
 * settled on the first call and shared by later ones.
 */
#include "app/library/media/VideoCodecs.h"

#include <QLoggingCategory>

#include <dlfcn.h>

#include <mutex>
#include <system_error>

namespace plenix::library {

namespace {

Q_LOGGING_CATEGORY(videoLog, "local.plenix.browser.Video")

std::filesystem::path besideThisCode()
{
    // `dladdr` maps the address of a function in this binary back to the file it was loaded from,
    // and resolving links puts the search beside the real file. Any failure gives an empty path,
    // which `videoCodecs` skips.
    Dl_info info {};
    if (::dladdr(reinterpret_cast<const void*>(&videoCodecs), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code error;
    const auto resolved = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : resolved.parent_path() / videoModuleName;
}

} // namespace

std::expected<const VideoCodecs*, std::string> loadVideoCodecs(const std::filesystem::path& file)
{
    // Kept loaded for the process: the table points into it.
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = ::dlerror();
        return std::unexpected(reason ? std::string(reason) : "the module did not load: " + file.string());
    }
    using Entry = const VideoCodecs* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, videoCodecsEntry));
    const VideoCodecs* codecs = entry ? entry() : nullptr;
    // An accepted table has both pointers set, so callers use either without a check.
    if (!codecs || !codecs->probe || !codecs->frameAt) {
        ::dlclose(module);
        return std::unexpected(file.string() + " is not the video module");
    }
    return codecs;
}

const VideoCodecs* videoCodecs()
{
    static std::once_flag once;
    static const VideoCodecs* loaded = nullptr;
    // Threads arriving during the first load wait for it. A failed load also completes the flag,
    // so it is not tried again.
    std::call_once(once, [] {
        std::string reasons;
        for (const std::filesystem::path& file : {besideThisCode(), std::filesystem::path(PLENIX_VIDEO_MODULE)}) {
            std::error_code error;
            if (file.empty() || !std::filesystem::exists(file, error))
                continue;
            auto codecs = loadVideoCodecs(file);
            if (codecs) {
                loaded = *codecs;
                return;
            }
            reasons += (reasons.empty() ? "" : "; ") + codecs.error();
        }
        qCWarning(videoLog, "Videos cannot be read: %s",
            reasons.empty() ? "the video module is not installed" : reasons.c_str());
    });
    return loaded;
}

} // namespace plenix::library
