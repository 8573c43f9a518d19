#pragma once

// The window model's live model of one frame on the shown plenix: the part of the frame
// presentation that the window model reads and writes (its page state, its saved content,
// its header hover and the one-shot requests its views act on).

#include "app/library/records/FrameContent.h"
#include "app/library/records/FrameRecord.h"
#include "app/window/PageState.h"
#include "native/bridge/BridgeRecords.h"

#include <QPointF>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::window {

// How much of a frame's header is shown, chosen by its width on screen.
enum class WebFrameDetail { overview, identity, full };

// A link offered from a page's context menu.
struct WebLinkIntent {
    std::string url;
    std::string referrer;
    std::string mediaURL;
    std::uint64_t page = 0;
    std::uint64_t generation = 0;
    bool returnToPage = false;
    friend bool operator==(const WebLinkIntent&, const WebLinkIntent&) = default;
};

// The link a page's context menu offers: its value is a JSON object of texts with at least
// "url" and "referrer" ("media" optional). Anything else offers no link.
std::optional<WebLinkIntent> parseContextMenuLink(std::string_view value, std::uint64_t page, std::uint64_t generation,
    bool returnToPage);

class FramePresentation {
public:
    FramePresentation(FrameTarget target, const native::BrowserFrameInfo& info);

    const FrameTarget& id() const { return m_id; }

    BrowserState state;
    bool removed = false;
    bool closing = false;
    bool webpage = false;
    std::string name = "Webpage";
    double width = 0;
    double height = 0;
    std::optional<library::FrameContent> content;
    std::string draft; // the location text being edited
    std::optional<std::string> documentAddress;
    std::optional<std::uint64_t> firstPage;
    QPointF projectedOrigin;
    bool previewReady = false;
    // One-shot requests: incremented, never reset; views act on a change.
    std::uint64_t focusRequest = 0;
    std::uint64_t activationRequest = 0;
    WebFrameDetail detail = WebFrameDetail::overview;
    std::optional<WebLinkIntent> link;
    std::optional<std::string> recoveryMessage;

    // The picture of an image frame.
    std::optional<library::MediaSource> imageSource() const;
    // Web pages and image frames carry a header of their own, with an address.
    bool hasDetachedHeader() const { return webpage || imageSource().has_value(); }
    bool navigable() const { return hasDetachedHeader(); }

    // Applies one event of the frame's page.
    void receive(const native::BrowserEvent& event);

    bool headerHovered() const { return m_headerHovered; }
    // False when the flag already held the value.
    bool setHeaderHovered(bool hovered);

    // Applies the bridge's description of the frame.
    void update(const native::BrowserFrameInfo& info);
    // Loads content, name and size from a saved record.
    void install(const library::FrameRecord& record);

    // The address a copy command copies; none for placeholders, error pages and closing frames.
    std::optional<std::string> copyAddress() const;

private:
    FrameTarget m_id;
    bool m_headerHovered = false;
};

} // namespace plenix::window
