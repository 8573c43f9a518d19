#pragma once

// What a window's library session is given: the native numbers of a frame, and the few
// calls it makes of the bridge, the tab model, the bookmarks dock and the command bar.
// The window model hands in the real objects; tests hand in fakes.

#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/SavedBookmark.h"
#include "native/bridge/BridgeRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::library {

class PlenixLibrarySession;

// One frame of one plenix by the numbers of the plenix view.
struct FrameTarget {
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;

    friend bool operator==(const FrameTarget&, const FrameTarget&) = default;
    friend auto operator<=>(const FrameTarget&, const FrameTarget&) = default;
};

// The calls of the window's BrowserBridge that the session core makes.
class LibrarySessionBridge {
public:
    virtual ~LibrarySessionBridge() = default;
    // The frame's current geometry; all zero (frame id 0) when the view has no such frame.
    virtual native::BrowserSavedFrame savedFrame(std::uint64_t frame, std::uint64_t plenix) = 0;
    // Makes the window of the bridge's host view key and orders it front, when it has one.
    virtual void bringWindowForward() = 0;
    // Up to 256 frames of the plenix whose geometry changed, each reported once.
    virtual std::vector<std::uint64_t> changedFrames(std::uint64_t) { return {}; }
    // Whether changed frames of the plenix remain uncollected.
    virtual bool hasFrameChanges(std::uint64_t) { return false; }
    // The plenix's camera when it changed since last asked.
    virtual std::optional<native::BrowserSavedCamera> cameraToSave(std::uint64_t) { return std::nullopt; }
    // Frees the plenix's scene; refused while the view shows it or a live page belongs to it.
    virtual bool discardPlenix(std::uint64_t) { return false; }
    // Makes sure the plenix has a scene; NO when no further scene can be admitted.
    virtual bool ensurePlenix(std::uint64_t) { return true; }
    // Frames created later on the plenix get ids above `count` and stack above `stacking`.
    virtual void reserveFrameIDs(std::uint64_t /*count*/, std::uint64_t /*stacking*/, std::uint64_t /*plenix*/) { }
    // Places a saved frame on its scene at the target's frame id; false when the view cannot.
    virtual bool restoreFrame(const FrameRecord&, std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return true; }
    // Draws a saved connector between two placed frames of one plenix.
    virtual bool connectFrames(std::uint64_t /*origin*/, std::uint64_t /*child*/, std::uint64_t /*plenix*/) { return true; }
    virtual void restoreCamera(const native::BrowserSavedCamera&, std::uint64_t /*plenix*/) { }
    // Shows the plenix's scene.
    virtual void switchPlenix(std::uint64_t) { }
    virtual std::int64_t savedFrameCount(std::uint64_t) { return 0; }
    virtual void setMediaNavigationEnabled(bool) { }
    // Closes every page of a plenix about to be deleted; answers once, true when all closed.
    virtual void preparePlenixDeletion(std::uint64_t, std::function<void(bool)> completion) { completion(true); }
    // Ends the deletion mark of the plenix; a close still pending answers false.
    virtual void endPlenixDeletion(std::uint64_t) { }
};

// The window's media, previews and imports, as far as the session core reaches into them.
class SessionFrameWork {
public:
    virtual ~SessionFrameWork() = default;
    // Cancels the frame's import and remote acquisition and unloads its media, not as the
    // user's doing.
    virtual void stop(const FrameTarget&) { }
    // Whether a remote acquisition, retiring media or an import of the plenix still runs.
    virtual bool running(std::uint64_t /*plenix*/) { return false; }
    // Forgets the frame's previews, cached media, media state and icon selections.
    virtual void forget(const FrameTarget&) { }
    // Drops the archive artwork of the plenix.
    virtual void forgetArtwork(const Identity<PlenixTag>&) { }
    // Abandons a bookmark being opened.
    virtual void cancelPendingBookmark() { }
    // Cancels a pending tab activation, without a message and without restoring.
    virtual void cancelTabActivation() { }
};

struct BranchUndoTarget;

// An undo manager holding the undo actions of tidy branches.
class BranchUndoActions {
public:
    virtual ~BranchUndoActions() = default;
    virtual void removeAllActions(const BranchUndoTarget& target) = 0;
};

// The target of the undo actions of one plenix's tidy branches.
struct BranchUndoTarget {
    Identity<PlenixTag> plenix;
    std::weak_ptr<BranchUndoActions> manager;
};

// Which test tab set a window shows.
enum class FrameNavigationFixtureSet { compact, single, overflow, empty, preview, bookmarking };

// The window's tab model.
class FrameTabModel {
public:
    virtual ~FrameTabModel() = default;
    // The session registers itself as the model's library; the model holds it weakly.
    virtual void setLibrary(std::weak_ptr<PlenixLibrarySession> library) = 0;
    // Appends a tab built from the record to its plenix's draft, selecting it when asked.
    virtual void append(const FrameRecord& record, bool select, FrameNavigationFixtureSet fixtures) = 0;
    // Takes the stored frames of a plenix whose scene has just been prepared.
    virtual void install(const std::vector<FrameRecord>& /*frames*/, const Identity<PlenixTag>& /*plenix*/,
        FrameNavigationFixtureSet /*fixtures*/) { }
};

// One bookmark of the dock as it shows it.
struct BookmarkFixture {
    std::string id; // text form of a UUID
    std::string title;
    std::string savedURL;

    friend bool operator==(const BookmarkFixture&, const BookmarkFixture&) = default;
};

// The window's bookmarks dock model.
class BookmarksDockModel {
public:
    virtual ~BookmarksDockModel() = default;
    // The dock's bookmarks in dock order.
    virtual std::vector<BookmarkFixture> entries() const = 0;
    // Replaces the entries, keeping the artwork of bookmarks that stay.
    virtual void applyMembership(const std::vector<SavedBookmark>& bookmarks) = 0;
};

// The unread marks of tabs (frame to plenix) that the command bars of all regular windows
// share; a private window keeps its own.
class UnreadTabs {
public:
    std::map<Identity<FrameTag>, Identity<PlenixTag>> marks;
};

// The window's command-bar live index, as the session core feeds it.
class CommandBarFeed {
public:
    virtual ~CommandBarFeed() = default;
    virtual void update(const FrameRecord& record) = 0;
    virtual void update(const PlenixRecord& record) = 0;
    virtual void remove(const Identity<PlenixTag>& plenix) = 0;
    virtual void focused(const FrameRecord& record, const std::optional<std::string>& destination) = 0;
};

// A private window's feed serves the plenix switcher only.
enum class CommandBarFeedMode { full, switcherOnly };

using CommandBarFeedMaker = std::function<std::unique_ptr<CommandBarFeed>(CommandBarFeedMode, UnreadTabs&)>;

} // namespace plenix::library

template <>
struct std::hash<plenix::library::FrameTarget> {
    std::size_t operator()(const plenix::library::FrameTarget& target) const noexcept
    {
        return std::hash<std::uint64_t> {}(target.plenix) * 1000003u ^ std::hash<std::uint64_t> {}(target.frame);
    }
};
