/*
 * Builds throwaway application bundles on disk for the launcher tests. A TemporaryFolder owns a
 * unique folder, and writeFile and makeBundle fill it with files that disappear together with it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace plenix::launcher::testing {

// A temporary folder removed with the fixture.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // mkdtemp replaces the X characters in place, so it needs this writable string rather than
        // a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "plenix-launcher-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder()
    {
        // The error_code overload reports trouble without throwing, which matters in a destructor.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Creates missing parent folders and replaces an existing file, so callers can write deep paths in
// any order.
inline void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Writes Name.app/Contents/Info.plist with the given string keys.
inline std::filesystem::path makeBundle(const std::filesystem::path& url,
    const std::map<std::string, std::string>& keys)
{
    // Keys and values go into the XML as they are, so they must hold no markup characters such as
    // & or <.
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : keys)
        plist += "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
    plist += "</dict>\n</plist>\n";
    writeFile(url / "Contents" / "Info.plist", plist);
    return url;
}

} // namespace plenix::launcher::testing
