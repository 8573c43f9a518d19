#pragma once

// The object behind a PlenixRenderer handle: one per root plenix view. Its fault cell is
// shared with the device's callbacks; `gpu` holds everything that records or submits GPU
// work (a draw holds it throughout), `state` what the main thread changes between draws
// (held only for short sections). Lock order: gpu before state.

#include "platform/Clock.h"
#include "renderer/capi/plenix.h"
#include "renderer/gpu/Captions.h"
#include "renderer/gpu/FaultPlan.h"
#include "renderer/gpu/FocusTravel.h"
#include "renderer/gpu/FrameFades.h"
#include "renderer/gpu/Gpu.h"
#include "renderer/gpu/Guarded.h"
#include "renderer/gpu/Ownership.h"
#include "renderer/gpu/Presentation.h"
#include "renderer/gpu/PreviewCache.h"
#include "renderer/gpu/RendererSwitches.h"
#include "renderer/gpu/Board.h"
#include "renderer/gpu/Runs.h"
#include "renderer/gpu/Shader.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/Snapshot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plenix::renderer {

// Fault codes (PlenixFault). Only plenix_fail ever overwrites a fault.
enum class Fault : std::uint32_t {
    Healthy = 0,
    SurfaceFailure = 2,
    CopyFailure = 3,
    GpuFailure = 4,
    DeviceLost = 5,
    InternalError = 6,
    SoftwarePaint = 7,
    PresentationLost = 8,
};

using FaultCell = std::atomic<std::uint32_t>;

inline constexpr std::size_t rootOutput = 0;
inline constexpr std::size_t childOutput = 1;
inline constexpr std::size_t surfaceSlotCount = 8;

// A frame submitted to the GPU and not yet retired; keeps alive what the frame used.
struct Flight {
    std::uint64_t sequence = 0;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    // The surface pool's render claim on the storage the frame read, if it read any.
    std::optional<std::uint64_t> render_claim;
    // What the GPU work reads and so must outlive it.
    std::vector<std::shared_ptr<const void>> references;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pages; // (page, document) composed live
};

struct Gpu {
    std::array<FrameFades, 2> fades;
    std::array<std::optional<Flight>, 2> flights;
    FaultPlan faults;
    std::array<Output, 2> outputs;
    void* layer = nullptr;
    PlenixObservePresentation observe_presentation = nullptr;

    std::unique_ptr<gpu::Instance> instance;
    std::unique_ptr<gpu::Surface> surface;
    std::unique_ptr<gpu::Device> device;
    void* native_device = nullptr;
    std::shared_ptr<gpu::BindGroupLayout> layout;
    std::shared_ptr<gpu::ShaderModule> module;
    std::shared_ptr<gpu::Pipeline> pipeline;
    std::shared_ptr<gpu::Sampler> sampler;
    std::array<std::shared_ptr<gpu::Buffer>, 2> quad_buffers;
    std::array<std::shared_ptr<gpu::Buffer>, 2> connector_buffers;
    std::vector<gpu::QuadVertex> connector_vertices;
    // Made after the device and gone before it.
    std::unique_ptr<PreviewCache> previews;
    CaptionCache captions;
    // The two pictures of the navigation fixture's tiles, made once when first shown.
    std::array<std::shared_ptr<CachedImage>, 2> tab_art;
    // The bytes the visible outputs may still use, and when they are looked at again.
    std::uint64_t output_budget = unlimitedBudget;
    std::uint64_t seen_capacity_epoch = 0;
    bool budget_seen = false;
    double budget_due = 0;
    std::size_t last_output = childOutput;

    void* child_layer = nullptr;
    PlenixPresentEmbedded present_embedded = nullptr;
    std::unique_ptr<gpu::Surface> child_surface;
    std::shared_ptr<gpu::Pipeline> aperture_pipeline;
    RunRoad runs;
    BoardLists lists; // the draw's, kept for their storage

