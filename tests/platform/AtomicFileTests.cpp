// Files written whole or not at all: replaced in one step with the usual mode, and a failure
// that names the file and leaves nothing behind.

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace plenix::platform {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plenix-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())); }

    fs::path folder;
};

TEST_F(AtomicFileTest, AFileIsWrittenAndReplacedWholeWithTheUsualMode)
{
    const fs::path file = folder / "summary.json";
    ASSERT_EQ(writeFileAtomically(file, "{\"a\":1}\n"), std::nullopt);
    EXPECT_EQ(read(file), "{\"a\":1}\n");
    ASSERT_EQ(writeFileAtomically(file, std::string(100000, 'x')), std::nullopt);
    EXPECT_EQ(read(file), std::string(100000, 'x'));
    ASSERT_EQ(writeFileAtomically(file, ""), std::nullopt);
    EXPECT_EQ(read(file), "");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "not the temporary's private mode";
    EXPECT_EQ(entries(), 1u) << "no temporary is left beside it";
}

TEST_F(AtomicFileTest, AFailureNamesTheFileAndLeavesNothing)
{
    const fs::path missing = folder / "absent" / "summary.json";
    const auto failed = writeFileAtomically(missing, "x");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->rfind(missing.string() + ": ", 0), 0u) << *failed;
    EXPECT_FALSE(fs::exists(missing.parent_path())) << "the folder is never created";

    // A folder in the file's place: the rename fails, and the temporary goes with it.
    const fs::path taken = folder / "taken";
    fs::create_directories(taken / "inside");
    EXPECT_TRUE(writeFileAtomically(taken, "x"));
    EXPECT_TRUE(fs::is_directory(taken));
    EXPECT_EQ(entries(), 1u);
}

} // namespace
} // namespace plenix::platform
