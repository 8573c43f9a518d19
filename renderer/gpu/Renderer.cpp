/*
 * Builds a renderer on a GPU instance, answers short requests between draws, reports statistics
 * and takes everything down again. Creation fills the `Gpu` record step by step and hands out a
 * renderer only when every checked step succeeded. A published copy raises `changes` in `State`,
 * and `needs_service` compares that count with the one each output last drew to tell whether a
 * draw is due. Calls that need both records lock gpu first, then state. The fault cell lies
 * outside both locks, so device callbacks can set it without waiting for a draw. Shutdown empties
 * the queues, waits for the GPU, and only then gives back claims and buffers.
 */
#include "renderer/gpu/Renderer.h"

#include "renderer/gpu/Previews.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace plenix::renderer {

namespace {

// Added to the previews' peak decoding bytes in the statistics, so the reported staging peak is at
// least 32 MiB even when nothing was decoded.
constexpr std::uint64_t stagingReserve = 32ull * 1024 * 1024;

template <typename Value>
bool contains(const std::vector<Value>& values, Value value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

// Whether an output wants a frame: it has pixels to draw, is not stopped at the size it was
// refused at, and something changed since it last drew or a redraw was asked for.
bool outputNeedsFrame(const std::optional<PlenixConfiguration>& configuration, const Output& output, bool redraw,
    std::uint64_t changes, std::uint64_t drawn)
{
    // An output with no configuration yet, or with either side 0, has nothing to draw into, so
    // even a requested redraw is ignored.
    if (!configuration || configuration->drawable_pixels[0] == 0 || configuration->drawable_pixels[1] == 0)
        return false;
    const Extent pixels {configuration->drawable_pixels[0], configuration->drawable_pixels[1]};
    // This comes before the redraw test: an output stopped at 3000 by 2000 stays idle through
    // every change until its configured size differs from the requested one.
    if (output.stopped() && output.configured != 0 && output.requested == pixels)
        return false;
    return redraw || changes != drawn;
}

// The parser caps large values at 2^32, so the upper check turns an oversized number into none
// instead of letting the cast wrap it. "+12" gives 12, while "0" and "4294967296" give none.
std::optional<std::uint32_t> parseSwitchNumber(const std::string& text)
{
    const std::optional<std::uint64_t> value = parseSwitchDecimal(text);
    if (!value || *value == 0 || *value > 0xFFFF'FFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

State::~State()
{
    // The presenting entries hold raw cell pointers with a hand-counted reference, which the map's
    // own destructor would not give back.
    clearPresenting();
}

// Gives back the one reference each entry owns before the pointers are forgotten. The map ends
// empty, so a second call does nothing.
void State::clearPresenting()
{
    for (auto& [page, entry] : presenting)
        entry.cell->release();
    presenting.clear();
}

// An unknown page is a no-op, so callers such as `evict` need not check first. The reference is
// released before the entry that holds the pointer is erased.
void State::removePresenting(std::uint64_t page)
{
    const auto found = presenting.find(page);
    if (found == presenting.end())
        return;
    found->second.cell->release();
    presenting.erase(found);
}

std::uint64_t State::occupiedSlots() const
{
    return static_cast<std::uint64_t>(
        std::ranges::count_if(slots, [](const SurfaceSlot& slot) { return slot.occupied; }));
}

// May be called for a page without a slot, which then only ends up not enabled. `record.slot`
// keeps its old number afterwards, so it means something only while `has_slot` is true.
void State::dropSlot(PageSurface& record)
{
    if (record.has_slot) {
        // The slot is freed and its pool owner retired together; slot 0 retires the Main owner,
        // any other slot a Page owner with that number.
        slots.at(record.slot) = SurfaceSlot {};
        pool.retire(slotKind(record.slot), record.slot);
    }
    record.has_slot = false;
    record.enabled = false;
}

void State::evict(std::uint64_t page, PageSurface& record)
{
    dropSlot(record);
    composed.erase(page);
    removePresenting(page);
}

Renderer::Renderer()
    : m_fault(std::make_shared<FaultCell>(0))
{
    // Allocated once and never deleted, so the clock pointer stays valid even for a renderer that
    // lives into static destruction.
    static const platform::SteadyClock* steady = new platform::SteadyClock;
    setClock(*steady);
}

Renderer::~Renderer() = default;

std::expected<std::unique_ptr<Renderer>, gpu::GpuError> Renderer::create(std::unique_ptr<gpu::Instance> instance,
    void* layer, PlenixObservePresentation observe_presentation, PlenixPresentEmbedded present_embedded,
    const RendererSwitches& switches)
{
    if (!instance)
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::noInstance});
    // The draw calls the observer without checking it, so a renderer never exists without one.
    if (observe_presentation == nullptr)
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::noPresentationObserver});