    std::uint32_t max_drawable_axis = 0;
    std::optional<std::uint32_t> unavailable_above;
    bool scene_marker = false;
    bool item_draws = false; // no runs: each board item is a draw of its own
    std::chrono::steady_clock::time_point epoch;

    // Draw bookkeeping per output: a redraw asked for, and the change count last drawn.
    std::array<bool, 2> redraw_requested {};
    std::array<std::uint64_t, 2> drawn_changes {};
};

// The texture behind one storage index of the surface pool; the draw makes and drops them.
struct StorageImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1;
    std::uint64_t bytes = 0;
    std::shared_ptr<gpu::Texture> texture;
    std::shared_ptr<gpu::BindGroup> binding;
};

struct PageLoading {
    std::optional<float> progress;
    std::uint64_t document = 0;
    std::uint64_t base_generation = 0;
    std::uint64_t generation = 0;
    bool active = false;
};

// One live page's surface: the size it must paint at, the resize handshake, its loading
// state and its place in the surface slots.
struct PageSurface {
    std::optional<std::uint64_t> last_sequence;
    Resize resize;
    std::optional<scene::PreviewKey> capture_key;
    PageLoading loading;
    PlenixConfiguration configuration {};
    bool has_slot = false;
    std::uint8_t slot = 0;
    bool enabled = false;
    bool capture_refused = false;
};

struct SurfaceSlot {
    bool occupied = false;
    std::uint64_t page = 0;
};

// A surface submitted for display and not yet confirmed on screen.
struct PresentingPage {
    std::uint64_t document = 0;
    PresentationCell* cell = nullptr; // one reference
};

struct CaptureRequest {
    std::uint64_t page = 0;
    std::uint64_t frame = 0;
    std::optional<Hold> hold;
    std::optional<PreviewKey> previous; // the frame's available preview, retired once this one is in
    std::uint64_t plenix = 0;
    PreviewKey key {};
    std::uint64_t token = 0;
    double logical_width = 0;
    double logical_height = 0;
};

// A picture the host handed in: an embedded page's or a media frame's poster, RGBA.
struct BitmapPreview {
    std::optional<std::pair<double, double>> logical_size;
    std::vector<std::byte> pixels;
    PreviewKey previous {};
    std::uint64_t frame = 0;
    std::uint64_t page = 0;
    PreviewKey key {};
};

// What the scene is told of a capture or bitmap preview once the draw is done with it.
struct FinishedCapture {
    std::uint64_t page = 0;
    std::uint64_t frame = 0;
    std::uint64_t plenix = 0;
    std::uint64_t artifact = 0;
    std::uint64_t token = 0;
    std::uint32_t resolution = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t success = 0;
    std::uint8_t padding[11] {};
};
static_assert(sizeof(FinishedCapture) == 64);

using Availability = std::unordered_map<PreviewKey, std::weak_ptr<CachedImage>, PreviewKeyHash>;

// Event counters and peaks of the statistics record, kept where the events happen.
struct Counters {
    std::uint64_t copied = 0;
    std::uint64_t skipped = 0;
    std::uint64_t rejected = 0;
    std::uint64_t rendered = 0;
    std::uint64_t peak_allocated_bytes = 0;
    std::uint64_t deferred_completions = 0;
    std::uint64_t peak_staging_reservations = 0;
    std::uint64_t peak_auxiliary_reservations = 0;
    std::uint64_t scene_generation = 0;
    std::uint64_t real_captures = 0;
    std::uint64_t capture_rejections = 0;
    std::uint64_t peak_live_surface_pages = 0;
    std::array<Extent, 2> drawable_presented {};
    std::uint32_t drawable_waiting = 0;
    std::uint32_t drawable_reduced = 0;
};

struct State {
    std::uint64_t changes = 0;
    std::optional<PlenixConfiguration> configuration;
    std::optional<PlenixConfiguration> child_configuration;

