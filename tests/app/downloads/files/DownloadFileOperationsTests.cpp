/*
 * Follows a download from its staged file to its final name, on real files in a temporary folder.
 * Preparing makes a private staging directory on the download folder's mount, the test writes the
 * bytes there, placing moves the file to a free name and records its origin, and cleaning up
 * removes the staging directory. The file's identity ties the steps together: it is read before
 * placing, kept in the result and checked again before a saved file is acted on. System calls go
 * through a replaceable writer, so a test can swap one to provoke a race or an error.
 */
#include "app/downloads/files/DownloadFileOperations.h"

#include "DownloadTestFolders.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <thread>

namespace plenix::downloads {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// Reads the attribute of the path itself, as lgetxattr doesn't follow a symbolic link. A missing
// attribute and a value over 4096 bytes both come back as null. The value has no closing zero, so
// the returned size sets the string's length.
std::optional<std::string> origin(const std::filesystem::path& file)
{
    char value[4096];
    const ssize_t size = ::lgetxattr(file.c_str(), DownloadFileOperations::originAttribute, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

// Keeps the lines written to the downloads log.
class DownloadLogLines final : public platform::LogSink {
public:
    // Installs itself for the whole process, and the destructor sets null rather than the earlier
    // sink, so only one can be in use at a time.
    DownloadLogLines() { platform::setLogSink(this); }
    ~DownloadLogLines() override { platform::setLogSink(nullptr); }
    bool isEnabled(const platform::Log::Category&, platform::LogLevel) override { return true; }
    void write(const platform::Log::Category& category, platform::LogLevel, std::string_view message) override
    {
        if (category.category == "Downloads")
            lines.emplace_back(message);
    }
    std::vector<std::string> lines;
};

class DownloadFileOperationsTest : public ::testing::Test {
protected:
    // Staging under a cache folder on the same mount as the download folder, so that
    // moving the download folder away leaves the staged file where it was.
    DownloadFileOperations operations(DownloadFileWriter writer = DownloadFileWriter::system())
    {
        DownloadFileOperations::Options options;
        options.writer = std::move(writer);
        options.cacheHome = cache;
        return DownloadFileOperations(std::move(options));
    }

    // Prepares `name` in the download folder and writes the engine's bytes to its staged file.
    DownloadDestination staged(DownloadFileOperations& files, const std::string& name, const std::string& bytes = "new")
    {
        auto destination = files.prepare(downloads, name);
        // The text after << is built only when the check fails, so error() isn't called on a
        // successful result.
        EXPECT_TRUE(destination) << describe(destination.error());
        writeFile(destination->stagedFile, bytes);
        return *destination;
    }

    // Reads the identity right before placing, so whatever is staged by then counts as the file to
    // publish. A test about a swapped file has to read the identity earlier and call place itself.
    DownloadResult<SavedDownloadFile> publish(DownloadFileOperations& files, const DownloadDestination& destination,
        std::optional<std::string> source = std::nullopt)
    {
        const auto identity = DownloadFileIdentity::at(destination.stagedFile);
        if (!identity)
            return std::unexpected(identity.error());
        return files.place(destination, source, *identity);
    }

    // Declared before the two folders, which are made inside it during construction. Other users
    // can reach it, as the tests that drop privilege need.
    TempFolder temp {testing::reachableByOthers()};
    std::filesystem::path downloads = temp.folder("Downloads");
    std::filesystem::path cache = temp.folder("cache");
};

TEST_F(DownloadFileOperationsTest, PublishingTakesTheNextFreeNumberAndNeverOverwrites)
{
    // The number goes before the last extension only, so archive.tar.gz becomes archive.tar
    // (2).gz, and a name without an extension takes it at the end. With report.pdf and report
    // (2).pdf taken, the next is 3.
    struct Row {
        std::string name;
        std::vector<std::string> existing;
        std::string published;
    };
    const std::vector<Row> rows {
        {"report.pdf", {}, "report.pdf"},
        {"report.pdf", {"report.pdf", "report (2).pdf"}, "report (3).pdf"},
        {"README", {"README"}, "README (2)"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (2).gz"},
    };
    for (const Row& row : rows) {
        std::filesystem::remove_all(downloads);
        std::filesystem::create_directory(downloads);
        for (const std::string& name : row.existing)
            writeFile(downloads / name, "old " + name);
        auto files = operations();
        const auto destination = staged(files, row.name);
        const auto saved = publish(files, destination);
        ASSERT_TRUE(saved) << describe(saved.error());
        EXPECT_EQ(saved->url, downloads / row.published) << row.name;
        EXPECT_EQ(saved->folder, downloads);
        EXPECT_EQ(readFile(saved->url), "new");
        // The staged file is moved, not copied, so cleanUp finds only the directory and must still
        // succeed.
        EXPECT_FALSE(std::filesystem::exists(destination.stagedFile));
        for (const std::string& name : row.existing)
            EXPECT_EQ(readFile(downloads / name), "old " + name);
        EXPECT_TRUE(files.cleanUp(destination));
        EXPECT_FALSE(std::filesystem::exists(destination.stagedFile.parent_path()));
    }
}

TEST_F(DownloadFileOperationsTest, ANameTakenByAnotherThreadBetweenAttemptsIsNeverOverwritten)
{
    writeFile(downloads / "report.pdf", "first");
    auto writer = DownloadFileWriter::system();
    int attempts = 0;
    // The capture copies the system function before the assignment replaces it, so the wrapper can
    // pass calls on. The first call finds report.pdf taken, the second finds report (2).pdf just
    // written by the thread, and the third gets report (3).pdf. A search for a free name made
    // ahead of the rename would miss the second one.
    writer.renameNoReplace = [system = writer.renameNoReplace, &attempts, this](const std::filesystem::path& from,
                                 int folder, const char* name) {
        if (attempts++ == 1) // just before the second candidate is tried
            std::thread([this] { writeFile(downloads / "report (2).pdf", "theirs"); }).join();
        return system(from, folder, name);
    };
    auto files = operations(std::move(writer));
    const auto saved = publish(files, staged(files, "report.pdf"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->url.filename(), "report (3).pdf");
    EXPECT_EQ(readFile(downloads / "report (2).pdf"), "theirs");
    EXPECT_EQ(readFile(downloads / "report.pdf"), "first");
}

TEST_F(DownloadFileOperationsTest, WithoutAnExclusiveRenameAHardLinkPlacesTheFile)
{
    writeFile(downloads / "report.pdf", "first");
    auto writer = DownloadFileWriter::system();
    // EINVAL is what a file system answers when it doesn't support the no-replace flag. Making a
    // hard link also fails on an existing name, so the fallback moves on to (2) and leaves the
    // first file alone.
    writer.renameNoReplace = [](const std::filesystem::path&, int, const char*) { return EINVAL; };
    auto files = operations(std::move(writer));
    const auto destination = staged(files, "report.pdf");
    const auto saved = publish(files, destination);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->url.filename(), "report (2).pdf");
    EXPECT_EQ(readFile(downloads / "report.pdf"), "first");
    // A hard link gives the file a second name, so the staged one has to be removed afterwards.
    // Both names share the inode, which keeps the identity the same.
    EXPECT_FALSE(std::filesystem::exists(destination.stagedFile));
    EXPECT_EQ(DownloadFileIdentity::at(saved->url), saved->identity);
}

TEST_F(DownloadFileOperationsTest, AFolderChangedAfterPreparationFailsPublicationAndKeepsTheStagedFile)
{
    // apply runs between preparing and placing, with the folder's path and a place to move it to.
    // A path that now holds another folder or a link gives noSuchFile; a path that is gone gives
    // ENOENT.
    struct Row {
        std::string change;
        std::function<void(const std::filesystem::path&, const std::filesystem::path&)> apply;
        DownloadFileError error;
    };
    const std::vector<Row> rows {
        {"replaced",
            [](const std::filesystem::path& folder, const std::filesystem::path& away) {
        std::filesystem::rename(folder, away);
        std::filesystem::create_directory(folder);
         },
            DownloadFileError::of(DownloadFileCode::noSuchFile)},
        {"linked",
            [](const std::filesystem::path& folder, const std::filesystem::path& away) {
        std::filesystem::rename(folder, away);
        // The link gets a real folder as its target, so placing has to notice the link itself and
        // not just a missing folder.
        std::filesystem::create_directory(away / "other");
        std::filesystem::create_directory_symlink(away / "other", folder);
         },
            DownloadFileError::of(DownloadFileCode::noSuchFile)},
        {"moved",
            [](const std::filesystem::path& folder, const std::filesystem::path& away) {
        std::filesystem::rename(folder, away);
         },
            DownloadFileError::posixError(ENOENT)},
        {"deleted",
            [](const std::filesystem::path& folder, const std::filesystem::path&) {
        std::filesystem::remove_all(folder);
         },
            DownloadFileError::posixError(ENOENT)},
        };
    for (const Row& row : rows) {
        std::filesystem::remove_all(downloads);
        // A filled folder left here by an earlier row would make the next rename fail.
        std::filesystem::remove_all(temp / "away");
        std::filesystem::create_directory(downloads);
        auto files = operations();
        const auto destination = staged(files, "report.pdf");
        // A file staged inside the folder would move away with it, and the check that it is kept
        // couldn't find it.
        ASSERT_NE(destination.stagedFile.parent_path().parent_path(), downloads) << "staged inside the folder";
        row.apply(downloads, temp / "away");
        const auto saved = publish(files, destination);
        ASSERT_FALSE(saved) << row.change;
        EXPECT_EQ(saved.error(), row.error) << row.change << ": " << describe(saved.error());
        EXPECT_EQ(readFile(destination.stagedFile), "new") << row.change;
        EXPECT_TRUE(files.cleanUp(destination));
        // Takes away the link, not its target, and also the empty folder of the first row. It does
        // nothing when the path is gone.
        std::filesystem::remove(downloads); // a symbolic link
    }
}

TEST_F(DownloadFileOperationsTest, OnlyAnHttpSourceIsRecordedAndAnExistingOriginIsKept)
{
    // The scheme matches in either case, but the address is stored as given. A blob: address
    // counts by its own scheme, not by the https inside it. before is set on the staged file,
    // ahead of placing.
    struct Row {
        std::optional<std::string> source;
        std::optional<std::string> before;
        std::optional<std::string> after;
    };
    const std::vector<Row> rows {
        {"https://example.test/a.pdf", std::nullopt, "https://example.test/a.pdf"},
        {"HTTP://example.test/a.pdf", std::nullopt, "HTTP://example.test/a.pdf"},
        {"ftp://example.test/a.pdf", std::nullopt, std::nullopt},
        {"blob:https://example.test/1", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {"https://example.test/new", "https://example.test/old", "https://example.test/old"},
    };
    for (const Row& row : rows) {
        auto files = operations();
        const auto destination = staged(files, "a.pdf");
        if (row.before) {
            ASSERT_EQ(::lsetxattr(destination.stagedFile.c_str(), DownloadFileOperations::originAttribute,
                          row.before->data(), row.before->size(), 0),
                0);
        }
        const auto saved = publish(files, destination, row.source);
        ASSERT_TRUE(saved);
        EXPECT_EQ(origin(saved->url), row.after) << row.source.value_or("(none)");
        std::filesystem::remove(saved->url);
        (void)files.cleanUp(destination);
    }
}

TEST_F(DownloadFileOperationsTest, AFileSystemWithoutUserAttributesStillGetsTheDownload)
{
    // The answers differ in sign: hasOrigin gives a negative errno on failure and 0 for no origin,
    // while writeOrigin gives a positive errno.
    struct Row {
        std::string writerAnswer;
        int hasOrigin;
        int writeOrigin;
    };
    const std::vector<Row> rows {
        {"no user attributes (tmpfs)", -ENOTSUP, ENOTSUP},
        {"address too long", 0, E2BIG},
        {"no room for attributes", 0, ENOSPC},
    };
    for (const Row& row : rows) {
        auto writer = DownloadFileWriter::system();
        int writes = 0;
        writer.hasOrigin = [&row](const std::filesystem::path&) { return row.hasOrigin; };
        writer.writeOrigin = [&row, &writes](const std::filesystem::path&, std::string_view) {
            ++writes;
            return row.writeOrigin;
        };
        auto files = operations(std::move(writer));
        DownloadLogLines log;
        // Two files in one folder tell a log line per folder from one per file.
        for (const std::string name : {"a.pdf", "b.pdf"}) {
            const auto saved = publish(files, staged(files, name), "https://example.test/" + name);
            ASSERT_TRUE(saved) << row.writerAnswer << ": " << describe(saved.error());
            EXPECT_EQ(readFile(saved->url), "new");
            EXPECT_EQ(origin(saved->url), std::nullopt);
        }
        // When the question for an existing origin fails, no write is tried. Otherwise it is tried
        // for both files, even though the first one failed.
        EXPECT_EQ(writes, row.hasOrigin < 0 ? 0 : 2) << row.writerAnswer;
        EXPECT_EQ(log.lines.size(), 1u) << row.writerAnswer << ": once per folder";
        std::filesystem::remove_all(downloads);
        std::filesystem::create_directory(downloads);
    }
}

TEST_F(DownloadFileOperationsTest, AStagedFileThatChangedIsNotPublished)
{
    auto files = operations();
    const auto destination = staged(files, "a.pdf");
    const auto identity = DownloadFileIdentity::at(destination.stagedFile);
    ASSERT_TRUE(identity);
    // Made before the staged file goes, so it cannot reuse its inode.
    writeFile(temp / "other", "other");
    std::filesystem::rename(temp / "other", destination.stagedFile);
    // Called directly with the earlier identity; publish would read that of the new file and
    // accept it.
    const auto saved = files.place(destination, std::nullopt, *identity);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), DownloadFileError::of(DownloadFileCode::noSuchFile));
    EXPECT_TRUE(std::filesystem::is_empty(downloads));
}

TEST_F(DownloadFileOperationsTest, StagingStaysOnTheFolderMount)
{
    auto files = operations();
    const auto beside = files.prepare(downloads, "a.pdf");
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->stagedFile.parent_path().parent_path(), cache);
    EXPECT_EQ(beside->name, "a.pdf");
    EXPECT_FALSE(std::filesystem::exists(beside->stagedFile));
    // Only the owner may enter the staging directory. The mask drops special bits such as
    // set-group-ID, which a new directory can inherit from its parent.
    EXPECT_EQ(std::filesystem::status(beside->stagedFile.parent_path()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);

    // /proc is always another mount: the staging directory goes, hidden, into the folder.
    DownloadFileOperations::Options options;
    options.cacheHome = "/proc";
    DownloadFileOperations elsewhere(std::move(options));
    const auto inside = elsewhere.prepare(downloads, "a.pdf");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->stagedFile.parent_path().parent_path(), downloads);
    EXPECT_EQ(inside->stagedFile.parent_path().filename().string().rfind(".plenix-staging-", 0), 0u);
}

TEST_F(DownloadFileOperationsTest, PreparationNeedsAWritableFolder)
{
    writeFile(temp / "file", "x");
    auto files = operations();
    // A missing folder and a plain file give the same error as a folder without write permission.
    for (const auto& folder : {temp / "missing", temp / "file"}) {
        const auto destination = files.prepare(folder, "a.pdf");
        ASSERT_FALSE(destination);
        EXPECT_EQ(destination.error(), DownloadFileError::of(DownloadFileCode::writeNoPermission));
    }
    const auto locked = temp.folder("locked");
    std::filesystem::permissions(locked,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec | std::filesystem::perms::others_read
            | std::filesystem::perms::others_exec);
    testing::openToOthers(temp.path());
    // Root could write in spite of the mode, so this runs without privilege. With /proc as the
    // cache, the staging directory has to go into the locked folder itself, where the missing
    // permission shows.
    EXPECT_TRUE(testing::withoutPrivilege([&] {
        DownloadFileOperations::Options options;
        options.cacheHome = "/proc";
        const auto destination = DownloadFileOperations(std::move(options)).prepare(locked, "a.pdf");
        return !destination && destination.error() == DownloadFileError::of(DownloadFileCode::writeNoPermission);
    }));
}

TEST_F(DownloadFileOperationsTest, ASavedFileIsActedOnOnlyWhileItIsStillThere)
{
    auto files = operations();
    const auto saved = publish(files, staged(files, "a.pdf"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(DownloadFileOperations::finderURL(*saved), saved->url);
    const auto reference = DownloadFileOperations::actionReference(*saved, true);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->url, std::filesystem::canonical(saved->url));
    EXPECT_EQ(reference->location->url(), downloads);
    EXPECT_FALSE(reference->location->custom());

    SavedDownloadFile noInode = *saved;
    // An inode of 0 doesn't identify a file, so the reference is refused although the file is in
    // place.
    noInode.identity.inode = 0;
    EXPECT_FALSE(DownloadFileOperations::actionReference(noInode, false));

    // A second link keeps the file itself, so every row starts from the very same file.
    std::filesystem::create_hard_link(saved->url, downloads / ".original");
    struct Row {
        std::string change;
        std::function<void()> apply;
    };
    const std::vector<Row> rows {
        {"replaced",
            [&] {
        // The extra link keeps the old inode in use, so the new file can't get the same number.
        std::filesystem::remove(saved->url);
        writeFile(saved->url, "other");
         }},
        {"linked",
            [&] {
        // The link leads to the very same file and is still refused, as the saved path has to be
        // the file itself.
        std::filesystem::rename(saved->url, temp / "kept");
        std::filesystem::create_symlink(temp / "kept", saved->url);
         }},
        {"moved", [&] { std::filesystem::rename(saved->url, temp / "kept"); }},
        {"deleted", [&] { std::filesystem::remove(saved->url); }},
        };
    for (const Row& row : rows) {
        // Puts the same inode back at the saved path. What the last row left goes first, as a hard
        // link can't be made over an existing name.
        std::filesystem::remove(saved->url);
        std::filesystem::remove(temp / "kept");
        std::filesystem::create_hard_link(downloads / ".original", saved->url);
        // Shows that the reset worked, so the refusals below come from the row's change.
        ASSERT_TRUE(DownloadFileOperations::finderURL(*saved)) << row.change;
        row.apply();
        EXPECT_FALSE(DownloadFileOperations::finderURL(*saved)) << row.change;
        EXPECT_FALSE(DownloadFileOperations::actionReference(*saved, false)) << row.change;
    }
}

TEST_F(DownloadFileOperationsTest, AnUnreadableSavedFileCanStillBeRevealed)
{
    auto files = operations();
    const auto saved = publish(files, staged(files, "a.pdf"));
    ASSERT_TRUE(saved);
    testing::openToOthers(temp.path());
    testing::openToOthers(downloads);
    // Nobody has read permission now, but root could read it anyway, so the check drops privilege.
    // With true the file must be readable; with false it only has to be there.
    std::filesystem::permissions(saved->url, std::filesystem::perms::owner_write);
    EXPECT_TRUE(testing::withoutPrivilege([&] {
        return !DownloadFileOperations::actionReference(*saved, true)
            && DownloadFileOperations::actionReference(*saved, false).has_value();
    }));
}

} // namespace
} // namespace plenix::downloads
