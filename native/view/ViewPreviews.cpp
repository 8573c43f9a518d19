// Previews and thumbnails over the renderer, and the view's shutdown with its summary files.
#include "native/view/PlenixHostView.h"
#include "native/view/GpuTelemetry.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <chrono>
#include <filesystem>

namespace plenix::view {
namespace {

// The file whole or not at all; a failure (a missing folder) leaves the old one.
void writeAtomically(const std::filesystem::path& file, const nlohmann::ordered_json& value)
{
    // A trailing newline ends the indented text. Failure is only logged: the caller gets no result
    // and goes on to its next file.
    if (const auto written = platform::writeFileAtomically(file, value.dump(2) + '\n'); !written) {
        // Static, so the log is made once, at the first failure, and used again for later ones.
        static const platform::Log log("local.plenix.browser", "Host");
        log.error("A view summary was not written: " + written.error().pathFirst());
    }
}

} // namespace

// Hands the page and its follow-up to the captures; the view keeps neither.
void PlenixHostView::finishEmbeddedPreview(std::uint64_t pageID, std::function<void()> then)
{
    m_captures->finish(pageID, std::move(then));
}

namespace {

// A read the renderer answered at once.
class FinishedRead final : public FramePreviewRead {
public:
    explicit FinishedRead(QImage image)
        : m_image(std::move(image))
    {
    }
    // Has a value from the first poll on, even when the image is null, so a failed read ends too
    // instead of looking unfinished. Polling again gives the same picture, and the copy shares its
    // pixels.
    std::optional<QImage> poll() override { return m_image; }

private:
    QImage m_image;
};

} // namespace

// Reads the whole picture before it returns, then wraps it so that callers can poll it like a
// slower read. As the work happens inside the call, it runs in the context beginRead has made
// current.
std::unique_ptr<FramePreviewRead> ViewRenderer::beginFramePreviewRead(const PlenixScene* scene, std::uint64_t frame)
{
    return std::make_unique<FinishedRead>(readFramePreview(scene, frame));
}

// True only when m_imageDrop confirms the drop. Every other path gives false, and only the last of
// them schedules a frame: a wrong plenix, a closing view or a missing scene would not be helped by
// one.
bool PlenixHostView::presentedImageDrop(std::uint64_t frame, std::uint64_t plenix)
{
    if (plenix != m_scenes->plenixID() || !hostsEmbeddedPages() || m_lifecycle.closing() || !m_scenes->scene())
        return false;
    // Seconds as a double, taken from the timers' clock rather than the system's, so the drop
    // follows the same time as the rest of the view.
    const double now = std::chrono::duration<double>(m_services.timers->clock().now().time_since_epoch()).count();
    if (m_imageDrop.ask(frame, plenix, now))
        return true;
    // A frame goes out to show the image.
    scheduleScenePublication();
    return false;
}

// The tests run before the renderer is used, since it may be missing and the scene may be null.
bool PlenixHostView::hasPreview(std::uint64_t frame, std::uint64_t plenix) const
{
    const PlenixScene* scene = m_scenes->sceneForPlenix(plenix);
    return hasRenderer() && !m_lifecycle.closing() && scene != nullptr && m_services.renderer->hasPreview(scene, frame);
}

// Without a scene the read is never begun: the answer is false and completion is not called. With
// one, the captures take completion over and their answer is returned.
bool PlenixHostView::readFramePreview(std::uint64_t frame, std::uint64_t plenix, std::function<void(QImage)> completion)
{
    return m_scenes->sceneForPlenix(plenix) != nullptr && m_captures->read(frame, plenix, std::move(completion));
}

bool PlenixHostView::publishMediaPreview(std::span<const std::uint8_t> pixels, std::uint32_t width,
    std::uint32_t height, std::uint64_t frame, std::uint64_t plenix)
{
    PlenixScene* scene = m_scenes->sceneForPlenix(plenix);
    // The pixels must be packed at four bytes each: 640 by 360 needs exactly 921600. Both sides
    // are widened before the product, because 65536 times 65536 in 32 bits would wrap to 0 and let
    // an empty buffer through. A size of 0 with no pixels passes this test and is left to the
    // renderer.
    if (!hasRenderer() || m_lifecycle.closing() || scene == nullptr
        || pixels.size() != std::size_t(width) * std::size_t(height) * 4)
        return false;
    if (!m_services.renderer->mediaPreview(scene, frame, width, height, pixels))
        return false;
    // Only after the renderer took the preview; a refused one changes nothing on the board and
    // needs no new scene.
    scheduleScene();
    return true;
}

// The size the renderer wants for a frame's thumbnail at the view's present size and scale, or 0
// when none is wanted.
std::uint32_t PlenixHostView::thumbnailSize(std::uint64_t frame, std::uint64_t plenix) const
{
    const PlenixScene* scene = m_scenes->sceneForPlenix(plenix);
    // A focused frame covers the board, and only the shown plenix is drawn.
    if (!hasRenderer() || m_lifecycle.closing() || scene == nullptr || m_travel.frame() != 0
        || plenix != m_scenes->plenixID())
        return 0;
    return m_services.renderer->thumbnailSize(scene, frame, {double(width()), double(height())}, backingScale());
}

// Stricter than publishMediaPreview: the plenix must also be the shown one, because the renderer
// places the thumbnail by this view's size.
bool PlenixHostView::publishSavedThumbnail(std::span<const std::uint8_t> pixels, std::uint32_t width,
    std::uint32_t height, std::uint64_t frame, std::uint64_t plenix)
{
    PlenixScene* scene = m_scenes->sceneForPlenix(plenix);
    if (!hasRenderer() || m_lifecycle.closing() || scene == nullptr || plenix != m_scenes->plenixID()
        || pixels.size() != std::size_t(width) * std::size_t(height) * 4)
        return false;
    // this-> is needed here: the parameters width and height are the picture's and hide the
    // widget's own methods.
    if (!m_services.renderer->savedThumbnail(scene, frame, width, height, pixels,
            {double(this->width()), double(this->height())}))
        return false;
    scheduleScene();
    return true;
}

// All zero without a renderer or once closing, so callers can read the fields without asking
// first.
PlenixStatistics PlenixHostView::memoryStatistics() const
{
    return hasRenderer() && !m_lifecycle.closing() ? m_services.renderer->statistics() : PlenixStatistics {};
}

// ------------------------------------------------------------------ shutdown

void PlenixHostView::shutdownWithCompletion(std::function<void()> done)
{
    // The callback goes to the waiters first. Only the call that gets true here goes on to run the
    // shutdown; the others leave at this point.
    if (!m_shutdownWaiters.request(std::move(done)))
        return;
    QPointer<PlenixHostView> self(this);
    // May run much later, after a solve's answer, when the view may be gone; the QPointer then
    // makes it do nothing.
    auto resume = [self] {
        if (!self)
            return;
        self->shutdown();
        // After shutdown, so that whoever waits finds the view already shut down.
        self->m_shutdownWaiters.finished();
    };
    m_tidy->shutdown();
    // A solve still answering finishes first; the rest of the shutdown follows its answer.
    if (m_tidy->activeTidy()) {
        // resume is moved away and the function returns, so it can't run a second time through the
        // direct call below.
        m_tidy->whenWorkersFinish(std::move(resume));
        return;
    }
    resume();
}

// The view's own counters by name. This json type sorts its keys, so writeSummaryFiles picks the
// fields one by one to set their order.
nlohmann::json PlenixHostView::summaryObject() const
{
    const TidySummary tidy = m_tidy->summary();
    // Starts as an empty array, so the key holds a list even when the tidy kept no trials.
    nlohmann::json trials = nlohmann::json::array();
    if (tidy.trials)
        for (const TidyTrial& trial : *tidy.trials)
            trials.push_back(trial);
    return {
        {"tidy", tidySummaryObject(tidy)},
        {"tidy_trials", std::move(trials)},
        {"tidy_trial_drops", tidy.trialDrops},
        {"header_projection_updates", m_headers.publications()},
        {"peak_mounted_header_groups", m_headers.peakMounted()},
        {"running_pages", m_settings.runsPage ? 1 : 0},
        {"scene_preparations", m_sceneCounters.preparations()},
        {"scene_preparation_ticks", m_sceneCounters.preparationTicks()},
        {"max_placement_visits", m_sceneCounters.maxPlacementVisits()},
        {"max_visited_nodes", m_sceneCounters.maxVisited()},
        {"max_visible_frames", m_sceneCounters.maxVisible()},
    };
}

// Writes two files into the telemetry folder, the configuration and then the summary. Nothing is
// written for a private window, a view that is not the root, or an empty folder setting. The
// folder is not made here.
void PlenixHostView::writeSummaryFiles(const PlenixConfiguration& configuration, bool drained) const
{
    const std::string& folder = m_settings.telemetryFolder;
    // A view that never started its renderer has nothing to report.
    if (folder.empty() || m_settings.privateWindow || !m_settings.root || !m_lifecycle.started())
        return;
    const std::filesystem::path directory(folder);
    // The inner braces with plain numbers become arrays, while a pair that starts with a string
    // becomes a key and its value.
    writeAtomically(directory / "plenix-configuration.json",
        {
            {"placement", {configuration.placement[0], configuration.placement[1], configuration.placement[2]}},
            {"page_pixels", {configuration.page_pixels[0], configuration.page_pixels[1]}},
            {"drawable_pixels", {configuration.drawable_pixels[0], configuration.drawable_pixels[1]}},
            {"backing_scale", configuration.backing_scale},
            {"viewport_generation", configuration.viewport_generation},
            {"popup_generation", configuration.popup_generation},
            {"fault", m_settings.fault.empty() ? std::string("none") : m_settings.fault},
            {"resize_policy", m_settings.fixedPageSize ? "explicit frame size" : "window follows viewport"},
        });
    // Read without the closing test of memoryStatistics, so the final figures still come through
    // while the view shuts down. Without a renderer they are zero.
    const PlenixStatistics statistics = hasRenderer() ? m_services.renderer->statistics() : PlenixStatistics {};
    const nlohmann::json view = summaryObject();
    // The sorted and the ordered json are different types, so the value goes over as text and is
    // parsed again. A key that summaryObject lacks throws here, so a rename there has to be made
    // here too.
    const auto viewField = [&view](const char* key) { return nlohmann::ordered_json::parse(view.at(key).dump()); };
    // The keys in this order, none sorted.
    const nlohmann::ordered_json summary = {
        {"renderer", "plenix"},
        {"tidy", viewField("tidy")},
        {"tidy_trials", viewField("tidy_trials")},
        {"tidy_trial_drops", viewField("tidy_trial_drops")},
        {"header_projection_updates", viewField("header_projection_updates")},
        {"peak_mounted_header_groups", viewField("peak_mounted_header_groups")},
        {"peak_live_surface_pages", statistics.peak_live_surface_pages},
        {"remaining_live_surface_pages", statistics.live_surface_pages},
        {"remaining_registered_pages", statistics.registered_pages},
        {"real_captures", statistics.real_captures},
        {"capture_rejections", statistics.capture_rejections},
        {"copied", statistics.copied},
        {"skipped", statistics.skipped},
        {"rejected", statistics.rejected},
        {"rendered", statistics.rendered},
        {"peak_allocated_bytes", statistics.peak_allocated_bytes},
        {"remaining_allocated_bytes", allocatedBytes(statistics)},
        {"remaining_obligations", statistics.obligations},
        {"drained", drained},
        // Paints are skipped on purpose only on the standalone host's paint path, which this view never runs.
        {"controlled_skips", 0},
        {"deferred_completions", statistics.deferred_completions},
        {"failure", statistics.failure},
        {"running_pages", viewField("running_pages")},
        {"preview_peak_bytes", statistics.preview_peak_bytes},
        {"preview_evictions", statistics.preview_evictions},
        {"preview_superseded_retirements", statistics.preview_superseded_retirements},
        {"stale_previews", statistics.stale_previews},
        {"preview_failures", statistics.preview_failures},
        {"scene_preparations", viewField("scene_preparations")},
        {"scene_preparation_ticks", viewField("scene_preparation_ticks")},
        {"max_placement_visits", viewField("max_placement_visits")},
        {"max_visited_nodes", viewField("max_visited_nodes")},
        {"max_visible_frames", viewField("max_visible_frames")},
        {"peak_staging_reservations", statistics.peak_staging_reservations},
        {"peak_auxiliary_reservations", statistics.peak_auxiliary_reservations},
        {"peak_queued_previews", statistics.peak_queued_previews},
        {"peak_active_previews", statistics.peak_active_previews},
        {"peak_preview_uploads", statistics.peak_preview_uploads},
        {"peak_resident_previews", statistics.peak_resident_previews},
        {"preview_uploaded_bytes", statistics.preview_uploaded_bytes},
    };
    writeAtomically(directory / "plenix-summary.json", summary);
}

} // namespace plenix::view
