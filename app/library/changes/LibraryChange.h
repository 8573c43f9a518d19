#pragma once

// The one form of every write the library session hands to the library store.

#include "app/library/changes/FrameConnector.h"
#include "app/library/changes/HistoryDelta.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/SavedBookmark.h"
#include "app/library/records/SiteIcons.h"
#include "app/library/records/Uuid.h"
#include "app/plenixes/themes/ThemePreference.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plenix::library {

// Lives in memory only: a change is never encoded, compared or hashed as a whole.
struct LibraryChange {
    // Replace the whole saved bookmark list, in this order.
    struct Bookmarks {
        std::vector<SavedBookmark> bookmarks;
    };
    // Move listed frames of one plenix, leaving the rest of each record as it is.
    struct BranchPositions {
        Identity<PlenixTag> plenix;
        std::vector<FramePosition> positions;
    };
    // Save a page icon while the frame still shows `artifact` at `address`, or on behalf
    // of the saved bookmark `owner` of that address.
    struct Favicon {
        Identity<FrameTag> frame;
        Identity<ArtifactTag> artifact;
        std::string address;
        FaviconRaster raster;
        BookmarkIconUpdate bookmark;
        std::optional<Uuid> owner;
    };
    struct Plenix {
        PlenixRecord record;
    };
    struct Frame {
        FrameRecord record;
    };
    struct Theme {
        Identity<PlenixTag> plenix;
        themes::ThemePreference preference;
    };
    // A frame record and its history change, in one step.
    struct Navigation {
        FrameRecord record;
        HistoryDelta history;
    };
    // A frame opened from another: the record (with its history change) and then its connector.
    struct ConnectedFrame {
        FrameRecord record;
        FrameConnector connector;
        std::optional<HistoryDelta> history;
    };
    struct RemoveFrame {
        Identity<FrameTag> frame;
    };
    struct RemovePlenix {
        Identity<PlenixTag> plenix;
    };

    // The case order is the order of this list.
    using Value = std::variant<Bookmarks, BranchPositions, Favicon, Plenix, Frame, Theme, Navigation, ConnectedFrame,
        RemoveFrame, RemovePlenix>;
    Value value;

    static LibraryChange bookmarks(std::vector<SavedBookmark> list) { return {Bookmarks {std::move(list)}}; }
    static LibraryChange branchPositions(Identity<PlenixTag> plenix, std::vector<FramePosition> positions)
    {
        return {BranchPositions {plenix, std::move(positions)}};
    }
    static LibraryChange favicon(Identity<FrameTag> frame, Identity<ArtifactTag> artifact, std::string address,
        FaviconRaster raster, BookmarkIconUpdate bookmark, std::optional<Uuid> owner = std::nullopt)
    {
        return {Favicon {frame, artifact, std::move(address), std::move(raster), std::move(bookmark), owner}};
    }
    static LibraryChange plenix(PlenixRecord record) { return {Plenix {std::move(record)}}; }
    static LibraryChange frame(FrameRecord record) { return {Frame {std::move(record)}}; }
    static LibraryChange theme(Identity<PlenixTag> plenix, themes::ThemePreference preference)
    {
        return {Theme {plenix, std::move(preference)}};
    }
    static LibraryChange navigation(FrameRecord record, HistoryDelta history)
    {
        return {Navigation {std::move(record), std::move(history)}};
    }
    static LibraryChange connectedFrame(FrameRecord record, FrameConnector connector,
        std::optional<HistoryDelta> history = std::nullopt)
    {
        return {ConnectedFrame {std::move(record), connector, std::move(history)}};
    }
    static LibraryChange removeFrame(Identity<FrameTag> frame) { return {RemoveFrame {frame}}; }
    static LibraryChange removePlenix(Identity<PlenixTag> plenix) { return {RemovePlenix {plenix}}; }
};

// The case name of a change ("bookmarks", "branchPositions", ...), for logs and diagnostics.
std::string_view caseName(const LibraryChange& change);

// Payload limits a change must meet before it reaches the database.
inline constexpr std::size_t maximumSavedBookmarks = 10;
inline constexpr std::size_t minimumBranchPositions = 1;
inline constexpr std::size_t maximumBranchPositions = 32768;

// The refusals of a change's own payload, with the texts the user sees.
namespace changeMessages {
inline constexpr std::string_view invalidBookmarks = describe(LibraryRefusal::invalidBookmarks);
inline constexpr std::string_view invalidBranchPlacement = describe(LibraryRefusal::invalidBranchPlacement);
inline constexpr std::string_view unsupportedTheme = describe(LibraryRefusal::unsupportedTheme);
inline constexpr std::string_view invalidHistory = describe(LibraryRefusal::invalidHistory);
inline constexpr std::string_view foreignConnector = describe(LibraryRefusal::foreignConnector);
} // namespace changeMessages

// The rules a change's payload must meet by itself: bookmark list size, unique ids and
// addresses, accepted addresses; branch move size; a supported theme; history changes
// that concern the change's own frame and stay within their size; a connector that
// belongs to its frame record. Rules that need the stored library (frames of a plenix,
// archived frames, the last plenix, an existing origin) are the store's. None when the
// payload passes.
std::optional<LibraryFailure> payloadRefusal(const LibraryChange& change);

// The bookmark rule of a whole list, shared with the store's bookmark replacement.
bool acceptsBookmarkList(const std::vector<SavedBookmark>& bookmarks);

} // namespace plenix::library
