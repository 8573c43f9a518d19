// One draw of the renderer: retire finished GPU work, keep the GPU resources in step, pick
// the output that wants a frame, compose the board of its scene with one render pass and
// present it. Every skip is a success; a failure is the message of the step that failed.

#include "renderer/capi/DisplayedScene.h"
#include "renderer/gpu/Board.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"
#include "renderer/gpu/Submission.h"

#include <algorithm>
#include <limits>

namespace plenix::renderer {

namespace {

template <typename Record>
std::span<const std::byte> bytesOf(const std::vector<Record>& records)
{
    return std::as_bytes(std::span(records));
}

} // namespace

std::expected<void, gpu::GpuError> encode_composition(const Encoding& encoding, const BoardLists& lists)
{
    const std::uint64_t records = lists.vertices.size() + lists.shapes.size();
    if (records > compositionRecordCeiling)
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::visibleBufferCeiling});
    if (lists.connectors.size() * sizeof(QuadVertex) > encoding.connectors.size())
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::visibleBufferCeiling});
    gpu::Queue& queue = encoding.device.queue();
    const std::uint64_t shapeOffset = lists.vertices.size() * sizeof(QuadVertex);
    // The buffers are the flight slot's, and a slot is drawn into only once its last flight
    // finished: no draw still reads them, so they are written in place (new storage for a
    // buffer of this size would be cleared and faulted in page by page at every draw).
    const bool runs = encoding.runs != nullptr && encoding.run_shapes != nullptr && encoding.runs->batched;
    if (!lists.vertices.empty())
        queue.writeBuffer(encoding.quads, 0, bytesOf(lists.vertices));
    // Runs carry their shapes beside the vertices; only the connectors' stroke record is read here.
    queue.writeBuffer(encoding.quads, shapeOffset,
        runs ? std::as_bytes(std::span(lists.shapes).first(std::min<std::size_t>(lists.shapes.size(), 1)))
             : bytesOf(lists.shapes));
    if (!lists.connectors.empty())
        queue.writeBuffer(encoding.connectors, 0, bytesOf(lists.connectors));

    auto pass = encoding.device.beginRenderPass({&encoding.target, gpu::Color {0, 0, 0, 0}});
    if (!pass)
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::noRenderTarget});
    pass->setPipeline(encoding.pipeline);
    pass->setVertexBuffer(1, encoding.quads, shapeOffset);
    const gpu::Extent size = encoding.target.size();
    if (!lists.connectors.empty()) {
        pass->setVertexBuffer(0, encoding.connectors, 0);
        pass->setBindGroup(encoding.placeholder);
        pass->setScissorRect({0, 0, size.width, size.height});
        pass->draw(static_cast<std::uint32_t>(lists.connectors.size()), 1, 0, 0);
    }
    pass->setVertexBuffer(0, encoding.quads, 0);
    if (runs) {
        const RunItems items {lists.items, lists.shapes, lists.live_items};
        if (!encode_runs(*pass, queue, *encoding.runs, *encoding.run_shapes, items, encoding.placeholder,
                encoding.aperture != nullptr)) {
            pass->end();
            return std::unexpected(gpu::GpuError {gpu::GpuFailure::visibleBufferCeiling});
        }
        pass->end();
        return {};
    }
    std::size_t nextLive = 0;
    for (std::size_t i = 0; i < lists.items.size(); ++i) {
        const DrawItem& item = lists.items[i];
        const bool live = nextLive < lists.live_items.size() && lists.live_items[nextLive] == i;
        nextLive += live ? 1 : 0;
        if (item.clip.width == 0 || item.clip.height == 0 || item.binding == nullptr)
            continue;
        const bool aperture = live && encoding.aperture != nullptr;
        if (aperture)
            pass->setPipeline(*encoding.aperture);
        pass->setScissorRect(item.clip);
        pass->setBindGroup(*item.binding);
        pass->draw(6, 1, static_cast<std::uint32_t>(6 * i), static_cast<std::uint32_t>(i + 1));
        if (aperture)
            pass->setPipeline(encoding.pipeline);
    }
    pass->end();
    return {};
}

