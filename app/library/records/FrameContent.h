#pragma once

#include "app/library/records/Identity.h"
#include "app/library/records/RecordCoding.h"
#include "app/library/records/RemoteResource.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace plenix::library {

// The kind of a media file; it selects the viewer. Stored as its text: never rename a case.
enum class MediaKind { pdf, image, video };

// Exact, case-sensitive: "PDF" names no kind.
std::optional<MediaKind> mediaKindFromText(std::string_view text);
std::string_view text(MediaKind kind);

// The media file of a media frame.
struct MediaSource {
    Identity<AssetTag> asset;
    MediaKind kind = MediaKind::image;
    std::string originalName;             // shown for the medium
    std::string originalPath;             // imported from here, or the final address of a fetched medium
    std::optional<RemoteResource> remote; // present exactly for media fetched from the web

    friend bool operator==(const MediaSource&, const MediaSource&) = default;
};

// What a frame shows. Only `webpage` and `media` are made by the browser itself; the
// other two come from stored payloads and are kept and written back as they are.
struct FrameContent {
    struct Blank {
        friend bool operator==(const Blank&, const Blank&) = default;
    };
    struct Webpage {
        std::string address;
        friend bool operator==(const Webpage&, const Webpage&) = default;
    };
    struct Media {
        MediaSource source;
        friend bool operator==(const Media&, const Media&) = default;
    };
    struct InterruptedImport {
        std::string name;
        std::string source;
        friend bool operator==(const InterruptedImport&, const InterruptedImport&) = default;
    };

    std::variant<Blank, Webpage, Media, InterruptedImport> value;

    static FrameContent blank() { return {Blank {}}; }
    static FrameContent webpage(std::string address) { return {Webpage {std::move(address)}}; }
    static FrameContent media(MediaSource source) { return {Media {std::move(source)}}; }
    static FrameContent interruptedImport(std::string name, std::string source)
    {
        return {InterruptedImport {std::move(name), std::move(source)}};
    }

    friend bool operator==(const FrameContent&, const FrameContent&) = default;
};

template <>
inline constexpr RecordForm recordForm<MediaKind> = RecordForm::readWrite;
template <>
inline constexpr RecordForm recordForm<MediaSource> = RecordForm::readWrite;
template <>
inline constexpr RecordForm recordForm<FrameContent> = RecordForm::readWrite;

} // namespace plenix::library
