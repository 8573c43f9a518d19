/*
 * Keeps preview textures resident in GPU memory within a byte budget, and answers which resident
 * picture a frame is drawn with. Each service call works out the wanted keys, takes in finished
 * uploads, pins what frames can show, starts new uploads, trims, queues decoding and retires
 * superseded entries, in that order. Recency is a linked list through the map's nodes, with the
 * latest run of touches applied late, so code that reorders or evicts settles that run first.
 * Cached answers for frames are tied to m_generation and m_resolutionsEpoch, which must be bumped
 * when entries or chosen resolutions change. Bytes are charged when an upload starts, not when its
 * entry appears.
 */
#include "renderer/gpu/PreviewCache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace plenix::renderer {

namespace {

constexpr std::uint64_t reservationUnit = 64 * 1024;

std::uint64_t pixelBytes(const PreviewKey& key)
{
    // One factor is widened to 64 bits before the multiplication, so the product of two 32-bit
    // sides does not wrap.
    return std::uint64_t {key.width} * key.height * 4;
}

std::uint32_t longerCapture(const scene::Frame& frame)
{
    return std::max(frame.capture_size.width, frame.capture_size.height);
}

} // namespace

PreviewCache::PreviewCache(const PreviewGpu& gpu, const PreviewSwitches& switches, PreviewWorkers::Sleep sleep)
    : m_workers(switches, std::move(sleep))
    , m_fault(switches.fault)
    , m_budget(switches.budget)
{
    // place stops at inFlightCeiling uploads, so this reserve covers as many as the vector holds.
    m_uploads.reserve(inFlightCeiling);
    m_layers = std::make_unique<PreviewLayers>(gpu.device, gpu.layout, gpu.sampler);
    m_placeholder = gpu.device.createTexture("Shared placeholder and outline", {1, 1}, gpu::TextureFormat::Bgra8Unorm);
    // Without it the renderer is not made (it asks for the binding).
    if (!m_placeholder)
        return;
    const std::byte white[4] = {std::byte {255}, std::byte {255}, std::byte {255}, std::byte {255}};
    gpu.device.queue().writeTexture(*m_placeholder, {0, 0, 1, 1}, white, 4);
    m_placeholderBinding = binding(gpu.device, gpu.layout, gpu.sampler, m_placeholder);
    // The placeholder counts against the budget from the start. It has no entry in the map, so
    // room cannot free its bytes.
    m_placeholderBytes = allocation(*m_placeholder);
    m_bytes = m_placeholderBytes;
    m_peakBytes = m_placeholderBytes;
}

PreviewCache::~PreviewCache()
{
    shutdown();
}

std::uint64_t PreviewCache::allocation(const gpu::Texture& texture)
{
    return texture.allocatedBytes();
}

std::shared_ptr<gpu::BindGroup> PreviewCache::binding(gpu::Device& device, const gpu::BindGroupLayout& layout,
    std::shared_ptr<gpu::Sampler> sampler, std::shared_ptr<gpu::Texture> texture)
{
    return device.createBindGroup(layout, std::move(texture), std::move(sampler));
}

std::uint64_t PreviewCache::roundReservation(std::uint64_t bytes)
{
    // Rounds up to whole units: 40000 bytes (100 by 100 pixels) become 65536, 160000 become
    // 196608, and 0 stays 0.
    return (bytes + reservationUnit - 1) / reservationUnit * reservationUnit;
}

std::uint64_t PreviewCache::reservation(std::uint32_t width, std::uint32_t height)
{
    return roundReservation(std::uint64_t {width} * height * 4);
}

void PreviewCache::insert(const PreviewKey& key, std::shared_ptr<CachedImage> image)
{
    // The bump makes best choices, pinned keys and the missing count that were worked out before
    // this entry stale.
    ++m_generation;
    if (const auto found = m_entries.find(key); found != m_entries.end()) {
        // An entry being replaced must leave the drawn set and the list before its node is erased,
        // or both would keep pointers into a freed node.
        forgetDrawnEntry(found->second);
        unlinkEntry(found->second);
        m_entries.erase(found);
    }
    const auto placed = m_entries.emplace(key, Entry {std::move(image)}).first;
    // The map's nodes do not move on a rehash, so the entry can point at its own key, and
    // neighbours can point at each other.
    placed->second.key = &placed->first;
    linkAtTail(placed->second);
}

void PreviewCache::unlink(const PreviewKey& key)
{
    // at() throws for a key that is not resident, so callers check first. The entry stays in the
    // map and its bytes stay charged; evict and retireSuperseded do the rest.
    unlinkEntry(m_entries.at(key));
}

void PreviewCache::settleTouches()
{
    // Moves the pending run to the tail. With the list A B C D E and the run B to C, the result is
    // A D E B C. With no run there is nothing to do.
    if (m_runLast == nullptr)
        return;
    // The entries after the run go before it, as the touches would have left them.
    if (Entry* older = m_runLast->next) {
        // Counted only when entries follow the run. A run already at the tail changes no link, so
        // the followers remembered by touchPlaced stay valid.
        ++m_links;
        Entry* last = m_tail;
        m_runLast->next = nullptr;
        m_tail = m_runLast;
        older->prev = m_runFirst->prev;
        if (m_runFirst->prev != nullptr)
            m_runFirst->prev->next = older;
        else
            m_head = older;
        last->next = m_runFirst;
        m_runFirst->prev = last;
    }
    m_runFirst = m_runLast = nullptr;
}

