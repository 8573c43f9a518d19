// Frame previews and saved thumbnails go through the bridge to the view, guarded against a page
// that changed or navigated since the request, so a picture never lands on the wrong document.
// With a diagnostics directory the bridge also keeps the page timeline and the memory sample.
#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BrowserPage.h"
#include "native/bridge/PageBudget.h"
#include "native/bridge/Telemetry.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"

#include <nlohmann/json.hpp>

#include <QImage>

#include <filesystem>
#include <unistd.h>

namespace plenix::native {

namespace {

// The view's share of a memory sample.
void addViewStatistics(nlohmann::ordered_json& sample, const PlenixStatistics& statistics)
{
    const std::uint64_t managed = statistics.managed_texture_bytes;
    const std::uint64_t previews = statistics.preview_bytes;
    // Only the first entry of each drawable array is sampled, here and for the estimated pool
    // bytes below.
    sample["drawable_pixels"] =
        nlohmann::ordered_json::array({statistics.drawable_widths[0], statistics.drawable_heights[0]});
    sample["drawable_pool_estimated_bytes"] = statistics.drawable_pool_estimated_bytes[0];
    sample["drawable_waiting"] = statistics.drawable_waiting;
    sample["managed_texture_bytes"] = managed;
    // Previews are taken out of the managed total to leave the live share. With 500 managed and
    // 200 preview bytes this gives 300. The values are unsigned, so without the comparison 200
    // managed and 500 preview bytes would wrap to a huge number instead of giving 0.
    sample["live_texture_bytes"] = managed > previews ? managed - previews : 0;
    sample["preview_bytes"] = previews;
    sample["preview_evictions"] = statistics.preview_evictions;
    sample["staging_bytes"] = statistics.staging_bytes;
    sample["auxiliary_bytes"] = statistics.auxiliary_bytes;
    sample["live_surface_pages"] = statistics.live_surface_pages;
}

std::uint64_t ageSince(std::uint64_t now, std::uint64_t then)
{
    // A `then` of zero means that nothing has been recorded yet, and a `then` later than `now`
    // would wrap. Both give 0. For example, 1500 and 1000 give 500, while 900 and 1000 give 0.
    return then != 0 && now >= then ? now - then : 0;
}

} // namespace

// ---------------------------------------------------------------------------- previews

bool BrowserBridge::presentedImageDrop(std::uint64_t frame, std::uint64_t plenix) const
{
    return m_view && m_view->presentedImageDrop(frame, plenix);
}

bool BrowserBridge::hasPreview(std::uint64_t frame, std::uint64_t plenix) const
{
    return m_view && m_view->hasPreview(frame, plenix);
}

std::function<void()> BrowserBridge::previewReadAvailable() const
{
    // Without a view the result is an empty function, which throws if called, so the caller has to
    // test it first.
    return m_view ? m_view->previewReadAvailable() : std::function<void()> {};
}

void BrowserBridge::setPreviewReadAvailable(std::function<void()> available)
{
    if (m_view)
        m_view->setPreviewReadAvailable(std::move(available));
}

bool BrowserBridge::readFramePreview(std::uint64_t frame, std::uint64_t plenix, std::function<void(QImage)> completion)
{
    // Without a view this returns false and the completion is never run. Callers must treat false
    // as the final answer and not wait for a picture.
    return m_view && m_view->readFramePreview(frame, plenix, std::move(completion));
}

bool BrowserBridge::publishMediaPreview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    std::uint64_t frame, std::uint64_t plenix)
{
    return m_view && m_view->publishMediaPreview(pixels, width, height, frame, plenix);
}

std::optional<std::string> BrowserBridge::artworkAddressForFrame(std::uint64_t frame, std::uint64_t plenix) const
{
    const auto live = boundPage(plenix, frame);
    return live ? live->artworkAddress() : std::nullopt;
}

