#pragma once

// The arithmetic of the downloads control and its panel: where the button and the panel go in a
// window of a given size, how tall the folder area may be, which status block shows, what a
// search announces and where the arrow keys move the keyboard selection. Pure values, so the
// views only apply them.

#include "app/downloads/files/DownloadFileError.h"
#include "app/downloads/panel/DownloadFolderBrowser.h"
#include "app/uikit/UtilityPopover.h"

#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plenix::downloads {

struct DownloadsReceiverLayout {
    static constexpr double inset = 16;
    static constexpr double buttonSize = 36;
    static constexpr double plenixLeading = 168;
    // Between the panel's bottom and the button's top.
    static constexpr double spacing = 10;

    double windowWidth = 0;
    double windowHeight = 0;
    bool onPlenix = true;

    // The button's left edge: 168 on the plenix, 16 in focus mode.
    double leading() const { return onPlenix ? plenixLeading : inset; }
    // Moves the button and the panel fully past the window's left edge.
    double hiddenOffset() const { return -(leading() + buttonSize + inset); }
    uikit::UtilityPopoverLayout popover() const { return {windowWidth, leading()}; }
    QRectF button() const { return {leading(), windowHeight - inset - buttonSize, buttonSize, buttonSize}; }
    // The panel's frame for a panel `height` high.
    QRectF panel(double height) const;
};

struct DownloadsFolderHeights {
    static constexpr double emptyHeight = 120;

    double viewport = 0;
    double rowsMax = 0;
    double status = emptyHeight;

    // The natural height of the folder area: the list (`listHeight`) capped by the window
    // height `windowHeight`, plus a status block when one shows.
    [[nodiscard]] static double content(double windowHeight, double listHeight, bool statusShows);
    // The frames of the area, from its base height; `frozen` is the search height while a search runs.
    [[nodiscard]] static DownloadsFolderHeights of(double windowHeight, double base, std::optional<double> frozen);
};

enum class DownloadsStatusBlock { none, loading, noMatches, empty, unavailable };

[[nodiscard]] DownloadsStatusBlock downloadsStatusBlock(DownloadFolderBrowser::State state, std::size_t rows,
    bool showingMatches);

// What a search's results say to a screen reader; none while there is nothing to tell.
[[nodiscard]] std::optional<std::string> downloadsAnnouncement(bool open, bool hasShelf, const std::string& query,
    bool currentResults, std::optional<std::int64_t> total);

// The notice of a folder choice that failed; none for a choice the user cancelled.
[[nodiscard]] std::optional<std::string> downloadsFolderChoiceNotice(const DownloadFileError& error);

// Where Down (+1) or Up (−1) takes the selection among `count` search results.
struct DownloadsResultMove {
    bool used = false;
    std::size_t index = 0;
    bool older = false;
    bool newer = false;

    // `selected` is the index of the selected row, or none when nothing is selected or it left
    // the list; `hasSelection` says whether something was selected at all.
    [[nodiscard]] static DownloadsResultMove of(bool searchShown, std::size_t count,
        std::optional<std::size_t> selected, bool hasSelection, bool searchFocused, int step);
};

} // namespace plenix::downloads
