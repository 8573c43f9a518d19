#pragma once

// The tab entry every tab list takes (rail, switcher, command bar, dock, hover preview): one
// small value per frame, made from its saved record or from a test set, with the two naming
// rules that captions and command-bar rows share, and the frame a tab was opened from.

#include "app/library/changes/FrameConnector.h"
#include "app/library/records/Date.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace plenix::library {

// The small picture of a tab entry.
struct FrameNavigationArtworkKind {
    struct Image {
        Identity<AssetTag> asset;
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct ChatSample {
        friend bool operator==(const ChatSample&, const ChatSample&) = default;
    };
    struct TrackerSample {
        friend bool operator==(const TrackerSample&, const TrackerSample&) = default;
    };
    struct Roadmap {
        friend bool operator==(const Roadmap&, const Roadmap&) = default;
    };
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    std::variant<Image, ChatSample, TrackerSample, Roadmap, Unavailable> value {Unavailable {}};

    friend bool operator==(const FrameNavigationArtworkKind&, const FrameNavigationArtworkKind&) = default;
};

struct FrameNavigationFixture {
    // Exact, case-sensitive text: a saved frame's UUID, or a test entry's fixed word.
    struct ID {
        std::string rawValue;
        // The one text by which every list looks a saved frame's entry up.
        static ID of(const Identity<FrameTag>& frame) { return ID {frame.text()}; }
        friend bool operator==(const ID&, const ID&) = default;
    };

    ID id;
    std::string title;
    std::string bookmarkTitle;
    std::optional<std::uint32_t> spatialSlot;  // test entries only
    std::optional<Identity<FrameTag>> savedID; // none for test entries
    FrameNavigationArtworkKind artwork;
    std::optional<std::string> webpageURL;

    FrameNavigationFixture() = default;
    FrameNavigationFixture(ID id, std::string title, std::string bookmarkTitle,
        std::optional<std::uint32_t> spatialSlot, std::optional<Identity<FrameTag>> savedID,
        FrameNavigationArtworkKind artwork, std::optional<std::string> webpageURL);
    // The entry of a saved frame.
    explicit FrameNavigationFixture(const FrameRecord& record);

    // A frame's name unless it is empty or the placeholder "Webpage", else its address, else
    // "New Tab". Nothing is trimmed.
    static std::string tabTitle(const std::string& name, const std::optional<std::string>& address);
    // The name a tab shows for the web frame it was opened from: its caption or name when that
    // reads as a name, else the host of an http or https address as written; none otherwise.
    static std::optional<std::string> previewName(const FrameRecord& record);

    friend bool operator==(const FrameNavigationFixture&, const FrameNavigationFixture&) = default;
};

// The frame a tab was opened from, as one library session saw it at one moment.
struct TabSource {
    // The producing session's serial number: an address could be reused by a later session.
    std::uint64_t owner = 0;
    FrameConnector edge;
    std::string title;
    std::optional<Date> archivedAt; // none while the source frame is live

    struct OfferReopen;
    struct Reveal {
        friend bool operator==(const Reveal&, const Reveal&) = default;
    };
    struct Reopen {
        friend bool operator==(const Reopen&, const Reopen&) = default;
    };
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Retire {
        friend bool operator==(const Retire&, const Retire&) = default;
    };

    // What going to the stored source does, given the asking session, the selected plenix,
    // the library's present source of the same tab, and whether the user acts on an offer.
    struct Action;
    Action action(std::uint64_t in, const std::optional<Identity<PlenixTag>>& plenix,
        const std::optional<TabSource>& current, bool recovering) const;

    friend bool operator==(const TabSource&, const TabSource&) = default;
};

struct TabSource::OfferReopen {
    TabSource source;
    friend bool operator==(const OfferReopen&, const OfferReopen&) = default;
};

struct TabSource::Action {
    std::variant<OfferReopen, Reveal, Reopen, Unavailable, Retire> value;
    friend bool operator==(const Action&, const Action&) = default;
};

} // namespace plenix::library

template <>
struct std::hash<plenix::library::FrameNavigationFixture::ID> {
    std::size_t operator()(const plenix::library::FrameNavigationFixture::ID& id) const noexcept
    {
        return std::hash<std::string> {}(id.rawValue);
    }
};
