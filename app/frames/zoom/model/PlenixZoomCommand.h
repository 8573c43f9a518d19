#pragma once

// The plenix's seven zoom commands: their raw values, titles, keys and the codes the plenix view
// takes for them. Shared by the View menu, the zoom strip and its options popover.

#include <QKeyCombination>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace plenix::frames::zoom {

enum class PlenixZoomCommand { zoomIn, zoomOut, fit, selection, half, actual, double_ };

// In declaration order: also the order of the View menu's items, the popover's rows and key matching.
inline constexpr std::array<PlenixZoomCommand, 7> allZoomCommands {PlenixZoomCommand::zoomIn,
    PlenixZoomCommand::zoomOut, PlenixZoomCommand::fit, PlenixZoomCommand::selection, PlenixZoomCommand::half,
    PlenixZoomCommand::actual, PlenixZoomCommand::double_};

std::string_view rawValue(PlenixZoomCommand command);
// Exactly the seven raw values, case and all; none for anything else.
std::optional<PlenixZoomCommand> zoomCommandNamed(std::string_view raw);
std::string_view title(PlenixZoomCommand command);
// Ctrl with the key; none for the 50 % and 200 % scales.
std::optional<QKeyCombination> shortcut(PlenixZoomCommand command);
// The code the plenix view's command entry takes (not the case's index).
std::uint32_t commandCode(PlenixZoomCommand command);

} // namespace plenix::frames::zoom
