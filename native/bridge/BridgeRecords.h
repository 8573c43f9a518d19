#pragma once

#include "renderer/capi/plenix.h"

#include <QImage>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plenix::native {

// What a BrowserEvent reports. The app's models accept 0 to 40; no event carries 20.
// Shared with the app and the activity recording: never renumber.
enum class BrowserEventKind : std::int64_t {
    created = 0,
    navigationStarted = 1,
    addressChanged = 2,
    loading = 3,
    loaded = 4,
    loadFailed = 5,
    stopped = 6,
    notice = 7,
    closed = 8,
    closing = 9,
    closeCancelled = 10,
    renderingStatus = 11,
    sceneStatus = 12,
    lifecycleState = 13,
    selectionChanged = 14,
    pageReleased = 15,
    documentAvailable = 16,
    renderProcessTerminated = 17,
    loadFinished = 18,
    embeddedPageAdopted = 19,
    creationFailed = 21,
    captionPublished = 22,
    frameRemoved = 23,
    waiting = 24,
    closeRefused = 25,
    addressRequested = 26,
    progress = 27,
    preview = 28,
    focusTarget = 29,
    pageMessage = 30,
    contextMenu = 31,
    iconChanged = 32,
    loadStarted = 33,
    titleReceived = 34,
    focusChanged = 35,
    faviconReady = 36,
    windowNotice = 37,
    discarded = 38,
    linkNotice = 39,
    committedWithinDocument = 40,
};

// The one record through which page and bridge notifications reach the app. Identifiers are the
// native numbers (plenix handle, frame id, page id), 0 meaning none. A new record is all zero
// with an empty value text and no data.
struct BrowserEvent {
    std::int64_t kind = 0; // a BrowserEventKind value, kept wide as the app receives it
    std::uint64_t generation = 0;
    std::uint64_t pageID = 0;
    std::uint64_t plenixID = 0;
    std::uint64_t frameID = 0;
    std::uint64_t operation = 0;
    bool success = false;
    std::string value;
    std::optional<std::string> documentAddress;
    std::optional<std::vector<std::uint8_t>> faviconRaster;
    std::optional<std::vector<std::uint8_t>> bookmarkRaster;
    std::uint64_t siteIconSelection = 0;
    bool bookmarkIconResolved = false;
    double progress = 0;
    bool canGoBack = false;
    bool canGoForward = false;

    BrowserEventKind eventKind() const { return static_cast<BrowserEventKind>(kind); }
    void setKind(BrowserEventKind k) { kind = static_cast<std::int64_t>(k); }
};

// One frame's header anchor, in the plenix view's coordinates.
struct BrowserFrameAnchor {
    static constexpr std::size_t maximumContentRegions = 16;

    std::uint64_t plenixID = 0;
    std::uint64_t frameID = 0;
    std::uint64_t revision = 0;
    std::uint64_t stacking = 0;
    QRectF bounds;
    QRectF headerBounds;
    std::vector<QRectF> contentRegions; // relative to the frame's content
    double inset = 0;
    double zoom = 0;
    bool selected = false;
    bool exposed = false;
    bool resizeExposed = false;
    bool detachedHeader = false;
};

// Builds the anchor of one published header record of the view showing `plenix`. Content regions
// become relative to the frame's content: below the header unless the header is detached.
BrowserFrameAnchor makeFrameAnchor(std::uint64_t plenix, const PlenixFrameHeader& header);
std::vector<BrowserFrameAnchor> makeFrameAnchors(std::uint64_t plenix, std::span<const PlenixFrameHeader> headers);

// The description of one frame that the app shows.
struct BrowserFrameInfo {
    std::optional<std::string> pageTitle;
    std::optional<std::string> captionDomain;
    std::optional<std::string> captionAddress;
    QImage favicon; // implicitly shared; null when none
    bool faviconWaiting = false;
    std::uint64_t plenixID = 0;
    std::uint64_t frameID = 0;
    bool webpage = false;
    bool closing = false;
    double width = 0;
    double height = 0;
    std::string name;
};

// A frame's name: the one the app stored, else its last published title, else a placeholder.
std::string frameDisplayName(const std::optional<std::string>& storedName,
    const std::optional<std::string>& publishedTitle, bool webpage);

// Geometry the app persists for a frame, in plenix coordinates.
struct BrowserSavedFrame {
    std::uint64_t frameID = 0;
    std::uint64_t stacking = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct BrowserSavedCamera {
    double x = 0;
    double y = 0;
    double scale = 0;
};

// The text "%llu:%llu" of plenix handle and frame id that keys every per-frame table.
std::string frameKey(std::uint64_t plenix, std::uint64_t frame);

} // namespace plenix::native