void PreviewCache::linkAtTail(Entry& entry)
{
    // Settled first, since an entry appended behind an open run would count as older than the run.
    settleTouches();
    ++m_links;
    entry.prev = m_tail;
    entry.next = nullptr;
    if (m_tail != nullptr)
        m_tail->next = &entry;
    else
        m_head = &entry;
    m_tail = &entry;
}

void PreviewCache::unlinkEntry(Entry& entry)
{
    // The entry may be an end of the run or lie inside it. Settling clears both run pointers, so
    // none is left on an unlinked entry.
    settleTouches();
    ++m_links;
    if (entry.prev != nullptr)
        entry.prev->next = entry.next;
    else
        m_head = entry.next;
    if (entry.next != nullptr)
        entry.next->prev = entry.prev;
    else
        m_tail = entry.prev;
    // Cleared links keep a detached entry from leading back into the list.
    entry.prev = entry.next = nullptr;
}

void PreviewCache::touchEntry(Entry& entry)
{
    // Touching the entry right after the run only extends it. In A B C D, touching B then C leaves
    // the links alone and gives the run B to C, which reads as A D B C.
    if (m_runLast != nullptr && m_runLast->next == &entry) {
        m_runLast = &entry;
        return;
    }
    // A new run starting here leaves the entry newest: those after it count as older.
    settleTouches();
    m_runFirst = m_runLast = &entry;
}

void PreviewCache::touch(const PreviewKey& key)
{
    const auto found = m_entries.find(key);
    if (found != m_entries.end())
        touchEntry(found->second);
}

void PreviewCache::charge(std::uint64_t bytes)
{
    m_bytes += bytes;
    // The peak is taken here because bytes can be charged and given back between two samples.
    m_peakBytes = std::max(m_peakBytes, m_bytes);
}

void PreviewCache::note_resident()
{
    // Lets an entry count reached between two service calls show up in the peak, which sample
    // alone would miss.
    m_residentSample = m_entries.size();
    m_peakResident = std::max(m_peakResident, m_residentSample);
}

std::vector<PreviewKey> PreviewCache::recency() const
{
    std::vector<PreviewKey> keys;
    keys.reserve(m_entries.size());
    // The entries before the run, those after it, then the run.
    const Entry* entry = m_head;
    // A const method cannot settle the run, so the order is read as if it had been. With no run
    // m_runFirst is null and this loop walks the whole list.
    for (; entry != nullptr && entry != m_runFirst; entry = entry->next)
        keys.push_back(*entry->key);
    if (m_runLast != nullptr) {
        for (entry = m_runLast->next; entry != nullptr; entry = entry->next)
            keys.push_back(*entry->key);
        for (entry = m_runFirst; entry != m_runLast->next; entry = entry->next)
            keys.push_back(*entry->key);
    }
    return keys;
}

void PreviewCache::evict(const PreviewKey& key)
{
    // Order matters: the drawn set is dropped and the entry unlinked while the node exists, and
    // the bytes are read from the image before the erase. The key must not refer to the map node
    // itself, as it is used again after the erase.
    forgetDrawnEntry(m_entries.at(key));
    unlink(key);
    m_bytes -= m_entries.at(key).image->bytes;
    m_entries.erase(key);
    m_superseded.erase(key);
    m_pinned.erase(key);
    ++m_generation;
    ++m_evictions;
}

Room PreviewCache::room(std::uint64_t needed, std::uint64_t budget, std::uint64_t& allowance)
{
    // Each round either returns or spends one step and one unit of allowance on the oldest entry.
    // The loop therefore ends even when each entry is held and can only be moved.
    for (;;) {
        // Uploads in flight count towards the entry ceiling, because each may become an entry.
        if (m_bytes + needed <= budget && m_entries.size() + m_uploads.size() < entryCeiling)
            return Room::Fits;
        // Within the budget pinned entries are not evicted, so when all are pinned a walk could
        // free nothing. A trim passes needed as 0 and skips this shortcut.
        if (needed > 0 && m_bytes <= budget && m_pinned.size() == m_entries.size())
            return Room::NoRoom;
        // Only after settling is m_head the least recently used entry.
        settleTouches();
        if (allowance == 0 || m_head == nullptr)
            return Room::NoRoom;
        // Deferred means the steps of this call ran out, not that there is no room. The caller
        // keeps the remaining allowance and goes on in a later service call.
        if (m_evictionSteps == 0)
            return Room::Deferred;
        --m_evictionSteps;
        --allowance;
        Entry& entry = *m_head;
        // A copy, since evict erases the node that entry.key points into and still uses the key
        // afterwards.
        const PreviewKey oldest = *entry.key;
        // A held entry is moved to the recent end instead of evicted, and so is a pinned one while
        // the bytes are within budget. Over budget, pinned entries go too.
        if (held(entry) || (m_pinned.contains(oldest) && m_bytes <= budget))
            touchEntry(entry);
        else
            evict(oldest);
    }
}

