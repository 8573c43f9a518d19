#pragma once

// The viewer of one media frame: it opens the frame's file once (a PDF's page sizes, a decoded
// picture, or a video held paused at its saved time), keeps where the user is in it, tells one
// listener of every position change, and renders board previews of what it shows. Decoding runs
// on the viewer's own decoder, so viewers decode in parallel. Main thread only.

#include "app/library/media/MediaDecoder.h"
#include "app/library/records/FrameContent.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/session/SessionCollaborators.h"
#include "platform/Cancellation.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::library {

// What every viewer of a window is made with: the main queue and its timers, and the test delay
// before opening (zero outside test mode).
struct MediaViewerContext {
    platform::Executor* main = nullptr;
    platform::TimerService* timers = nullptr;
    std::chrono::milliseconds openDelay {0};
};

// The open delay the test switches ask for: PLENIX_MEDIA_DELAY_MS as a decimal integer above 0,
// at most 5000, and only with PLENIX_TEST_MODE "1".
std::chrono::milliseconds mediaOpenDelay(
    const std::function<std::optional<std::string>(std::string_view)>& environment);

// A video held paused: the time it shows, and the volume and mute it would play with. Nothing
// in the browser starts playback.
struct VideoPlayer {
    std::filesystem::path file;
    double duration = 0;
    double time = 0;
    double volume = 1;
    bool muted = false;
    bool playing = false;
};

class MediaViewer final : public MediaRuntime, public std::enable_shared_from_this<MediaViewer> {
public:
    static constexpr std::string_view unpreparedText = describe(LibraryRefusal::viewerUnprepared);
    static constexpr int pagePreviewDimension = 800;
    static constexpr int videoPreviewBox = 512;
    static constexpr auto sampleInterval = std::chrono::milliseconds(250);

    static std::shared_ptr<MediaViewer> make(const FrameTarget& target, const FrameRecord& record, MediaSource source,
        MediaViewerContext context);
    ~MediaViewer() override;

    FrameTarget target() const override { return m_target; }
    const MediaSource& source() const { return m_source; }
    bool ready() const override { return m_ready; }
    bool playing() const override { return m_playing; }
    std::optional<std::string> error() const override { return m_error; }
    ViewerRestoration restoration() const override;
    std::optional<Identity<ArtifactTag>> artifact() const override { return m_artifact; }
    std::optional<std::pair<double, double>> imageSize() const override;
    void preview(std::uint32_t width, std::uint32_t height, std::function<void(PreviewResult)> done) override;

    void open(const std::filesystem::path& file) override;
    void open(DecodedImage picture) override;
    // Opens the file and answers once the opening ended: nothing when ready, else the failure's
    // text, or the unprepared text when none was recorded.
    void openAndWait(const std::filesystem::path& file,
        std::function<void(Expected<void, LibraryFailure>)> done) override;
    void close() override;
    void finishClose(std::function<void()> done) override;
    bool contentFocused() const override { return m_contentFocused; }
    void setContentFocused(bool focused) override { m_contentFocused = focused; }
    void setChanged(std::function<void(const ViewerRestoration&)> changed) override { m_changed = std::move(changed); }

    // The position, as the viewer holds it.
    const std::vector<DocumentPageSize>& pages() const { return m_pages; }
    const std::optional<DecodedImage>& image() const { return m_image; }
    const std::optional<VideoPlayer>& player() const { return m_player; }
    std::int64_t page() const { return m_page; }
    double pageOffset() const { return m_pageOffset; }
    double zoom() const { return m_zoom; }
    std::pair<double, double> imageOffset() const { return m_imageOffset; }
    double seconds() const { return m_seconds; }
    double duration() const { return m_duration; }
    double volume() const { return m_volume; }
    bool muted() const { return m_muted; }
    bool hasAudio() const { return m_hasAudio; }
    bool stopped() const { return m_stopped; }
    // The user moved within a PDF: told to the listener.
    void scrollTo(std::int64_t page, double offset);

private:
    MediaViewer(const FrameTarget& target, const FrameRecord& record, MediaSource source, MediaViewerContext context);
    void apply(const ViewerRestoration& restoration);
    void runOpen(const std::filesystem::path& file);
    void openVideo(const std::filesystem::path& file);
    void opened();
    void failed(const MediaError& error);
    void endOpen();
    void sample();
    void report();
    void renderOffMain(QImage picture, double width, double height, std::optional<double> offset, bool artwork,
        std::function<void(PreviewResult)> done);
    void checkFinished();

    FrameTarget m_target;
    Identity<ArtifactTag> m_artifact;
    MediaSource m_source;
    MediaViewerContext m_context;
    std::unique_ptr<MediaDecoder> m_decoder;
    platform::CancellationSource m_cancel;

    bool m_contentFocused = false;
    std::vector<DocumentPageSize> m_pages;
    std::optional<DecodedImage> m_image;
    std::optional<VideoPlayer> m_player;
    std::optional<std::string> m_error;
    bool m_ready = false;
    double m_seconds = 0;
    double m_duration = 0;
    bool m_playing = false;
    std::int64_t m_page = 0;
    double m_pageOffset = 0;
    std::pair<double, double> m_imageOffset {0, 0};
    double m_zoom = 1;
    double m_volume = 1;
    bool m_muted = false;
    bool m_hasAudio = false;
    bool m_stopped = false;
    std::function<void(const ViewerRestoration&)> m_changed;

    // The open task: started once, running until its last result came back.
    bool m_openStarted = false;
    bool m_openRunning = false;
    platform::Timer m_delay;
    platform::Timer m_samples;
    std::vector<std::function<void(Expected<void, LibraryFailure>)>> m_openWaiters;
    std::size_t m_previewsRunning = 0;
    std::function<void()> m_finished;
};

} // namespace plenix::library
