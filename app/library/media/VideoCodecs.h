#pragma once

// The library's video calls live in a module of their own, loaded on the first call: FFmpeg and
// the hundred libraries it pulls in cost the browser's start about 20 ms when linked in.

#include "app/library/media/DecodedImage.h"
#include "app/library/media/LocalVideo.h"
#include "platform/Cancellation.h"

#include <expected>
#include <filesystem>
#include <string>

namespace plenix::library {

// What the module gives. Both run on whichever worker calls them.
struct VideoCodecs {
    MediaResult<VideoFacts> (*probe)(const std::filesystem::path& file);
    MediaResult<DecodedImage> (*frameAt)(const std::filesystem::path& file, double seconds, int box,
        const platform::CancellationToken& cancel);
};

// The module's one exported symbol.
inline constexpr const char* videoCodecsEntry = "plenixVideoCodecs";
// Its file name, beside the library that holds this code.
inline constexpr const char* videoModuleName = "PlenixVideo.so";

// Loads the module at `file`; the reason in words when it is missing or is not the module.
[[nodiscard]] std::expected<const VideoCodecs*, std::string> loadVideoCodecs(const std::filesystem::path& file);

// The module loaded once for the process, from beside the library that holds this code (the
// bundle's Frameworks folder), else from where the build put it; nullptr when neither loads
// (logged once).
[[nodiscard]] const VideoCodecs* videoCodecs();

} // namespace plenix::library