bool PreviewCache::BestChoice::matches(const scene::Frame& frame) const
{
    // Compares the frame fields a choice was made from; the frame's id is the map key or is
    // checked by the caller. If chooseBest comes to depend on another field, it belongs here as
    // well.
    return artifact == frame.artifact && preview == frame.preview && capture.width == frame.capture_size.width
        && capture.height == frame.capture_size.height && thumbnail == frame.saved_thumbnail
        && thumbnail_size.width == frame.saved_thumbnail_size.width
        && thumbnail_size.height == frame.saved_thumbnail_size.height;
}

std::optional<PreviewKey> PreviewCache::best_key(std::uint64_t scene, const scene::Frame& frame) const
{
    return bestChoice(scene, frame).key;
}

void PreviewCache::keepBestFrom(std::uint64_t scene) const
{
    // Every draw asks for every visible frame: the answer stands until something it read changes.
    const std::pair<std::uint64_t, std::uint64_t> from {m_generation, m_resolutionsEpoch};
    // The size limit, 4 * 2048 = 8192 answers, keeps ids of frames long gone from piling up while
    // nothing else changes.
    if (from != m_bestFrom || scene != m_bestScene || m_best.size() > 4 * entryCeiling) {
        m_best.clear();
        m_bestFrom = from;
        m_bestScene = scene;
    }
}

void PreviewCache::keepDrawnFrom(std::uint64_t scene)
{
    keepBestFrom(scene);
    if (m_drawnFrom != std::tuple(m_generation, m_resolutionsEpoch, scene)) {
        m_drawnFrom = std::tuple(m_generation, m_resolutionsEpoch, scene);
        forgetDrawn();
    }
}

void PreviewCache::forgetDrawn()
{
    // Bumping the epoch takes each entry out of the set at once, without a walk to clear the
    // stamps. A draw that copied the hold keeps the old set and its pictures alive.
    m_bestAt.clear();
    m_drawn = nullptr;
    m_drawnHold.reset();
    ++m_drawnEpoch;
}

void PreviewCache::forgetDrawnEntry(const Entry& entry)
{
    // A picture leaving the cache is not kept by the set after the draws that hold it.
    if (m_drawn != nullptr && entry.drawn_epoch == m_drawnEpoch)
        forgetDrawn();
}

bool PreviewCache::held(const Entry& entry) const
{
    // The entry itself is one reference and the current drawn set is a second, so only counts
    // above those mean an outside holder. A draw holds the set as a whole, which shows as a second
    // reference on m_drawnHold.
    const bool drawn = m_drawn != nullptr && entry.drawn_epoch == m_drawnEpoch;
    return entry.image.use_count() > (drawn ? 2 : 1) || (drawn && m_drawnHold.use_count() > 1);
}

const PreviewCache::BestChoice& PreviewCache::bestChoice(std::uint64_t scene, const scene::Frame& frame) const
{
    keepBestFrom(scene);
    // Entries leave only with a new generation, so the entry found stays valid with the answer.
    const auto found = m_best.find(frame.id);
    if (found != m_best.end() && found->second.matches(frame))
        return found->second;
    const std::optional<PreviewKey> key = chooseBest(scene, frame);
    // The node address is kept with the key, so later draws reach the picture without a lookup in
    // m_entries.
    const Entry* entry = key ? &m_entries.find(*key)->second : nullptr;
    return m_best
        .insert_or_assign(frame.id,
            BestChoice {frame.artifact, frame.preview, frame.capture_size, frame.saved_thumbnail,
                frame.saved_thumbnail_size, key, entry})
        .first->second;
}

std::optional<PreviewKey> PreviewCache::chooseBest(std::uint64_t scene, const scene::Frame& frame) const
{
    if (!frame.artifact)
        return std::nullopt;
    const std::uint32_t longer = longerCapture(frame);
    if (frame.preview && longer > 0) {
        const auto chosen = m_resolutions.find(frame.id);
        // Until buildWanted has chosen a resolution for the frame, the search starts at 64.
        const std::uint32_t a = chosen != m_resolutions.end() ? chosen->second : 64;
        // The chosen resolution, then the smaller rungs downwards, then the larger upwards.
        std::array<std::uint32_t, std::size(previewLadder) + 1> candidates {a};
        std::size_t count = 1;
        for (auto size = std::rbegin(previewLadder); size != std::rend(previewLadder); ++size) {
            if (*size < a)
                candidates[count++] = *size;
        }
        for (const std::uint32_t size : previewLadder) {
            if (size > a)
                candidates[count++] = size;
        }
        for (const std::uint32_t candidate : std::span(candidates.data(), count)) {
            // A size above the capture's longer side is cut to that side, so for a capture 200
            // long the candidates 256 and 512 both ask for 200.
            const PreviewKey key = sizedKey(scene, frame, std::min(candidate, longer));
            if (m_entries.contains(key))
                return key;
        }
    }
    // The saved thumbnail comes last, when no sized picture is resident.
    if (frame.saved_thumbnail != 0) {
        const PreviewKey key = thumbnailKey(scene, frame);
        if (m_entries.contains(key))
            return key;
    }
    return std::nullopt;
}

