/*
 * Reads a video's facts from its container without decoding a frame. `openQuickTimeFile` is the
 * shared way in, used for still frames as well. `probeOverFFmpeg` walks the streams it finds,
 * counts the tracks and narrows down whether the file is playable, then takes the length from
 * `durationSeconds`.
 */
#include "app/library/media/video/OverFFmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace plenix::library::video {

namespace {

// The one demuxer whose files the viewer plays.
constexpr std::string_view quickTimeDemuxer = "mov,mp4,m4a,3gp,3g2,mj2";

MediaError unsupported()
{
    return mediaFailure(LibraryRefusal::unsupportedVideo);
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// Containers store cover pictures as video streams; counted as tracks, they would overwrite the
// film's size and codec.
bool isCoverArt(const AVStream& stream)
{
    return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

double durationSeconds(const AVFormatContext& context)
{
    if (context.duration != AV_NOPTS_VALUE && context.duration > 0)
        return double(context.duration) / AV_TIME_BASE;
    // NaN means that no stream states a duration. It compares false with everything, hence the
    // separate test for the first one found. A stream of 90,000 ticks at 1/30,000 lasts 3 seconds.
    double longest = std::numeric_limits<double>::quiet_NaN();
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        if (stream.duration == AV_NOPTS_VALUE)
            continue;
        const double seconds = double(stream.duration) * av_q2d(stream.time_base);
        if (std::isnan(longest) || seconds > longest)
            longest = seconds;
    }
    return longest;
}

} // namespace

int openQuickTimeFile(const std::filesystem::path& file, AVFormatContext** context)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", std::string(quickTimeDemuxer).c_str(), 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The prefix names the protocol outright, so a colon in a file name is not read as one.
    const std::string url = "file:" + file.string();
    const int opened = avformat_open_input(context, url.c_str(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, which the caller must free
    // whether or not the file opened.
    av_dict_free(&options);
    return opened;
}

MediaResult<VideoFacts> probeOverFFmpeg(const std::filesystem::path& file)
{
    AVFormatContext* raw = nullptr;
    if (openQuickTimeFile(file, &raw) < 0)
        return failure(unsupported());
    const std::unique_ptr<AVFormatContext, FormatCloser> context(raw);

    VideoFacts facts;
    // Starts from the demuxer and can only be lowered afterwards: one video or audio track without
    // a decoder makes the whole file unplayable. Streams of other kinds do not count.
    facts.playable = context->iformat && std::string_view(context->iformat->name) == quickTimeDemuxer;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream& stream = *context->streams[i];
        const AVCodecParameters& parameters = *stream.codecpar;
        const bool decodable = avcodec_find_decoder(parameters.codec_id) != nullptr;
        if (parameters.codec_type == AVMEDIA_TYPE_VIDEO && !isCoverArt(stream)) {
            ++facts.videoTracks;
            facts.width = parameters.width;
            facts.height = parameters.height;
            facts.videoCodec = parameters.codec_id == AV_CODEC_ID_H264 ? VideoCodec::h264 : VideoCodec::other;
            facts.playable = facts.playable && decodable;
        } else if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
            ++facts.audioTracks;
            facts.audioCodecs.push_back(parameters.codec_id == AV_CODEC_ID_AAC ? AudioCodec::aac : AudioCodec::other);
            facts.playable = facts.playable && decodable;
        }
    }
    facts.duration = durationSeconds(*context);
    return facts;
}

} // namespace plenix::library::video