void Renderer::prepare_tab_art(Gpu& gpu, std::size_t index)
{
    if (gpu.tab_art[index])
        return;
    const std::uint32_t width = tabArtSizes[index][0];
    const std::uint32_t height = tabArtSizes[index][1];
    const auto picture = pixels(PreviewKey {0, 9001 + index, 1, std::max(width, height), width, height});
    if (!picture)
        return;
    gpu::Device& device = *gpu.device;
    auto texture = device.createTexture("Navigation fixture artwork", {width, height}, gpu::TextureFormat::Bgra8Unorm);
    // Without it the tile shows the placeholder.
    if (!texture)
        return;
    device.queue().writeTexture(*texture, {0, 0, width, height}, *picture, width * 4);
    const std::uint64_t bytes = PreviewCache::allocation(*texture);
    // Their bytes count against the preview budget for as long as the renderer lives.
    gpu.previews->charge(bytes);
    auto binding = PreviewCache::binding(device, *gpu.layout, gpu.sampler, texture);
    gpu.tab_art[index] =
        std::make_shared<CachedImage>(CachedImage {std::move(texture), std::move(binding), bytes, std::nullopt});
}

// One draw in its phases, in order. Each phase answers whether the draw goes on; a phase that
// ends it early ends it with success, and a failure is the message of the step that failed.
class DrawPhases {
public:
    using Step = std::expected<bool, gpu::GpuError>;

    DrawPhases(Renderer& renderer, Gpu& gpu)
        : m_renderer(renderer)
        , m_gpu(gpu)
        , m_lists(gpu.lists)
    {
        // The lists keep their storage between draws: fresh storage of their size would be
        // mapped and faulted in at every draw.
        m_lists.clear();
    }
    // What a draw that ended early holds goes with it, as it did with lists of its own.
    ~DrawPhases()
    {
        m_lists.references.clear();
        m_lists.composed.clear();
    }
    DrawPhases(const DrawPhases&) = delete;
    DrawPhases& operator=(const DrawPhases&) = delete;

    std::expected<void, gpu::GpuError> run()
    {
        for (Step (DrawPhases::*phase)() : {&DrawPhases::retire_flights, &DrawPhases::keep_up,
                 &DrawPhases::choose_output, &DrawPhases::acquire_drawable, &DrawPhases::copy_frame_inputs,
                 &DrawPhases::compose_and_encode, &DrawPhases::present, &DrawPhases::record_counters}) {
            const Step step = (this->*phase)();
            if (!step)
                return std::unexpected(step.error());
            if (!*step)
                return {};
        }
        return {};
    }

private:
    // Finished GPU work gives back what it held, and the presentations the view has answered
    // settle which pages count as composed; a fault plan may hold the finished work. With
    // every flight slot taken, the draw waits for the oldest flight, as a chain of two
    // drawables would: a draw is never skipped because the GPU is one frame behind.
    Step retire_flights()
    {
        {
            auto state = m_renderer.lockState();
            m_holding = m_gpu.faults.holdsFinishedWork(state->counters.rendered);
            if (m_holding)
                ++state->counters.deferred_completions;
        }
        if (!m_holding) {
            gpu::Queue& queue = m_gpu.device->queue();
            queue.poll();
            if (!m_renderer.freeFlightSlot(m_gpu) && !anyFlightDone())
                if (auto waited = queue.waitFor(oldestFlight()); !waited)
                    return std::unexpected(waited.error());
        }
        std::vector<Flight> retired;
        {
            auto state = m_renderer.lockState();
            if (!m_holding)
                take_finished(*state, retired);
            for (auto it = state->presenting.begin(); it != state->presenting.end();) {
                const Presentation shown = it->second.cell->value();
                if (shown == Presentation::Pending) {
                    ++it;
                    continue;
                }
                const auto page = state->pages.find(it->first);
                if (shown == Presentation::Presented && page != state->pages.end() && page->second.enabled
                    && page->second.configuration.viewport_generation == it->second.document)
                    state->composed[it->first] = it->second.document;
                it->second.cell->release();
                it = state->presenting.erase(it);
            }
        }
        // The retired flights' textures go after the state lock is given back.
        retired.clear();
        return m_renderer.fault() == 0;
    }

    // The older flight's own submission: work submitted before it (an upload, say) may finish
    // first and free no slot.
    gpu::Submission oldestFlight() const
    {
        gpu::Submission oldest = std::numeric_limits<gpu::Submission>::max();
        for (const auto& flight : m_gpu.flights)
            oldest = flight ? std::min(oldest, flight->submission) : oldest;
        return oldest;
    }