const PreviewCache::DrawnPicture& PreviewCache::drawn_image(std::uint64_t scene, const scene::Frame& frame,
    std::size_t position)
{
    keepDrawnFrom(scene);
    // Checking the id and the fields lets a place be reused only for the same frame in the same
    // state. If frames were reordered, the place is filled again below.
    if (position < m_bestAt.size() && m_bestAt[position].frame == frame.id
        && m_bestAt[position].choice.matches(frame)) {
        if (m_bestAt[position].choice.entry != nullptr)
            touchPlaced(position);
        return m_bestAt[position].picture;
    }
    const BestChoice& choice = bestChoice(scene, frame);
    // The set holds what it answered until the entries change; a set grown well past the
    // places asked for starts again, so that it holds no picture long after its last draw.
    if (!m_drawn || m_drawn->held.size() > 2 * m_bestAt.size() + 64) {
        forgetDrawn();
        auto set = std::make_shared<DrawnSet>();
        m_drawn = set.get();
        m_drawnHold = std::move(set);
    }
    DrawnPicture picture;
    if (choice.entry != nullptr) {
        // The entry is one of this cache's own, found through a const lookup.
        Entry& entry = const_cast<Entry&>(*choice.entry);
        if (position >= 4 * entryCeiling)
            touchEntry(entry);
        // Frames can share an entry, so the stamp puts its picture in the set once. held relies on
        // this: the set may add only one reference.
        if (entry.drawn_epoch != m_drawnEpoch) {
            entry.drawn_epoch = m_drawnEpoch;
            m_drawn->held.push_back(entry.image);
        }
        const gpu::BindGroup* binding = entry.image->binding.get();
        picture = DrawnPicture {binding, binding != nullptr ? gpu::BindingFacts::of(*binding) : gpu::BindingFacts {},
            entry.image->logical, &entry.image};
    }
    // Places stay within the answers the map may keep.
    if (position >= 4 * entryCeiling) {
        // The scratch answer is overwritten by the next call for a place this far out, so the
        // caller must use it before asking again.
        m_scratch = picture;
        return m_scratch;
    }
    if (m_bestAt.size() <= position)
        m_bestAt.resize(position + 1);
    // The picture points into the entry and its image. That is sound because an entry leaving the
    // cache bumps the generation, and keepDrawnFrom then drops the places before they are read
    // again.
    m_bestAt[position] = Placed {frame.id, choice, picture};
    if (choice.entry != nullptr)
        touchPlaced(position);
    return m_bestAt[position].picture;
}

void PreviewCache::touchPlaced(std::size_t position)
{
    Entry& entry = const_cast<Entry&>(*m_bestAt[position].choice.entry);
    // A draw touches its pictures in the order of the last one: whether an entry follows the
    // one touched before it is remembered while no link changed, so the touch reads no entry.
    if (m_lastPlaced < m_bestAt.size() && m_runLast != nullptr && m_bestAt[m_lastPlaced].choice.entry == m_runLast) {
        Placed& last = m_bestAt[m_lastPlaced];
        // An unchanged m_links proves that the remembered neighbour still follows, so the run is
        // extended just as touchEntry would, without reading m_runLast->next.
        if (last.follower == &entry && last.follower_links == m_links) {
            m_runLast = &entry;
            m_lastPlaced = position;
            return;
        }
        if (m_runLast->next == &entry) {
            last.follower = &entry;
            last.follower_links = m_links;
        }
    }
    touchEntry(entry);
    m_lastPlaced = position;
}

const std::shared_ptr<CachedImage>& PreviewCache::image(std::uint64_t scene, const scene::Frame& frame)
{
    // Gives the function something lasting to refer to when the frame has no picture.
    static const std::shared_ptr<CachedImage> none;
    const BestChoice& choice = bestChoice(scene, frame);
    if (choice.entry == nullptr)
        return none;
    // The entry is one of this cache's own, found through a const lookup.
    Entry& entry = const_cast<Entry&>(*choice.entry);
    touchEntry(entry);
    return entry.image;
}

void PreviewCache::superseded(const PreviewKey& key)
{
    // Keys that are not resident or already marked are ignored, so a key is not queued again while
    // its mark stands.
    if (m_entries.empty() || !m_entries.contains(key) || m_superseded.contains(key))
        return;
    m_superseded.insert(key);
    // evict removes a mark but leaves the key queued. Such leftovers are swept only when the queue
    // reaches its ceiling, which keeps the usual call cheap.
    if (m_supersededQueue.size() >= supersededCeiling) {
        std::erase_if(m_supersededQueue, [&](const PreviewKey& queued) { return !m_superseded.contains(queued); });
    }
    m_supersededQueue.push_back(key);
    // Grants one look for each queued key.
    m_supersededBudget = m_supersededQueue.size();
}

void PreviewCache::flight_retired()
{
    // Textures held until now may be free, so superseded keys get another look, refused keys may
    // be requested again, and walks through the entries start with a fresh allowance.
    m_supersededBudget = m_supersededQueue.size();
    m_noRoom.clear();
    if (m_pending)
        m_pending->allowance.reset();
    m_trimAllowance.reset();
}

bool PreviewCache::upload_pending(const PreviewKey& key) const
{
    // A result parked in m_pending is still in m_decoding, because place calls leaveDecoding only
    // once it has decided what becomes of it.
    if (m_decoding.contains(key))
        return true;
    return std::any_of(m_uploads.begin(), m_uploads.end(), [&](const Upload& upload) { return upload.key == key; });
}

