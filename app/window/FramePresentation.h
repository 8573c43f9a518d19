#pragma once

// The observable model of one frame of the shown plenix as the window's views see it. The
// window model feeds it from the bridge's frame description (`update`), the frame's stored
// record (`install`) and every bridge event of the frame (`receive`); headers, captions,
// menus, the tab rail and the command bar read the derived values below, which are the rules
// by which all of them show a frame. Main thread only.

#include "app/library/navigation/FrameNavigationState.h"
#include "app/library/observation/Observation.h"
#include "app/library/records/FrameContent.h"
#include "app/library/records/FrameMetadata.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/session/SavedFaviconCache.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/uikit/ChromeContentArtworkSource.h"
#include "app/window/PageState.h"
#include "native/bridge/BridgeRecords.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace plenix::window {

using library::Observable;
using uikit::ChromeContentArtworkSource;

// How much of a frame's header is shown, chosen by its width on screen.
enum class WebFrameDetail { overview, identity, full };

// The frame commands of the header's navigation controls; the raw value is the command code
// the window model forwards to the bridge.
enum class WebNavigationAction : std::uint32_t { back = 0, forward = 1, reload = 2, stop = 3 };

// None for a raw value of 4 or more.
std::optional<WebNavigationAction> webNavigationAction(std::uint32_t rawValue);
// "Back", "Forward", "Reload" or "Stop".
QString navigationTitle(WebNavigationAction action);
// The title, and for "Reload" its shortcut in parentheses.
std::string help(WebNavigationAction action);

// A link offered from a page's context menu.
using WebLinkIntent = library::WebLinkIntent;

// The link a page's context menu offers: its value is a JSON object of texts with at least
// "url" and "referrer" ("media" optional). Anything else offers no link.
std::optional<WebLinkIntent> parseContextMenuLink(std::string_view value, std::uint64_t page, std::uint64_t generation,
    bool returnToPage);

// The window's saved favicon cache, held weakly; equal when both name the same cache.
struct SavedFaviconsReference {
    std::weak_ptr<library::SavedFaviconCache> cache;
    friend bool operator==(const SavedFaviconsReference& a, const SavedFaviconsReference& b)
    {
        return !a.cache.owner_before(b.cache) && !b.cache.owner_before(a.cache);
    }
};

class FramePresentation {
public:
    FramePresentation(FrameTarget target, const native::BrowserFrameInfo& info);
    FramePresentation(const FramePresentation&) = delete;
    FramePresentation& operator=(const FramePresentation&) = delete;

    const FrameTarget& id() const { return m_id; }

    // Plain fields, written by the window model and its views.
    QPointer<QWidget> overviewBlockerAnchor;
    QPointer<QWidget> focusedBlockerAnchor;
    WebFrameDetail detail = WebFrameDetail::overview;
    struct PendingLink {
        WebLinkIntent link;
        bool foreground = false;
    };
    std::optional<PendingLink> pendingLink;
    // Reads the saved icon of the frame's address when it is shown and when the address changes.
    library::SavedFaviconLoader savedFaviconLoader;

    // Tracked fields: an observing read registers the reader, an equal write notifies nobody.
    Observable<BrowserState> state;
    Observable<std::string> name {"Webpage"};
    Observable<QPointF> projectedOrigin;
    Observable<bool> headerHovered;
    Observable<bool> headerMenuOpen;
    Observable<std::optional<std::string>> displayedDomain;
    Observable<std::optional<std::string>> documentAddress;
    Observable<std::optional<std::string>> pageTitle;
    Observable<std::optional<library::SavedPageCaption>> savedCaption;
    Observable<ChromeContentArtworkSource> liveFavicon;
    Observable<bool> faviconWaiting;
    Observable<std::optional<std::string>> captionAddress;
    Observable<SavedFaviconsReference> savedFavicons;
    Observable<std::optional<library::FrameContent>> content;
    Observable<std::optional<WebLinkIntent>> link;
    // The frame's navigation state, shared with the library session.
    Observable<std::shared_ptr<library::FrameNavigationState>> navigation;
    Observable<bool> webpage {true};
    Observable<bool> closing;
    Observable<double> width {1280};
    Observable<double> height {800};
    Observable<bool> keepsRunning;
    Observable<std::string> draft; // the location text
    Observable<bool> editing;
    Observable<std::optional<std::string>> notice;
    Observable<std::optional<double>> progress;
    Observable<bool> awaitingDocumentPixels; // a navigation started, its first pixels not shown yet
    Observable<bool> pixelsReady;            // the live page presented pixels for the viewport
    Observable<bool> previewReady;
    Observable<std::uint64_t> releasedPage; // the page last released from the frame; 0 for none
    Observable<std::optional<std::uint64_t>> firstPage;
    Observable<bool> viewportUpdating; // resized, and the page has not drawn the new size yet
    Observable<std::string> lifecycle;
    // One-shot requests: raised, never reset; views act on a change.
    Observable<std::uint64_t> focusRequest;
    Observable<std::uint64_t> activationRequest;
    Observable<std::uint64_t> consumedFocusRequest;
    Observable<bool> draftDirty; // the user changed the draft: events leave it alone
    Observable<bool> removed;    // the frame left the plenix: every later event is ignored

    // Applies one event of the frame's page.
    void receive(const native::BrowserEvent& event);
    // Applies the bridge's description of the frame.
    void update(const native::BrowserFrameInfo& info);
    // Takes over the frame's stored record.
    void install(const library::FrameRecord& record);

    // A load under way, as the header's loading status shows it.
    struct PendingLoad {
        struct Queued {
            std::string message;
            friend bool operator==(const Queued&, const Queued&) = default;
        };
        struct Opening {
            friend bool operator==(const Opening&, const Opening&) = default;
        };
        struct Navigating {
            friend bool operator==(const Navigating&, const Navigating&) = default;
        };
        struct Display {
            friend bool operator==(const Display&, const Display&) = default;
        };
        using Phase = std::variant<Queued, Opening, Navigating, Display>;

        FrameTarget target;
        std::uint64_t page = 0;
        std::uint64_t generation = 0;
        Phase phase;
        friend bool operator==(const PendingLoad&, const PendingLoad&) = default;
    };

    // Derived values.
    std::optional<std::string> copyAddress() const;
    std::optional<std::string> displayedAddress() const;
    std::string captionTitle() const;
    std::string captionDomain() const;
    // Web pages and image frames carry a header bar of their own.
    bool hasDetachedHeader() const;
    bool navigable() const;
    // The picture of an image frame.
    std::optional<library::MediaSource> imageSource() const;
    ChromeContentArtworkSource favicon() const;
    std::optional<QImage> verifiedFavicon() const;
    std::optional<std::string> recoveryMessage() const;
    std::optional<PendingLoad> pendingLoad() const;
    WebNavigationAction loadAction() const;
    bool showsLoadingStatus() const;
    bool supports(WebNavigationAction action) const;
    // The document the frame shows or last showed, for the command bar's visits.
    std::optional<commandbar::CommandBarVisit::Document> previewDocument(
        const library::Identity<library::FrameTag>& frame) const;

private:
    bool adopt(const native::BrowserEvent& event);
    void passOn(const native::BrowserEvent& event);
    void receiveReleased(const native::BrowserEvent& event);
    void receivePreview(const native::BrowserEvent& event);
    void settleDraft();
    template <class Change>
    void changeState(Change&& change);

    FrameTarget m_id;
};

} // namespace plenix::window
