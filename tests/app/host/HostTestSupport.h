/*
 * Puts a minimal bundle folder on disk and opens it through platform::Bundle, so a test can choose
 * the Info.plist entries being read. The folder lives as long as the object, so a Bundle that
 * still needs its files must not outlive it.
 */
#pragma once

#include "platform/qt/Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace plenix::host::testing {

// A bundle folder in a temporary directory with the given Info.plist entries (raw XML).
class TemporaryBundle {
public:
    explicit TemporaryBundle(const std::string& entries)
    {
        static int counter = 0;
        m_root = std::filesystem::temp_directory_path()
            / ("app-host-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(m_root / "Plenix.app" / "Contents");
        // The unnamed stream closes at the end of this statement, so the plist is complete before
        // bundle() opens it.
        std::ofstream(m_root / "Plenix.app" / "Contents" / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << entries
            << "</dict></plist>\n";
    }
    ~TemporaryBundle() { std::filesystem::remove_all(m_root); }
    // A copy's destructor would remove the folder while the other object still uses it.
    TemporaryBundle(const TemporaryBundle&) = delete;
    TemporaryBundle& operator=(const TemporaryBundle&) = delete;

    platform::Bundle bundle() const
    {
        auto opened = platform::Bundle::atURL(m_root / "Plenix.app");
        EXPECT_TRUE(opened.has_value());
        return std::move(*opened);
    }

private:
    std::filesystem::path m_root;
};

} // namespace plenix::host::testing
