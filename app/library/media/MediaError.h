#pragma once

#include "app/library/records/Expected.h"
#include "app/library/records/LibraryFailure.h"

#include <string>
#include <string_view>
#include <variant>

namespace plenix::library {

// The caller cancelled the work; it ends silently and leaves nothing behind.
struct MediaCancelled {
    friend bool operator==(const MediaCancelled&, const MediaCancelled&) = default;
};

// What a media operation fails with: the sentence the user is shown, or cancellation.
struct MediaError {
    std::variant<LibraryFailure, MediaCancelled> value;

    MediaError(LibraryFailure failure) : value(std::move(failure)) { }
    MediaError(MediaCancelled cancelled) : value(cancelled) { }

    bool cancelled() const { return std::holds_alternative<MediaCancelled>(value); }
    const LibraryFailure* libraryFailure() const { return std::get_if<LibraryFailure>(&value); }
    std::string description() const
    {
        if (const auto* failure = libraryFailure())
            return failure->message;
        return "The operation was cancelled.";
    }

    friend bool operator==(const MediaError&, const MediaError&) = default;
};

template <class T>
using MediaResult = Expected<T, MediaError>;

// The sentences media decoding and file checks show, as the callers display them.
namespace media_messages {
    inline constexpr std::string_view unsupportedVideo
        = "Unsupported video. Choose MP4 or MOV with one H.264 video track (up to 4K), and optional AAC audio.";
    inline constexpr std::string_view unreadablePDF
        = "Cannot read this PDF. Encrypted documents and documents over 10,000 pages are not supported yet.";
    inline constexpr std::string_view unreadablePage = "This PDF contains an unreadable page.";
    inline constexpr std::string_view invalidPageDimensions = "This PDF has invalid page dimensions.";
    inline constexpr std::string_view pageUnavailable = "PDF page unavailable.";
    inline constexpr std::string_view pageMemory = "Not enough memory to render the document page.";
    inline constexpr std::string_view documentRendering = "Document rendering failed.";
    inline constexpr std::string_view imageDimensions
        = "Image dimensions exceed the 100-megapixel / 100,000-pixel-axis limit.";
    inline constexpr std::string_view animatedImage = "Animated images are not supported yet.";
    inline constexpr std::string_view corruptImage = "The image is corrupt or uses an unsupported encoding.";
    inline constexpr std::string_view svgSize = "SVG images must be smaller than 16 MiB.";
    inline constexpr std::string_view unsafeSVG
        = "Cannot display this image. SVG must be static and self-contained, without scripts or external resources.";
    inline constexpr std::string_view svgSurface = "Cannot allocate the image surface.";
    inline constexpr std::string_view svgRendering = "SVG rendering failed.";
    // The file-read error for bytes of the wrong kind, in the words the desktop uses for it.
    inline constexpr std::string_view wrongFormat = "The file couldn’t be opened because it isn’t in the correct format.";
} // namespace media_messages

inline MediaError mediaFailure(std::string_view message)
{
    return MediaError(LibraryFailure {std::string(message)});
}

} // namespace plenix::library