void PreviewCache::fail(const PreviewKey& key)
{
    // request skips failed keys, so a failed picture is not tried again until service finds its
    // key no longer wanted and forgets it.
    m_failed.insert(key);
    ++m_failures;
}

void PreviewCache::leaveDecoding(const PreviewKey& key)
{
    // The bytes are taken off only if the key was counted, and the clamp keeps the unsigned total
    // from wrapping below zero.
    if (m_decoding.erase(key) > 0)
        m_decodingBytes -= std::min(m_decodingBytes, pixelBytes(key));
}

bool PreviewCache::snapshotChanged(const scene::Snapshot* snapshot, std::uint64_t budget, double scale)
{
    if (m_lastService) {
        const LastService& last = *m_lastService;
        // Without a snapshot now and before, a new scale or budget is not a change.
        if (!snapshot && !last.had_snapshot)
            return false;
        // Scales are compared by their bits, so a NaN equals itself and does not read as a change
        // on each call.
        if (snapshot && last.had_snapshot && last.scene == snapshot->plenix && last.revision == snapshot->revision
            && std::memcmp(&last.scale, &scale, sizeof scale) == 0 && last.budget == budget)
            return false;
    }
    m_lastService = LastService {snapshot != nullptr, snapshot ? snapshot->plenix : 0,
        snapshot ? snapshot->revision : 0, scale, budget};
    return true;
}

std::vector<PreviewKey> PreviewCache::buildWanted(const scene::Snapshot& snapshot, std::uint64_t budget, double scale)
{
    std::vector<PreviewKey> wanted;
    bool moved = false;
    std::vector<std::uint64_t> seen;
    seen.reserve(snapshot.frames.size());
    const std::uint64_t frames = std::max<std::uint64_t>(1, snapshot.frames.size());
    // Each frame gets an equal share of three quarters of the budget. With 128 MiB and 4 frames
    // that is 25165056 bytes. The inner test keeps the unsigned subtraction from wrapping for
    // budgets under 4096.
    const std::uint64_t allowance = 3 * (budget > 4096 ? budget - 4096 : 0) / 4 / frames;
    // Selected frames go first, so their keys lead the order in which request queues them.
    for (const bool selectedPass : {true, false}) {
        for (const scene::FrameSnapshot& record : snapshot.frames) {
            const scene::Frame& frame = record.frame;
            if (record.selected != selectedPass || !frame.artifact)
                continue;
            if (frame.page && isSceneToken(shownToken(frame)))
                continue;
            const std::uint32_t longer = longerCapture(frame);
            if (longer == 0)
                continue; // nothing to picture
            seen.push_back(frame.id);
            const auto previous = m_resolutions.find(frame.id);
            const bool hasPrevious = previous != m_resolutions.end();
            std::uint32_t r = resolution(longer, hasPrevious, hasPrevious ? previous->second : 0,
                std::max(record.view.width, record.view.height), scale);
            // The resolution is stored before the cut to the byte share, so the next call hands
            // resolution() the uncut value as the previous one.
            if (!hasPrevious || previous->second != r) {
                m_resolutions[frame.id] = r;
                moved = true;
            }
            // Halves until the picture fits its share, but not below 64: 512 goes to 256, then
            // 128, while 100 goes to 64 rather than 50. At 64 the key is wanted even if it exceeds
            // the share.
            while (r >= 65 && pixelBytes(sizedKey(snapshot.plenix, frame, r)) > allowance)
                r = std::max<std::uint32_t>(r / 2, 64);
            const PreviewKey key = sizedKey(snapshot.plenix, frame, r);
            if (m_wanted.insert(key).second)
                wanted.push_back(key);
        }
    }
    std::ranges::sort(seen);
    // Drops resolutions of frames that are gone or no longer pictured. The erase stands before the
    // || so that it runs even when moved is already true.
    moved =
        std::erase_if(m_resolutions, [&](const auto& item) { return !std::ranges::binary_search(seen, item.first); })
            > 0
        || moved;
    if (moved)
        ++m_resolutionsEpoch;
    // A moved resolution is the input of the next choice and may move again, so service rebuilds
    // the wanted keys until a pass changes nothing.
    m_wantedSettled = !moved;
    return wanted;
}

bool PreviewCache::completeUploads()
{
    bool changed = false;
    for (std::size_t i = 0; i < m_uploads.size();) {
        // The acquire pairs with the release store in the callback that place submits.
        if (!m_uploads[i].done->load(std::memory_order_acquire)) {
            ++i;
            continue;
        }
        Upload upload = std::move(m_uploads[i]);
        // The last upload fills the gap, so i is not advanced and that upload is tested next. The
        // check avoids moving an element onto itself.
        if (i + 1 != m_uploads.size())
            m_uploads[i] = std::move(m_uploads.back());
        m_uploads.pop_back();
        m_stagingBytes -= upload.staging;
        m_trimAllowance.reset();
        m_noRoom.clear();
        if (m_pending)
            m_pending->allowance.reset();
        // A thumbnail is kept whether wanted or not, as it comes from the host and not from
        // m_wanted. Another picture that nobody wants any more gives back the bytes charged in
        // place.
        if (isThumbnailKey(upload.key) || m_wanted.contains(upload.key)) {
            insert(upload.key, std::move(upload.image));
            changed = true;
        } else {
            m_bytes -= upload.image->bytes;
            ++m_stale;
        }
    }
    return changed;
}

