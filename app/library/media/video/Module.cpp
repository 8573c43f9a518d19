#include "app/library/media/VideoCodecs.h"
#include "app/library/media/video/OverFFmpeg.h"

// The table the library looks up by name when it loads the module.
extern "C" __attribute__((visibility("default"))) const plenix::library::VideoCodecs* plenixVideoCodecs();

extern "C" const plenix::library::VideoCodecs* plenixVideoCodecs()
{
    static constexpr plenix::library::VideoCodecs codecs {
        .probe = plenix::library::video::probeOverFFmpeg,
        .frameAt = plenix::library::video::frameOverFFmpeg,
    };
    return &codecs;
}
