/*
 * Imports media files into a library and checks the copy, its asset row, its lease and the cleanup
 * after a failure. Each test writes its originals outside the library folder, calls importFile()
 * with a fresh asset identity, and then looks at the database and at the Staging and Assets
 * folders. An import passes through an imports row and a staged file, and neither may remain once
 * it has succeeded, failed or been recovered.
 */
#include "tests/app/library/store/CommitTesting.h"

#include <fstream>

namespace plenix::library::testing {
namespace {

// A PNG signature followed by filler. The import goes by such leading bytes, so no test needs a
// complete picture.
const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, 'p');
const std::string pdf = "%PDF-1.4\n" + std::string(40, 'd');
// The length of 4 is needed because the literal starts with a zero byte. Without it the string
// would end there and come out empty.
const std::string mp4 = std::string("\0\0\0\x18", 4) + "ftypisom" + std::string(40, 'v');

class StoreImportTest : public CommitTest {
protected:
    // Writes beside the library root, not in it, so whatever turns up in Staging or Assets was put
    // there by the import. The name may hold folders, as in "a folder/x", and they are created.
    // The stream is a temporary that closes at the end of its statement, so the bytes are on file
    // before the path is returned.
    std::filesystem::path original(const std::string& name, const std::string& bytes)
    {
        const auto file = root_.parent_path() / ("originals-" + root_.filename().string()) / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    // Nothing of a failed import is left: no row, no staged or final file.
    void expectNothingLeft(const Identity<AssetTag>& asset)
    {
        // These counts cover the whole tables, so the check holds only in a test where no other
        // import has succeeded.
        EXPECT_EQ(count("imports"), "0");
        EXPECT_EQ(count("assets"), "0");
        for (const auto* folder : {"Staging", "Assets"})
            for (const auto* extension : {"", ".mp4", ".mov"})
                EXPECT_FALSE(std::filesystem::exists(root_ / folder / (asset.text() + extension)))
                    << folder << extension;
    }
};

TEST_F(StoreImportTest, AMediumIsCopiedIntoTheAssetsAndRecordedWithOneLease)
{
    struct Case {
        const char* name;
        const std::string& bytes;
        MediaKind kind;
        const char* extension;
    };
    // Pictures and PDFs are stored without an extension. A video takes its extension from the file
    // name in lower case, so "Clip.MOV" gives .mov even though its bytes are those of the .mp4
    // case, and a name without one gives .mp4.
    const Case cases[] = {
        {"picture.png", png, MediaKind::image, ""},
        {"paper.pdf", pdf, MediaKind::pdf, ""},
        {"clip.mp4", mp4, MediaKind::video, ".mp4"},
        {"Clip.MOV", mp4, MediaKind::video, ".mov"},
        {"no extension", mp4, MediaKind::video, ".mp4"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto file = original(row.name, row.bytes);
        // A fresh identity on each pass, which is why five assets are counted after the loop.
        const Identity<AssetTag> asset;
        const auto imported = store_->importFile(asset, Identity<FrameTag>(), file, row.kind);
        ASSERT_TRUE(imported.has_value()) << imported.error().description();
        EXPECT_EQ(*imported, (MediaSource {asset, row.kind, row.name, file.string(), std::nullopt}));
        const auto stored = root_ / "Assets" / (asset.text() + row.extension);
        EXPECT_EQ(store_->assetURL(asset).value(), stored);
        std::ifstream copy(stored, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), row.bytes);
        // The import itself takes this lease, as nothing here has asked for one.
        EXPECT_EQ(store_->leaseCount(asset), 1);
        EXPECT_FALSE(std::filesystem::exists(root_ / "Staging" / asset.text()));
        // The original stays where it was.
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    // The imports row lives only as long as the import, so after five successes none is left.
    EXPECT_EQ(count("imports"), "0");
    EXPECT_EQ(count("assets"), "5");
}

TEST_F(StoreImportTest, AFileThatCannotBeImportedLeavesNothingBehind)
{
    const auto folder = original("a folder/x", png).parent_path();
    auto tooLarge = original("large.png", png);
    // Growing the file keeps its PNG start, so its size, one byte over the limit, is the only
    // reason to refuse it.
    std::filesystem::resize_file(tooLarge, LibraryStore::maximumImportBytes + 1);
    struct Case {
        const char* what;
        std::filesystem::path file;
        MediaKind kind;
        std::string message;
    };
    // Two refusals over content differ: "was.pdf" is a known medium but not the image asked for,
    // so the file is said to have changed, while "notes.txt" is no known medium at all.
    const Case cases[] = {
        {"missing", root_ / "nothing here.png", MediaKind::image, "The file could not be read."},
        {"a folder", folder, MediaKind::image, "The file could not be read."},
        {"not that kind any more", original("was.pdf", pdf), MediaKind::image,
            "The file changed while it was imported. Import it again."},
        {"no medium", original("notes.txt", "plain words"), MediaKind::image,
            std::string(AssetFiles::unsupportedMessage)},
        {"over the limit", tooLarge, MediaKind::image, "The file is too large to import."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const Identity<AssetTag> asset;
        const auto imported = store_->importFile(asset, Identity<FrameTag>(), row.file, row.kind);
        ASSERT_FALSE(imported.has_value());
        EXPECT_EQ(imported.error().description(), row.message);
        EXPECT_EQ(store_->leaseCount(asset), 0);
        expectNothingLeft(asset);
    }
}

TEST_F(StoreImportTest, AnImportLeftByACrashIsCancelledAtTheNextOpening)
{
    const Identity<AssetTag> asset;
    const Identity<FrameTag> frame;
    // Builds by hand what a stop in mid-import leaves: a staged file named by the asset id and an
    // imports row, but no assets row.
    std::filesystem::create_directories(root_ / "Staging");
    std::ofstream(root_ / "Staging" / asset.text()) << png;
    db_->exec("INSERT INTO imports VALUES('" + asset.text() + "','" + frame.text() + "')");
    // Called directly on the open store, in place of closing and reopening it.
    ASSERT_TRUE(store_->recoverImports().has_value());
    expectNothingLeft(asset);
}

} // namespace
} // namespace plenix::library::testing
