/*
 * Takes a list of colours through FFmpeg's whole encoding path in one function. It sets up muxer,
 * stream and encoder, then fills, sends and drains one frame at a time, and finally flushes the
 * encoder and writes the trailer. A failure after the muxer exists leads to the shared clean-up at
 * the end, and the result is true only if the trailer was written too.
 */
#pragma once

// A short H.264 video in an MP4 file, written for a test: each second shows one plain colour,
// so a test can tell which time a decoded frame comes from. Encoded with FFmpeg's H.264
// encoder at 10 frames a second, 160 × 96 pixels, every frame a key frame only every second.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <QColor>

#include <filesystem>
#include <vector>

namespace plenix::testing {

// True when the file was written; one entry of `colours` per second.
inline bool writeColourVideo(const std::filesystem::path& file, const std::vector<QColor>& colours)
{
    constexpr int width = 160, height = 96, rate = 10;
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    // Any other H.264 encoder will do when libx264 is not built in. The results of setting preset
    // and crf further down are not checked, so an encoder without these options is still used.
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return false;
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", file.c_str()) < 0 || !format)
        return false;
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    bool written = false;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (stream && encoder && frame && packet) {
        encoder->width = width;
        encoder->height = height;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = AVRational {1, rate};
        encoder->framerate = AVRational {rate, 1};
        encoder->gop_size = rate;
        // Without B-frames, packets leave the encoder in display order.
        encoder->max_b_frames = 0;
        // MP4 keeps the codec's parameter sets in the file header instead of the stream. The flag
        // has to be set before the encoder is opened, because opening it produces that header
        // data.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
        av_opt_set(encoder->priv_data, "crf", "18", 0);
        frame->format = encoder->pix_fmt;
        frame->width = width;
        frame->height = height;
        // The order matters: the stream parameters are copied from the opened encoder, and the
        // frame buffer is sized from the format, width and height set above. The output file is
        // opened last, so only the block below has to close it.
        if (avcodec_open2(encoder, codec, nullptr) >= 0
            && avcodec_parameters_from_context(stream->codecpar, encoder) >= 0 && av_frame_get_buffer(frame, 0) >= 0
            && avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0) {
            // This is only a request. Writing the header may replace the stream's time base, which
            // is why drain rescales every packet.
            stream->time_base = encoder->time_base;
            bool ok = avformat_write_header(format, nullptr) >= 0;
            // Collects the packets that are ready and stops when the encoder wants more input or
            // has ended. The write stands left of the && so that it runs even after an earlier
            // failure, while ok, once false, stays false.
            const auto drain = [&] {
                while (avcodec_receive_packet(encoder, packet) == 0) {
                    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
                    packet->stream_index = stream->index;
                    ok = av_interleaved_write_frame(format, packet) >= 0 && ok;
                }
            };
            for (int index = 0; ok && index < int(colours.size()) * rate; ++index) {
                // Integer division picks the colour: frames 0 to 9 take the first entry, frames 10
                // to 19 the second.
                const QColor colour = colours[std::size_t(index / rate)];
                // Full-range BT.601 is close enough for plain colours.
                const double r = colour.red(), g = colour.green(), b = colour.blue();
                // Pure red (255, 0, 0) gives y = 81, u = 90 and v = 239 after the fractions are
                // cut off.
                const int y = int(16 + 0.257 * r + 0.504 * g + 0.098 * b);
                const int u = int(128 - 0.148 * r - 0.291 * g + 0.439 * b);
                const int v = int(128 + 0.439 * r - 0.368 * g - 0.071 * b);
                // The encoder may still hold a reference to the buffer of the previous frame; in
                // that case this call gives the frame its own copy before it is painted over.
                av_frame_make_writable(frame);
                // A line in memory can be longer than the visible width, so each row starts at a
                // multiple of linesize, not of width.
                for (int row = 0; row < height; ++row)
                    std::fill_n(frame->data[0] + row * frame->linesize[0], width, std::uint8_t(y));
                // In YUV 4:2:0 the colour planes have half the size in both directions, here 80 ×
                // 48.
                for (int row = 0; row < height / 2; ++row) {
                    std::fill_n(frame->data[1] + row * frame->linesize[1], width / 2, std::uint8_t(u));
                    std::fill_n(frame->data[2] + row * frame->linesize[2], width / 2, std::uint8_t(v));
                }
                // Counted in units of the time base, a tenth of a second, so frame 10 is shown at
                // one second.
                frame->pts = index;
                ok = avcodec_send_frame(encoder, frame) >= 0;
                drain();
            }
            // A null frame tells the encoder that no more input follows. The packets it still
            // holds must be drained before the trailer is written.
            avcodec_send_frame(encoder, nullptr);
            drain();
            written = ok && av_write_trailer(format) >= 0;
            avio_closep(&format->pb);
        }
    }
    // The free functions accept null pointers, so this also works when an allocation above failed.
    // The stream belongs to the format context and goes with it.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(format);
    return written;
}

} // namespace plenix::testing
