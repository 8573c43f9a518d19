// A library that cannot be opened: each cause told with the file it is about, and no file of
// the library changed by trying. One process per library: a second process never writes.

#include "app/library/store/OpeningDiagnosis.h"
#include "tests/app/library/store/FaultVfs.h"
#include "tests/app/library/store/StoreTesting.h"

#include <functional>
#include <map>
#include <random>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plenix::library::testing {
namespace {

using Cause = OpeningFailure::Cause;

// Reads the whole file in binary. A file that cannot be opened gives an empty string, not an
// error.
std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A library of 200 plenixes, many pages long.
void makeLibrary(const std::filesystem::path& root)
{
    {
        // The store closes at the end of this block, so the schema is in place and its connection
        // gone before the raw one below starts to write.
        auto store = LibraryStore::open(root);
        ASSERT_TRUE(store.has_value());
    }
    RawDatabase db(root / LibraryStore::databaseName);
    for (int index = 0; index < 200; ++index) {
        // Pads the number with zeros to the twelve digits of an id's last group: 7 becomes eleven
        // zeros and a 7, 123 becomes nine zeros and 123.
        const auto id =
            "00000000-0000-4000-8000-" + std::string(12 - std::to_string(index).size(), '0') + std::to_string(index);
        // Names of 300 characters make at least 60000 bytes of payload in 200 rows, enough that
        // cutting the file in half loses pages in use.
        db.exec("INSERT INTO plenixes VALUES('" + id + "', CAST('" + plenixPayload(id, std::string(300, 'n'))
            + "' AS BLOB))");
    }
}

// Every file under the folder with its size and a digest of its bytes; the lock file,
// which holds nothing, aside.
std::map<std::string, std::pair<std::size_t, std::size_t>> contents(const std::filesystem::path& folder)
{
    // The map is sorted by relative path, so two listings compare equal whatever order the folder
    // is walked in. A file that appears or vanishes makes them differ as well as a changed byte.
    std::map<std::string, std::pair<std::size_t, std::size_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != LibraryLock::fileName) {
            const auto bytes = bytesOf(entry.path());
            // std::hash values are comparable only within one run of the program, which is enough
            // for a before and after.
            files.emplace(std::filesystem::relative(entry.path(), folder).string(),
                std::pair(bytes.size(), std::hash<std::string> {}(bytes)));
        }
    }
    return files;
}

