/*
 * Checks how the download folder is decided and how a user's choice is kept. The environment gives
 * a library root and a fallback folder; choose records a folder in a bookmark file under that
 * root, and location answers with the recorded choice or else the fallback. The tests edit, delete
 * or corrupt the bookmark between calls to tell apart what an access holds in memory and what it
 * reads from disk. A failed choose must leave the earlier answer in force.
 */
#include "app/downloads/files/DownloadFolderAccess.h"

#include "DownloadTestFolders.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace plenix::downloads {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

TEST(DownloadFolderAccess, TheDefaultFolderFollowsTheTestSwitchesOnlyInTestMode)
{
    TempFolder temp;
    const std::string library = (temp / "library").string();
    struct Row {
        std::string name;
        DownloadFolderAccess::Environment environment;
        std::optional<std::filesystem::path> fallback; // none: the user's download folder
        // Tells the empty row from the one that uses the real download folder, since both leave
        // fallback unset.
        bool noFolder = false;
    };
    // Test mode needs the exact value "1", so "true" leaves the folder switch ignored. Within test
    // mode an unset switch and an empty one differ: unset gives "Test Downloads" under the
    // library, empty gives no folder at all.
    const std::vector<Row> rows {
        {"test folder",
            {{"PLENIX_LIBRARY_PATH", library}, {"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_DOWNLOAD_FOLDER", "/srv/in"}},
            "/srv/in"},
        {"unset", {{"PLENIX_LIBRARY_PATH", library}, {"PLENIX_TEST_MODE", "1"}}, temp / "library" / "Test Downloads"},
        {"empty", {{"PLENIX_LIBRARY_PATH", library}, {"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_DOWNLOAD_FOLDER", ""}},
            std::nullopt, true},
        {"not test mode",
            {{"PLENIX_LIBRARY_PATH", library}, {"PLENIX_TEST_MODE", "true"},
                {"PLENIX_TEST_DOWNLOAD_FOLDER", "/srv/in"}},
            std::nullopt},
    };
    for (const Row& row : rows) {
        const auto access = DownloadFolderAccess::fromEnvironment(row.environment);
        EXPECT_EQ(access->root(), temp / "library") << row.name;
        if (row.noFolder) {
            EXPECT_EQ(access->fallback(), std::nullopt) << row.name;
            const auto location = access->location();
            ASSERT_FALSE(location) << row.name;
            EXPECT_EQ(location.error(), DownloadFileError::of(DownloadFileCode::readNoSuchFile));
        } else if (row.fallback) {
            EXPECT_EQ(access->fallback(), row.fallback) << row.name;
            const auto location = access->location();
            ASSERT_TRUE(location) << row.name;
            EXPECT_EQ((*location)->url(), *row.fallback);
            EXPECT_FALSE((*location)->custom());
        } else {
            // The real folder depends on the machine, so this row can check no more than that the
            // switch had no effect.
            EXPECT_NE(access->fallback(), std::optional<std::filesystem::path>("/srv/in")) << row.name;
        }
    }
}

