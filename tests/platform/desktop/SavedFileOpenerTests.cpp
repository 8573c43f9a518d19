#include "platform/desktop/SavedFileOpener.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace plenix::platform {
namespace {

TEST(SavedFileOpener, FilesThatCouldRunAreNeverOpened)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root = folder.path().toStdString();
    struct Case {
        const char* name;
        const char* bytes;
        bool executable;
        bool mayRun;
    };
    const Case cases[] = {
        {"report.pdf", "%PDF-1.7", false, false},
        {"notes.txt", "plain words", false, false},
        {"install.sh", "#!/bin/sh\necho hi\n", false, true},
        {"tool",
            "\x7f"
            "ELF\x02\x01",
            false, true},
        {"run.bin", "anything", true, true},
        {"Launcher.DESKTOP", "[Desktop Entry]\n", false, true},
        {"app.desktop", "[Desktop Entry]\n", false, true},
        {"setup.exe", "MZ\x90", false, true},
        {"tool.jar", "PK\x03\x04", false, true},
        {"script.py", "import os\n", false, true},
        {"build.rb", "puts 1\n", false, true},
        {"run.pl", "print 1;\n", false, true},
        {"photo.png", "\x89PNG\r\n\x1a\n", false, false},
    };
    for (const Case& c : cases) {
        const auto path = root / c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (c.executable)
            std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        EXPECT_EQ(mayRunWhenOpened(path), c.mayRun) << c.name;
    }
    // A file that is not there is not handed to the opener either.
    EXPECT_TRUE(mayRunWhenOpened(root / "gone.txt"));
}

} // namespace
} // namespace plenix::platform