    std::unique_ptr<Renderer> renderer(new Renderer());
    // Declared after the renderer, so on an early error return the lock is released before the
    // renderer holding its mutex is destroyed.
    auto gpu = renderer->m_gpu.lock();

    // The surface comes first because the adapter is requested for that surface.
    auto surface = instance->createSurface(layer);
    if (!surface)
        return std::unexpected(surface.error());
    auto adapter = instance->requestAdapter(**surface);
    if (!adapter)
        return std::unexpected(adapter.error());

    gpu::DeviceDescriptor descriptor;
    descriptor.label = "Plenix OpenGL device";
    // The smaller of the adapter's own limit and the largest drawable length, so the request never
    // exceeds what the adapter reports.
    descriptor.requiredLimits.maxTextureDimension2D =
        std::min<std::uint32_t>((*adapter)->limits().maxTextureDimension2D, maximumDrawableLength);
    auto device = (*adapter)->requestDevice(descriptor);
    if (!device)
        return std::unexpected(device.error());
    if ((*device)->backend() != gpu::Backend::OpenGL)
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::notOpenGL});

    // Up to here the instance, surface and device belong to locals, and a failure simply drops
    // them. From here the `Gpu` record owns them.
    gpu->instance = std::move(instance);
    gpu->surface = std::move(*surface);
    gpu->device = std::move(*device);
    gpu->native_device = gpu->device->nativeDevice();
    gpu::Device& dev = *gpu->device;

    // The callbacks get a weak reference to the cell alone, so they neither keep the renderer
    // alive nor touch it if they run after it is gone.
    std::weak_ptr<FaultCell> fault = renderer->m_fault;
    dev.setUncapturedErrorHandler([fault](const std::string& message) {
        const auto cell = fault.lock();
        if (!cell)
            return;
        std::uint32_t healthy = static_cast<std::uint32_t>(Fault::Healthy);
        // Only the change from healthy to GpuFailure prints. A later error, or one that follows
        // another fault, leaves the code as it is and writes nothing.
        if (!cell->compare_exchange_strong(healthy, static_cast<std::uint32_t>(Fault::GpuFailure),
                std::memory_order_acq_rel))
            return;
        // One write, so the line is never interleaved with another thread's output.
        const std::string line = "Plenix GPU error: " + message + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    });
    // Unlike the error handler this stores unconditionally, so a lost device replaces a GpuFailure
    // recorded just before it.
    dev.setDeviceLostCallback([fault](gpu::DeviceLostReason, const std::string&) {
        if (const auto cell = fault.lock())
            cell->store(static_cast<std::uint32_t>(Fault::DeviceLost), std::memory_order_release);
    });

    gpu->layout = dev.createBindGroupLayout(gpu::bindGroupLayoutLabel);
    gpu->module = dev.createShaderModule(gpu::shaderLabel, gpu::browserQuadShader());

    // Both the BGRA format and post-multiplied alpha are required; there is no fallback to another
    // format or alpha mode.
    const auto capabilities = gpu->surface->capabilities();
    if (!contains(capabilities.formats, gpu::TextureFormat::Bgra8Unorm))
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::noBGRA});
    if (!contains(capabilities.alphaModes, gpu::CompositeAlphaMode::PostMultiplied))
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::noTransparency});

    gpu->pipeline = dev.createPipeline(gpu::compositionPipeline(*gpu->module, *gpu->layout));
    // Without a host function for embedded presentation this pipeline stays null.
    if (present_embedded != nullptr)
        gpu->aperture_pipeline = dev.createPipeline(gpu::aperturePipeline(*gpu->module, *gpu->layout));

    gpu->sampler = dev.createSampler(gpu::filteringSampler());
    for (auto& buffer : gpu->quad_buffers)
        buffer = dev.createBuffer(gpu::quadBufferLabel, gpu::quadBufferBytes, gpu::BufferUsage::Vertex);
    gpu->previews = std::make_unique<PreviewCache>(PreviewGpu {dev, *gpu->layout, gpu->sampler}, switches.previews);
    // Constructing the cache returns no error, so its failure to make the placeholder is found
    // here, and creation ends.
    if (!gpu->previews->placeholder_binding())
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::placeholderTexture});
    for (auto& buffer : gpu->connector_buffers)
        buffer = dev.createBuffer(gpu::connectorBufferLabel, gpu::connectorBufferBytes, gpu::BufferUsage::Vertex);

    gpu->epoch = std::chrono::steady_clock::now();
    gpu->layer = layer;
    gpu->observe_presentation = observe_presentation;
    gpu->present_embedded = present_embedded;

    // The switch can only lower the limit: with a device limit of 8192, a switch of 4096 gives
    // 4096 and one of 16384 still gives 8192.
    const std::uint32_t textureLimit = dev.limits().maxTextureDimension2D;
    gpu->max_drawable_axis = textureLimit;
    if (switches.drawable_axis)
        gpu->max_drawable_axis = std::min(*switches.drawable_axis, textureLimit);
    gpu->unavailable_above = switches.unavailable_above;
    gpu->scene_marker = switches.scene_marker;
    gpu->item_draws = switches.gl_item_draws;
    gpu->faults = switches.faults;

    return renderer;
}

