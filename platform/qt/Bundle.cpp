/*
 * Finds an application bundle on disk and loads its Info.plist into a dictionary that later
 * lookups read. atURL does the checking and parsing, while main derives the location from the
 * running executable and falls back to an empty dictionary when atURL fails. The stored path goes
 * through standardizedPath first, so that two bundles can be compared by location.
 */
#include "platform/qt/Bundle.h"

#include "platform/Paths.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace plenix::platform {

Bundle::Bundle(std::filesystem::path url, PlistValue info)
    : m_url(std::move(url))
    , m_info(std::move(info))
{
}

std::expected<Bundle, BundleError> Bundle::atURL(const std::filesystem::path& url)
{
    std::error_code error;
    // The error_code overloads do not throw; a failed query reads as false and so as a missing
    // directory.
    if (!std::filesystem::is_directory(url, error))
        return std::unexpected(BundleError::missing);
    const auto plist = url / "Contents" / "Info.plist";
    if (!std::filesystem::exists(plist, error))
        return Bundle(standardizedPath(url), PlistValue {PlistDict {}});
    // A directory opens as a stream that reads nothing; it is not an empty file.
    if (!std::filesystem::is_regular_file(plist, error))
        return std::unexpected(BundleError::unreadable);
    std::ifstream in(plist, std::ios::binary);
    if (!in)
        return std::unexpected(BundleError::unreadable);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::unexpected(BundleError::unreadable);
    // An empty file gives empty text, which fails to parse and is malformed. So is a valid
    // property list whose root is not a dictionary.
    auto info = parsePlist(bytes.str());
    if (!info || info->dict() == nullptr)
        return std::unexpected(BundleError::malformed);
    return Bundle(standardizedPath(url), std::move(*info));
}

std::optional<std::filesystem::path> Bundle::bundleURLForExecutable(const std::filesystem::path& executable)
{
    const auto macos = executable.parent_path();
    const auto contents = macos.parent_path();
    // Works on the path's text alone, without touching the disk: "/opt/A.app/Contents/MacOS/a"
    // gives "/opt/A.app".
    if (macos.filename() != "MacOS" || contents.filename() != "Contents")
        return std::nullopt;
    return contents.parent_path();
}

Bundle Bundle::main()
{
    const auto executable = executablePath().value_or(std::filesystem::current_path());
    if (const auto url = bundleURLForExecutable(executable)) {
        if (auto bundle = atURL(*url))
            return std::move(*bundle);
        return Bundle(standardizedPath(*url), PlistValue {PlistDict {}});
    }
    return Bundle(standardizedPath(executable.parent_path()), PlistValue {PlistDict {}});
}

std::optional<std::string> Bundle::string(std::string_view key) const
{
    // A missing key and a value of another type both give none.
    const auto* value = object(key);
    if (value == nullptr || value->string() == nullptr)
        return std::nullopt;
    return *value->string();
}

std::filesystem::path standardizedPath(const std::filesystem::path& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    // This works on the text only, so symbolic links stay unresolved: "/a/x/../b/" becomes "/a/b/"
    // and then "/a/b" below.
    auto normal = absolute.lexically_normal();
    // "a/b/" and "a/b" name one directory.
    if (normal.has_filename() == false && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

} // namespace plenix::platform
