/*
 * Decides whether a video file can be played, from container facts that a codec backend supplies.
 * Inspection probes the file, runs the checks over the facts and looks at cancellation last; each
 * failed check gives the same unsupported-video failure.
 */
#include "app/library/media/LocalVideo.h"

#include "app/library/media/VideoCodecs.h"

#include <cmath>

namespace plenix::library {

namespace {

MediaError unsupported()
{
    return mediaFailure(LibraryRefusal::unsupportedVideo);
}

} // namespace

MediaResult<VideoFacts> LocalVideo::probe(const std::filesystem::path& file)
{
    const VideoCodecs* codecs = videoCodecs();
    if (!codecs)
        return failure(unsupported());
    return codecs->probe(file);
}

MediaResult<LocalVideo::Details> LocalVideo::check(const VideoFacts& facts)
{
    if (facts.videoTracks != 1 || facts.audioTracks > maximumAudioTracks)
        return failure(unsupported());
    if (!facts.playable)
        return failure(unsupported());
    // The area rule refuses sizes that pass both side limits: 3000 × 3000 makes 9,000,000 pixels,
    // above 8,847,360.
    if (facts.width <= 0 || facts.width > maximumSide || facts.height <= 0 || facts.height > maximumSide
        || facts.width * facts.height > maximumArea)
        return failure(unsupported());
    if (facts.videoCodec != VideoCodec::h264)
        return failure(unsupported());
    for (const AudioCodec codec : facts.audioCodecs) {
        if (codec != AudioCodec::aac)
            return failure(unsupported());
    }
    // The negated comparison also refuses NaN, which is not greater than 0; isfinite then stops
    // infinity.
    if (!(facts.duration > 0) || !std::isfinite(facts.duration))
        return failure(unsupported());
    return Details {.hasAudio = facts.audioTracks != 0, .duration = facts.duration};
}

MediaResult<LocalVideo::Details> LocalVideo::inspect(const std::filesystem::path& file,
    const platform::CancellationToken& cancel)
{
    auto facts = probe(file);
    if (!facts)
        return failure(facts.error());
    auto details = check(*facts);
    if (!details)
        return details;
    // A file that fails the checks reports that failure even when cancelled.
    if (cancel.isCancelled())
        return failure(MediaError(MediaCancelled {}));
    return details;
}

} // namespace plenix::library