    // Page surfaces.
    Pool pool;
    std::array<std::optional<StorageImage>, storageCount> images;
    std::uint64_t storage_allocation_bytes = 0;
    std::unordered_map<std::uint64_t, PageSurface> pages;
    std::unordered_set<std::uint64_t> refused; // 0 stands for the main output
    std::uint64_t popup_page = 0;
    bool pages_mode = false;
    std::unordered_map<std::uint64_t, std::uint64_t> composed;
    std::unordered_map<std::uint64_t, PresentingPage> presenting;
    std::uint64_t capacity_epoch = 0;

    // Surface slots.
    std::optional<std::uint64_t> native_surface_page;
    std::array<SurfaceSlot, surfaceSlotCount> slots {};
    std::optional<std::uint64_t> staged_page;
    std::uint64_t foreground_page = 0;
    bool output_constrained = false;

    // Submitted scenes.
    std::shared_ptr<const scene::Snapshot> scene;
    std::shared_ptr<const scene::Snapshot> child_scene;

    std::optional<FocusTravel> focus_travel;
    std::optional<ResizeGrip> resize_grip;
    bool grip_reduced_motion = false;

    std::deque<CaptureRequest> capture_queue;
    std::optional<CaptureRequest> capture_in_flight;
    std::optional<std::uint64_t> capture_in_flight_claim;
    std::uint32_t captures_in_progress = 0; // taken by the draw and not finished
    std::deque<FinishedCapture> finished_captures;
    std::deque<BitmapPreview> bitmap_previews;
    std::deque<DecodedPreview> thumbnails;
    // Kept equal to the lengths of the two queues above.
    std::uint64_t bitmap_previews_queued = 0;
    std::uint64_t queued_bitmap_bytes = 0;
    std::uint64_t bitmap_upload_staging_bytes = 0;
    std::uint64_t thumbnails_queued = 0;
    std::uint64_t queued_thumbnail_bytes = 0;
    std::vector<PreviewKey> pending_thumbnails; // accepted and not yet resident
    std::uint64_t preview_sequence = noPreviewToken;
    Availability available;
    std::optional<std::uint64_t> available_generation;
    std::uint64_t bitmap_previews_enqueued = 0;
    std::uint64_t availability_refreshes = 0;

    // Captions and header states, copied on write so that a draw reads them without the lock.
    std::shared_ptr<CaptionSet> captions = std::make_shared<CaptionSet>();
    std::shared_ptr<HeaderStates> header_states = std::make_shared<HeaderStates>();
    std::uint64_t storage_peak = 0;
    std::uint64_t storage_refusals = 0;

    PreviewFigures previews;
    Counters counters;

    ~State();
    void clearPresenting();
    void removePresenting(std::uint64_t page);
    std::uint64_t occupiedSlots() const;
    // The pool owner of a page that holds a slot.
    static OwnerKind slotKind(std::uint8_t slot) { return slot == 0 ? OwnerKind::Main : OwnerKind::Page; }
    // Takes a page's slot away: not enabled, the slot free, its owner forgetting size and paint.
    void dropSlot(PageSurface& record);
    // The same for a page in the background, which also stops counting as shown.
    void evict(std::uint64_t page, PageSurface& record);
    // Captures and bitmap previews queued, taken or finished and not yet published.
    std::uint64_t outstanding() const;
    // Copies the cache's resident keys when the cache changed since the last copy.
    void sync_preview_availability(const PreviewCache& cache);
    bool availableKey(const PreviewKey& key) const { return available.contains(key); }
    bool thumbnailPending(const PreviewKey& key) const
    {
        return std::ranges::find(pending_thumbnails, key) != pending_thumbnails.end();
    }
};

// A storage texture handed to the host for one copy.
struct Acquired {
    SurfaceLease lease {};
    void* texture = nullptr;
};

