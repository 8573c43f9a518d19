/*
 * Decodes one still frame of a video with FFmpeg. `frameOverFFmpeg` opens the file and its best
 * video stream, seeks back, then decodes forward while holding the latest frame that is not past
 * the wanted time. `quarterTurns` reads the stream's rotation, and `scaled` turns the held frame
 * into an upright RGBA picture within the box. Owning pointers release the FFmpeg objects on the
 * early returns.
 */
#include "app/library/media/video/OverFFmpeg.h"

#include "app/library/media/VideoFrames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>

namespace plenix::library::video {

namespace {

MediaError undecodable()
{
    return mediaFailure(LibraryRefusal::undecodableVideo);
}

// Most of FFmpeg's free functions take the address of a pointer and null it; here that is the
// operator's own copy, which is why each deleter takes its argument by value.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// The rotation the display matrix asks for, in whole quarter turns clockwise.
int quarterTurns(const AVStream* stream)
{
    const auto* matrix =
        reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    const double degrees = av_display_rotation_get(matrix);
    // A degenerate matrix gives NaN, which must not reach `lround`.
    if (!std::isfinite(degrees))
        return 0;
    // FFmpeg gives the counter-clockwise angle.
    const int turns = int(std::lround(-degrees / 90.0)) % 4;
    // The remainder keeps its sign: an FFmpeg angle of 90 gives -1, wrapped to 3 clockwise turns,
    // while -90 gives 1.
    return turns < 0 ? turns + 4 : turns;
}

MediaResult<QImage> scaled(const AVFrame& frame, int box, int turns)
{
    // The stored aspect, with the sample aspect applied, fitted into the box after turning.
    double width = frame.width;
    double height = frame.height;
    // Pixels need not be square: 1440 × 1080 with a sample aspect of 4:3 is shown as 1920 × 1080.
    if (frame.sample_aspect_ratio.num > 0 && frame.sample_aspect_ratio.den > 0)
        width *= av_q2d(frame.sample_aspect_ratio);
    const bool sideways = turns % 2 == 1;
    const double turnedWidth = sideways ? height : width;
    const double turnedHeight = sideways ? width : height;
    // The 1.0 keeps small pictures from being enlarged. For 1920 × 1080 shown with one turn and a
    // box of 512, the turned size is 1080 × 1920 and the fit is 512 / 1920.
    const double fit = std::min({1.0, box / turnedWidth, box / turnedHeight});
    // Scaling comes before turning, so these sides are in the stored orientation: the example
    // gives 512 × 288 here and 288 × 512 after the turn. At least one pixel remains when a very
    // thin picture would round to nothing.
    const int outWidth = std::max(1, int(std::lround((sideways ? turnedHeight : turnedWidth) * fit)));
    const int outHeight = std::max(1, int(std::lround((sideways ? turnedWidth : turnedHeight) * fit)));
    std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format),
        outWidth, outHeight, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale)
        return failure(undecodable());
    QImage image(outWidth, outHeight, QImage::Format_RGBA8888);
    if (image.isNull())
        return failure(undecodable());
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
        return failure(undecodable());
    if (turns != 0)
        image = image.transformed(QTransform().rotate(90.0 * turns));
    return image;
}

} // namespace

MediaResult<DecodedImage> frameOverFFmpeg(const std::filesystem::path& file, double seconds, int box,
    const platform::CancellationToken& cancel)
{
    AVFormatContext* opened = nullptr;
    // When opening fails, FFmpeg has already freed the context, so nothing needs closing here.
    if (openQuickTimeFile(file, &opened) < 0)
        return failure(undecodable());
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return failure(undecodable());
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return failure(undecodable());
    AVStream* stream = format->streams[index];
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return failure(undecodable());

    // NaN and infinite times read as the start. The upper clamp applies only when the container
    // states a duration.
    double wanted = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (format->duration > 0)
        wanted = std::min(wanted, double(format->duration) / AV_TIME_BASE);
    // Ticks counted from the stream's own start: with a time base of 1/512, 2.5 seconds are tick
    // 1280. `start` is added for the seek and subtracted from each frame's timestamp.
    const std::int64_t target = std::int64_t(std::floor(wanted / av_q2d(stream->time_base)));
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // Back to the key frame at or before the time, then forward frame by frame.
    av_seek_frame(format.get(), index, start + target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder.get());

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFree> kept(av_frame_alloc());
    if (!packet || !frame || !kept)
        return failure(undecodable());
    bool have = false;
    bool draining = false;
    while (true) {
        // Tested on every pass, so a cancel takes effect between two decoder steps, not inside
        // one.
        if (cancel.isCancelled())
            return failure(MediaError(MediaCancelled {}));
        int received = avcodec_receive_frame(decoder.get(), frame.get());
        // The decoder is asked first and fed only when it wants more. When reading ends, the null
        // packet makes it release the frames it still holds, after which its end-of-stream error
        // leaves the loop.
        if (received == AVERROR(EAGAIN) && !draining) {
            const int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
                continue;
            }
            if (packet->stream_index == index)
                avcodec_send_packet(decoder.get(), packet.get());
            // Each packet read holds a reference that must be dropped, also when it belongs to
            // another stream.
            av_packet_unref(packet.get());
            continue;
        }
        if (received < 0)
            break;
        const std::int64_t pts =
            frame->best_effort_timestamp == AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        // The frame on screen at the time is the last one starting at or before it.
        if (have && pts != AV_NOPTS_VALUE && pts - start > target)
            break;
        // The move overwrites its target, so the old frame is released first. With frames at 0, 40
        // and 80 and a target of 50, 0 and then 40 are kept, and 80 ends the loop. The first frame
        // is kept even when it starts after the target.
        av_frame_unref(kept.get());
        av_frame_move_ref(kept.get(), frame.get());
        have = true;
        if (pts != AV_NOPTS_VALUE && pts - start == target)
            break;
    }
    if (!have)
        return failure(undecodable());
    auto image = scaled(*kept, box, quarterTurns(stream));
    if (!image)
        return failure(image.error());
    // Read before the move below takes the image away.
    const QSizeF size = image->size();
    return DecodedImage {std::move(*image), size};
}

} // namespace plenix::library::video