    bool anyFlightDone() const
    {
        return std::ranges::any_of(m_gpu.flights,
            [](const auto& flight) { return flight && flight->done->load(std::memory_order_acquire); });
    }

    // The flights the GPU finished leave their slots and give back their render claims.
    void take_finished(State& state, std::vector<Flight>& retired)
    {
        for (auto& flight : m_gpu.flights) {
            if (!flight || !flight->done->load(std::memory_order_acquire))
                continue;
            m_gpu.previews->flight_retired();
            if (flight->render_claim)
                state.pool.complete_render(*flight->render_claim);
            retired.push_back(std::move(*flight));
            flight.reset();
        }
    }

    // A surface is configured again only with no flight drawing into it: the draw waits for them.
    Step settle_flights()
    {
        if (!m_gpu.flights[0] && !m_gpu.flights[1])
            return true;
        if (m_holding)
            return false;
        if (auto waited = m_gpu.device->queue().waitIdle(); !waited)
            return std::unexpected(waited.error());
        std::vector<Flight> retired;
        take_finished(*m_renderer.lockState(), retired);
        retired.clear();
        return !m_gpu.flights[0] && !m_gpu.flights[1];
    }

    Step keep_up()
    {
        if (auto kept = m_renderer.upkeep(m_gpu); !kept)
            return std::unexpected(kept.error());
        return m_renderer.fault() == 0;
    }

    // With both outputs wanting a frame, the one not drawn last; the surface is fitted to it.
    Step choose_output()
    {
        {
            auto state = m_renderer.lockState();
            const bool root = outputNeedsFrame(state->configuration, m_gpu.outputs[rootOutput],
                m_gpu.redraw_requested[rootOutput], state->changes, m_gpu.drawn_changes[rootOutput]);
            const bool child = m_gpu.child_surface
                && outputNeedsFrame(state->child_configuration, m_gpu.outputs[childOutput],
                    m_gpu.redraw_requested[childOutput], state->changes, m_gpu.drawn_changes[childOutput]);
            if (!root && !child)
                return false;
            m_output = root && child ? (m_gpu.last_output == rootOutput ? childOutput : rootOutput)
                : root               ? rootOutput
                                     : childOutput;
            m_configuration = m_output == rootOutput ? *state->configuration : *state->child_configuration;
        }
        m_gpu.last_output = m_output;
        Output& output = m_gpu.outputs[m_output];
        m_request = Extent {m_configuration.drawable_pixels[0], m_configuration.drawable_pixels[1]};
        if (output.configured == 0 || output.requested != m_request)
            output.fitRequest(m_request, m_gpu.max_drawable_axis, m_gpu.output_budget);
        if (output.stopped())
            return false;
        if (output.fitted != output.surface_size) {
            if (const Step settled = settle_flights(); !settled || !*settled)
                return settled;
            surface().configure({output.fitted.width, output.fitted.height});
            output.surface_size = output.fitted;
        }
        return true;
    }

    Step acquire_drawable()
    {
        Output& output = m_gpu.outputs[m_output];
        const std::uint32_t longer = std::max(output.fitted.width, output.fitted.height);
        if (!m_gpu.unavailable_above || *m_gpu.unavailable_above >= longer)
            m_drawable = surface().acquire();
        if (m_drawable)
            return true;
        // The next draw configures the surface again at the reduced size.
        output.surface_size = {};
        output.refuse();
        m_gpu.redraw_requested[m_output] = true;
        auto state = m_renderer.lockState();
        state->counters.drawable_waiting |= outputBit();
        return false;
    }

