#pragma once

// Checks that a local video file is one the media viewer plays: an MP4 or QuickTime file
// with one H.264 video track of at most 4096 × 2160 pixels' worth, no more than two AAC
// audio tracks, and a finite positive duration. Runs on whichever worker calls it.

#include "app/library/media/MediaError.h"
#include "platform/Cancellation.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace plenix::library {

enum class VideoCodec { h264, other };
enum class AudioCodec { aac, other };

// What the container says about a file, read from its headers without decoding.
struct VideoFacts {
    int videoTracks = 0;
    int audioTracks = 0;
    // The MP4/QuickTime demuxer read it and a decoder exists for each of its tracks.
    bool playable = false;
    // The video track's size as stored, before its display matrix turns it.
    std::int64_t width = 0;
    std::int64_t height = 0;
    VideoCodec videoCodec = VideoCodec::other;
    std::vector<AudioCodec> audioCodecs;
    // NaN when the container gives none.
    double duration = 0;

    friend bool operator==(const VideoFacts&, const VideoFacts&) = default;
};

namespace LocalVideo {

struct Details {
    bool hasAudio = false;
    double duration = 0;

    friend bool operator==(const Details&, const Details&) = default;
};

inline constexpr std::int64_t maximumSide = 4096;
inline constexpr std::int64_t maximumArea = 8'847'360; // 4096 × 2160
inline constexpr int maximumAudioTracks = 2;

// The container's facts; the unsupported-video failure when the file does not open as
// an MP4 or QuickTime file.
[[nodiscard]] MediaResult<VideoFacts> probe(const std::filesystem::path& file);
// The checks in their order, over the facts alone.
[[nodiscard]] MediaResult<Details> check(const VideoFacts& facts);
// probe, then check, then the cancellation check.
[[nodiscard]] MediaResult<Details> inspect(const std::filesystem::path& file,
    const platform::CancellationToken& cancel = {});

} // namespace LocalVideo

} // namespace plenix::library
