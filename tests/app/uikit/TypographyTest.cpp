/*
 * Checks the fonts that ChromeTypography hands out, with one table of expected sizes and weights
 * behind several of the tests. Each row holds a pointer to the accessor, so a test calls it itself
 * and can compare the address of the returned font as well as its contents. The last test goes
 * round the table and calls detail::presetFont directly, with no UI font to work from.
 */
#include "app/uikit/ChromeTypography.h"

#include "UikitTestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace plenix::uikit {
namespace {

struct PresetRow {
    const char* name;
    const QFont& (*preset)();
    int size;
    int weight;
};

const PresetRow presetTable[] = {
    {"label", &ChromeTypography::label, 13, 450},
    {"tooltip", &ChromeTypography::tooltip, 12, 450},
    {"resultTitle", &ChromeTypography::resultTitle, 14, 500},
    {"sectionHeading", &ChromeTypography::sectionHeading, 12, 500},
    {"downloadTileLabel", &ChromeTypography::downloadTileLabel, 9, 600},
    {"downloadFilename", &ChromeTypography::downloadFilename, 13, 500},
    {"downloadAction", &ChromeTypography::downloadAction, 12, 540},
    {"downloadDetail", &ChromeTypography::downloadDetail, 11, 450},
    {"downloadProgress", &ChromeTypography::downloadProgress, 12, 550},
};

class UikitTypography : public ::testing::Test {
protected:
    // Font lookups need a running Qt application; later calls get the same one back.
    void SetUp() override { testing::testApplication(); }
};

TEST_F(UikitTypography, presetsCarryTheirExactSizeWeightAndWidth)
{
    const QString uiFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const PresetRow& row : presetTable) {
        SCOPED_TRACE(row.name);
        const QFont& font = row.preset();
        // pixelSize() is -1 for a font sized in points, so this also proves the preset is sized in
        // pixels.
        EXPECT_EQ(font.pixelSize(), row.size);
        // 540 and 550 stay as requested, not rounded to medium or semibold.
        EXPECT_EQ(font.weight(), row.weight);
        EXPECT_EQ(font.stretch(), 100);
        EXPECT_FALSE(font.italic());
        EXPECT_EQ(font.family(), uiFamily);
        // What the machine's fonts draw it with; recorded for the reader of the log.
        const QFontInfo drawn(font);
        RecordProperty(row.name, (drawn.family() + QStringLiteral(" ") + drawn.styleName()).toStdString());
    }
}

TEST_F(UikitTypography, eachPresetIsBuiltOnceAndSharedByEveryRead)
{
    std::vector<const QFont*> first;
    for (const PresetRow& row : presetTable)
        first.push_back(&row.preset());
    // Read after the loop has touched each row, so the second pass should have nothing left to
    // build. The bound below is a minimum, so fonts built beyond the nine rows do not fail it.
    const int built = ChromeTypography::buildCount();
    EXPECT_GE(built, 9);
    for (std::size_t i = 0; i < std::size(presetTable); ++i)
        EXPECT_EQ(&presetTable[i].preset(), first[i]) << presetTable[i].name;
    EXPECT_EQ(ChromeTypography::buildCount(), built);
}

TEST_F(UikitTypography, smallestPresetIsTheTileLabel)
{
    // The tile label is itself a row, so equality has to pass: 9 against 9.
    for (const PresetRow& row : presetTable)
        EXPECT_GE(row.preset().pixelSize(), ChromeTypography::downloadTileLabel().pixelSize()) << row.name;
    EXPECT_EQ(ChromeTypography::downloadTileLabel().weight(), 600);
}

TEST_F(UikitTypography, withoutUIFontPresetIsMediumDefaultFontOfItsSize)
{
    const struct {
        double size;
        int weight;
    } rows[] = {{13, 450}, {9, 600}};
    for (const auto& row : rows) {
        // The size survives the missing font but the weight does not: 450 and 600 both come out as
        // Medium, which is 500.
        const QFont font = detail::presetFont(std::nullopt, row.size, row.weight);
        EXPECT_EQ(font.pixelSize(), int(row.size));
        EXPECT_EQ(font.weight(), QFont::Medium);
        EXPECT_EQ(font.stretch(), QFont().stretch());
        EXPECT_EQ(font.family(), QFont().family());
    }
}

} // namespace
} // namespace plenix::uikit