    // Everything the composition reads of the main thread's state, copied under one lock, and
    // the surface pool's render claim on the paints it shows.
    Step copy_frame_inputs()
    {
        m_now = m_renderer.now();
        {
            auto state = m_renderer.lockState();
            m_snapshot = m_output == rootOutput ? state->scene : state->child_scene;
            m_captionSet = state->captions;
            m_headerStates = state->header_states;
            if (m_captionSet != m_gpu.captions.synced) {
                m_gpu.redraw_requested[m_output] = true;
                return false;
            }
            auto began = state->pool.begin_render();
            if (!began) {
                m_gpu.redraw_requested[m_output] = true;
                return false;
            }
            m_claim = *began;
            m_pages = state->pages;
            m_changes = state->changes;
            for (std::size_t owner = 0; owner < ownerCount; ++owner) {
                const auto& lease = m_claim.latest[owner];
                if (!lease)
                    continue;
                const auto& image = state->images[lease->index];
                if (!image || !image->binding)
                    continue;
                m_bindings[owner] = OwnerBinding {image->binding.get(), image->scale};
                m_held.push_back(image->binding);
            }
            if (m_output == rootOutput && state->focus_travel) {
                const auto [width, height] = viewSize(m_configuration);
                m_projection = state->focus_travel->projection(m_now, width, height);
            }
            m_grip = state->resize_grip;
            m_reducedMotion = state->grip_reduced_motion;
            m_pagesMode = state->pages_mode;
            m_popupPage = state->popup_page;
            m_slot = m_renderer.freeFlightSlot(m_gpu);
            if (!m_slot) {
                state->pool.complete_render(m_claim.id);
                m_gpu.redraw_requested[m_output] = true;
                return false;
            }
        }
        return true;
    }

    Step compose_and_encode()
    {
        // A drawable fitted below the request draws the same view at a lower scale.
        const Output& output = m_gpu.outputs[m_output];
        PlenixConfiguration composed = m_configuration;
        if (output.fitted != m_request) {
            composed.drawable_pixels[0] = output.fitted.width;
            composed.drawable_pixels[1] = output.fitted.height;
            composed.backing_scale = m_configuration.backing_scale * output.fitted.width / m_request.width;
        }

        std::array<const CachedImage*, 2> tabArt {};
        if (m_snapshot) {
            for (const scene::VisibleTab& tab : m_snapshot->tabs) {
                const std::size_t index = tab_art_index(tab.slot);
                m_renderer.prepare_tab_art(m_gpu, index);
                tabArt[index] = m_gpu.tab_art[index].get();
            }
        }

        FrameFades& fades = m_gpu.fades[m_output];
        fades.begin(m_snapshot ? m_snapshot->plenix : 0);
        fades.arrive(m_snapshot && m_snapshot->link_reveal.active, m_snapshot ? m_snapshot->link_reveal.frame : 0,
            m_snapshot ? m_snapshot->link_reveal.revision : 0, m_now);
        const BoardInputs inputs {composed, m_snapshot.get(), m_pages, m_claim, m_bindings, m_gpu.captions.textures,
            *m_headerStates, m_projection, m_grip, m_reducedMotion, m_gpu.scene_marker, m_pagesMode, m_popupPage, m_now,
            tabArt};
        compose_board(inputs, fades, *m_gpu.previews, m_lists);
        fades.finish();

        RunRoad& road = m_gpu.runs;
        if (!m_gpu.item_draws)
            road.prepare(*m_gpu.device, *m_gpu.layout, m_gpu.aperture_pipeline != nullptr);
        const Encoding encoding {*m_gpu.device, *m_gpu.pipeline, m_gpu.aperture_pipeline.get(),
            *m_gpu.quad_buffers[*m_slot], *m_gpu.connector_buffers[*m_slot], *m_gpu.previews->placeholder_binding(),
            *m_drawable, m_gpu.item_draws ? nullptr : &road, road.shapes[*m_slot].get()};
        if (auto encoded = encode_composition(encoding, m_lists); !encoded) {
            m_renderer.lockState()->pool.complete_render(m_claim.id);
            return std::unexpected(encoded.error());
        }
        return true;
    }