bool PreviewCache::place(std::uint64_t& thumbnail_allowance, const ThumbnailSource& thumbnails, const PreviewGpu& gpu,
    std::uint64_t budget)
{
    bool changed = false;
    while (m_uploads.size() < inFlightCeiling) {
        std::optional<DecodedPreview> result;
        // The parked result goes first, then the workers' results. Thumbnails are taken only when
        // neither has anything and fewer than two keys are decoding.
        if (m_pending) {
            result = std::move(m_pending);
            m_pending.reset();
        } else if (auto decoded = m_workers.take()) {
            result = std::move(decoded);
        } else if (m_decoding.size() < 2 && thumbnail_allowance > 0 && thumbnails) {
            result = thumbnails();
            if (result) {
                --thumbnail_allowance;
                // Counted only when newly inserted, to match leaveDecoding, which takes the bytes
                // off once per key.
                if (m_decoding.insert(result->key).second)
                    m_decodingBytes += pixelBytes(result->key);
            }
        }
        if (!result)
            break;
        const PreviewKey key = result->key;
        // The wanted keys may have changed while the picture was decoded or parked.
        if (!isThumbnailKey(key) && !m_wanted.contains(key)) {
            leaveDecoding(key);
            ++m_stale;
            continue;
        }
        // A picture of the wrong length is as good as none.
        if (!result->pixels || result->pixels->size() != pixelBytes(key) || key.width == 0 || key.height == 0) {
            leaveDecoding(key);
            fail(key);
            changed = true;
            continue;
        }
        // Rows are padded to a multiple of 256 bytes: 100 pixels take 400 bytes and get 512, while
        // 64 pixels fit 256 exactly.
        const std::uint64_t bytesPerRow = (std::uint64_t {key.width} + 63) / 64 * 256;
        const std::uint64_t stagingSize = bytesPerRow * key.height;
        const std::uint64_t stagingReservation = roundReservation(stagingSize);
        const std::uint64_t textureReservation = reservation(key.width, key.height);
        // m_stagingBytes starts at stagingBase, 24 MiB, so uploads in flight share the 16 MiB left
        // below the ceiling. A result that does not fit waits for an upload to finish.
        if (m_stagingBytes + stagingReservation > stagingCeiling) {
            m_pending = std::move(result);
            break;
        }
        // The allowance travels with the result, so a deferred search resumes where it stopped and
        // looks at about as many entries as there were at its start.
        if (!result->allowance)
            result->allowance = m_entries.size();
        const Room fit = room(textureReservation, budget, *result->allowance);
        if (fit == Room::Deferred) {
            m_pending = std::move(result);
            break;
        }
        leaveDecoding(key);
        if (fit == Room::NoRoom) {
            // The pixels are dropped. The key is not requested again until an upload completes or
            // flight_retired clears the refusals.
            m_noRoom.insert(key);
            continue;
        }
        if (m_fault == PreviewFault::Storage) {
            fail(key);
            changed = true;
            continue;
        }
        // A layer of an array texture when the layer fits the bytes reserved for the picture (so
        // the budget decides as before), else a texture of its own.
        const gpu::Extent size {key.width, key.height};
        std::optional<PreviewLayers::Placed> placed;
        if (PreviewLayers::layerBytes(size) <= textureReservation)
            placed = m_layers->place(size, gpu::TextureFormat::Bgra8Unorm);
        auto texture =
            placed ? placed->texture : gpu.device.createTexture("Cached preview", size, gpu::TextureFormat::Bgra8Unorm);
        // Only the bytes taken by this picture are counted: one layer's share of an array texture,
        // or the whole of its own texture.
        const std::uint64_t allocated = placed ? PreviewLayers::layerBytes(size) : texture ? allocation(*texture) : 0;
        if (!texture || allocated > textureReservation) {
            fail(key);
            changed = true;
            continue;
        }
        Upload upload {std::make_shared<CachedImage>(), std::vector<std::byte>(stagingSize), nullptr, key,
            stagingReservation};
        const std::size_t row = std::size_t {key.width} * 4;
        // The source rows are packed without gaps and the staging rows are padded, so each row is
        // copied by itself.
        for (std::uint32_t y = 0; y < key.height; ++y)
            std::memcpy(upload.staging_area.data() + y * bytesPerRow, result->pixels->data() + y * row, row);
        if (placed) {
            PreviewLayers::write(gpu.device.queue(), *placed, upload.staging_area,
                static_cast<std::uint32_t>(bytesPerRow));
            upload.image->binding = std::move(placed->binding);
            // The lease lives as long as the image, so the layer stays taken while a draw still
            // holds the picture.
            upload.image->layer = std::move(placed->lease);
        } else {
            gpu.device.queue().writeTexture(*texture, {0, 0, key.width, key.height}, upload.staging_area,
                static_cast<std::uint32_t>(bytesPerRow));
            upload.image->binding = binding(gpu.device, gpu.layout, gpu.sampler, texture);
        }
        upload.image->texture = texture;
        upload.image->bytes = allocated;
        upload.done = std::make_shared<std::atomic<bool>>(false);
        // Charged before the entry exists, so that room already sees this texture when the next
        // result is placed.
        charge(allocated);
        m_stagingBytes += stagingReservation;
        m_uploadedBytes += pixelBytes(key);
        // The callback owns a share of the flag and nothing of the cache, so it can run after the
        // upload or the cache is gone.
        gpu.device.queue().submit([done = upload.done] { done->store(true, std::memory_order_release); });
        m_uploads.push_back(std::move(upload));
    }
    return changed;
}

