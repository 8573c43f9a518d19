/*
 * Forwards a frame request to the module's table. Without a module the caller gets the same
 * undecodable-video failure as for a file that yields no frame.
 */
#include "app/library/media/VideoFrames.h"

#include "app/library/media/VideoCodecs.h"

namespace plenix::library::VideoFrames {

MediaResult<DecodedImage> frameAt(const std::filesystem::path& file, double seconds, int box,
    const platform::CancellationToken& cancel)
{
    const VideoCodecs* codecs = videoCodecs();
    if (!codecs)
        return failure(mediaFailure(LibraryRefusal::undecodableVideo));
    return codecs->frameAt(file, seconds, box, cancel);
}

} // namespace plenix::library::VideoFrames
