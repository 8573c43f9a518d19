/*
 * Opens one media source, tracks the position in it and renders previews of it. An opening goes
 * from open() through runOpen() to the decoder, comes back to opened() or failed(), and both end
 * in endOpen(), which answers the waiting callers. Callbacks hold the viewer weakly, so it may be
 * gone when they run, and after close() m_stopped turns late results away. finishClose() answers
 * only once m_openRunning is false and m_previewsRunning is zero, so whatever ends an opening or a
 * preview on a living viewer has to call checkFinished().
 */
#include "app/library/session/MediaViewer.h"

#include "app/library/media/LocalVideo.h"
#include "app/library/media/VideoFrames.h"
#include "platform/Actor.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace plenix::library {

namespace {

// A stored value that is not a number restores as the lower bound.
double atLeast(double value, double lower)
{
    // std::max would return a NaN unchanged, since a comparison with NaN is false, so it is caught
    // first.
    return std::isnan(value) ? lower : std::max(value, lower);
}
double within(double value, double lower, double upper)
{
    // std::clamp lets NaN through too. With bounds 0.5 and 4, a zoom of 7 becomes 4 and a NaN
    // becomes 0.5.
    return std::isnan(value) ? lower : std::clamp(value, lower, upper);
}

LibraryFailure cancelledText()
{
    return MediaError(MediaCancelled {}).asLibraryFailure();
}

} // namespace

std::chrono::milliseconds mediaOpenDelay(const std::function<std::optional<std::string>(std::string_view)>& environment)
{
    if (!environment || environment("PLENIX_TEST_MODE") != std::optional<std::string>("1"))
        return std::chrono::milliseconds(0);
    const std::optional<std::string> text = environment("PLENIX_MEDIA_DELAY_MS");
    if (!text || text->empty())
        return std::chrono::milliseconds(0);
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    // from_chars skips no blanks and takes no plus sign. "250ms" stops before the end and a number
    // too large for 64 bits sets the error, so neither delays; "9000" passes and is cut to 5000
    // below.
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    // Only a whole decimal number counts; a sign, spaces or a fraction read as none.
    if (error != std::errc() || stop != end || (*text)[0] == '-' || value <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::min<std::int64_t>(value, 5000));
}

std::shared_ptr<MediaViewer> MediaViewer::make(const FrameTarget& target, const FrameRecord& record, MediaSource source,
    MediaViewerContext context)
{
    // make_shared cannot reach the private constructor. Shared ownership is required, because the
    // callbacks rely on weak_from_this().
    return std::shared_ptr<MediaViewer>(new MediaViewer(target, record, std::move(source), context));
}

MediaViewer::MediaViewer(const FrameTarget& target, const FrameRecord& record, MediaSource source,
    MediaViewerContext context)
    : m_target(target)
    , m_artifact(record.artifact)
    , m_source(std::move(source))
    , m_context(context)
    , m_decoder(std::make_unique<MediaDecoder>(*context.main))
{
    apply(record.restoration);
}

MediaViewer::~MediaViewer()
{
    m_cancel.cancel();
}

// Only the fields of the stored kind are set; the others keep their defaults. Upper limits that
// depend on the file, the page count and the duration, are applied when it is opened.
void MediaViewer::apply(const ViewerRestoration& restoration)
{
    std::visit(
        [this](const auto& stored) {
        using Case = std::decay_t<decltype(stored)>;
        if constexpr (std::is_same_v<Case, ViewerRestoration::Pdf>) {
            m_page = std::max<std::int64_t>(stored.page, 0);
            m_pageOffset = within(stored.offset, 0, 1);
            m_zoom = within(stored.zoom, 0.5, 4);
        } else if constexpr (std::is_same_v<Case, ViewerRestoration::Image>) {
            m_zoom = within(stored.zoom, 0.5, 4);
            m_imageOffset = {atLeast(stored.x.value_or(0), 0), atLeast(stored.y.value_or(0), 0)};
        } else if constexpr (std::is_same_v<Case, ViewerRestoration::Video>) {
            m_seconds = atLeast(stored.seconds, 0);
            m_volume = within(stored.volume, 0, 1);
            m_muted = stored.muted;
        }
        },
        restoration.value);
}