// The compare and exchange is one atomic step, so when two threads report at once exactly one gets
// true and its code stays.
bool Renderer::failIfHealthy(Fault code)
{
    std::uint32_t healthy = static_cast<std::uint32_t>(Fault::Healthy);
    return m_fault->compare_exchange_strong(healthy, static_cast<std::uint32_t>(code), std::memory_order_acq_rel);
}

void* Renderer::native_device()
{
    return lockGpu()->native_device;
}

// Takes the state lock alone, so it need not wait for a draw, which holds the gpu lock throughout.
void Renderer::configure(const PlenixConfiguration& configuration)
{
    auto state = lockState();
    configure_locked(*state, configuration);
}

// There is at most one child output. The layer is stored only together with its surface, so a
// failed call changes nothing and can be tried again.
bool Renderer::add_child(void* layer)
{
    auto gpu = lockGpu();
    if (gpu->child_surface)
        return false;
    auto surface = gpu->instance->createSurface(layer);
    if (!surface)
        return false;
    gpu->child_surface = std::move(*surface);
    gpu->child_layer = layer;
    return true;
}

bool Renderer::needs_service()
{
    // No GPU call here: the check may run where the view's context is not current, and
    // flights are retired by the draw, which polls.
    auto gpu = lockGpu();
    auto state = lockState();
    const bool inFlight = std::ranges::any_of(gpu->flights, [](const auto& flight) { return flight.has_value(); });
    // Checked before the fault, because work already accepted must still be finished or retired
    // after the renderer has failed.
    if (inFlight || !state->presenting.empty() || !state->capture_queue.empty() || state->bitmap_previews_queued > 0
        || state->thumbnails_queued > 0)
        return true;
    // With a fault set, neither preview work nor a changed output is a reason for another draw.
    if (fault() != 0)
        return false;
    const PreviewFigures& previews = state->previews;
    if (previews.superseded_budget > 0 || previews.trim_pending || previews.queued > 0 || previews.active > 0
        || previews.uploads > 0)
        return true;
    if (outputNeedsFrame(state->configuration, gpu->outputs[rootOutput], gpu->redraw_requested[rootOutput],
            state->changes, gpu->drawn_changes[rootOutput]))
        return true;
    // The child's configuration alone is not enough; without a child surface there is nothing to
    // present to.
    return gpu->child_surface
        && outputNeedsFrame(state->child_configuration, gpu->outputs[childOutput], gpu->redraw_requested[childOutput],
            state->changes, gpu->drawn_changes[childOutput]);
}

// Publishes or cancels the lease of one copy. True means the page's requested size differs from
// the applied one, so the caller has a further resize step to take.
bool Renderer::finish(const PlenixSurfaceLease& lease, bool completed)
{
    auto state = lockState();
    if (completed && state->pool.publish(lease)) {
        ++state->counters.copied;
        // Makes both outputs' last drawn counts out of date, so `needs_service` asks for a frame
        // with the new content.
        ++state->changes;
        // Storage 0-2 belongs to the standalone page's slot, 3-4 to its popup (no page),
        // then three per further slot.
        std::optional<std::size_t> slot;
        // Index 2 gives slot 0, 3 and 4 give none, 5 to 7 give slot 1, and 8 gives 1 + 3 / 3 = 2.
        if (lease.index <= 2)
            slot = 0;
        else if (lease.index >= 5)
            slot = 1 + (lease.index - 5) / 3;
        // The copy still counts as published when it was a popup's or its slot has since been
        // freed; there is just no page whose resize could advance.
        if (!slot || !state->slots[*slot].occupied)
            return false;
        const auto page = state->pages.find(state->slots[*slot].page);
        if (page == state->pages.end())
            return false;
        Resize& resize = page->second.resize;
        // Only a paint of the applied document ends the wait. While a resize is awaited, a late
        // paint of another document returns without touching the handshake.
        if (lease.document == resize.applied.document) {
            resize.awaiting = false;
            resize.stalled = false;
            resize.stall_since.reset();
        } else if (resize.awaiting) {
            return false;
        }
        return resize.requested != resize.applied;
    }
    // A failed copy, or a lease the pool no longer takes: the reservation ends either way.
    state->pool.cancel(lease);
    ++state->counters.rejected;
    return false;
}

