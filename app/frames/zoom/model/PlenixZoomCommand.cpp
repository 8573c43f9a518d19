/*
 * Keeps the text, shortcut and numeric code of each zoom command in one constant table. Lookups by
 * command index the table directly, while the lookup by raw value scans it, so both directions
 * read the same rows.
 */
#include "app/frames/zoom/model/PlenixZoomCommand.h"

namespace plenix::frames::zoom {
namespace {

struct Row {
    PlenixZoomCommand command;
    std::string_view raw;
    std::string_view title;
    std::optional<QKeyCombination> shortcut;
    std::uint32_t code;
};

const std::array<Row, 7>& rows()
{
    static const std::array<Row, 7> table {{
        {PlenixZoomCommand::zoomIn, "in", "Zoom In", Qt::CTRL | Qt::Key_Plus, 0},
        {PlenixZoomCommand::zoomOut, "out", "Zoom Out", Qt::CTRL | Qt::Key_Minus, 1},
        {PlenixZoomCommand::fit, "fit", "Zoom to Fit", Qt::CTRL | Qt::Key_1, 12},
        {PlenixZoomCommand::selection, "selection", "Zoom to Selection", Qt::CTRL | Qt::Key_2, 13},
        {PlenixZoomCommand::half, "half", "Zoom to 50%", std::nullopt, 9},
        {PlenixZoomCommand::actual, "actual", "Zoom to 100%", Qt::CTRL | Qt::Key_0, 10},
        {PlenixZoomCommand::double_, "double", "Zoom to 200%", std::nullopt, 11},
    }};
    return table;
}

const Row& row(PlenixZoomCommand command)
{
    // The enum value is the index, so the rows must stand in the enum's declaration order. For
    // example, half is the fifth enumerator, value 4, and picks the fifth row, whose code is 9. A
    // command added to the enum needs its row at the same position.
    return rows()[std::size_t(command)];
}

} // namespace

std::string_view rawValue(PlenixZoomCommand command)
{
    return row(command).raw;
}

std::optional<PlenixZoomCommand> zoomCommandNamed(std::string_view raw)
{
    for (const Row& each : rows()) {
        if (each.raw == raw)
            return each.command;
    }
    return std::nullopt;
}

std::string_view title(PlenixZoomCommand command)
{
    return row(command).title;
}

std::optional<QKeyCombination> shortcut(PlenixZoomCommand command)
{
    return row(command).shortcut;
}

std::uint32_t commandCode(PlenixZoomCommand command)
{
    return row(command).code;
}

} // namespace plenix::frames::zoom
