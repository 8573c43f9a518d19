/*
 * Computes the panel's frame, the folder area's heights, the status block to show, the wording of
 * announcements and notices, and the arrow-key step. No function keeps state, so equal arguments
 * give equal results. The heights are made in two steps: content gives the natural height, which
 * of then fits to the window, unless a frozen search height replaces it.
 */
#include "app/downloads/control/DownloadsPanelRules.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plenix::downloads {

QRectF DownloadsReceiverLayout::panel(double height) const
{
    const uikit::UtilityPopoverLayout layout = popover();
    // In a window 800 high the button's top is 748, so a panel 300 high starts at 438 and ends 10
    // above the button.
    const double top = button().top() - spacing - height;
    return {layout.leading(), top, layout.width(), height};
}

double DownloadsFolderHeights::content(double windowHeight, double listHeight, bool statusShows)
{
    const double avail = windowHeight - 192;
    // The list may take 40 to 320. A window of 400 allows 208, so a list of 500 is cut to 208 and
    // a status block brings the area to 328.
    const double cap = avail < 40 ? 40 : (avail > 320 ? 320 : avail);
    const double area = std::min(listHeight, cap);
    return statusShows ? area + emptyHeight : area;
}

DownloadsFolderHeights DownloadsFolderHeights::of(double windowHeight, double base, std::optional<double> frozen)
{
    DownloadsFolderHeights heights;
    if (frozen)
        base = *frozen;
    // A window of 400 with base 328 gives a viewport of 288 and rowsMax 208. Frozen at 90,
    // viewport, rowsMax and status all become 90, so the block still fits.
    heights.viewport = std::min(std::max(windowHeight - 112, 40.0), base);
    heights.rowsMax = std::min(std::min(std::max(windowHeight - 192, 40.0), 320.0), heights.viewport);
    heights.status = frozen ? std::min(emptyHeight, *frozen) : emptyHeight;
    return heights;
}

DownloadsStatusBlock downloadsStatusBlock(DownloadFolderBrowser::State state, std::size_t rows, bool showingMatches)
{
    using State = DownloadFolderBrowser::State;
    // Unavailable outranks rows, and rows outrank loading, so a folder that reloads keeps its list
    // without a loading text.
    if (state == State::unavailable)
        return DownloadsStatusBlock::unavailable;
    if (rows > 0)
        return DownloadsStatusBlock::none;
    if (state == State::loading)
        return DownloadsStatusBlock::loading;
    return showingMatches ? DownloadsStatusBlock::noMatches : DownloadsStatusBlock::empty;
}

std::optional<std::string> downloadsAnnouncement(bool open, bool hasShelf, const std::string& query,
    bool currentResults, std::optional<std::int64_t> total)
{
    if (!open || !hasShelf || query.empty() || !currentResults || !total)
        return std::nullopt;
    if (*total == 0)
        return "No matching files";
    if (*total == 1)
        return "1 matching file";
    return std::to_string(*total) + " matching files";
}

std::optional<std::string> downloadsFolderChoiceNotice(const DownloadFileError& error)
{
    std::string description;
    switch (error.code) {
    case DownloadFileCode::cancelled:
        return std::nullopt;
    case DownloadFileCode::posix:
        // A cancelled choice may also arrive as a POSIX error, and stays silent in that form too.
        if (error.number == ECANCELED)
            return std::nullopt;
        description = std::strerror(error.number);
        description += ".";
        break;
    case DownloadFileCode::noSuchFile:
    case DownloadFileCode::readNoSuchFile:
        description = "The folder doesn\u2019t exist.";
        break;
    case DownloadFileCode::readNoPermission:
    case DownloadFileCode::writeNoPermission:
        description = "You don\u2019t have permission to use that folder.";
        break;
    case DownloadFileCode::writeUnknown:
        description = "The choice couldn\u2019t be saved.";
        break;
    case DownloadFileCode::bookmarkUnresolvable:
        description = "The folder couldn\u2019t be found.";
        break;
    case DownloadFileCode::readUnknown:
    case DownloadFileCode::writeFileExists:
        description = "The folder couldn\u2019t be read.";
        break;
    }
    return "Couldn\u2019t use that download folder. " + description;
}

DownloadsResultMove DownloadsResultMove::of(bool searchShown, std::size_t count, std::optional<std::size_t> selected,
    bool hasSelection, bool searchFocused, int step)
{
    DownloadsResultMove move;
    if (!searchShown || count == 0)
        return move;
    // A focused row handles the key itself.
    if (!searchFocused && !hasSelection)
        return move;
    // With no selection, or one that left the list, either arrow goes to the first result.
    std::size_t target = 0;
    if (selected) {
        const auto last = static_cast<std::ptrdiff_t>(count) - 1;
        // Signed arithmetic lets Up from index 0 reach −1 and be clamped to 0 instead of wrapping
        // round.
        target = std::size_t(std::clamp(static_cast<std::ptrdiff_t>(*selected) + step, std::ptrdiff_t(0), last));
    }
    move.used = true;
    move.index = target;
    // Among 10 results, moving to index 7 or beyond sets older, and index 2 or less sets newer.
    // Among 4, index 1 sets both.
    move.older = target + 3 >= count;
    move.newer = target <= 2;
    return move;
}

} // namespace plenix::downloads
