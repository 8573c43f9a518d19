/*
 * Checks LocalVideo at three levels. check judges a VideoFacts value, so its limits can be tested
 * with invented numbers and no files; probe reads such facts from fixture files; inspect goes from
 * a file to the verdict in one call. The refusals tested here carry the same unsupportedVideo
 * text, whatever the cause, except for a cancelled inspection, which is reported as a
 * cancellation.
 */
#include "app/library/media/LocalVideo.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

using testing::fixture;

// Everything except the size is fixed to values that pass, so rows that use it directly test the
// size alone.
VideoFacts uhd(std::int64_t width, std::int64_t height)
{
    return VideoFacts {.videoTracks = 1,
        .audioTracks = 1,
        .playable = true,
        .width = width,
        .height = height,
        .videoCodec = VideoCodec::h264,
        .audioCodecs = {AudioCodec::aac},
        .duration = 12.5};
}

// Starts from facts that pass and lets the caller edit them, so a refused row shows exactly which
// fact is to blame. Being a template, it takes the generic lambdas of the table without wrapping
// them.
template <class Change>
VideoFacts changed(Change change)
{
    VideoFacts facts = uhd(4096, 2160);
    change(facts);
    return facts;
}

TEST(LocalVideoCheck, AcceptsOneH264TrackUpTo4KWithOptionalAAC)
{
    struct Case {
        const char* name;
        VideoFacts facts;
        bool passes;
        bool hasAudio;
    };
    // The limits apply to the longer and the shorter side, not to width and height as such: 2160 ×
    // 4096 passes, while one extra pixel on either side, as in 4096 × 2161 or 4097 × 100, fails.
    // The second of these has few pixels overall, so the area is not what counts. A duration must
    // be finite and above zero; NaN has its own row because it compares false with every number
    // and would pass a plain test for zero or less.
    const std::vector<Case> cases {
        {"4096 × 2160 with AAC", uhd(4096, 2160), true, true},
        {"2160 × 4096 upright", uhd(2160, 4096), true, true},
        {"3840 × 2160 without audio", changed([](auto& f) {
             f = uhd(3840, 2160);
             // The track count and the codec list describe the same tracks, so both are changed
             // together to keep the facts consistent.
             f.audioTracks = 0;
             f.audioCodecs = {};
         }),
            true, false},
        {"two AAC tracks", changed([](auto& f) {
             f.audioTracks = 2;
             f.audioCodecs = {AudioCodec::aac, AudioCodec::aac};
         }),
            true, true},
        {"4096 × 2161", uhd(4096, 2161), false, false},
        {"4097 × 100", uhd(4097, 100), false, false},
        {"zero width", uhd(0, 100), false, false},
        {"three audio tracks", changed([](auto& f) {
             f.audioTracks = 3;
             f.audioCodecs = {AudioCodec::aac, AudioCodec::aac, AudioCodec::aac};
         }),
            false, false},
        {"no video track", changed([](auto& f) { f.videoTracks = 0; }), false, false},
        {"two video tracks", changed([](auto& f) { f.videoTracks = 2; }), false, false},
        {"another video codec", changed([](auto& f) { f.videoCodec = VideoCodec::other; }), false, false},
        {"MP3 audio", changed([](auto& f) { f.audioCodecs = {AudioCodec::other}; }), false, false},
        {"AAC then MP3", changed([](auto& f) {
             // The first track is acceptable and the second is not, so every audio codec has to be
             // looked at, not just the first.
             f.audioTracks = 2;
             f.audioCodecs = {AudioCodec::aac, AudioCodec::other};
         }),
            false, false},
        {"not playable", changed([](auto& f) { f.playable = false; }), false, false},
        {"zero duration", changed([](auto& f) { f.duration = 0; }), false, false},
        {"negative duration", changed([](auto& f) { f.duration = -1; }), false, false},
        {"infinite duration", changed([](auto& f) { f.duration = std::numeric_limits<double>::infinity(); }), false,
            false},
        {"unknown duration", changed([](auto& f) { f.duration = std::nan(""); }), false, false},
    };
    for (const Case& c : cases) {
        const auto details = LocalVideo::check(c.facts);
        // Ends the test on a mismatch, because the branches below read the details or the error
        // and need the one that is expected to be there.
        ASSERT_EQ(details.has_value(), c.passes) << c.name;
        if (c.passes) {
            EXPECT_EQ(details->hasAudio, c.hasAudio) << c.name;
            // Exact comparison is fine here, since the duration is handed through without
            // arithmetic.
            EXPECT_EQ(details->duration, c.facts.duration) << c.name;
        } else {
            EXPECT_EQ(details.error().description(), media_messages::unsupportedVideo) << c.name;
        }
    }
}