void PreviewCache::request(const std::vector<PreviewKey>& wanted)
{
    for (const PreviewKey& key : wanted) {
        if (m_jobs.size() >= queuedCeiling)
            break;
        // Skips keys that are resident, on their way, failed, refused or already queued, so a key
        // is in m_jobs at most once.
        if (!isSceneToken(key.token) || m_entries.contains(key) || upload_pending(key) || m_failed.contains(key)
            || m_noRoom.contains(key) || std::find(m_jobs.begin(), m_jobs.end(), key) != m_jobs.end())
            continue;
        m_jobs.push_back(key);
    }
}

void PreviewCache::dispatch()
{
    while (m_decoding.size() < 2 && !m_jobs.empty()) {
        const PreviewKey key = m_jobs.front();
        m_jobs.pop_front();
        // The picture may have arrived since the key was queued.
        if (m_entries.contains(key))
            continue;
        // Bytes limit decoding besides the count of two: two pictures of 2048 by 2048 pixels need
        // 32 MiB, over the 30 MiB ceiling, so the second waits. A refused key returns to the front
        // and keeps its turn.
        if (m_decodingBytes + pixelBytes(key) > decodingCeiling
            || m_workers.offer(key) != Channel<PreviewKey>::Offer::Accepted) {
            m_jobs.push_front(key);
            break;
        }
        m_decoding.insert(key);
        m_decodingBytes += pixelBytes(key);
        m_peakDecoding = std::max(m_peakDecoding, m_decodingBytes);
    }
}

bool PreviewCache::retireSuperseded()
{
    bool changed = false;
    // At most 16 keys are looked at in a call, and no more than the budget grants.
    const std::uint64_t rounds = std::min<std::uint64_t>({m_supersededQueue.size(), m_supersededBudget, stepsPerCall});
    for (std::uint64_t i = 0; i < rounds; ++i) {
        --m_supersededBudget;
        const PreviewKey key = m_supersededQueue.front();
        m_supersededQueue.pop_front();
        // The mark went when the entry was evicted, so only the queued key was left.
        if (!m_superseded.contains(key))
            continue;
        const auto entry = m_entries.find(key);
        if (entry == m_entries.end()) {
            m_superseded.erase(key);
            continue;
        }
        // Still in use, so it goes to the back. Each look spends budget, so has_work does not stay
        // true for such keys; superseded or flight_retired grants new looks.
        if (m_pinned.contains(key) || held(entry->second)) {
            m_supersededQueue.push_back(key);
            continue;
        }
        forgetDrawnEntry(entry->second);
        unlink(key);
        m_bytes -= entry->second.image->bytes;
        m_entries.erase(entry);
        m_superseded.erase(key);
        ++m_supersededRetirements;
        ++m_generation;
        changed = true;
    }
    return changed;
}

std::uint64_t PreviewCache::missingWanted()
{
    const std::pair<std::uint64_t, std::uint64_t> from {m_generation, m_wantedEpoch};
    // The count is taken again only when the entries or the wanted set changed.
    if (m_missingFrom != from) {
        m_missing = static_cast<std::uint64_t>(std::count_if(m_wanted.begin(), m_wanted.end(),
            [&](const PreviewKey& key) { return !m_entries.contains(key); }));
        m_missingFrom = from;
    }
    return m_missing;
}

void PreviewCache::sample()
{
    m_failedCount = m_failed.size();
    // Called for its effect on m_missing, which figures reports; entries may have been retired
    // since service last asked.
    missingWanted();
    m_residentSample = m_entries.size();
    m_queuedSample = m_jobs.size();
    m_activeSample = m_decoding.size();
    m_inFlightSample = m_uploads.size();
    m_peakResident = std::max(m_peakResident, m_residentSample);
    m_peakQueued = std::max(m_peakQueued, m_queuedSample);
    m_peakActive = std::max(m_peakActive, m_activeSample);
    m_peakInFlight = std::max(m_peakInFlight, m_inFlightSample);
    m_peakStaging = std::max(m_peakStaging, m_stagingBytes);
}

