/*
 * Works out which profile directory a launch will use, from its arguments first and the bundle
 * second, and answers none when neither names one.
 */
#include "launcher/ProfileLocation.h"

#include "platform/Paths.h"

#include <algorithm>

namespace plenix::launcher::ChromiumProfileLocation {

std::optional<std::filesystem::path> userData(const platform::Bundle& bundle, const std::vector<std::string>& arguments)
{
    constexpr std::string_view prefix = "--user-data-dir=";
    // Searching from the back makes the last switch win: "--user-data-dir=/a" followed by
    // "--user-data-dir=/b" gives /b. An empty last value does not fall back to an earlier one.
    const auto last =
        std::find_if(arguments.rbegin(), arguments.rend(), [&](const std::string& a) { return a.starts_with(prefix); });
    if (last != arguments.rend()) {
        // An empty value names no directory.
        if (last->size() == prefix.size())
            return std::nullopt;
        return std::filesystem::path(last->substr(prefix.size()));
    }
    const auto productDirectory = bundle.string("CrProductDirName");
    if (!productDirectory)
        return std::nullopt;
    const auto support = platform::applicationSupportDirectory();
    if (!support)
        return std::nullopt;
    return *support / *productDirectory;
}

} // namespace plenix::launcher::ChromiumProfileLocation