class Renderer {
public:
    // Builds a renderer over `layer` on the given GPU instance; the error is the first step that
    // failed.
    static std::expected<std::unique_ptr<Renderer>, gpu::GpuError> create(std::unique_ptr<gpu::Instance> instance,
        void* layer, PlenixObservePresentation observe_presentation, PlenixPresentEmbedded present_embedded,
        const RendererSwitches& switches);

    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    std::uint32_t fault() const { return m_fault->load(std::memory_order_acquire); }
    void fail(std::uint32_t code) { m_fault->store(code, std::memory_order_release); }
    // Replaces only a healthy fault; true when it did.
    bool failIfHealthy(Fault code);

    void* native_device();
    void configure(const PlenixConfiguration& configuration);
    bool add_child(void* layer);
    bool needs_service();
    bool finish(const PlenixSurfaceLease& lease, bool completed);
    void skip();
    std::optional<Acquired> acquire(std::uint32_t kind, std::uint32_t width, std::uint32_t height);

    // Page surfaces; the main thread calls these.
    bool configure_page(std::uint64_t page, const PlenixConfiguration& configuration, bool owns_popup);
    bool advance_page(std::uint64_t page);
    void invalidate_page(std::uint64_t page, bool reset_sequence);
    void begin_document(std::uint64_t page, std::uint64_t document, bool new_generation);
    bool page_progress(std::uint64_t page, std::uint64_t document, double progress);
    PlenixConfiguration page_viewport(std::uint64_t page);
    bool page_enabled(std::uint64_t page);
    bool page_painted(std::uint64_t page);
    bool page_composed(std::uint64_t page);
    bool page_resize_stalled(std::uint64_t page, std::uint64_t now_ms);
    void retire_page(std::uint64_t page);

    // Surface slots and paint intake.
    void promote_surface(std::uint64_t page);
    void foreground(std::uint64_t page);
    bool stage_page(std::uint64_t page, bool stage);
    bool reclaim_background(OwnerKind kind, std::uint8_t slot);
    void capacity_changed(std::uint8_t state);
    std::optional<Acquired> acquire_page(std::uint64_t page, bool popup, const PlenixPagePaint& paint);
    std::optional<Acquired> acquire_scaled(OwnerKind kind, std::uint8_t slot, double scale, std::uint32_t width,
        std::uint32_t height);
    void set_focused_native_surface(std::optional<std::uint64_t> page);

    // Scene submission and the child output.
    void submit_scene(std::shared_ptr<const scene::Snapshot> snapshot, const PlenixConfiguration& configuration);
    void submit_child(std::shared_ptr<const scene::Snapshot> snapshot, const PlenixConfiguration& configuration);
    bool remove_child();

    // Focus travel; times come from the renderer's clock.
    void start_focus_travel(std::shared_ptr<const scene::Snapshot> snapshot, std::uint64_t frame,
        const scene::Rect& rect, bool entering, bool reduced_motion, std::uint64_t token, std::uint32_t frame_rate,
        double scale, double top_inset, std::optional<TravellingChild> child);
    void cancel_focus_travel();
    bool focus_travelling();
    std::uint64_t focus_layer_poses(std::uint64_t token, std::uint32_t frame_rate, std::optional<double> offset,
        std::span<PlenixLayerPose> out, double view_width, double view_height);
    bool resolve_first_focus_sample(std::uint64_t token, bool presented);
    void update_travelling_child(std::uint64_t plenix, std::uint64_t frame, std::uint64_t page, std::uint64_t viewport);
    void set_resize_grip(std::optional<ResizeGrip> grip, bool reduced_motion);

    // Captures, bitmap previews and thumbnails; the main thread calls these.
    std::optional<PreviewKey> capture_page(std::uint64_t page, std::uint64_t plenix, scene::Frame record);
    std::optional<FinishedCapture> take_capture();
    std::optional<PreviewKey> enqueue_bitmap_preview(std::uint64_t plenix, const scene::Frame& record,
        std::uint32_t width, std::uint32_t height, std::optional<std::pair<double, double>> logical_size,
        std::span<const std::uint8_t> pixels);
    bool needs_thumbnail(std::uint64_t plenix, const scene::Frame& record);
    std::optional<PreviewKey> enqueue_thumbnail(std::uint64_t plenix, const scene::Frame& record, std::uint32_t width,
        std::uint32_t height, std::span<const std::uint8_t> pixels);
    bool has_preview(std::uint64_t plenix, const scene::Frame& record);
    std::shared_ptr<gpu::Texture> copy_frame_preview(std::uint64_t plenix, const scene::Frame& record);

