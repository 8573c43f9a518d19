#pragma once

// Still frames of a local video, decoded over FFmpeg: the frame shown at a time is found by
// seeking to the key frame before it and decoding forward, turned by the stream's display
// matrix and fitted into a box with libswscale. Runs on whichever worker calls it.

#include "app/library/media/DecodedImage.h"
#include "app/library/media/MediaError.h"
#include "platform/Cancellation.h"

#include <filesystem>
#include <string_view>

namespace plenix::library::VideoFrames {

inline constexpr std::string_view undecodableText = describe(LibraryRefusal::undecodableVideo);

// The frame shown at `seconds` (clamped into the video), at most `box` × `box` pixels with its
// display aspect; the undecodable failure when no frame comes out.
[[nodiscard]] MediaResult<DecodedImage> frameAt(const std::filesystem::path& file, double seconds, int box,
    const platform::CancellationToken& cancel = {});

} // namespace plenix::library::VideoFrames
