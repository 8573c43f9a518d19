/*
 * Loads the video codec module through loadVideoCodecs, first from the built bundle and then from
 * two paths that must fail. A success points to a table whose probe and frameAt are set, and
 * videoCodecs() must return that same pointer. A failure carries a text that names the file.
 */
#include "app/library/media/VideoCodecs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace plenix::library {
namespace {

const std::filesystem::path builtModule =
    std::filesystem::path(PLENIX_BUNDLE_DIR) / "Contents" / "Frameworks" / videoModuleName;

TEST(VideoCodecsTest, TheBuiltModuleGivesTheWholeTableAndIsTheOneTheLibraryLoads)
{
    const auto loaded = loadVideoCodecs(builtModule);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_NE(*loaded, nullptr);
    EXPECT_NE((*loaded)->probe, nullptr);
    EXPECT_NE((*loaded)->frameAt, nullptr);
    // One module for the process, whichever way it was reached.
    EXPECT_EQ(videoCodecs(), *loaded);
}

TEST(VideoCodecsTest, AMissingOrForeignFileIsRefusedWithItsReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root = folder.path().toStdString();
    // The stream is a temporary, so the file is written out and closed when this statement ends,
    // before the load reads it.
    std::ofstream(root / "text.so") << "not a shared object\n";
    struct Case {
        const char* name;
        std::filesystem::path file;
    };
    for (const Case& c : {Case {"missing", root / "none.so"}, Case {"not an object", root / "text.so"}}) {
        SCOPED_TRACE(c.name);
        const auto loaded = loadVideoCodecs(c.file);
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().find(c.file.string()), std::string::npos) << loaded.error();
    }
}

} // namespace
} // namespace plenix::library