    // Captions and header states.
    void set_caption(const CaptionKey& key, std::optional<CaptionImage> image);
    void set_header_state(const CaptionKey& key, const HeaderState& state);

    // The draw. Success includes every skip; a failure is the message of the step that failed.
    std::expected<void, gpu::GpuError> draw();
    // The draw's upkeep before it picks an output: intakes, captions, previews, page storage
    // and the output budget.
    std::expected<void, gpu::GpuError> upkeep(Gpu& gpu);

    // Seconds since the renderer was made; tests put their own clock in.
    // Seconds on the renderer's clock since it was set (at construction, the steady clock).
    double now() const { return std::chrono::duration<double>(m_clock->now() - m_origin).count(); }
    // `clock` outlives the renderer; its time now is the renderer's time zero.
    void setClock(const platform::Clock& clock)
    {
        m_clock = &clock;
        m_origin = clock.now();
    }

    // The main output's share of configure, with the state already locked.
    static void configure_locked(State& state, const PlenixConfiguration& configuration);
    static void promote_surface_locked(State& state, std::uint64_t page);
    // False while a page's slot holds the only picture of its current content.
    static bool may_retire(const State& state, const PageSurface& record);
    PlenixStatistics stats();
    std::expected<void, gpu::GpuError> shutdown();

    // The draw's calls of the host functions, made with the gpu lock held (hence the Gpu&).
    // Lends the view a presentation cell for the drawable holding `texture` of an output and
    // returns it with the renderer's own reference, or none when the view refuses (fault 8).
    PresentationCell* observe_presentation(Gpu& gpu, std::size_t output, void* texture);
    // Lets the view present the root drawable itself; it takes ownership of `displayed`.
    std::expected<void, gpu::GpuError> present_embedded(Gpu& gpu, void* texture, PlenixDisplayedScene* displayed,
        std::uint64_t generation, double contents_scale);

    Guarded<Gpu>::Lock lockGpu() { return m_gpu.lock(); }
    Guarded<State>::Lock lockState() { return m_state.lock(); }
    bool statePoisoned() const { return m_state.poisoned(); }

private:
    friend class DrawPhases;

    Renderer();

    std::expected<void, gpu::GpuError> capture_intake(Gpu& gpu, std::size_t slot);
    std::expected<void, gpu::GpuError> bitmap_intake(Gpu& gpu);
    void caption_sync(Gpu& gpu);
    void preview_service(Gpu& gpu);
    // False when the draw is to end here with success (a test fault took over).
    std::expected<bool, gpu::GpuError> storage_upkeep(Gpu& gpu);
    void output_budget(Gpu& gpu);
    void prepare_tab_art(Gpu& gpu, std::size_t index);
    std::optional<std::size_t> freeFlightSlot(const Gpu& gpu) const;

    std::shared_ptr<FaultCell> m_fault;
    const platform::Clock* m_clock = nullptr;
    platform::Instant m_origin;
    Guarded<Gpu> m_gpu;
    Guarded<State> m_state;
};

// Whether an output wants a frame: it has pixels to draw, is not stopped at the size it was
// refused at, and something changed since it last drew or a redraw was asked for.
bool outputNeedsFrame(const std::optional<PlenixConfiguration>& configuration, const Output& output, bool redraw,
    std::uint64_t changes, std::uint64_t drawn);

// Test switches that count only in test mode: a decimal u32, optional leading "+", not 0.
std::optional<std::uint32_t> parseSwitchNumber(const std::string& text);

} // namespace plenix::renderer
