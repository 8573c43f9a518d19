// One draw of the renderer: retire finished GPU work, keep the GPU resources in step, pick
// the output that wants a frame, compose the board of its scene with one render pass and
// present it. Every skip is a success; a failure is the message of the step that failed.

#include "renderer/capi/DisplayedScene.h"
#include "renderer/gpu/Board.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"
#include "renderer/gpu/Submission.h"

#include <algorithm>

namespace plenix::renderer {

namespace {

template <typename Record>
std::span<const std::byte> bytesOf(const std::vector<Record>& records)
{
    return std::as_bytes(std::span(records));
}

} // namespace

std::expected<void, std::string> encode_composition(const Encoding& encoding, const BoardLists& lists)
{
    const std::uint64_t records = lists.vertices.size() + lists.shapes.size();
    if (records > compositionRecordCeiling)
        return std::unexpected(std::string("Visible buffer ceiling exceeded"));
    if (lists.connectors.size() * sizeof(QuadVertex) > encoding.connectors.size())
        return std::unexpected(std::string("Visible buffer ceiling exceeded"));
    gpu::Queue& queue = encoding.device.queue();
    const std::uint64_t shapeOffset = lists.vertices.size() * sizeof(QuadVertex);
    if (!lists.vertices.empty())
        queue.writeBuffer(encoding.quads, 0, bytesOf(lists.vertices));
    queue.writeBuffer(encoding.quads, shapeOffset, bytesOf(lists.shapes));
    if (!lists.connectors.empty())
        queue.writeBuffer(encoding.connectors, 0, bytesOf(lists.connectors));

    auto pass = encoding.device.beginRenderPass({&encoding.target, gpu::Color{0, 0, 0, 0}});
    if (!pass)
        return std::unexpected(std::string("Render pass without a renderable target"));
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
    const auto picture = pixels(PreviewKey{0, 9001 + index, 1, std::max(width, height), width, height});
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
    gpu.tab_art[index] = std::make_shared<CachedImage>(CachedImage{std::move(texture), std::move(binding), bytes, std::nullopt});
}

std::expected<void, std::string> Renderer::draw()
{
    auto gpuLock = lockGpu();
    Gpu& gpu = *gpuLock;

    // The "pressure" test fault holds finished work for 60 draws once 30 frames are out.
    bool retire = true;
    if (gpu.test_fault == std::optional<std::string>("pressure")) {
        auto state = lockState();
        if (!gpu.pressure_triggered && state->counters.rendered >= 30) {
            gpu.pressure_triggered = true;
            gpu.pressure_countdown = 60;
        }
        if (gpu.pressure_countdown > 0) {
            ++state->counters.deferred_completions;
            --gpu.pressure_countdown;
            retire = false;
        }
    }
    if (retire) {
        gpu.device->queue().poll();
        for (auto& flight : gpu.flights) {
            if (!flight || !flight->done->load(std::memory_order_acquire))
                continue;
            gpu.previews->flight_retired();
            if (flight->render_claim)
                lockState()->pool.complete_render(*flight->render_claim);
            flight.reset();
        }
    }
    {
        auto state = lockState();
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
    if (fault() != 0)
        return {};

    if (auto kept = upkeep(gpu); !kept)
        return kept;
    if (fault() != 0)
        return {};

    // Output choice: with both wanting a frame, the one not drawn last.
    PlenixConfiguration configuration{};
    std::size_t o = rootOutput;
    {
        auto state = lockState();
        const bool root = outputNeedsFrame(state->configuration, gpu.outputs[rootOutput],
            gpu.redraw_requested[rootOutput], state->changes, gpu.drawn_changes[rootOutput]);
        const bool child = gpu.child_surface
            && outputNeedsFrame(state->child_configuration, gpu.outputs[childOutput], gpu.redraw_requested[childOutput],
                state->changes, gpu.drawn_changes[childOutput]);
        if (!root && !child)
            return {};
        o = root && child ? (gpu.last_output == rootOutput ? childOutput : rootOutput) : root ? rootOutput : childOutput;
        configuration = o == rootOutput ? *state->configuration : *state->child_configuration;
    }
    gpu.last_output = o;
    Output& output = gpu.outputs[o];
    gpu::Surface& surface = o == rootOutput ? *gpu.surface : *gpu.child_surface;

    const Extent request{configuration.drawable_pixels[0], configuration.drawable_pixels[1]};
    if (output.configured == 0 || output.requested != request)
        output.fitRequest(request, gpu.max_drawable_axis, gpu.output_budget);
    if (output.stopped())
        return {};
    if (output.fitted != output.surface_size) {
        if (gpu.flights[0] || gpu.flights[1])
            return {};
        surface.configure({output.fitted.width, output.fitted.height});
        output.surface_size = output.fitted;
    }

    std::shared_ptr<gpu::Texture> drawable;
    const std::uint32_t longer = std::max(output.fitted.width, output.fitted.height);
    if (!gpu.unavailable_above || *gpu.unavailable_above >= longer)
        drawable = surface.acquire();
    if (!drawable) {
        // The next draw configures the surface again at the reduced size.
        output.surface_size = {};
        output.refuse();
        gpu.redraw_requested[o] = true;
        auto state = lockState();
        state->counters.drawable_waiting |= o == rootOutput ? PlenixOutputRoot : PlenixOutputChild;
        return {};
    }

    // Copies for the composition.
    std::shared_ptr<const scene::Snapshot> snapshot;
    std::unordered_map<std::uint64_t, PageSurface> pages;
    std::shared_ptr<const CaptionSet> captionSet;
    std::shared_ptr<const HeaderStates> headerStates;
    RenderClaim claim;
    std::uint64_t changes = 0;
    std::array<std::optional<OwnerBinding>, ownerCount> bindings{};
    std::vector<std::shared_ptr<const void>> held;
    std::optional<FocusProjection> projection;
    std::optional<ResizeGrip> grip;
    bool reducedMotion = false;
    bool pagesMode = false;
    std::uint64_t popupPage = 0;
    const double t = now();
    {
        auto state = lockState();
        snapshot = o == rootOutput ? state->scene : state->child_scene;
        captionSet = state->captions;
        headerStates = state->header_states;
        if (captionSet != gpu.captions.synced) {
            gpu.redraw_requested[o] = true;
            return {};
        }
        auto began = state->pool.begin_render();
        if (!began) {
            gpu.redraw_requested[o] = true;
            return {};
        }
        claim = *began;
        pages = state->pages;
        changes = state->changes;
        for (std::size_t owner = 0; owner < ownerCount; ++owner) {
            const auto& lease = claim.latest[owner];
            if (!lease)
                continue;
            const auto& image = state->images[lease->index];
            if (!image || !image->binding)
                continue;
            bindings[owner] = OwnerBinding{image->binding.get(), image->scale};
            held.push_back(image->binding);
        }
        if (o == rootOutput && state->focus_travel) {
            const auto [width, height] = viewSize(configuration);
            projection = state->focus_travel->projection(t, width, height);
        }
        grip = state->resize_grip;
        reducedMotion = state->grip_reduced_motion;
        pagesMode = state->pages_mode;
        popupPage = state->popup_page;
    }
    const auto slot = freeFlightSlot(gpu);
    if (!slot) {
        lockState()->pool.complete_render(claim.id);
        gpu.redraw_requested[o] = true;
        return {};
    }

    // A drawable fitted below the request draws the same view at a lower scale.
    PlenixConfiguration composed = configuration;
    if (output.fitted != request) {
        composed.drawable_pixels[0] = output.fitted.width;
        composed.drawable_pixels[1] = output.fitted.height;
        composed.backing_scale = configuration.backing_scale * output.fitted.width / request.width;
    }

    std::array<const CachedImage*, 2> tabArt{};
    if (snapshot) {
        for (const scene::VisibleTab& tab : snapshot->tabs) {
            const std::size_t index = tab_art_index(tab.slot);
            prepare_tab_art(gpu, index);
            tabArt[index] = gpu.tab_art[index].get();
        }
    }

    FrameFades& fades = gpu.fades[o];
    fades.begin(snapshot ? snapshot->plenix : 0);
    fades.arrive(snapshot && snapshot->link_reveal.active, snapshot ? snapshot->link_reveal.frame : 0,
        snapshot ? snapshot->link_reveal.revision : 0, t);
    const BoardInputs inputs{composed, snapshot.get(), pages, claim, bindings, gpu.captions.textures, *headerStates,
        projection, grip, reducedMotion, gpu.scene_marker, pagesMode, popupPage, t, tabArt};
    BoardLists lists;
    lists.vertices.reserve(600);
    compose_board(inputs, fades, *gpu.previews, lists);
    fades.finish();

    const Encoding encoding{*gpu.device, *gpu.pipeline, gpu.aperture_pipeline.get(), *gpu.quad_buffers[*slot],
        *gpu.connector_buffers[*slot], *gpu.previews->placeholder_binding(), *drawable};
    if (auto encoded = encode_composition(encoding, lists); !encoded) {
        lockState()->pool.complete_render(claim.id);
        return encoded;
    }

    // Pages shown live for the first time in this document wait for their presentation.
    {
        auto state = lockState();
        std::erase_if(lists.composed, [&](const std::pair<std::uint64_t, std::uint64_t>& pair) {
            const auto composed = state->composed.find(pair.first);
            const auto presenting = state->presenting.find(pair.first);
            return (composed != state->composed.end() && composed->second == pair.second)
                || (presenting != state->presenting.end() && presenting->second.document == pair.second);
        });
    }
    if (!lists.composed.empty()) {
        if (PresentationCell* cell = observe_presentation(gpu, o, drawable->nativeHandle())) {
            auto state = lockState();
            for (const auto& [page, document] : lists.composed) {
                state->removePresenting(page);
                cell->retain();
                state->presenting[page] = PresentingPage{document, cell};
            }
            cell->release();
        }
    }

    Flight flight;
    flight.sequence = changes;
    flight.render_claim = claim.id;
    flight.references = std::move(lists.references);
    flight.references.insert(flight.references.end(), held.begin(), held.end());
    flight.pages = std::move(lists.composed);
    const auto done = flight.done;
    gpu.device->queue().submit([done] { done->store(true, std::memory_order_release); });
    gpu.flights[*slot] = std::move(flight);

    if (o == childOutput || gpu.present_embedded == nullptr) {
        surface.present();
    } else {
        // The host places its page views where this composition drew the frames.
        std::shared_ptr<const scene::Snapshot> shown = snapshot;
        if (projection && snapshot) {
            auto projected = std::make_shared<scene::Snapshot>(*snapshot);
            for (scene::FrameSnapshot& entry : projected->frames)
                entry = projection->project(entry);
            shown = std::move(projected);
        }
        PlenixDisplayedScene* displayed = PlenixDisplayedScene::create(std::move(shown));
        if (auto presented = present_embedded(
                gpu, drawable->nativeHandle(), displayed, configuration.output_generation, configuration.backing_scale);
            !presented)
            return presented;
        // The host took the frame: it goes into the host's framebuffer, shown with the swap in
        // which the host moves its page views.
        surface.present();
    }

    auto state = lockState();
    gpu.drawn_changes[o] = changes;
    // Fades still moving need the next frame as well.
    gpu.redraw_requested[o] = fades.animating();
    const std::uint32_t bit = o == rootOutput ? PlenixOutputRoot : PlenixOutputChild;
    state->counters.drawable_waiting &= ~bit;
    state->counters.drawable_reduced = output.limited ? state->counters.drawable_reduced | bit
                                                      : state->counters.drawable_reduced & ~bit;
    state->counters.drawable_presented[o] = output.fitted;
    ++state->counters.rendered;
    state->counters.scene_generation = snapshot ? snapshot->revision : 0;
    return {};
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