void Renderer::skip()
{
    ++lockState()->counters.skipped;
}

PresentationCell* Renderer::observe_presentation(Gpu& gpu, std::size_t output, void* texture)
{
    PresentationCell* cell = PresentationCell::create();
    cell->retain(); // lent to the view, which gives it back through plenix_presentation_release
    // Each output has its own layer, and the view is told the one whose drawable holds the
    // texture.
    void* layer = output == childOutput ? gpu.child_layer : gpu.layer;
    if (gpu.observe_presentation(layer, texture, cell->byte()))
        return cell;
    cell->release();
    fail(static_cast<std::uint32_t>(Fault::PresentationLost));
    return nullptr;
}

std::expected<void, gpu::GpuError> Renderer::present_embedded(Gpu& gpu, void* texture, PlenixDisplayedScene* displayed,
    std::uint64_t generation, double contents_scale)
{
    // A missing host function is reported with the same error as a host that refuses to present.
    if (gpu.present_embedded == nullptr
        || !gpu.present_embedded(gpu.layer, texture, gpu.device->queue().nativeHandle(), displayed, generation,
            contents_scale))
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::noRootDrawable});
    return {};
}

// Needs only the state lock, since the preview numbers come from the copy kept in `State` and not
// from the cache itself.
PlenixStatistics Renderer::stats()
{
    PlenixStatistics record {};
    // Tested before locking: a poisoned state yields a zeroed record that carries only
    // InternalError, which also becomes the renderer's fault.
    if (m_state.poisoned()) {
        fail(static_cast<std::uint32_t>(Fault::InternalError));
        record.failure = static_cast<std::uint32_t>(Fault::InternalError);
        return record;
    }
    auto state = lockState();
    const Counters& counters = state->counters;
    const PreviewFigures& previews = state->previews;
    const Pool& pool = state->pool;
    const std::uint64_t livePages = state->occupiedSlots();

    record.copied = counters.copied;
    record.skipped = counters.skipped;
    record.rejected = counters.rejected;
    record.rendered = counters.rendered;
    record.storage_bytes = pool.bytes();
    record.managed_texture_bytes = state->storage_allocation_bytes + previews.preview_bytes;
    // The stored peak may lag behind the current total, so the larger is reported and the peak
    // never reads below the bytes in use.
    record.peak_allocated_bytes = std::max(counters.peak_allocated_bytes, record.managed_texture_bytes);
    record.deferred_completions = counters.deferred_completions;
    // Counts pieces of unfinished work, not bytes: an upload staging buffer adds 1 whatever its
    // size. The sum is made in 64 bits and capped at the 32-bit maximum rather than wrapped.
    const std::uint64_t obligations = state->capture_queue.size() + state->bitmap_previews_queued
        + state->thumbnails_queued + pool.obligations() + (state->bitmap_upload_staging_bytes > 0 ? 1 : 0)
        + previews.active + previews.uploads;
    record.obligations = static_cast<std::uint32_t>(std::min<std::uint64_t>(obligations, 0xFFFF'FFFFu));
    record.failure = fault();
    record.preview_bytes = previews.preview_bytes;
    record.preview_peak_bytes = previews.preview_peak_bytes;
    record.staging_bytes = state->queued_bitmap_bytes + previews.decoding_bytes + state->queued_thumbnail_bytes;
    record.auxiliary_bytes = state->bitmap_upload_staging_bytes + previews.staging_bytes;
    record.resident_previews = previews.resident;
    record.queued_previews = previews.queued;
    record.active_previews = previews.active;
    record.preview_uploads = previews.uploads;
    record.preview_evictions = previews.evictions;
    record.preview_superseded_retirements = previews.superseded_retirements;
    record.stale_previews = previews.stale;
    record.preview_failures = previews.failures;
    record.preview_uploaded_bytes = previews.uploaded_bytes;
    record.peak_staging_reservations =
        std::max(counters.peak_staging_reservations, previews.peak_decoding_bytes + stagingReserve);
    record.peak_auxiliary_reservations = std::max(counters.peak_auxiliary_reservations, previews.peak_staging_bytes);
    record.peak_queued_previews = previews.peak_queued;
    record.peak_active_previews = previews.peak_active;
    record.peak_preview_uploads = previews.peak_uploads;
    record.peak_resident_previews = previews.peak_resident;
    record.scene_generation = counters.scene_generation;
    record.failed_previews = previews.failed;
    record.missing_previews = previews.missing;
    record.real_captures = counters.real_captures;
    record.capture_rejections = counters.capture_rejections;
    record.live_surface_pages = livePages;
    record.peak_live_surface_pages = std::max(counters.peak_live_surface_pages, livePages);
    record.registered_pages = state->pages.size();
    for (std::size_t output = 0; output < 2; ++output) {
        const Extent presented = counters.drawable_presented[output];
        // Estimated as three drawables of the last presented size, and 0 for an output that has
        // not presented.
        record.drawable_pool_estimated_bytes[output] =
            presented.empty() ? 0 : 3 * Extent::drawableBytes(presented.width, presented.height);
        record.drawable_widths[output] = presented.width;
        record.drawable_heights[output] = presented.height;
    }
    record.drawable_waiting = counters.drawable_waiting;
    record.drawable_reduced = counters.drawable_reduced;
    record.refused_outputs = static_cast<std::uint32_t>(state->refused.size());
    return record;
}

// Runs in two locked sections around a wait for the GPU. If the wait fails it returns early, with
// the queues already emptied but claims, buffers and textures still held.
std::expected<void, gpu::GpuError> Renderer::shutdown()
{
    {
        auto state = lockState();
        // A queued capture may hold pool storage, and that hold must be released before the
        // request recording it is dropped.
        for (const CaptureRequest& capture : state->capture_queue) {
            if (capture.hold)
                state->pool.release(*capture.hold);
        }
        state->capture_queue.clear();
        state->bitmap_previews.clear();
        state->bitmap_previews_queued = 0;
        state->thumbnails.clear();
        state->thumbnails_queued = 0;
        state->pending_thumbnails.clear();
        state->finished_captures.clear();
        state->queued_thumbnail_bytes = 0;
        state->clearPresenting();
        state->pool.suspend();
    }

    // The block above has released the state lock by now; taking gpu while holding state would
    // reverse the lock order and could deadlock with a draw.
    auto gpu = lockGpu();
    if (auto waited = gpu->device->queue().waitIdle(); !waited)
        return std::unexpected(waited.error());

    auto state = lockState();
    Pool& pool = state->pool;
    // The queue is idle, so no submitted frame still reads its storage or references, and the
    // claims can be completed.
    for (auto& flight : gpu->flights) {
        if (flight && flight->render_claim)
            pool.complete_render(*flight->render_claim);
        flight.reset();
    }
    // A capture in flight can have both a render claim and a hold on storage. They are separate
    // and each is given back once.
    if (state->capture_in_flight) {
        if (state->capture_in_flight_claim)
            pool.complete_render(*state->capture_in_flight_claim);
        if (state->capture_in_flight->hold)
            pool.release(*state->capture_in_flight->hold);
        state->capture_in_flight.reset();
    }
    state->capture_in_flight_claim.reset();
    state->captures_in_progress = 0;
    state->bitmap_upload_staging_bytes = 0;
    state->queued_bitmap_bytes = 0;
    // Cleared a second time, because a draw may have finished a capture between the two locked
    // sections.
    state->finished_captures.clear();
    state->native_surface_page.reset();
    for (auto& buffer : gpu->quad_buffers)
        buffer->destroy();
    for (auto& buffer : gpu->connector_buffers)
        buffer->destroy();
    // The shape buffers may be null, unlike the quad and connector buffers that creation fills.
    for (auto& buffer : gpu->runs.shapes)
        if (buffer)
            buffer->destroy();
    gpu->runs.records = {};
    gpu->connector_vertices = std::vector<gpu::QuadVertex>();
    // The caption and artwork textures count in the preview bytes, which end at 0 below.
    gpu->captions = CaptionCache {};
    // Replaced by a fresh set instead of cleared in place, since the old one is shared and a
    // reader may still hold it.
    state->captions = std::make_shared<CaptionSet>();
    state->header_states = std::make_shared<HeaderStates>();
    gpu->tab_art = {};
    gpu->previews->shutdown();
    // Copied after the cache has shut down, so that later statistics show its final figures and
    // not those of the last draw.
    state->previews = gpu->previews->figures();
    state->scene.reset();
    // Dropping the images lets go of their textures and bindings, and the byte count is zeroed
    // with them so that the two agree.
    for (auto& image : state->images)
        image.reset();
    state->storage_allocation_bytes = 0;
    return {};
}

} // namespace plenix::renderer