TEST(DownloadFolderAccess, AChoiceIsRecordedPrivatelyAndOutlivesTheAccess)
{
    TempFolder temp;
    const auto chosen = temp.folder("Chosen");
    DownloadFolderAccess first(temp / "library", temp.folder("Default"));
    ASSERT_TRUE(first.choose(chosen));
    const auto bookmark = temp / "library" / std::string(DownloadFolderAccess::bookmarkFileName);
    EXPECT_EQ(nlohmann::json::parse(readFile(bookmark)), (nlohmann::json {{"path", chosen.string()}}));
    // The mask drops the special bits, leaving the nine access bits, which must be exactly 0600.
    EXPECT_EQ(std::filesystem::status(bookmark).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Once chosen, the choice holds without reading the file again.
    std::filesystem::remove(bookmark);
    const auto same = first.location();
    ASSERT_TRUE(same);
    EXPECT_EQ((*same)->url(), chosen);
    EXPECT_TRUE((*same)->custom());

    // Choosing the same folder again must write the bookmark anew, because it was deleted above
    // and the next access has nothing else to learn the choice from.
    ASSERT_TRUE(first.choose(chosen));
    DownloadFolderAccess later(temp / "library", temp / "Default");
    const auto location = later.location();
    ASSERT_TRUE(location);
    EXPECT_EQ((*location)->url(), chosen);
    EXPECT_TRUE((*location)->custom());
}

TEST(DownloadFolderAccess, AnUnresolvableChoiceFailsEveryCallUntilANewChoice)
{
    TempFolder temp;
    const auto root = temp.folder("library");
    const auto bookmark = root / std::string(DownloadFolderAccess::bookmarkFileName);
    const std::vector<std::string> corrupt {
        "not json",
        "[]",
        R"({"path": 3})",
        R"({"path": "relative/folder"})",
        std::string(R"({"path": "/tmp/a\u0000b"})"),
        R"({})",
    };
    for (const std::string& contents : corrupt) {
        writeFile(bookmark, contents);
        DownloadFolderAccess access(root, temp.folder("Default"));
        // The second call shows that the failure lasts and that the access does not slip over to
        // the default folder after reporting it once.
        for (int call = 0; call < 2; ++call) {
            const auto location = access.location();
            ASSERT_FALSE(location) << contents;
            EXPECT_EQ(location.error(), DownloadFileError::of(DownloadFileCode::bookmarkUnresolvable)) << contents;
        }
        ASSERT_TRUE(access.choose(temp.folder("Chosen")));
        const auto location = access.location();
        ASSERT_TRUE(location);
        EXPECT_EQ((*location)->url(), temp / "Chosen");
    }
}

TEST(DownloadFolderAccess, AFileOrAnUnreadableFolderKeepsThePreviousChoice)
{
    // The locked folder is tried without privilege later on, so the folders above it must be open
    // to others. Otherwise the refusal could come from a parent and not from the locked folder
    // itself.
    TempFolder temp(testing::reachableByOthers());
    testing::openToOthers(temp.path());
    const auto root = temp.folder("library");
    testing::openToOthers(root);
    const auto chosen = temp.folder("Chosen");
    const auto locked = temp.folder("Locked");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    writeFile(temp / "file.txt", "x");
    // With no fallback, a location that succeeds can come from nothing but the recorded choice.
    DownloadFolderAccess access(root, std::nullopt);
    ASSERT_TRUE(access.choose(chosen));
    const auto bookmark = root / std::string(DownloadFolderAccess::bookmarkFileName);
    // The bookmark is written for its owner alone. Others get read access here so that a read of
    // it without privilege does not fail for an unrelated reason.
    std::filesystem::permissions(bookmark, std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    const std::string recorded = readFile(bookmark);

    // The refused choose comes first and location second, so the result also proves that the
    // refusal left the old choice in place. A single bool lets the same check run with and without
    // privilege.
    const auto refusedKeepingChoice = [&](const std::filesystem::path& folder) {
        const auto chose = access.choose(folder);
        const auto location = access.location();
        return !chose && chose.error() == DownloadFileError::of(DownloadFileCode::readNoPermission) && location
            && (*location)->url() == chosen;
    };
    EXPECT_TRUE(refusedKeepingChoice(temp / "file.txt"));
    EXPECT_TRUE(testing::withoutPrivilege([&] { return refusedKeepingChoice(locked); }));
    EXPECT_EQ(readFile(bookmark), recorded);

    // A folder that does not exist is reported as the system error ENOENT, unlike the permission
    // error for a file or a locked folder.
    const auto missing = access.choose(temp / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), DownloadFileError::posixError(ENOENT));
}

TEST(DownloadFolderAccess, WithoutALibraryFolderAChoiceCannotBeRecorded)
{
    TempFolder temp;
    DownloadFolderAccess access(std::nullopt, temp.path());
    const auto chose = access.choose(temp.folder("Chosen"));
    ASSERT_FALSE(chose);
    EXPECT_EQ(chose.error(), DownloadFileError::of(DownloadFileCode::writeUnknown));
    // The failed choice is not kept in memory either: the answer is still the fallback.
    const auto location = access.location();
    ASSERT_TRUE(location);
    EXPECT_EQ((*location)->url(), temp.path());
}

} // namespace
} // namespace plenix::downloads