std::uint32_t BrowserBridge::thumbnailSize(std::uint64_t frame, std::uint64_t plenix, const std::string& address) const
{
    // No thumbnails under memory pressure, nor while the level is not known.
    if (m_quit.quitting() || !m_pressure.normal() || !m_view)
        return 0;
    // The view is asked first; a size of zero from it ends the matter before the key is built and
    // the stored address compared.
    const std::uint32_t size = m_view->thumbnailSize(frame, plenix);
    if (size == 0)
        return 0;
    const std::string key = frameKey(plenix, frame);
    // The address has to match the one stored for this frame, so a thumbnail saved for an earlier
    // address is refused.
    if (!m_texts.addressIs(key, address))
        return 0;
    // A saved thumbnail shows the first document only; a page that moved on draws its own.
    const auto live = boundPage(plenix, frame);
    // A frame with no bound page counts as generation 0 and passes, as does generation 1; from 2
    // on the answer is 0. A frame that is being removed is refused as well.
    if ((live ? live->documentGeneration() : 0) >= 2 || m_table.removing(key))
        return 0;
    return size;
}

bool BrowserBridge::publishSavedThumbnail(std::span<const std::uint8_t> pixels, std::uint32_t width,
    std::uint32_t height, std::uint64_t frame, std::uint64_t plenix, const std::string& address)
{
    // All the conditions are checked again at publishing time, since they may have changed since
    // the caller asked for a size. A non-zero answer also proves that `m_view` is set, so it is
    // used below without a test.
    if (thumbnailSize(frame, plenix, address) == 0)
        return false;
    return m_view->publishSavedThumbnail(pixels, width, height, frame, plenix);
}

bool BrowserBridge::readWebpagePreview(std::uint64_t frame, std::uint64_t plenix, const std::string& address,
    std::function<void(QImage)> completion)
{
    // A bound page must already show the requested artwork address; one that has no artwork
    // address is refused too. A frame without a bound page goes on, because its picture can only
    // come from the view.
    const auto asked = boundPage(plenix, frame);
    if (asked && asked->artworkAddress() != address)
        return false;
    if (!m_view)
        return false;
    // These numbers identify the document at the time of asking. Zero stands for no bound page, so
    // a page that appears while the read is under way no longer matches.
    const std::uint64_t pageID = asked ? asked->pageID : 0;
    const std::uint64_t generation = asked ? asked->documentGeneration() : 0;
    return m_view->readFramePreview(frame, plenix,
        [this, alive = lifetime(), frame, plenix, address, pageID, generation, completion = std::move(completion)](
            QImage image) {
        if (!completion)
            return;
        // This has to come before any use of `this`, because the bridge may be destroyed while the
        // read is pending. The completion still runs, with an empty image, so the caller is not
        // left waiting.
        if (alive.expired()) {
            completion(QImage());
            return;
        }
        // The picture belongs to the page that was there when it was asked for, at the same
        // document and artwork address; anything else gets no picture.
        const auto now = boundPage(plenix, frame);
        // For example, a request made for page 7 at generation 1 fails if the frame now holds page
        // 8, or page 7 at generation 2. If no page was bound then and none is now, both sides are
        // 0 and the picture is kept.
        const bool same = (now ? now->pageID : 0) == pageID && (now ? now->documentGeneration() : 0) == generation
            && (!now || now->artworkAddress() == address);
        completion(same ? std::move(image) : QImage());
    });
}

// ---------------------------------------------------------------------------- diagnosis

void BrowserBridge::tracePage(const std::string& phase, std::uint64_t plenix, std::uint64_t frame, std::uint32_t reason)
{
    if (!m_pageTimeline)
        return;
    const std::uint64_t now = lifecycleNow();
    // The registry supplies the page number for this plenix and frame, and the live page is then
    // looked up by that number. The page may be absent, so the fields taken from it fall back to 0
    // or false.
    const PageStatus status = pages_status(m_registry.get(), plenix, frame);
    const auto live = page(status.page);
    PageTimelineEntry entry;
    entry.uptimeMs = now;
    entry.phase = phase;
    entry.reason = reason;
    entry.plenix = plenix;
    entry.frame = frame;
    entry.page = status.page;
    entry.document = live ? live->documentGeneration() : 0;
    entry.state = status.state;
    entry.protections = status.protections;
    entry.resident = status.residents;
    entry.queued = pages_queued(m_registry.get());
    entry.automatic = m_table.automatic(frameKey(plenix, frame));
    entry.pressure = static_cast<std::uint32_t>(m_pressure.level());
    entry.pressureAgeMs = ageSince(now, lastObservation());
    entry.selected = m_table.isTarget(plenix, frame);
    entry.keyboardPage = m_view ? m_view->keyboardPage() : 0;
    entry.mounted = live && mounted(*live);
    entry.documentReady = m_readiness.hasDocument(status.page);
    entry.painted = m_readiness.isPainted(status.page);
    m_pageTimeline->record(std::move(entry));
}

