#pragma once

// The bounded cache of preview textures. It lives in the renderer's GPU half and is only
// touched with that half locked; it picks a resolution per frame, asks the workers for
// missing fixture pictures, uploads arriving pixels within a byte budget and evicts the
// least recently used textures, never one a draw still holds.

#include "renderer/gpu/Gpu.h"
#include "renderer/gpu/PreviewLayers.h"
#include "renderer/gpu/Previews.h"
#include "renderer/gpu/Shader.h"
#include "renderer/scene/Snapshot.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plenix::renderer {

// One resident preview texture; draws share it by reference count.
struct CachedImage {
    std::shared_ptr<gpu::Texture> texture;
    std::shared_ptr<gpu::BindGroup> binding;
    std::uint64_t bytes = 0;
    // An embedded page's picture is drawn at the page's own size in points.
    std::optional<std::pair<double, double>> logical;
    // A picture kept in a layer of an array texture holds the layer with this.
    std::shared_ptr<const void> layer;
};

// The preview cache's figures, refreshed by the draw and a last time by shutdown, so that
// reading the statistics never touches the cache.
struct PreviewFigures {
    std::uint64_t preview_bytes = 0;
    std::uint64_t preview_peak_bytes = 0;
    std::uint64_t decoding_bytes = 0;
    std::uint64_t staging_bytes = 0;
    std::uint64_t peak_decoding_bytes = 0;
    std::uint64_t peak_staging_bytes = 0;
    std::uint64_t resident = 0;
    std::uint64_t queued = 0;
    std::uint64_t active = 0;
    std::uint64_t uploads = 0;
    std::uint64_t peak_resident = 0;
    std::uint64_t peak_queued = 0;
    std::uint64_t peak_active = 0;
    std::uint64_t peak_uploads = 0;
    std::uint64_t evictions = 0;
    std::uint64_t superseded_retirements = 0;
    std::uint64_t stale = 0;
    std::uint64_t failures = 0;
    std::uint64_t uploaded_bytes = 0;
    std::uint64_t failed = 0;
    std::uint64_t missing = 0;
    std::uint64_t superseded_budget = 0;
    bool trim_pending = false;
};

enum class Room : std::uint8_t { Fits, Deferred, NoRoom };

// What service needs of the GPU half.
struct PreviewGpu {
    gpu::Device& device;
    const gpu::BindGroupLayout& layout;
    std::shared_ptr<gpu::Sampler> sampler;
};

// Pops the front host thumbnail under the state lock (taking its bytes off the queue's
// count); none when the queue is empty.
using ThumbnailSource = std::function<std::optional<DecodedPreview>()>;

class PreviewCache {
public:
    static constexpr std::uint64_t defaultBudget = 128ull * 1024 * 1024;
    static constexpr std::uint64_t stagingBase = 24ull * 1024 * 1024;
    static constexpr std::uint64_t stagingCeiling = 40ull * 1024 * 1024;
    static constexpr std::uint64_t decodingCeiling = 30ull * 1024 * 1024;
    static constexpr std::uint64_t auxiliaryReserve = 32ull * 1024 * 1024;
    static constexpr std::size_t entryCeiling = 2048;
    static constexpr std::size_t supersededCeiling = 2048;
    static constexpr std::uint64_t stepsPerCall = 16;
    static constexpr std::size_t queuedCeiling = 64;
    static constexpr std::size_t inFlightCeiling = 2;

    PreviewCache(const PreviewGpu& gpu, const PreviewSwitches& switches, PreviewWorkers::Sleep sleep = {});
    ~PreviewCache();
    PreviewCache(const PreviewCache&) = delete;
    PreviewCache& operator=(const PreviewCache&) = delete;

    bool service(const scene::Snapshot* snapshot, std::uint64_t budget, std::uint64_t& thumbnail_allowance,
        const ThumbnailSource& thumbnails, const PreviewGpu& gpu, double scale);
    Room room(std::uint64_t needed, std::uint64_t budget, std::uint64_t& allowance);
    void insert(const PreviewKey& key, std::shared_ptr<CachedImage> image);
    void touch(const PreviewKey& key);
    void unlink(const PreviewKey& key);
    std::optional<PreviewKey> best_key(std::uint64_t scene, const scene::Frame& frame) const;
    // The frame's best resident picture, touched; none when it has none.
    const std::shared_ptr<CachedImage>& image(std::uint64_t scene, const scene::Frame& frame);
    // What a draw needs of that picture, asked by the frame's place in the snapshot it composes:
    // found there without a lookup while the entries stay as they were. The draw holds the
    // picture through drawn(), which it references once for all its frames.
    struct DrawnPicture {
        const gpu::BindGroup* binding = nullptr; // none without a picture
        gpu::BindingFacts facts;
        std::optional<std::pair<double, double>> logical;
        const std::shared_ptr<CachedImage>* image = nullptr;
    };
    const DrawnPicture& drawn_image(std::uint64_t scene, const scene::Frame& frame, std::size_t position);
    // Holds every picture drawn_image answered since the entries last changed.
    const std::shared_ptr<const void>& drawn() const { return m_drawnHold; }
    void superseded(const PreviewKey& key);
    bool upload_pending(const PreviewKey& key) const;
    void shutdown();

