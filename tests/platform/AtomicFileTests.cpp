// Files written whole or not at all: replaced in one step with the usual mode, and a failure
// that names the file and leaves nothing behind.

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plenix::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own, so a temporary left behind shows up as an extra
// entry.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plenix-atomic-XXXXXX").string();
        // mkdtemp replaces the X's in place, which is why it gets the writable string; pattern
        // holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts direct children only, so a folder that has another one inside it still counts as one.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, AFileIsWrittenAndReplacedWholeWithTheUsualMode)
{
    const fs::path file = folder / "summary.json";
    ASSERT_TRUE(writeFileAtomically(file, "{\"a\":1}\n"));
    EXPECT_EQ(read(file), "{\"a\":1}\n");
    // The contents grow from 8 bytes to 100000 and then shrink to none, so a replacement that kept
    // the tail of the longer text would be noticed.
    ASSERT_TRUE(writeFileAtomically(file, std::string(100000, 'x')));
    EXPECT_EQ(read(file), std::string(100000, 'x'));
    ASSERT_TRUE(writeFileAtomically(file, ""));
    EXPECT_EQ(read(file), "");
    struct stat info { };
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type, which stat reports in the same
    // field.
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "not the temporary's private mode";
    EXPECT_EQ(entries(), 1u) << "no temporary is left beside it";
}

TEST_F(AtomicFileTest, AFailureNamesTheFileAndLeavesNothing)
{
    const fs::path missing = folder / "absent" / "summary.json";
    const auto failed = writeFileAtomically(missing, "x");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().path, missing.string());
    EXPECT_EQ(failed.error().code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(failed.error().pathFirst(), missing.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(missing.parent_path())) << "the folder is never created";

    // A folder in the file's place: the rename fails, and the temporary goes with it.
    const fs::path taken = folder / "taken";
    fs::create_directories(taken / "inside");
    EXPECT_FALSE(writeFileAtomically(taken, "x"));
    EXPECT_TRUE(fs::is_directory(taken));
    // The one entry is the folder taken itself; a count of 2 would mean the temporary is still
    // there.
    EXPECT_EQ(entries(), 1u);
}

// The real calls, each one written down by name; the chosen step fails with EIO instead.
class RecordingCalls : public FileCalls {
public:
    // Built without arguments, it matches no step, so all calls go through and are only recorded.
    explicit RecordingCalls(std::string failing = {}, int code = EIO)
        : m_failing(std::move(failing))
        , m_code(code)
    {
    }
    // Holds the steps in call order, refused ones included, since refused() records a step before
    // deciding on it.
    std::vector<std::string> steps;

    int makeTemporary(std::string& pattern) override
    {
        if (refused("create"))
            return -1;
        // The descriptor is remembered because sync and close receive only a number, and have to
        // tell the temporary from its folder to record the right step.
        m_file = FileCalls::makeTemporary(pattern);
        return m_file;
    }
    ssize_t write(int fd, const char* data, std::size_t size) override
    {
        return refused("write") ? -1 : FileCalls::write(fd, data, size);
    }
    int setMode(int fd, mode_t mode) override { return refused("mode") ? -1 : FileCalls::setMode(fd, mode); }
    int sync(int fd) override { return refused(fd == m_file ? "sync file" : "sync folder") ? -1 : FileCalls::sync(fd); }
    int close(int fd) override
    {
        // The folder's descriptor may take the closed file's number.
        const bool file = fd == m_file;
        m_file = file ? -1 : m_file;
        // A refusal skips the real close, so the descriptor is still open at this point and has to
        // be closed below.
        const int closed = refused(file ? "close file" : "close folder") ? -1 : FileCalls::close(fd);
        if (closed != 0)
            FileCalls::close(fd); // a failed close still releases the descriptor
        return closed;
    }
    int rename(const std::string& from, const std::string& to) override
    {
        return refused("rename") ? -1 : FileCalls::rename(from, to);
    }
    // Recorded but never refused, unlike the other steps. The tests count the folder's entries
    // after a failure, so this removal has to reach the disk.
    int unlink(const std::string& path) override
    {
        steps.push_back("unlink");
        return FileCalls::unlink(path);
    }
    int openFolder(const std::string& path) override
    {
        return refused("open folder") ? -1 : FileCalls::openFolder(path);
    }

private:
    // Records the step and tells whether it is the chosen one. errno is set last, just before the
    // override returns -1, because that is where the caller looks for the reason, as after a real
    // system call.
    bool refused(const std::string& step)
    {
        steps.push_back(step);
        if (step != m_failing)
            return false;
        errno = m_code;
        return true;
    }
    std::string m_failing;
    int m_code;
    int m_file = -1;
};