bool PreviewCache::service(const scene::Snapshot* snapshot, std::uint64_t budget, std::uint64_t& thumbnail_allowance,
    const ThumbnailSource& thumbnails, const PreviewGpu& gpu, double scale)
{
    if (m_shutDown)
        return false;
    m_evictionSteps = stepsPerCall;
    // The tighter of the caller's budget and the one set at construction applies.
    const std::uint64_t effective = std::min(budget, m_budget);
    m_snapshotMoved = snapshotChanged(snapshot, effective, scale);
    if (m_snapshotMoved)
        flight_retired();

    // The same snapshot at the same scale and budget wants what it wanted, once the chosen
    // resolutions stopped moving.
    const bool same = !m_snapshotMoved && snapshot != nullptr && m_wantedSettled;
    if (!same) {
        ++m_wantedEpoch;
        m_wanted.clear();
        m_wantedOrder.clear();
        if (snapshot) {
            m_wantedOrder = buildWanted(*snapshot, effective, scale);
        } else if (!m_resolutions.empty()) {
            m_resolutions.clear();
            ++m_resolutionsEpoch;
        }
    }
    const std::vector<PreviewKey>& wanted = m_wantedOrder;
    // Done after the wanted set is rebuilt: a key that left it loses its failure and its place in
    // the queue, and may be tried afresh if wanted later.
    std::erase_if(m_failed, [&](const PreviewKey& key) { return !m_wanted.contains(key); });
    std::erase_if(m_jobs, [&](const PreviewKey& key) { return !m_wanted.contains(key); });

    // Comes before the pinning, so that pictures that just arrived are pinned before place looks
    // for something to evict.
    bool changed = completeUploads();

    const std::pair<std::uint64_t, std::uint64_t> pinnedFrom {m_generation, m_resolutionsEpoch};
    if (!same || m_pinnedFrom != pinnedFrom) {
        m_pinned.clear();
        for (const PreviewKey& key : m_wanted) {
            if (m_entries.contains(key))
                m_pinned.insert(key);
        }
        if (snapshot) {
            for (const scene::FrameSnapshot& record : snapshot->frames) {
                if (const auto key = best_key(snapshot->plenix, record.frame))
                    m_pinned.insert(*key);
            }
        }
        m_pinnedFrom = snapshot ? std::optional(pinnedFrom) : std::nullopt;
    }

    // The call stands before the || so that it runs even if something already changed; the same
    // holds for retireSuperseded below.
    changed = place(thumbnail_allowance, thumbnails, gpu, effective) || changed;

    m_trimPending = false;
    if (m_bytes > effective) {
        // A trim cut short goes on with the allowance it had left, so entries that are held do not
        // make it circle without end.
        std::uint64_t allowance = m_trimAllowance.value_or(m_entries.size());
        m_trimPending = room(0, effective, allowance) == Room::Deferred;
        m_trimAllowance = allowance;
    } else {
        m_trimAllowance.reset();
    }

    // With every wanted key resident there is nothing to ask the workers for.
    if (missingWanted() > 0)
        request(wanted);
    // Runs even with nothing missing, so that queued keys which became resident leave the queue
    // and has_work can turn false.
    dispatch();
    changed = retireSuperseded() || changed;
    sample();
    return changed;
}

bool PreviewCache::has_work() const
{
    // m_pending needs no test of its own, since its key is still in m_decoding.
    return m_supersededBudget > 0 || m_trimPending || !m_jobs.empty() || !m_decoding.empty() || !m_uploads.empty();
}

PreviewFigures PreviewCache::figures() const
{
    PreviewFigures figures;
    figures.preview_bytes = m_bytes;
    figures.preview_peak_bytes = m_peakBytes;
    figures.decoding_bytes = m_decodingBytes;
    figures.staging_bytes = m_stagingBytes;
    figures.peak_decoding_bytes = m_peakDecoding;
    figures.peak_staging_bytes = m_peakStaging;
    // The counts are those of the last sample, while the byte totals are read as they stand.
    figures.resident = m_residentSample;
    figures.queued = m_queuedSample;
    figures.active = m_activeSample;
    figures.uploads = m_inFlightSample;
    figures.peak_resident = m_peakResident;
    figures.peak_queued = m_peakQueued;
    figures.peak_active = m_peakActive;
    figures.peak_uploads = m_peakInFlight;
    figures.evictions = m_evictions;
    figures.superseded_retirements = m_supersededRetirements;
    figures.stale = m_stale;
    figures.failures = m_failures;
    figures.uploaded_bytes = m_uploadedBytes;
    figures.failed = m_failedCount;
    figures.missing = m_missing;
    figures.superseded_budget = m_supersededBudget;
    figures.trim_pending = m_trimPending;
    return figures;
}

void PreviewCache::shutdown()
{
    // The destructor calls this too, so a second call must do nothing.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The workers stop before the queues and sets they feed are emptied.
    m_workers.shutdown();
    m_pending.reset();
    m_placeholderBinding.reset();
    m_placeholder.reset();
    m_entries.clear();
    // Clearing the map freed the nodes, so the list and run pointers must not outlive it. The same
    // goes for the entry pointers in m_best and the drawn places, cleared below.
    m_head = m_tail = nullptr;
    m_runFirst = m_runLast = nullptr;
    m_missingFrom.reset();
    m_jobs.clear();
    m_superseded.clear();
    m_supersededQueue.clear();
    m_decoding.clear();
    m_uploads.clear();
    m_pinned.clear();
    m_pinnedFrom.reset();
    m_best.clear();
    forgetDrawn();
    m_wantedOrder.clear();
    m_wantedSettled = false;
    // Current amounts go to zero, while peaks and totals stay for a last reading of the figures. A
    // later refund is clamped and leaves zero.
    m_bytes = 0;
    m_decodingBytes = 0;
    m_supersededBudget = 0;
    m_stagingBytes = 0;
    m_residentSample = 0;
    m_queuedSample = 0;
    m_activeSample = 0;
    m_inFlightSample = 0;
}

} // namespace plenix::renderer