// The source's kind decides, not the kind that was stored: a video whose record held a PDF
// position at first reports 0 seconds, volume 1 and not muted.
ViewerRestoration MediaViewer::restoration() const
{
    switch (m_source.kind) {
    case MediaKind::pdf:
        return ViewerRestoration::pdf(m_page, m_pageOffset, m_zoom);
    case MediaKind::image:
        return ViewerRestoration::image(m_zoom, m_imageOffset.first, m_imageOffset.second);
    case MediaKind::video:
        return ViewerRestoration::video(m_seconds, m_volume, m_muted);
    }
    return ViewerRestoration::none();
}

std::optional<std::pair<double, double>> MediaViewer::imageSize() const
{
    if (m_source.kind != MediaKind::image || !m_image)
        return std::nullopt;
    return std::pair {m_image->intrinsicSize.width(), m_image->intrinsicSize.height()};
}

void MediaViewer::open(DecodedImage picture)
{
    if (m_stopped)
        return;
    m_image = std::move(picture);
    m_ready = true;
}

void MediaViewer::open(const std::filesystem::path& file)
{
    // m_openStarted is never reset, so a second call does nothing, even after a failed opening.
    if (m_openStarted || m_stopped)
        return;
    m_openStarted = true;
    m_openRunning = true;
    auto run = [weak = weak_from_this(), file] {
        if (const auto self = weak.lock())
            self->runOpen(file);
    };
    // The timer is kept so that close() can cancel an opening that has not begun. Without timers
    // the delay is ignored.
    if (m_context.openDelay.count() > 0 && m_context.timers)
        m_delay = m_context.timers->after(m_context.openDelay, *m_context.main, std::move(run));
    else
        m_context.main->post(std::move(run));
}

void MediaViewer::openAndWait(const std::filesystem::path& file,
    std::function<void(Expected<void, LibraryFailure>)> done)
{
    open(file);
    // Callers that arrive during an opening share its result; later ones are answered inside this
    // call from the flags it left.
    if (m_openRunning) {
        m_openWaiters.push_back(std::move(done));
        return;
    }
    if (m_ready)
        done({});
    else
        done(failure(LibraryFailure {m_error.value_or(std::string(unpreparedText))}));
}

void MediaViewer::runOpen(const std::filesystem::path& file)
{
    // The viewer may have been closed between posting and running. The opening must still be
    // ended, or m_openRunning would stay true and finishClose() would never answer.
    if (m_stopped || m_cancel.isCancelled()) {
        endOpen();
        return;
    }
    const std::weak_ptr<MediaViewer> weak = weak_from_this();
    switch (m_source.kind) {
    case MediaKind::pdf:
        m_decoder->openPDF(file, [weak](MediaResult<std::vector<DocumentPageSize>> sizes) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!sizes)
                return self->failed(sizes.error());
            self->m_pages = std::move(*sizes);
            // A saved page beyond the document moves to its last one: in a 5-page file, index 12
            // becomes 4.
            self->m_page = std::min<std::int64_t>(self->m_page, std::int64_t(self->m_pages.size()) - 1);
            self->opened();
        });
        return;
    case MediaKind::image:
        m_decoder->image(file, m_cancel.token(), [weak](MediaResult<DecodedImage> picture) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!picture)
                return self->failed(picture.error());
            self->m_image = std::move(*picture);
            self->opened();
        });
        return;
    case MediaKind::video:
        openVideo(file);
        return;
    }
}

