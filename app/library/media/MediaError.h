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

    MediaError(LibraryFailure failure)
        : value(std::move(failure))
    {
    }
    MediaError(MediaCancelled cancelled)
        : value(cancelled)
    {
    }

    bool cancelled() const { return std::holds_alternative<MediaCancelled>(value); }
    const LibraryFailure* libraryFailure() const { return std::get_if<LibraryFailure>(&value); }
    std::string description() const
    {
        if (const auto* failure = libraryFailure())
            return failure->message;
        return "The operation was cancelled.";
    }
    // The failure as the library shows it: its refusal, or the cancellation's sentence.
    LibraryFailure asLibraryFailure() const
    {
        if (const auto* failure = libraryFailure())
            return *failure;
        return LibraryFailure {description()};
    }

    friend bool operator==(const MediaError&, const MediaError&) = default;
};

template <class T>
using MediaResult = Expected<T, MediaError>;

// The sentences media decoding and file checks show, as the callers display them.
namespace media_messages {
inline constexpr std::string_view unsupportedVideo = describe(LibraryRefusal::unsupportedVideo);
inline constexpr std::string_view unreadablePDF = describe(LibraryRefusal::unreadablePDF);
inline constexpr std::string_view unreadablePage = describe(LibraryRefusal::unreadablePDFPage);
inline constexpr std::string_view invalidPageDimensions = describe(LibraryRefusal::invalidPDFPageDimensions);
inline constexpr std::string_view pageUnavailable = describe(LibraryRefusal::pdfPageUnavailable);
inline constexpr std::string_view pageMemory = describe(LibraryRefusal::pageMemory);
inline constexpr std::string_view documentRendering = describe(LibraryRefusal::documentRendering);
inline constexpr std::string_view imageDimensions = describe(LibraryRefusal::imageDimensions);
inline constexpr std::string_view animatedImage = describe(LibraryRefusal::animatedImage);
inline constexpr std::string_view corruptImage = describe(LibraryRefusal::corruptImage);
inline constexpr std::string_view svgSize = describe(LibraryRefusal::svgSize);
inline constexpr std::string_view unsafeSVG = describe(LibraryRefusal::unsafeSVG);
inline constexpr std::string_view svgSurface = describe(LibraryRefusal::imageSurface);
inline constexpr std::string_view svgRendering = describe(LibraryRefusal::svgRendering);
inline constexpr std::string_view wrongFormat = describe(LibraryRefusal::wrongFormat);
} // namespace media_messages

inline MediaError mediaFailure(LibraryRefusal refusal)
{
    return MediaError(LibraryFailure(refusal));
}

} // namespace plenix::library