    // Pages shown live for the first time in their document wait for this presentation; the
    // frame goes in flight and to the screen (through the host when it places page views).
    Step present()
    {
        {
            auto state = m_renderer.lockState();
            std::erase_if(m_lists.composed, [&](const std::pair<std::uint64_t, std::uint64_t>& pair) {
                const auto composed = state->composed.find(pair.first);
                const auto presenting = state->presenting.find(pair.first);
                return (composed != state->composed.end() && composed->second == pair.second)
                    || (presenting != state->presenting.end() && presenting->second.document == pair.second);
            });
        }
        if (!m_lists.composed.empty()) {
            if (PresentationCell* cell = m_renderer.observe_presentation(m_gpu, m_output, m_drawable->nativeHandle())) {
                auto state = m_renderer.lockState();
                for (const auto& [page, document] : m_lists.composed) {
                    state->removePresenting(page);
                    cell->retain();
                    state->presenting[page] = PresentingPage {document, cell};
                }
                cell->release();
            }
        }

        Flight flight;
        flight.sequence = m_changes;
        flight.render_claim = m_claim.id;
        flight.references = std::move(m_lists.references);
        flight.references.insert(flight.references.end(), m_held.begin(), m_held.end());
        flight.pages = std::move(m_lists.composed);
        const auto done = flight.done;
        flight.submission = m_gpu.device->queue().submit([done] { done->store(true, std::memory_order_release); });
        m_gpu.flights[*m_slot] = std::move(flight);

        if (m_output == childOutput || m_gpu.present_embedded == nullptr) {
            surface().present();
            return true;
        }
        // The host places its page views where this composition drew the frames.
        std::shared_ptr<const scene::Snapshot> shown = m_snapshot;
        if (m_projection && m_snapshot) {
            auto projected = std::make_shared<scene::Snapshot>(*m_snapshot);
            for (scene::FrameSnapshot& entry : projected->frames)
                entry = m_projection->project(entry);
            shown = std::move(projected);
        }
        PlenixDisplayedScene* displayed = PlenixDisplayedScene::create(std::move(shown));
        if (auto presented = m_renderer.present_embedded(m_gpu, m_drawable->nativeHandle(), displayed,
                m_configuration.output_generation, m_configuration.backing_scale);
            !presented)
            return std::unexpected(presented.error());
        // The host took the frame: it goes into the host's framebuffer, shown with the swap in
        // which the host moves its page views.
        surface().present();
        return true;
    }

    Step record_counters()
    {
        const Output& output = m_gpu.outputs[m_output];
        auto state = m_renderer.lockState();
        m_gpu.drawn_changes[m_output] = m_changes;
        // Fades still moving need the next frame as well.
        m_gpu.redraw_requested[m_output] = m_gpu.fades[m_output].animating();
        const std::uint32_t bit = outputBit();
        state->counters.drawable_waiting &= ~bit;
        state->counters.drawable_reduced =
            output.limited ? state->counters.drawable_reduced | bit : state->counters.drawable_reduced & ~bit;
        state->counters.drawable_presented[m_output] = output.fitted;
        ++state->counters.rendered;
        state->counters.scene_generation = m_snapshot ? m_snapshot->revision : 0;
        return true;
    }

    gpu::Surface& surface() const { return m_output == rootOutput ? *m_gpu.surface : *m_gpu.child_surface; }
    std::uint32_t outputBit() const { return m_output == rootOutput ? PlenixOutputRoot : PlenixOutputChild; }

    Renderer& m_renderer;
    Gpu& m_gpu;
    bool m_holding = false; // the fault plan holds finished work this draw

    // Chosen output.
    std::size_t m_output = rootOutput;
    PlenixConfiguration m_configuration {};
    Extent m_request;
    std::shared_ptr<gpu::Texture> m_drawable;

    // Copies for the composition.
    double m_now = 0;
    std::shared_ptr<const scene::Snapshot> m_snapshot;
    std::unordered_map<std::uint64_t, PageSurface> m_pages;
    std::shared_ptr<const CaptionSet> m_captionSet;
    std::shared_ptr<const HeaderStates> m_headerStates;
    RenderClaim m_claim;
    std::uint64_t m_changes = 0;
    std::array<std::optional<OwnerBinding>, ownerCount> m_bindings {};
    std::vector<std::shared_ptr<const void>> m_held;
    std::optional<FocusProjection> m_projection;
    std::optional<ResizeGrip> m_grip;
    bool m_reducedMotion = false;
    bool m_pagesMode = false;
    std::uint64_t m_popupPage = 0;
    std::optional<std::size_t> m_slot;

    BoardLists& m_lists;
};

std::expected<void, gpu::GpuError> Renderer::draw()
{
    auto gpuLock = lockGpu();
    return DrawPhases(*this, *gpuLock).run();
}

} // namespace plenix::renderer

extern "C" {

PLENIX_EXPORT bool plenix_draw(PlenixRenderer* renderer)
{
    using plenix::renderer::Renderer;
    return plenix::renderer::guarded(renderer, false, [](Renderer& r) {
        if (r.draw())
            return true;
        // The first failure's code stays.
        r.failIfHealthy(plenix::renderer::Fault::GpuFailure);
        return false;
    });
}

} // extern "C"