TEST_F(AtomicFileTest, TheDataIsSyncedBeforeTheRenameAndTheFolderAfterIt)
{
    const fs::path file = folder / "summary.json";
    // This write uses the real calls, so the recorded one below replaces an existing file instead
    // of creating it.
    ASSERT_TRUE(writeFileAtomically(file, "old"));
    RecordingCalls calls;
    ASSERT_TRUE(writeFileAtomically(file, "new", 0644, calls));
    // The comparison is exact: an unlink after success, a second write or a changed order all fail
    // it.
    EXPECT_EQ(calls.steps,
        (std::vector<std::string> {"create", "write", "mode", "sync file", "close file", "rename", "open folder",
            "sync folder", "close folder"}));

    // A power cut after any step: unsynced data may be lost (a renamed file can come back empty),
    // and a rename may be undone until its folder is synced. Every outcome is the old file or the
    // whole new one.
    for (std::size_t cut = 0; cut <= calls.steps.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " steps");
        bool dataSynced = false;
        bool renamed = false;
        bool renameSynced = false;
        for (std::size_t i = 0; i < cut; ++i) {
            const std::string& step = calls.steps[i];
            dataSynced = dataSynced || step == "sync file";
            renamed = renamed || step == "rename";
            // A folder sync counts only once the rename has happened, since an earlier one could
            // not have made the rename last.
            renameSynced = renameSynced || (renamed && step == "sync folder");
        }
        std::vector<std::string> outcomes;
        // After 6 steps the rename is done but not synced, so both old and new are possible; after
        // 8 the folder is synced and only new remains. If the rename came before the file sync, a
        // cut between them would add an empty outcome and fail the check.
        if (!renameSynced)
            outcomes.push_back("old");
        if (renamed)
            outcomes.push_back(dataSynced ? "new" : "");
        for (const std::string& outcome : outcomes)
            EXPECT_TRUE(outcome == "old" || outcome == "new") << "a reader could find \"" << outcome << "\"";
    }
}

TEST_F(AtomicFileTest, AFolderThatCannotBeSyncedAtAllIsNoFailure)
{
    struct Case {
        const char* step;
        int code;
    };
    // The error code decides, not the step alone: the same two steps failing with EIO are expected
    // to be reported in the next test. Here the new contents are in place and the write counts as
    // done.
    const std::vector<Case> cases {{"open folder", EACCES}, {"sync folder", EINVAL}, {"sync folder", ENOTSUP},
        {"sync folder", EPERM}};
    const fs::path file = folder / "summary.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.code));
        // A fresh object for each case starts with no recorded steps and no remembered descriptor.
        RecordingCalls calls(c.step, c.code);
        EXPECT_TRUE(writeFileAtomically(file, "new", 0644, calls));
        EXPECT_EQ(read(file), "new");
    }
}

TEST_F(AtomicFileTest, AFailureAtEveryStepIsReportedAndLeavesNoTemporary)
{
    struct Case {
        const char* step;
        const char* contents; // what the file holds afterwards
    };
    const std::vector<Case> cases {
        {"create", "old"},
        {"write", "old"},
        {"mode", "old"},
        {"sync file", "old"},
        {"close file", "old"},
        {"rename", "old"},
        // Renamed already: the new contents are in place, but not known to outlast a power cut.
        {"open folder", "new"},
        {"sync folder", "new"},
    };
    const fs::path file = folder / "summary.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Puts the old contents back for each case, because the open folder case leaves the new
        // ones in the file.
        ASSERT_TRUE(writeFileAtomically(file, "old"));
        RecordingCalls calls(c.step);
        const auto failed = writeFileAtomically(file, "new", 0644, calls);
        ASSERT_FALSE(failed) << "reported as written";
        // The failure has to name the requested file, not the temporary that most of the refused
        // calls were working on.
        EXPECT_EQ(failed.error(), (FileSystemFailure {file.string(), std::error_code(EIO, std::generic_category())}));
        EXPECT_EQ(failed.error().pathFirst(), file.string() + ": Input/output error");
        EXPECT_EQ(read(file), c.contents);
        EXPECT_EQ(entries(), 1u) << "a temporary is left beside the file";
    }
}

} // namespace
} // namespace plenix::platform
