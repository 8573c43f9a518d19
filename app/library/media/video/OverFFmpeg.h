#pragma once

// The video module's calls over FFmpeg, behind the table the library loads.

#include "app/library/media/DecodedImage.h"
#include "app/library/media/LocalVideo.h"
#include "platform/Cancellation.h"

#include <filesystem>

struct AVFormatContext;

namespace plenix::library::video {

// Opens a local file with the QuickTime demuxer alone and the file protocol alone, so that a
// playlist or a reference movie in the library never makes FFmpeg open other files or the
// network; FFmpeg's result (negative on failure).
int openQuickTimeFile(const std::filesystem::path& file, AVFormatContext** context);

// The container's facts; the unsupported-video failure when the file does not open as an MP4 or
// QuickTime file.
MediaResult<VideoFacts> probeOverFFmpeg(const std::filesystem::path& file);

// The frame shown at `seconds`, fitted into `box` × `box`; the undecodable failure when none comes out.
MediaResult<DecodedImage> frameOverFFmpeg(const std::filesystem::path& file, double seconds, int box,
    const platform::CancellationToken& cancel);

} // namespace plenix::library::video