// A child process that holds the library open until the returned function is called.
std::function<void()> holdInAnotherProcess(const std::filesystem::path& root)
{
    // ready carries one byte from the child once it has tried to open the library. finish carries
    // one byte back when the child may end.
    int ready[2];
    int finish[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    // The child leaves through _exit, so it never returns into the test runner and does not run
    // the store's destructor. The end of the process is what frees the library.
    if (child == 0) {
        auto store = LibraryStore::open(root);
        const char opened = store ? 1 : 0;
        [[maybe_unused]] auto written = ::write(ready[1], &opened, 1);
        char byte;
        // Blocks here with the store still in scope, which keeps the library held.
        [[maybe_unused]] auto read = ::read(finish[0], &byte, 1);
        ::_exit(0);
    }
    char opened = 0;
    // Waiting for this byte makes sure the child has the library before the caller goes on.
    // Without it the caller's own opening could win the race.
    EXPECT_EQ(::read(ready[0], &opened, 1), 1);
    EXPECT_EQ(opened, 1);
    // Call the function exactly once: it wakes the child and then waits for it to exit, so the
    // library is free when it returns. Nothing else ends the child, because it holds its own copy
    // of the writing end and would not see the pipe close.
    return [child, finish] {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(finish[1], &byte, 1);
        int status = 0;
        ::waitpid(child, &status, 0);
    };
}

// The cause and line of an opening, run as another user when this one is the
// superuser, for whom no folder is read-only.
std::pair<int, std::string> openAsOrdinaryUser(const std::filesystem::path& root)
{
    int result[2];
    EXPECT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Done in the child because giving up the superuser's rights cannot be undone, and the
        // test process still needs its own.
        if (::geteuid() == 0) {
            // The group is changed before the user, since after setuid the process no longer has
            // the right to change its group. If a step fails the child exits without writing, and
            // the caller gets -1 with an empty line.
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(2);
        }
        auto store = LibraryStore::open(root);
        // The answer is the cause as a number, a newline and the description. A library that did
        // open gives "-1" with no newline.
        std::string line = store ? std::string("-1")
                                 : std::to_string(int(diagnoseOpening(root, store.error()).cause)) + "\n"
                + diagnoseOpening(root, store.error()).description();
        [[maybe_unused]] auto written = ::write(result[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(result[1]);
    // Reads until the pipe is closed at the other end, which is why this process first closes its
    // own writing end. Emptying the pipe before waitpid also means the child cannot hang on a full
    // one.
    std::string text;
    char buffer[512];
    for (ssize_t count; (count = ::read(result[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(count));
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only a failed opening sends a newline, so text without one covers both a library that opened
    // and a child that stopped early.
    const auto newline = text.find('\n');
    if (newline == std::string::npos)
        return {-1, text};
    return {std::stoi(text.substr(0, newline)), text.substr(newline + 1)};
}

class StoreOpeningFailureTest : public StoreTest { };

TEST_F(StoreOpeningFailureTest, EachCauseIsToldWithTheLibraryPathAndNoFileChanges)
{
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    const struct {
        const char* name;
        // Gets an empty root and leaves in it the state that the opening is to fail on.
        std::function<void(const std::filesystem::path& root)> prepare;
        Cause cause;
        std::string_view lineStart;
    } rows[] =
        {
            {"random bytes",
                [&](const std::filesystem::path& root) {
        std::string bytes(8192, '\0');
        for (auto& byte : bytes)
            byte = char(random());
        std::ofstream(root / LibraryStore::databaseName, std::ios::binary) << bytes;
             },
                Cause::notALibraryFile, "This is not a Plenix library file: "},
            {"a newer version",
                [](const std::filesystem::path& root) {
        makeLibrary(root);
        // The raw connection is a temporary and closes at the end of this statement, before the
        // listing of files is taken.
        RawDatabase(root / LibraryStore::databaseName).exec("UPDATE library_version SET version=9");
             },
                Cause::newerVersion, "The library is from a newer version of Plenix: "},
      {"a directory in its place",
          [](const std::filesystem::path& root) {
        // The inner folder makes the directory in the database's place a non-empty one.
        std::filesystem::create_directories(root / LibraryStore::databaseName / "inside");
       },
          Cause::notALibraryFile, "This is not a Plenix library file: "},
        {"a file cut short",
            [](const std::filesystem::path& root) {
        makeLibrary(root);
        const auto file = root / LibraryStore::databaseName;
        // The first half keeps the SQLite header, so the file is still recognised as a database
        // and is reported as damaged, not as something other than a library.
        std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
         },
            Cause::damaged, "The library file is damaged: "},
        };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        row.prepare(root_);
        // Taken after prepare(), so the comparison at the end of the pass covers the attempt to
        // open and the diagnosis, and nothing else.
        const auto before = contents(root_);
        auto store = LibraryStore::open(root_);
        ASSERT_FALSE(store.has_value());
        const auto found = diagnoseOpening(root_, store.error());
        EXPECT_EQ(found.cause, row.cause) << found.description();
        // rfind with position 0 finds a match only at the very start, so this checks the line's
        // beginning and the path after it and leaves the rest open.
        EXPECT_EQ(found.description().rfind(std::string(row.lineStart) + databaseFile().string(), 0), 0u)
            << found.description();
        EXPECT_EQ(contents(root_), before);
    }
}

TEST_F(StoreOpeningFailureTest, AnEmptyFileIsANewLibrary)
{
    // A file of zero bytes is a valid empty database to SQLite, so it takes the path of a new
    // library and not that of a foreign file.
    std::ofstream(databaseFile()).close();
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->revision().value_or(-1), 0);
}

TEST_F(StoreOpeningFailureTest, AReadOnlyFolderIsNotWritableAndKeepsItsFile)
{
    makeLibrary(root_);
    const auto before = contents(root_);
    // Takes away write permission for everyone but leaves read and execute, so another user can
    // still enter the folder and read the library.
    std::filesystem::permissions(root_,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec | std::filesystem::perms::group_read
            | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
            | std::filesystem::perms::others_exec);
    const auto [cause, line] = openAsOrdinaryUser(root_);
    // Write permission is given back before the checks, since files cannot be removed from a
    // folder without it.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all);
    EXPECT_EQ(cause, int(Cause::notWritable)) << line;
    EXPECT_EQ(line.rfind("The library is not writable: " + root_.string(), 0), 0u) << line;
    EXPECT_EQ(contents(root_), before);
}

TEST_F(StoreOpeningFailureTest, AFullDiskIsToldAsSuch)
{
    FaultVfs faults;
    // The faulty file system must be the default before the store opens, because a connection
    // takes its file system at opening. It is reset before the first assertion, which would
    // otherwise leave the test early with the default still replaced.
    faults.setDefault(true);
    faults.arm(FaultVfs::Operation::write, 1, SQLITE_FULL, FaultVfs::Mode::crash);
    auto store = LibraryStore::open(root_);
    faults.setDefault(false);
    ASSERT_FALSE(store.has_value());
    const auto found = diagnoseOpening(root_, store.error());
    EXPECT_EQ(found.cause, Cause::diskFull) << found.description();
    // The part in brackets is SQLite's own text for SQLITE_FULL.
    EXPECT_EQ(found.description(), "The disk is full: " + databaseFile().string() + " (database or disk is full)");
}

TEST_F(StoreOpeningFailureTest, ALibraryOpenInAnotherProcessIsRefusedBeforeItsFileIsTouched)
{
    makeLibrary(root_);
    const auto release = holdInAnotherProcess(root_);
    // Read only after the other process has opened the library, so whatever that opening wrote is
    // already in the bytes to compare.
    const auto before = bytesOf(databaseFile());
    auto refused = LibraryStore::open(root_);
    ASSERT_FALSE(refused.has_value());
    const auto found = diagnoseOpening(root_, refused.error());
    EXPECT_EQ(found.cause, Cause::openElsewhere);
    EXPECT_EQ(found.description().rfind("The library is open in another Plenix: " + databaseFile().string(), 0), 0u);
    // Compared inside EXPECT_TRUE so that a failure does not print the whole binary file.
    EXPECT_TRUE(bytesOf(databaseFile()) == before);

    // Stores of one process share the lock; once the other process ends, it is free.
    release();
    auto first = openStore();
    auto second = openStore();
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
}

} // namespace
} // namespace plenix::library::testing