void MediaViewer::openVideo(const std::filesystem::path& file)
{
    struct Checked {
        MediaResult<LocalVideo::Details> details;
        bool decoded = false;
    };
    const double wanted = m_seconds;
    const platform::CancellationToken cancel = m_cancel.token();
    // The check, then the exact seek: the frame at the time must decode.
    platform::submit(
        m_decoder->queue(),
        [file, wanted, cancel] {
        Checked checked {LocalVideo::inspect(file, cancel)};
        // The duration caps the tested time: 90 saved seconds in a 60 second file test the frame
        // at 60.
        if (checked.details)
            checked.decoded =
                VideoFrames::frameAt(file, std::min(wanted, checked.details->duration), videoPreviewBox, cancel)
                    .has_value();
        return checked;
        },
        *m_context.main,
        [weak = weak_from_this(), file](Checked checked) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!checked.details)
            return self->failed(checked.details.error());
        self->m_hasAudio = checked.details->hasAudio;
        // Checked before the player is made, as close() has already cleared the old state and
        // stopped the samples, and would not run again to undo new ones.
        if (self->m_stopped || self->m_cancel.isCancelled())
            return self->endOpen();
        self->m_duration = checked.details->duration;
        self->m_player = VideoPlayer {file, self->m_duration, std::min(self->m_seconds, self->m_duration),
            self->m_volume, self->m_muted, false};
        // An undecodable frame leaves an error to show but does not fail the opening: opened()
        // still sets m_ready, and endOpen() then answers success.
        if (!checked.decoded)
            self->m_error = std::string(VideoFrames::undecodableText);
        if (self->m_context.timers)
            self->m_samples = self->m_context.timers->every(sampleInterval, *self->m_context.main, [weak] {
                if (const auto viewer = weak.lock())
                    viewer->sample();
            });
        self->opened();
    });
}

void MediaViewer::opened()
{
    if (m_stopped || m_cancel.isCancelled())
        return endOpen();
    // Set before report() and endOpen(): the listener then sees a ready viewer, and the waiters'
    // answer depends on it.
    m_ready = true;
    report();
    endOpen();
}

void MediaViewer::failed(const MediaError& error)
{
    // A cancellation is not recorded as an error, so waiters fall back to the unprepared text.
    if (!error.cancelled() && !m_stopped)
        m_error = error.description();
    endOpen();
}

void MediaViewer::endOpen()
{
    // Cleared first, and the waiters are moved out of the member, so one that calls openAndWait()
    // again is answered at once and does not change the list being walked.
    m_openRunning = false;
    for (auto& waiter : std::exchange(m_openWaiters, {})) {
        if (m_ready)
            waiter({});
        else
            waiter(failure(LibraryFailure {m_error.value_or(std::string(unpreparedText))}));
    }
    checkFinished();
}

void MediaViewer::sample()
{
    // A time that is not finite is skipped, so the last position is kept.
    if (m_stopped || !m_player || !std::isfinite(m_player->time))
        return;
    m_seconds = std::max(m_player->time, 0.0);
    m_playing = m_player->playing;
    report();
}

void MediaViewer::report()
{
    if (m_changed)
        m_changed(restoration());
}

void MediaViewer::scrollTo(std::int64_t page, double offset)
{
    if (m_stopped || m_source.kind != MediaKind::pdf)
        return;
    // Before the page count is known the requested page is its own limit, so page 9 is kept and
    // cut down on opening; with 5 pages loaded it becomes 4.
    const std::int64_t last = m_pages.empty() ? std::max<std::int64_t>(page, 0) : std::int64_t(m_pages.size()) - 1;
    m_page = std::clamp<std::int64_t>(page, 0, last);
    m_pageOffset = within(offset, 0, 1);
    report();
}

void MediaViewer::close()
{
    if (m_stopped)
        return;
    // Set before the listener is called, so that a call back into close() or scrollTo() returns at
    // once.
    m_stopped = true;
    // The last position goes out and the listener is released. The position fields survive the
    // clearing below, so restoration() still answers afterwards.
    if (auto changed = std::exchange(m_changed, nullptr))
        changed(restoration());
    m_cancel.cancel();
    // Read before the timer is cancelled. A cancelled delay means runOpen() never comes, so the
    // opening must be ended here; one already at the decoder ends through its own callback.
    const bool delayed = m_delay.isActive();
    m_delay.cancel();
    m_samples.cancel();
    m_player.reset();
    m_image.reset();
    m_pages.clear();
    m_ready = false;
    // An open still waiting out its delay never starts.
    if (delayed)
        endOpen();
}