    static std::uint64_t allocation(const gpu::Texture& texture);
    static std::shared_ptr<gpu::BindGroup> binding(gpu::Device& device, const gpu::BindGroupLayout& layout,
        std::shared_ptr<gpu::Sampler> sampler, std::shared_ptr<gpu::Texture> texture);
    // No heap size query here: the pixel bytes rounded up to 64 KiB, never below the allocation.
    static std::uint64_t reservation(std::uint32_t width, std::uint32_t height);
    static std::uint64_t roundReservation(std::uint64_t bytes);

    const std::shared_ptr<gpu::BindGroup>& placeholder_binding() const { return m_placeholderBinding; }
    // The draw's own previews: it charges the texture's bytes before it makes it, then inserts.
    void charge(std::uint64_t bytes);
    void note_resident();
    void reset_eviction_steps() { m_evictionSteps = stepsPerCall; }
    std::uint64_t generation() const { return m_generation; }
    std::uint64_t bytes() const { return m_bytes; }
    std::uint64_t budget() const { return m_budget; }
    std::size_t resident() const { return m_entries.size(); }
    bool contains(const PreviewKey& key) const { return m_entries.contains(key); }
    std::shared_ptr<CachedImage> find(const PreviewKey& key) const
    {
        const auto found = m_entries.find(key);
        return found != m_entries.end() ? found->second.image : nullptr;
    }
    // A flight's GPU work finished: what its textures blocked may be retried.
    void flight_retired();
    // Gives back a charge the draw made for a texture it did not keep.
    void refund(std::uint64_t bytes) { m_bytes -= std::min(m_bytes, bytes); }
    bool failed(const PreviewKey& key) const { return m_failed.contains(key); }
    bool refused(const PreviewKey& key) const { return m_noRoom.contains(key); }
    bool decoding(const PreviewKey& key) const { return m_decoding.contains(key); }
    // Resident keys, least recently used first.
    std::vector<PreviewKey> recency() const;
    PreviewFigures figures() const;
    bool has_work() const;
    bool workers_running() const { return m_workers.running(); }
    // Where pictures go when the device has array textures; none before the cache has a device.
    const PreviewLayers* layers() const { return m_layers.get(); }

private:
    // Entries link to their neighbours in the recency list directly: the map's nodes stay
    // where they are, so a touch costs no lookups.
    struct Entry {
        std::shared_ptr<CachedImage> image;
        Entry* prev = nullptr;
        Entry* next = nullptr;
        const PreviewKey* key = nullptr; // the map node's own key
        std::uint64_t drawn_epoch = 0;   // in the drawn set of that epoch
    };
    struct Upload {
        std::shared_ptr<CachedImage> image;
        std::vector<std::byte> staging_area;
        std::shared_ptr<std::atomic<bool>> done;
        PreviewKey key;
        std::uint64_t staging = 0;
    };
    struct LastService {
        bool had_snapshot = false;
        std::uint64_t scene = 0;
        std::uint64_t revision = 0;
        double scale = 0;
        std::uint64_t budget = 0;
    };
    using KeySet = std::unordered_set<PreviewKey, PreviewKeyHash>;
    // A frame's best resident key and what it was chosen from: valid while the entries and
    // the chosen resolutions stay as they were and the frame's preview fields match.
    struct BestChoice {
        std::optional<std::uint64_t> artifact;
        std::optional<std::uint64_t> preview;
        scene::PixelSize capture;
        std::uint64_t thumbnail = 0;
        scene::PixelSize thumbnail_size;
        std::optional<PreviewKey> key;
        const Entry* entry = nullptr;
        bool matches(const scene::Frame& frame) const;
    };
    std::optional<PreviewKey> chooseBest(std::uint64_t scene, const scene::Frame& frame) const;
    const BestChoice& bestChoice(std::uint64_t scene, const scene::Frame& frame) const;
    void keepBestFrom(std::uint64_t scene) const;
    void keepDrawnFrom(std::uint64_t scene);
    void forgetDrawn();
    void forgetDrawnEntry(const Entry& entry);
    void touchPlaced(std::size_t position);
    // Held by anything but the cache and its own set of drawn pictures, or by a draw through it.
    bool held(const Entry& entry) const;