TEST(LocalVideoProbe, CommittedFilesGiveTheirFacts)
{
    struct Case {
        const char* file;
        int audioTracks;
        std::int64_t width;
        std::int64_t height;
        VideoCodec video;
        std::vector<AudioCodec> audio;
    };
    // Several of these files would be refused later, for their codec or their number of audio
    // tracks. probe still has to succeed on them, as it reports facts and does not judge them.
    const std::vector<Case> cases {
        {"h264-aac.mp4", 1, 64, 36, VideoCodec::h264, {AudioCodec::aac}},
        {"silent.mov", 0, 32, 32, VideoCodec::h264, {}},
        // Without decoding, the headers of this codec's track give no size; it fails on its codec.
        {"mpeg4.mp4", 0, -1, -1, VideoCodec::other, {}},
        {"h264-mp3.mp4", 1, 64, 36, VideoCodec::h264, {AudioCodec::other}},
        {"three-audio.mp4", 3, 64, 36, VideoCodec::h264, {AudioCodec::aac, AudioCodec::aac, AudioCodec::aac}},
        // Its display matrix turns it upright; the stored size counts.
        {"turned.mp4", 0, 64, 36, VideoCodec::h264, {}},
    };
    for (const Case& c : cases) {
        const auto facts = LocalVideo::probe(fixture(c.file));
        ASSERT_TRUE(facts.has_value()) << c.file;
        EXPECT_EQ(facts->videoTracks, 1) << c.file;
        EXPECT_EQ(facts->audioTracks, c.audioTracks) << c.file;
        // True even for the file with another video codec, so being playable is a separate fact
        // from being supported.
        EXPECT_TRUE(facts->playable) << c.file;
        // A width of -1 in the table means that no size is expected and the comparison is skipped.
        if (c.width >= 0) {
            EXPECT_EQ(facts->width, c.width) << c.file;
            EXPECT_EQ(facts->height, c.height) << c.file;
        }
        EXPECT_EQ(facts->videoCodec, c.video) << c.file;
        EXPECT_EQ(facts->audioCodecs, c.audio) << c.file;
        // Accepts roughly 0.19 to 0.41 seconds, which leaves room for containers and tracks that
        // round their length differently.
        EXPECT_NEAR(facts->duration, 0.3, 0.11) << c.file;
    }
}

TEST(LocalVideoInspect, PassesPlayableFilesAndRefusesTheRestWithOneMessage)
{
    struct Case {
        const char* file;
        bool passes;
        bool hasAudio;
    };
    // The turned file passes although its picture is stored lying down. The mpeg4, h264-mp3 and
    // three-audio files are read without trouble by the probe test above, so their refusal here
    // comes from the judgement of their facts and not from a failure to read them.
    const std::vector<Case> cases {
        {"h264-aac.mp4", true, true},
        {"silent.mov", true, false},
        {"turned.mp4", true, false},
        {"mpeg4.mp4", false, false},
        {"h264-mp3.mp4", false, false},
        {"three-audio.mp4", false, false},
        {"animated.gif", false, false},
        {"encrypted.pdf", false, false},
        {"missing.mp4", false, false},
    };
    for (const Case& c : cases) {
        const auto details = LocalVideo::inspect(fixture(c.file));
        ASSERT_EQ(details.has_value(), c.passes) << c.file;
        if (c.passes) {
            EXPECT_EQ(details->hasAudio, c.hasAudio) << c.file;
        } else {
            // Callers get one text for unsuitable videos and for files that are no video at all,
            // so they cannot tell the causes apart by it.
            EXPECT_EQ(details.error().description(), media_messages::unsupportedVideo) << c.file;
        }
    }
}

TEST(LocalVideoInspect, ACancelledCheckEndsAsCancellation)
{
    // Cancelled before the call, and with a file that otherwise passes, so the cancellation is the
    // only possible reason for the failure.
    platform::CancellationSource source;
    source.cancel();
    const auto details = LocalVideo::inspect(fixture("h264-aac.mp4"), source.token());
    ASSERT_FALSE(details.has_value());
    // cancelled() is what separates this outcome from a refusal of the file.
    EXPECT_TRUE(details.error().cancelled());
}

} // namespace
} // namespace plenix::library