void MediaViewer::finishClose(std::function<void()> done)
{
    m_finished = std::move(done);
    checkFinished();
}

void MediaViewer::checkFinished()
{
    if (!m_finished || m_previewsRunning != 0)
        return;
    if (m_openRunning)
        return;
    auto done = std::exchange(m_finished, nullptr);
    m_decoder->close();
    // The decoder's queue is serial: this runs once its close has.
    platform::submit(
        m_decoder->queue(), [] {}, *m_context.main, std::move(done));
}

void MediaViewer::preview(std::uint32_t width, std::uint32_t height, std::function<void(PreviewResult)> done)
{
    const std::weak_ptr<MediaViewer> weak = weak_from_this();
    switch (m_source.kind) {
    case MediaKind::pdf: {
        ++m_previewsRunning;
        m_decoder->page(int(std::min<std::int64_t>(m_page, INT32_MAX)), pagePreviewDimension, m_cancel.token(),
            [weak, width, height, done = std::move(done)](MediaResult<DecodedImage> page) mutable {
            const auto self = weak.lock();
            if (!self)
                return done(failure(cancelledText()));
            --self->m_previewsRunning;
            if (!page) {
                done(failure(page.error().asLibraryFailure()));
                return self->checkFinished();
            }
            if (self->m_stopped) {
                done(failure(cancelledText()));
                return self->checkFinished();
            }
            // The count has dropped, but renderOffMain() raises it again before anything checks
            // it, so a pending finishClose() keeps waiting.
            self->renderOffMain(page->image, width, height, self->m_pageOffset, false, std::move(done));
        });
        return;
    }
    case MediaKind::image:
        if (!m_image)
            return done(failure(cancelledText()));
        // The picture's own size is used, not the requested one.
        return renderOffMain(m_image->image, m_image->image.width(), m_image->image.height(), std::nullopt, true,
            std::move(done));
    case MediaKind::video: {
        if (!m_player)
            return done(failure(cancelledText()));
        ++m_previewsRunning;
        const auto file = m_player->file;
        const double seconds = m_seconds;
        const platform::CancellationToken cancel = m_cancel.token();
        platform::submit(
            m_decoder->queue(),
            [file, seconds, cancel] { return VideoFrames::frameAt(file, seconds, videoPreviewBox, cancel); },
            *m_context.main,
            [weak, width, height, done = std::move(done)](MediaResult<DecodedImage> frame) mutable {
            const auto self = weak.lock();
            if (!self)
                return done(failure(cancelledText()));
            --self->m_previewsRunning;
            // A frame that decoded but arrived after close() is reported as cancelled; a failed
            // one keeps its own error.
            if (!frame || self->m_stopped) {
                done(failure(frame ? cancelledText() : frame.error().asLibraryFailure()));
                return self->checkFinished();
            }
            self->renderOffMain(frame->image, width, height, std::nullopt, false, std::move(done));
            });
        return;
    }
    }
}

void MediaViewer::renderOffMain(QImage picture, double width, double height, std::optional<double> offset, bool artwork,
    std::function<void(PreviewResult)> done)
{
    ++m_previewsRunning;
    // The decoder's queue is off the main thread; the render works on copied values only.
    platform::submit(
        m_decoder->queue(),
        [picture = std::move(picture), width, height, offset, artwork] {
        return MediaPreview::render(picture, width, height, offset, artwork);
        },
        *m_context.main,
        [weak = weak_from_this(), done = std::move(done)](Expected<MediaPreview, LibraryFailure> rendered) {
        // The caller is answered even if the viewer is gone; only the counting is skipped.
        const auto self = weak.lock();
        if (self)
            --self->m_previewsRunning;
        if (rendered)
            done(std::move(*rendered));
        else
            done(failure(rendered.error()));
        if (self)
            self->checkFinished();
    });
}

} // namespace plenix::library
