// The zoom commands' table: raw values, titles, keys and the plenix view's codes.

#include "app/frames/zoom/model/PlenixZoomCommand.h"

#include <gtest/gtest.h>

namespace plenix::frames::zoom {
namespace {

// Checks the table in both directions, from command to raw value and back. The codes do not follow
// the row order: half is at index 4 but has code 9, so a code cannot be derived from a position.
TEST(PlenixZoomCommand, EachCommandHasItsRawValueTitleKeyAndCode)
{
    const struct {
        PlenixZoomCommand command;
        const char* raw;
        const char* title;
        // Empty for a command without a shortcut, as for half and double_.
        std::optional<QKeyCombination> key;
        std::uint32_t code;
    } rows[] = {
        {PlenixZoomCommand::zoomIn, "in", "Zoom In", Qt::CTRL | Qt::Key_Plus, 0},
        {PlenixZoomCommand::zoomOut, "out", "Zoom Out", Qt::CTRL | Qt::Key_Minus, 1},
        {PlenixZoomCommand::fit, "fit", "Zoom to Fit", Qt::CTRL | Qt::Key_1, 12},
        {PlenixZoomCommand::selection, "selection", "Zoom to Selection", Qt::CTRL | Qt::Key_2, 13},
        {PlenixZoomCommand::half, "half", "Zoom to 50%", std::nullopt, 9},
        {PlenixZoomCommand::actual, "actual", "Zoom to 100%", Qt::CTRL | Qt::Key_0, 10},
        {PlenixZoomCommand::double_, "double", "Zoom to 200%", std::nullopt, 11},
    };
    // Has to stop the test on a mismatch, because the loop indexes allZoomCommands by the table's
    // size and would run past the end of a shorter list.
    ASSERT_EQ(std::size(rows), allZoomCommands.size());
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const auto& row = rows[index];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allZoomCommands[index], row.command) << "declaration order";
        EXPECT_EQ(rawValue(row.command), row.raw);
        EXPECT_EQ(zoomCommandNamed(row.raw), row.command);
        EXPECT_EQ(title(row.command), row.title);
        EXPECT_EQ(shortcut(row.command), row.key);
        EXPECT_EQ(commandCode(row.command), row.code);
    }
}

TEST(PlenixZoomCommand, OnlyTheWholeRawValueNamesACommand)
{
    // Covers a change of case, a stray space or newline, and extra text after a valid name, so
    // neither trimming nor prefix matching is allowed.
    for (const char* text : {"In", "zoom", "", "in ", "IN", "fit\n", "selection2"})
        EXPECT_EQ(zoomCommandNamed(text), std::nullopt) << '"' << text << '"';
}

} // namespace
} // namespace plenix::frames::zoom