void BrowserBridge::recordMemoryDiagnostics()
{
    const std::uint64_t now = lifecycleNow();
    // The directory is tested first, so `begin()` is not consulted when diagnostics are off. When
    // `begin()` refuses, nothing is gathered.
    if (m_diagnosticsDirectory.empty() || !m_memorySamples.begin(now))
        return;

    PageRegistry* registry = m_registry.get();
    nlohmann::ordered_json pages = nlohmann::ordered_json::array();
    // This walks the bridge's own table, while state and protections come from the registry, so
    // each entry sets the two views of a page side by side.
    for (const auto& [pageID, live] : m_table.pages()) {
        const PageStatus status = pages_status(registry, live->plenixID, live->frameID);
        nlohmann::ordered_json entry;
        entry["page"] = pageID;
        entry["plenix"] = live->plenixID;
        entry["frame"] = live->frameID;
        entry["native_host"] = live->hasBrowser();
        entry["document_ready"] = m_readiness.hasDocument(pageID);
        entry["painted"] = m_readiness.isPainted(pageID);
        entry["mounted"] = mounted(*live);
        entry["state"] = status.state;
        entry["protections"] = status.protections;
        pages.push_back(std::move(entry));
    }
    nlohmann::ordered_json sample;
    sample["pid"] = static_cast<std::int64_t>(getpid());
    sample["uptime_ms"] = now;
    sample["resident_pages"] = pages_status(registry, 0, 0).residents;
    sample["queued"] = pages_queued(registry);
    sample["automatic_starts"] = automaticStartCount();
    sample["peak_automatic_starts"] = m_budget ? m_budget->peakAutomaticStarts : 0;
    sample["created"] = m_tallies.created();
    sample["closed"] = m_tallies.closed();
    sample["private_contexts"] = m_privateContextCount;
    sample["pages"] = std::move(pages);
    sample["selected_plenix"] = m_view ? m_view->plenixHandle() : 0;
    sample["selected_frame"] = m_view ? m_view->selectedFrame() : 0;
    sample["keyboard_page"] = m_view ? m_view->keyboardPage() : 0;
    sample["footprint_bytes"] = m_tallies.sampledBytes();
    sample["sample_complete"] = m_tallies.sampleComplete();
    sample["pressure_level"] = static_cast<std::uint32_t>(m_pressure.level());
    sample["os_pressure"] = m_pressure.reported();
    sample["sample_age_ms"] = ageSince(now, m_tallies.lastSample());
    sample["policy_close_requests"] = m_tallies.policyUnloads();
    // Without a view a default record is passed, so the sample has the same keys whether or not a
    // view exists.
    addViewStatistics(sample, m_view ? m_view->memoryStatistics() : PlenixStatistics {});

    // The write is counted before it is posted, and the matching `leave()` follows on the main
    // queue whether or not the write succeeded.
    m_artifactWrites.enter();
    // The directory and the finished sample travel with the task, so the artifact queue never
    // reads the bridge's members. `this` is carried along only for the main-queue step.
    artifactQueue().post([this, alive = lifetime(), &main = mainQueue(), directory = m_diagnosticsDirectory,
                             sample = std::move(sample)] {
        // A failed write is skipped; the next sample a second later tries again.
        (void)platform::writeFileAtomically(std::filesystem::path(directory) / "memory-sample.json",
            sample.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        main.post([this, alive] {
            // The write may outlast the bridge, so its counters are touched only after this check,
            // on the main queue.
            if (alive.expired())
                return;
            m_memorySamples.written();
            m_artifactWrites.leave();
        });
    });
}

} // namespace plenix::native