    void touchEntry(Entry& entry);
    void settleTouches();
    void linkAtTail(Entry& entry);
    void unlinkEntry(Entry& entry);
    std::uint64_t missingWanted();
    void evict(const PreviewKey& key);
    void fail(const PreviewKey& key);
    void leaveDecoding(const PreviewKey& key);
    bool snapshotChanged(const scene::Snapshot* snapshot, std::uint64_t budget, double scale);
    std::vector<PreviewKey> buildWanted(const scene::Snapshot& snapshot, std::uint64_t budget, double scale);
    bool completeUploads();
    bool place(std::uint64_t& thumbnail_allowance, const ThumbnailSource& thumbnails, const PreviewGpu& gpu,
        std::uint64_t budget);
    void request(const std::vector<PreviewKey>& wanted);
    void dispatch();
    bool retireSuperseded();
    void sample();

    PreviewWorkers m_workers;
    std::unique_ptr<PreviewLayers> m_layers;
    PreviewFault m_fault = PreviewFault::None;
    std::uint64_t m_budget = defaultBudget;

    Entry* m_head = nullptr;
    Entry* m_tail = nullptr;
    // Touches in the order of the list cost nothing: a run of entries touched one after the
    // other in list order stays where it is, and the entries after the run count as older
    // than it. The list is put in that order before anything else reads or changes it.
    Entry* m_runFirst = nullptr;
    Entry* m_runLast = nullptr;
    std::optional<std::uint64_t> m_trimAllowance;
    std::optional<LastService> m_lastService;
    std::optional<DecodedPreview> m_pending;
    std::deque<PreviewKey> m_jobs;
    std::deque<PreviewKey> m_supersededQueue;
    KeySet m_superseded;
    std::vector<Upload> m_uploads;

    std::shared_ptr<gpu::Texture> m_placeholder;
    std::shared_ptr<gpu::BindGroup> m_placeholderBinding;
    std::uint64_t m_placeholderBytes = 0;

    std::unordered_map<PreviewKey, Entry, PreviewKeyHash> m_entries;
    KeySet m_wanted;
    std::uint64_t m_wantedEpoch = 0;                                      // bumped whenever m_wanted is built again
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_missingFrom; // generation, wanted epoch
    KeySet m_decoding;
    std::unordered_map<std::uint64_t, std::uint32_t> m_resolutions;
    // Bumped whenever m_resolutions changes.
    std::uint64_t m_resolutionsEpoch = 0;
    // The wanted keys in order, kept while the snapshot and the resolutions stay as they were.
    std::vector<PreviewKey> m_wantedOrder;
    bool m_wantedSettled = false;
    bool m_snapshotMoved = true;
    // The entries and resolutions m_pinned was built from.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_pinnedFrom;
    mutable std::unordered_map<std::uint64_t, BestChoice> m_best; // by frame id
    // The same answers by the frame's place in the drawn snapshot, with the frame's id, and the
    // pictures they name, held once each.
    struct Placed {
        std::uint64_t frame = 0;
        BestChoice choice;
        DrawnPicture picture;
        const Entry* follower = nullptr; // the entry after this one in the list, while m_links was
        std::uint64_t follower_links = 0;
    };
    std::vector<Placed> m_bestAt;
    struct DrawnSet {
        std::vector<std::shared_ptr<CachedImage>> held;
    };
    DrawnSet* m_drawn = nullptr;             // the set m_drawnHold holds
    std::shared_ptr<const void> m_drawnHold; // the one reference beside the draws' own
    std::uint64_t m_drawnEpoch = 1;
    std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> m_drawnFrom {}; // generation, resolutions, scene
    DrawnPicture m_scratch;                                                 // the answer for a place beyond m_bestAt
    std::size_t m_lastPlaced = static_cast<std::size_t>(-1);                // the place touched last
    std::uint64_t m_links = 0;                                              // bumped whenever a list link changes
    mutable std::pair<std::uint64_t, std::uint64_t> m_bestFrom {};
    mutable std::uint64_t m_bestScene = 0;
    KeySet m_failed;
    KeySet m_noRoom;
    KeySet m_pinned;
    std::uint64_t m_generation = 0;
    std::uint64_t m_supersededBudget = 0;
    std::uint64_t m_evictionSteps = 0;

    std::uint64_t m_bytes = 0;
    std::uint64_t m_peakBytes = 0;
    std::uint64_t m_decodingBytes = 0;
    std::uint64_t m_peakDecoding = 0;
    std::uint64_t m_stagingBytes = stagingBase;
    std::uint64_t m_peakStaging = 0;

    std::uint64_t m_evictions = 0;
    std::uint64_t m_supersededRetirements = 0;
    std::uint64_t m_stale = 0;
    std::uint64_t m_failures = 0;
    std::uint64_t m_uploadedBytes = 0;

    std::uint64_t m_residentSample = 0, m_peakResident = 0;
    std::uint64_t m_queuedSample = 0, m_peakQueued = 0;
    std::uint64_t m_activeSample = 0, m_peakActive = 0;
    std::uint64_t m_inFlightSample = 0, m_peakInFlight = 0;
    std::uint64_t m_failedCount = 0;
    std::uint64_t m_missing = 0;
    bool m_trimPending = false;
    bool m_shutDown = false;
};

} // namespace plenix::renderer
