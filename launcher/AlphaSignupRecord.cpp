/*
 * Decides whether this process has a sign-up endpoint and whether the profile already holds the
 * proof. alphaSignupFor prefers the bundle's address and falls back to a loopback one under test
 * conditions; currentAlphaSignup runs it once on the process's own arguments. A record may lack a
 * profile, and then marker gives nothing and completed is false.
 */
#include "launcher/AlphaSignupRecord.h"

#include "launcher/ProfileLocation.h"
#include "platform/Environment.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace plenix::launcher {
namespace {

std::optional<QUrl> parsedURL(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<std::filesystem::path> AlphaSignupRecord::marker() const
{
    if (!profile)
        return std::nullopt;
    return *profile / alphaSignupMarkerName;
}

bool AlphaSignupRecord::completed() const
{
    const auto file = marker();
    if (!file)
        return false;
    // With an error code, a missing or unreadable marker gives false instead of an exception.
    std::error_code error;
    if (!std::filesystem::is_regular_file(*file, error) || error)
        return false;
    const auto size = std::filesystem::file_size(*file, error);
    return !error && size == 0;
}

std::optional<AlphaSignupRecord> alphaSignupFor(const platform::Bundle& bundle,
    const std::vector<std::string>& arguments, const EnvironmentLookup& environment)
{
    const auto profile = ChromiumProfileLocation::userData(bundle, arguments);
    if (const auto endpoint = parsedURL(bundle.string("PlenixAlphaSignupURL")))
        return AlphaSignupRecord {*endpoint, profile};

    if (environment("PLENIX_TEST_MODE") != "1")
        return std::nullopt;
    bool absoluteProfile = false;
    for (const std::string& argument : arguments)
        absoluteProfile = absoluteProfile || argument.starts_with("--user-data-dir=/");
    if (!absoluteProfile)
        return std::nullopt;
    const auto test = parsedURL(environment("PLENIX_TEST_ALPHA_SIGNUP_URL"));
    // The host is compared as text: any port or path passes, but localhost or https does not.
    if (!test || test->scheme() != QLatin1String("http") || test->host() != QLatin1String("127.0.0.1"))
        return std::nullopt;
    return AlphaSignupRecord {*test, profile};
}

std::vector<std::string> processArgumentVector()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    // A null byte ends each argument, so empty ones survive: a, null, null, b, null gives "a", ""
    // and "b". A file that cannot be opened gives an empty vector.
    while (start < bytes.size()) {
        const auto end = bytes.find('\0', start);
        arguments.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

const std::optional<AlphaSignupRecord>& currentAlphaSignup()
{
    // The static is initialised on the first call only, so later changes to the environment are
    // not seen.
    static const std::optional<AlphaSignupRecord> record = alphaSignupFor(platform::Bundle::main(),
        processArgumentVector(), [](std::string_view name) { return platform::environmentValue(name); });
    return record;
}

} // namespace plenix::launcher
