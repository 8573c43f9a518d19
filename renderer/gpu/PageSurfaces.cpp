// Page surface records, surface slots and the paint intake: what the host view asks before it
// copies a page's paint into a renderer texture, and the sizes those textures must have.

#include "renderer/gpu/Renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace plenix::renderer {

namespace {

// Decides at what size a page must paint, which surface slot it uses and which texture its next
// paint may be copied into. A configuration sets the requested size, promotion gives the page a
// slot, and acquire_page then leases an idle texture if the paint has the applied size. The
// applied size can lag behind the requested one until advance_page moves it on. When slots run
// short, pages that may_retire allows are evicted, except the foreground and staged ones. The
// shared state is reached under lockState, and functions ending in _locked expect the caller to
// hold it.
constexpr std::uint32_t maximumSide = 4096;
constexpr std::uint64_t stallLimit = 5000;

bool usable(std::uint32_t width, std::uint32_t height)
{
    return width >= 1 && width <= maximumSide && height >= 1 && height <= maximumSide;
}

// Rounds up, so 10000 over 4096 gives 3 and 0 stays 0. The divisor must not be zero.
std::uint64_t ceilDivide(std::uint64_t value, std::uint64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

bool sameSize(const PageGeometry& a, const PageGeometry& b)
{
    // The document is left out on purpose of the comparison: a new document at the same size needs
    // no new texture size.
    return a.width == b.width && a.height == b.height && a.scale == b.scale;
}

using PopupSize = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

// Bytes of a configuration: three main buffers, two popup buffers.
bool fits(const PageGeometry& geometry, const PopupSize& popup)
{
    return Pool::configuration_fits(geometry.width, geometry.height, popup);
}

// The pages a snapshot's frames are bound to.
void boundPages(const scene::Snapshot* snapshot, std::unordered_set<std::uint64_t>& into)
{
    // Callers pass optional scenes straight in, so null adds no pages.
    if (snapshot == nullptr)
        return;
    for (const scene::FrameSnapshot& entry : snapshot->frames) {
        if (entry.frame.page)
            into.insert(*entry.frame.page);
    }
}

// The page must now paint at its latest requested size, which its slot's owner then wants.
void restartResize(State& state, PageSurface& record)
{
    Resize& resize = record.resize;
    resize.applied = resize.requested;
    resize.awaiting = true;
    resize.stalled = false;
    resize.stall_since.reset();
    // A page without a slot has no owner to configure yet. promote_surface_locked hands its
    // applied size to the pool when it gets one.
    if (record.has_slot)
        state.pool.configure(State::slotKind(record.slot), record.slot, resize.applied.width, resize.applied.height,
            resize.applied.document);
}

} // namespace

void Renderer::configure_locked(State& state, const PlenixConfiguration& configuration)
{
    state.configuration = configuration;
    ++state.changes;
    // Once pages are configured one by one, their sizes come from configure_page, and this call
    // just stores the configuration.
    if (state.pages_mode)
        return;
    const std::uint32_t width = configuration.page_pixels[0];
    const std::uint32_t height = configuration.page_pixels[1];
    const std::uint32_t popupWidth = configuration.popup_pixels[0];
    const std::uint32_t popupHeight = configuration.popup_pixels[1];
    // A popup with one side zero still counts as a popup and is then refused as unusable.
    const bool noPopup = popupWidth == 0 && popupHeight == 0;
    PopupSize popup;
    if (!noPopup)
        popup = std::pair {popupWidth, popupHeight};
    if (!usable(width, height) || (!noPopup && !usable(popupWidth, popupHeight))
        || !Pool::configuration_fits(width, height, popup)) {
        // Entry 0 stands for the single page without a number. While it is in the set, acquire
        // gives no texture, though the pool keeps the sizes it had.
        state.refused.insert(0);
        return;
    }
    state.pool.configure(OwnerKind::Main, 0, width, height, configuration.viewport_generation);
    if (noPopup)
        state.pool.hide_popup();
    else
        state.pool.configure(OwnerKind::Popup, 0, popupWidth, popupHeight, configuration.popup_generation);
    state.refused.erase(0);
}

bool Renderer::configure_page(std::uint64_t page, const PlenixConfiguration& configuration, bool owns_popup)
{
    if (page == 0)
        return false;
    auto state = lockState();
    // The switch to pages mode happens once and stays, even if this configuration is refused
    // further down. The refusal kept under 0 belonged to the single page mode.
    if (!state->pages_mode) {
        state->refused.erase(0);
        state->pages_mode = true;
    }
    // A refusal happens before the working record is stored, so the page keeps its earlier record
    // and slot. It just can't acquire textures until a configuration is accepted.
    const auto refuse = [&] {
        state->refused.insert(page);
        return false;
    };

    const double scale = configuration.backing_scale;
    if (!std::isfinite(scale) || scale <= 0)
        return refuse();

    // Pages larger than a texture side paint at a power-of-two fraction of their size.
    const std::uint64_t width = configuration.page_pixels[0];
    const std::uint64_t height = configuration.page_pixels[1];
    const std::uint64_t quotient = ceilDivide(std::max(width, height), maximumSide);
    // A 10000 by 3000 page has the quotient 3, so the factor is 4 and it paints at 2500 by 750. At
    // a backing scale of 2 its own scale becomes 0.5.
    const std::uint64_t factor = quotient <= 1 ? 1 : std::bit_ceil(quotient);
    const std::uint64_t scaledWidth = ceilDivide(width, factor);
    const std::uint64_t scaledHeight = ceilDivide(height, factor);
    if (scaledWidth < 1 || scaledWidth > maximumSide || scaledHeight < 1 || scaledHeight > maximumSide)
        return refuse();
    const PageGeometry requested {static_cast<std::uint32_t>(scaledWidth), static_cast<std::uint32_t>(scaledHeight),
        scale / static_cast<double>(factor), configuration.viewport_generation};

    const auto existing = state->pages.find(page);
    // A working copy: the stored record must stay unchanged until all refusals are behind, and its
    // old configuration is compared further down.
    PageSurface record;
    if (existing != state->pages.end()) {
        record = existing->second;
    } else {
        record.resize.requested = requested;
        record.resize.applied = requested;
        record.resize.awaiting = true;
    }
    Resize& resize = record.resize;
    // This refers to the field itself and not to a copy, so requested may be written only after
    // the comparisons below.
    const PageGeometry& previous = resize.requested;
    // With 800 by 600 in flight, a request for 900 by 600 leaves 800 by 600 applied and is kept as
    // requested. A stalled resize doesn't hold the new size back.
    if (sameSize(requested, previous) && resize.awaiting
        && (requested.document == previous.document || !resize.stalled)) {
        // The size in flight still stands.
    } else if (!sameSize(requested, previous) && resize.awaiting && !resize.stalled) {
        // The new size waits for the page to take the one in flight.
    } else if (requested == resize.applied) {
        resize.awaiting = false;
    } else {
        // Nothing is in flight, or the one in flight has stalled, so the new geometry is applied
        // at once and the wait starts afresh.
        resize.applied = requested;
        resize.awaiting = true;
        resize.stalled = false;
        resize.stall_since.reset();
    }
    const PageGeometry& applied = resize.applied;

    PopupSize popup;
    if (configuration.popup_pixels[0] != 0 || configuration.popup_pixels[1] != 0) {
        // The popup shrinks by the same factor as its page. With an applied scale of 0.5 and a
        // backing scale of 2, the ratio is 0.25 and 301 pixels become 76.
        const double ratio = applied.scale / scale;
        const double popupWidth = std::ceil(ratio * configuration.popup_pixels[0]);
        const double popupHeight = std::ceil(ratio * configuration.popup_pixels[1]);
        // Written as a negated range so that NaN is refused too, before the casts to integers,
        // which are undefined for values out of range.
        if (!(popupWidth >= 1 && popupWidth <= maximumSide && popupHeight >= 1 && popupHeight <= maximumSide))
            return refuse();
        popup = std::pair {static_cast<std::uint32_t>(popupWidth), static_cast<std::uint32_t>(popupHeight)};
    }
    // Both sizes must fit now, because advance_page later applies the requested one without
    // checking it again.
    if (!fits(applied, popup) || !fits(requested, popup))
        return refuse();

    state->refused.erase(page);
    resize.requested = requested;
    // A capture key or a refused capture belongs to the old document and says nothing about the
    // new one.
    if (existing != state->pages.end()
        && existing->second.configuration.viewport_generation != configuration.viewport_generation) {
        record.capture_key.reset();
        record.capture_refused = false;
    }
    record.configuration = configuration;
    // Without a slot the page is remembered but stays disabled until it is promoted.
    if (record.has_slot) {
        state->pool.configure(State::slotKind(record.slot), record.slot, applied.width, applied.height,
            applied.document);
        record.enabled = true;
    } else {
        record.enabled = false;
    }
    state->pages[page] = record;

    if (owns_popup) {
        // A popup left by another page is retired first, so its last paint isn't taken for the new
        // owner's. Passing owns_popup as false leaves the current owner as it is.
        if (state->popup_page != page && state->popup_page != 0)
            state->pool.hide_popup();
        state->popup_page = page;
        if (popup)
            state->pool.configure(OwnerKind::Popup, 0, popup->first, popup->second, configuration.popup_generation);
        else
            state->pool.hide_popup();
    }
    ++state->changes;
    return true;
}

bool Renderer::advance_page(std::uint64_t page)
{
    auto state = lockState();
    const auto found = state->pages.find(page);
    if (found == state->pages.end())
        return false;
    PageSurface& record = found->second;
    const Resize& resize = record.resize;
    // A size in flight has to be taken before the next one is applied, and equal geometries leave
    // nothing to advance to.
    if (resize.awaiting || resize.requested == resize.applied)
        return false;
    restartResize(*state, record);
    ++state->changes;
    return true;
}

void Renderer::invalidate_page(std::uint64_t page, bool reset_sequence)
{
    auto state = lockState();
    const auto found = state->pages.find(page);
    if (found == state->pages.end())
        return;
    PageSurface& record = found->second;
    // Without the reset, a source that starts counting again would have its paints rejected as
    // old.
    if (reset_sequence)
        record.last_sequence.reset();
    restartResize(*state, record);
    // The page no longer counts as composed, although its latest paint stays in the pool.
    state->composed.erase(page);
    state->removePresenting(page);
    ++state->changes;
}

void Renderer::begin_document(std::uint64_t page, std::uint64_t document, bool new_generation)
{
    auto state = lockState();
    const auto found = state->pages.find(page);
    if (found == state->pages.end())
        return;
    PageSurface& record = found->second;
    // The new generation is one past preview_sequence, which is read here but not advanced.
    // Otherwise the page keeps the generation it had.
    const std::uint64_t generation = new_generation ? state->preview_sequence + 1 : record.loading.generation;
    record.loading = PageLoading {std::nullopt, document, record.configuration.viewport_generation, generation, true};
    ++state->changes;
}

bool Renderer::page_progress(std::uint64_t page, std::uint64_t document, double progress)
{
    auto state = lockState();
    const auto found = state->pages.find(page);
    if (found == state->pages.end() || !std::isfinite(progress))
        return false;
    PageLoading& loading = found->second.loading;
    // A late report from an earlier document, or one after loading has ended, changes nothing.
    if (!loading.active || loading.document != document)
        return false;
    // A negative value ends the loading. A second one returns false, because loading is no longer
    // active.
    if (progress < 0) {
        loading.active = false;
        loading.progress.reset();
        ++state->changes;
        return true;
    }
    // Values above 1 are cut to 1. The comparison is made in float, so a difference too small for
    // a float causes no redraw.
    const float value = static_cast<float>(std::min(progress, 1.0));
    if (loading.progress == value)
        return false;
    loading.progress = value;
    ++state->changes;
    return true;
}

PlenixConfiguration Renderer::page_viewport(std::uint64_t page)
{
    auto state = lockState();
    const auto found = state->pages.find(page);
    if (found == state->pages.end()) {
        PlenixConfiguration empty {};
        empty.placement[2] = 1.0;
        return empty;
    }
    const PageSurface& record = found->second;
    PlenixConfiguration viewport = record.configuration;
    // The host has to paint at the applied geometry and not the requested one, since acquire_page
    // rejects other sizes.
    viewport.page_pixels[0] = record.resize.applied.width;
    viewport.page_pixels[1] = record.resize.applied.height;
    viewport.backing_scale = record.resize.applied.scale;
    viewport.viewport_generation = record.resize.applied.document;
    return viewport;
}

bool Renderer::page_enabled(std::uint64_t page)
{
    auto state = lockState();
    const auto found = state->pages.find(page);
    return found != state->pages.end() && found->second.enabled;
}

namespace {

// Whether the page's owner shows a paint of the page's current document.
bool paintedCurrent(const State& state, const PageSurface& record)
{
    if (!record.has_slot)
        return false;
    // A resize changes what the owner wants but not its latest paint, so a page being resized
    // still counts as painted while its document stays the same.
    const auto latest = state.pool.latest(State::slotKind(record.slot), record.slot);
    return latest && latest->document == record.configuration.viewport_generation;
}

} // namespace

bool Renderer::page_painted(std::uint64_t page)
{
    auto state = lockState();
    const auto found = state->pages.find(page);
    return found != state->pages.end() && paintedCurrent(*state, found->second);
}

bool Renderer::page_composed(std::uint64_t page)
{
    auto state = lockState();
    const auto found = state->pages.find(page);
    if (found == state->pages.end() || !found->second.enabled || !paintedCurrent(*state, found->second))
        return false;
    const auto composed = state->composed.find(page);
    // The entry must carry the current generation; one left from an earlier document doesn't
    // count.
    return composed != state->composed.end() && composed->second == found->second.configuration.viewport_generation;
}

bool Renderer::page_resize_stalled(std::uint64_t page, std::uint64_t now_ms)
{
    auto state = lockState();
    const auto found = state->pages.find(page);
    if (found == state->pages.end())
        return false;
    PageSurface& record = found->second;
    Resize& resize = record.resize;
    // Clears the timer as well, so a later wait is measured from its own start and not from an
    // interrupted one.
    const auto settle = [&] {
        resize.stall_since.reset();
        resize.stalled = false;
        return false;
    };
    if (!record.enabled)
        return settle();
    // The wait counts only once a texture of the applied size is ready for the paint.
    bool ready = false;
    if (record.has_slot) {
        const StorageRange range = rangeOf(ownerOf(State::slotKind(record.slot), record.slot));
        for (std::size_t index = range.first; index < range.first + range.count && !ready; ++index) {
            const auto& image = state->images[index];
            // A texture that is being written or read, or is the owner's latest, can't take the
            // paint, so the delay isn't blamed on the page.
            ready = state->pool.idle(index) && image && image->width == resize.applied.width
                && image->height == resize.applied.height;
        }
    }
    if (!ready)
        return settle();
    static_assert(Resize::stallMilliseconds == stallLimit);
    return resize.isStalled(now_ms);
}

void Renderer::retire_page(std::uint64_t page)
{
    auto state = lockState();
    state->refused.erase(page);
    ++state->capacity_epoch;
    if (state->staged_page == page)
        state->staged_page.reset();
    if (state->native_surface_page == page)
        state->native_surface_page.reset();
    state->composed.erase(page);
    state->removePresenting(page);
    const auto found = state->pages.find(page);
    if (found != state->pages.end()) {
        // The slot is dropped while the record still exists, because erasing it ends the
        // reference.
        state->dropSlot(found->second);
        state->pages.erase(found);
    }
    // A popup_page of 0 means that no page owns the popup, so retiring page 0 must not match it.
    if (state->popup_page == page && page != 0) {
        state->pool.hide_popup();
        state->popup_page = 0;
    }
    ++state->changes;
}

// A slot may be taken when that loses no current picture: the page has no slot, its capture was
// refused, or its owner has no paint of the current document.
bool Renderer::may_retire(const State& state, const PageSurface& record)
{
    // Captures of the page (its capture key among the pending or available ones) will count
    // here too once captures are taken.
    if (record.capture_refused || !record.has_slot)
        return true;
    return !paintedCurrent(state, record);
}

void Renderer::promote_surface_locked(State& state, std::uint64_t page)
{
    const auto found = state.pages.find(page);
    if (found != state.pages.end()) {
        PageSurface& record = found->second;
        std::optional<std::uint8_t> chosen;
        // A page that already has a slot keeps it and is just configured again, so promoting it
        // twice is harmless. Otherwise the lowest free slot is used.
        if (record.has_slot) {
            chosen = record.slot;
        } else {
            for (std::uint8_t slot = 0; slot < surfaceSlotCount && !chosen; ++slot) {
                if (!state.slots[slot].occupied)
                    chosen = slot;
            }
        }
        if (!chosen) {
            // Evict the oldest page that is neither in front nor staged and whose picture is kept elsewhere.
            std::optional<std::uint8_t> victim;
            for (std::uint8_t slot = 0; slot < surfaceSlotCount; ++slot) {
                const std::uint64_t other = state.slots[slot].page;
                if (other == page || other == state.foreground_page || state.staged_page == other)
                    continue;
                const auto candidate = state.pages.find(other);
                if (candidate == state.pages.end() || !may_retire(state, candidate->second))
                    continue;
                // A lower page number counts as older: among candidates 12, 7 and 9, page 7 loses
                // its slot.
                if (!victim || other < state.slots[*victim].page)
                    victim = slot;
            }
            if (victim) {
                const std::uint64_t evicted = state.slots[*victim].page;
                // Evicted before the slot is written below, so the old page is cleaned up while
                // the slot is still its own.
                state.evict(evicted, state.pages.at(evicted));
                chosen = victim;
            }
        }
        // When no slot is free and no page can be evicted, the page is left disabled. Callers find
        // out through enabled, as stage_page does.
        record.has_slot = chosen.has_value();
        record.enabled = chosen.has_value();
        if (chosen) {
            record.slot = *chosen;
            state.slots[*chosen] = SurfaceSlot {true, page};
            const PageGeometry& applied = record.resize.applied;
            state.pool.configure(State::slotKind(*chosen), *chosen, applied.width, applied.height, applied.document);
        }
    }
    state.counters.peak_live_surface_pages = std::max(state.counters.peak_live_surface_pages, state.occupiedSlots());
    ++state.changes;
}

void Renderer::promote_surface(std::uint64_t page)
{
    auto state = lockState();
    promote_surface_locked(*state, page);
}

void Renderer::foreground(std::uint64_t page)
{
    auto state = lockState();
    // Set before the promotion, so the page that was in front until now can be evicted to make
    // room.
    state->foreground_page = page;
    promote_surface_locked(*state, page);
}

bool Renderer::stage_page(std::uint64_t page, bool stage)
{
    auto state = lockState();
    if (!stage) {
        // Unstaging a page that isn't the staged one leaves the staged one alone and still
        // succeeds.
        if (state->staged_page == page)
            state->staged_page.reset();
        return true;
    }
    const auto enabled = [&] {
        const auto found = state->pages.find(page);
        return found != state->pages.end() && found->second.enabled;
    };
    if (!enabled())
        promote_surface_locked(*state, page);
    // If promotion found no slot, the page staged before stays staged.
    if (!enabled())
        return false;
    state->staged_page = page;
    return true;
}

bool Renderer::reclaim_background(OwnerKind kind, std::uint8_t slot)
{
    auto state = lockState();
    bool reclaimed = false;
    for (std::uint8_t candidate = 0; candidate < surfaceSlotCount; ++candidate) {
        const SurfaceSlot entry = state->slots[candidate];
        if (!entry.occupied || entry.page == state->foreground_page || state->staged_page == entry.page)
            continue;
        // The owner asking for room must not lose its own slot. Slot 0 is matched as Main and the
        // others by number; a popup request matches none of them.
        const bool own = candidate == 0 ? kind == OwnerKind::Main : kind == OwnerKind::Page && slot == candidate;
        if (own)
            continue;
        const auto found = state->pages.find(entry.page);
        if (found == state->pages.end() || !may_retire(*state, found->second))
            continue;
        const StorageRange range = rangeOf(ownerOf(State::slotKind(candidate), candidate));
        // Evicting a page without images would free no texture memory, so such a page keeps its
        // slot.
        bool hasImage = false;
        for (std::size_t index = range.first; index < range.first + range.count; ++index)
            hasImage = hasImage || state->images[index].has_value();
        if (!hasImage)
            continue;
        state->evict(entry.page, found->second);
        reclaimed = true;
    }
    if (reclaimed)
        ++state->changes;
    return reclaimed;
}

void Renderer::capacity_changed(std::uint8_t capacity)
{
    auto state = lockState();
    // Values of 2 and above leave the constraint as it was, while the epoch advances for all
    // values.
    if (capacity < 2)
        state->output_constrained = capacity == 1;
    ++state->capacity_epoch;
}

std::optional<Acquired> Renderer::acquire_page(std::uint64_t page, bool popup, const PlenixPagePaint& paint)
{
    OwnerKind kind = OwnerKind::Popup;
    std::uint8_t slot = 0;
    double scale = 0;
    {
        auto state = lockState();
        const auto found = state->pages.find(page);
        if (state->refused.contains(page) || found == state->pages.end())
            return std::nullopt;
        PageSurface& record = found->second;
        const PageGeometry& applied = record.resize.applied;
        scale = applied.scale;
        // A popup paint skips the sequence and size checks here; its size is compared with the
        // pool's wanted size in acquire_scaled.
        if (popup) {
            if (state->popup_page != page)
                return std::nullopt;
        } else {
            const auto reject = [&] {
                ++state->counters.rejected;
                return std::nullopt;
            };
            // Paints arrive in order; an older one would overwrite a newer picture.
            if (!paint.has_sequence)
                return reject();
            if (record.last_sequence && paint.sequence <= *record.last_sequence)
                return reject();
            // Stored before the size checks, so a paint rejected for its size still uses up its
            // number. After 7, another 7 is rejected and 8 is looked at.
            record.last_sequence = paint.sequence;
            // The source must match as well as the target, so the copy needs no scaling.
            if (paint.width != applied.width || paint.source_width != applied.width || paint.height != applied.height
                || paint.source_height != applied.height)
                return reject();
            if (!paint.whole_content)
                return reject();
            // A page without a slot is a normal state, so this isn't counted as a rejection.
            if (!record.has_slot)
                return std::nullopt;
            slot = record.slot;
            kind = State::slotKind(slot);
        }
    }
    // The block above has given up the state lock, which acquire_scaled takes again. The state may
    // change in between, so the size is compared once more there.
    return acquire_scaled(kind, slot, scale, paint.width, paint.height);
}

std::optional<Acquired> Renderer::acquire_scaled(OwnerKind kind, std::uint8_t slot, double scale, std::uint32_t width,
    std::uint32_t height)
{
    if (fault() != 0)
        return std::nullopt;
    auto state = lockState();
    const auto desired = state->pool.desired(kind, slot);
    const bool matches = desired && desired->width == width && desired->height == height;
    // A size other than the wanted one, or a usable size where nothing is wanted, counts as
    // rejected.
    if (!matches && (desired || usable(width, height))) {
        ++state->counters.rejected;
        return std::nullopt;
    }
    const StorageRange range = rangeOf(ownerOf(kind, slot));
    for (std::size_t index = range.first; index < range.first + range.count; ++index) {
        auto& image = state->images[index];
        // Textures are not made here. One of exactly this size must already exist and be idle.
        if (!state->pool.idle(index) || !image || image->width != width || image->height != height)
            continue;
        // An idle index can still be refused, when the pool is suspended or the byte ceiling would
        // be passed. A granted lease keeps the index busy until it is published or cancelled.
        const auto lease = state->pool.reserve(index);
        if (!lease)
            return std::nullopt;
        image->scale = scale;
        return Acquired {*lease, image->texture ? image->texture->nativeHandle() : nullptr};
    }
    // Skipped differs from rejected: the size was acceptable, but no matching texture was free.
    ++state->counters.skipped;
    return std::nullopt;
}

std::optional<Acquired> Renderer::acquire(std::uint32_t kind, std::uint32_t width, std::uint32_t height)
{
    double scale = 0;
    {
        auto state = lockState();
        if (state->refused.contains(0))
            return std::nullopt;
        // Before the first configuration the scale stays 0.
        if (state->configuration)
            scale = state->configuration->backing_scale;
    }
    return acquire_scaled(kind == 0 ? OwnerKind::Main : OwnerKind::Popup, 0, scale, width, height);
}

void Renderer::set_focused_native_surface(std::optional<std::uint64_t> page)
{
    auto state = lockState();
    state->native_surface_page = page;
    ++state->changes;
}

void Renderer::submit_scene(std::shared_ptr<const scene::Snapshot> snapshot, const PlenixConfiguration& configuration)
{
    auto state = lockState();
    configure_locked(*state, configuration);
    // A travel belongs to the plenix it started on.
    if (state->focus_travel && state->focus_travel->snapshot && snapshot
        && state->focus_travel->snapshot->plenix != snapshot->plenix)
        state->focus_travel.reset();
    if (state->pages_mode && state->occupiedSlots() > 0) {
        std::unordered_set<std::uint64_t> wanted;
        // Pages of the child scene and of a running travel count as wanted too, or they would lose
        // their slots when the main scene changes.
        boundPages(state->child_scene.get(), wanted);
        boundPages(snapshot.get(), wanted);
        if (state->focus_travel)
            boundPages(state->focus_travel->snapshot.get(), wanted);
        for (std::uint8_t slot = 0; slot < surfaceSlotCount; ++slot) {
            const SurfaceSlot entry = state->slots[slot];
            if (!entry.occupied || wanted.contains(entry.page) || entry.page == state->foreground_page
                || state->staged_page == entry.page)
                continue;
            // An occupied slot must have a page record, otherwise at() throws. retire_page keeps
            // this rule by dropping the slot before it erases the record.
            PageSurface& record = state->pages.at(entry.page);
            if (!may_retire(*state, record))
                continue;
            state->evict(entry.page, record);
        }
    }
    // Moved last, because the page search above still reads the snapshot.
    state->scene = std::move(snapshot);
    ++state->changes;
}

void Renderer::submit_child(std::shared_ptr<const scene::Snapshot> snapshot, const PlenixConfiguration& configuration)
{
    auto state = lockState();
    if (snapshot) {
        for (const scene::FrameSnapshot& entry : snapshot->frames) {
            if (!entry.frame.page)
                continue;
            const auto found = state->pages.find(*entry.frame.page);
            // Pages shown by the child need a slot to be painted. Pages that are already enabled
            // are passed over, and unknown ones are ignored.
            if (found != state->pages.end() && !found->second.enabled)
                promote_surface_locked(*state, *entry.frame.page);
        }
    }
    state->child_scene = std::move(snapshot);
    // Kept apart from the main configuration, which this call leaves alone along with the pool
    // sizes set through it.
    state->child_configuration = configuration;
    ++state->changes;
}

bool Renderer::remove_child()
{
    // The GPU half is locked before the state half, and code that takes both in the opposite order
    // could deadlock with this. The wait comes before the state lock, so page calls aren't blocked
    // by it.
    auto gpu = lockGpu();
    if (!gpu->device->queue().waitIdle())
        return false;
    auto state = lockState();
    // The idle queue has finished the draws of both outputs, so all flights can go. Completing
    // their claims takes the readers off the textures, which would otherwise stay busy.
    for (auto& flight : gpu->flights) {
        if (flight && flight->render_claim)
            state->pool.complete_render(*flight->render_claim);
        flight.reset();
    }
    gpu->fades[childOutput] = FrameFades {};
    gpu->child_surface.reset();
    gpu->child_layer = nullptr;
    gpu->outputs[childOutput] = Output {};
    gpu->redraw_requested[childOutput] = false;
    gpu->drawn_changes[childOutput] = 0;
    state->counters.drawable_presented[childOutput] = {};
    // Clears the child's bit alone, so the main output's flags survive.
    state->counters.drawable_waiting &= ~static_cast<std::uint32_t>(PlenixOutputChild);
    state->counters.drawable_reduced &= ~static_cast<std::uint32_t>(PlenixOutputChild);
    ++state->capacity_epoch;
    state->child_scene.reset();
    ++state->changes;
    return true;
}

} // namespace plenix::renderer
