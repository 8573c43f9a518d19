/*
 * Turns the latest list of demanded frames into a small, bounded amount of work. report() stores
 * the demand, drops work for frames that left and posts a service() pass, which first settles
 * running work in checkPreparations() and then, once the demand has held still, starts new work in
 * walk(). Media goes on from walkMedia() to preparePreview(), whose asynchronous result reaches
 * publish(); a later pass sees the picture in the renderer and frees the slot. m_preparation ties
 * these steps together and counts against the budget. Callbacks hold the object weakly and carry a
 * task id, so a late result for a dropped task does nothing.
 */
#include "app/library/session/VisibleContent.h"

#include <algorithm>
#include <cmath>

namespace plenix::library {

namespace {

// What the bridge answers when a page's preparation is under way.
constexpr std::int64_t preparing = 1;

// An absent record, another kind of content and an empty address all give false, so a lookup's
// result can be passed in unchecked.
bool webpage(const std::optional<FrameRecord>& record)
{
    const auto* page = record ? std::get_if<FrameContent::Webpage>(&record->content.value) : nullptr;
    return page != nullptr && !page->address.empty();
}

// The pointer leads into the given record, so it lasts only as long as that record keeps its
// content. Null means the frame holds no media.
const MediaSource* mediaSource(const FrameRecord& record)
{
    const auto* media = std::get_if<FrameContent::Media>(&record.content.value);
    return media != nullptr ? &media->source : nullptr;
}

} // namespace

std::shared_ptr<VisibleContent> VisibleContent::make(VisibleContentHost host)
{
    // The constructor is private, so std::make_shared cannot reach it. The object needs a shared
    // owner because weak_from_this() would otherwise hand the callbacks an expired pointer.
    return std::shared_ptr<VisibleContent>(new VisibleContent(std::move(host)));
}

// m_host is declared before m_demandChanged and so is already filled when the clock is read; the
// argument itself has been moved from by then.
VisibleContent::VisibleContent(VisibleContentHost host)
    : m_host(std::move(host))
    , m_demandChanged(m_host.clock ? m_host.clock->now() : platform::Instant {})
{
}

VisibleContent::~VisibleContent() = default;

std::size_t VisibleContent::preparationsInFlight() const
{
    // Web work cancelled by report() still counts until the bridge says it has ended, so fast
    // scrolling cannot pile up work beyond the budget. One frame in m_preparation plus one
    // retiring page makes 2, which equals maximumPreparations and starts nothing.
    return m_preparation.size() + retiringPreparations + m_retiringWebPreparations.size();
}

std::shared_ptr<MediaRuntime> VisibleContent::viewer(const FrameTarget& target) const
{
    return m_host.media.viewer ? m_host.media.viewer(target) : nullptr;
}

bool VisibleContent::hasPreview(const FrameTarget& target) const
{
    // The bridge takes the frame before the plenix, the reverse of the order in which report()
    // fills a FrameTarget.
    return m_host.bridge->hasPreview(target.frame, target.plenix);
}

void VisibleContent::unload(const FrameTarget& target)
{
    if (m_host.media.unload)
        m_host.media.unload(target);
}

void VisibleContent::report(std::uint64_t plenix, const std::vector<std::uint64_t>& frames)
{
    if (m_host.raiseThumbnailDemand)
        m_host.raiseThumbnailDemand();
    // The vector keeps the view's order for the walk and for the change test below; the set made
    // from it serves the membership tests.
    std::vector<FrameTarget> targets;
    targets.reserve(frames.size());
    for (const std::uint64_t frame : frames)
        targets.push_back({plenix, frame});
    const std::set<FrameTarget> visible(targets.begin(), targets.end());
    // A failed medium coming back into view is tried again.
    for (const FrameTarget& entered : visible)
        if (!m_visible.contains(entered))
            m_mediaErrors.erase(entered);
    // The active medium is exempt from the loop below, so it keeps its viewer and its preparation
    // when its frame is scrolled away.
    const std::optional<FrameTarget> active = m_host.media.activeMedia ? m_host.media.activeMedia() : std::nullopt;
    for (const FrameTarget& left : m_visible) {
        if (visible.contains(left) || left == active)
            continue;
        // Noted here because m_preparation loses the frame below: a page still pending goes on
        // occupying a slot until service() sees it end.
        if (m_preparation.contains(left) && m_host.bridge->automaticPreparationPending(left.frame, left.plenix))
            m_retiringWebPreparations.insert(left);
        m_host.bridge->cancelAutomaticPreparation(left.frame, left.plenix);
        // A playing video keeps its viewer.
        if (const auto running = viewer(left); running && !running->playing())
            unload(left);
        m_preparation.erase(left);
    }
    // The same frames in another order are a new demand; the same list is not.
    if (targets != m_targets) {
        // Restarts the settle delay. Repeating an unchanged list does not, so a steady stream of
        // equal reports cannot hold new work back.
        m_demandChanged = m_host.clock->now();
        // Brings the cursor into the new list: a cursor of 7 with 5 new targets resumes at index
        // 2. The max() avoids a division by zero for an empty list, and the size must be read
        // before the move below.
        m_cursor %= std::max<std::size_t>(1, targets.size());
        m_targets = std::move(targets);
    }
    m_visible = visible;
    // A pass is already posted and will read the state just stored.
    if (m_servicing)
        return;
    m_servicing = true;
    m_host.mainQueue->post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            // Cleared before the pass runs, so a report arriving during service() can post the
            // next one.
            self->m_servicing = false;
            self->service();
        }
    });
}

// Running work is settled on each permitted pass, while new work also needs the demand to be at
// least settleDelay old: a change 40 ms ago ends the pass before walk(). Nothing here schedules a
// follow-up, so work held back this way starts on a later call.
void VisibleContent::service()
{
    if (m_host.serviceable && !m_host.serviceable())
        return;
    if (m_host.serviceThumbnails)
        m_host.serviceThumbnails();
    // Comes before the walk so that pages whose cancelled work has ended free their slots within
    // this same pass.
    std::erase_if(m_retiringWebPreparations, [this](const FrameTarget& target) {
        return !m_host.bridge->automaticPreparationPending(target.frame, target.plenix);
    });
    checkPreparations();
    const std::optional<FrameTarget> active = m_host.media.activeMedia ? m_host.media.activeMedia() : std::nullopt;
    // Done ahead of the settle check and without regard to the owner limit, so the active medium
    // gets its viewer back as soon as its frame is in view.
    if (active && !viewer(*active) && m_visible.contains(*active) && m_host.media.activate)
        m_host.media.activate(*active);
    // While the user pans or zooms the demand keeps changing: nothing new starts.
    if (m_targets.empty() || m_host.clock->now() - m_demandChanged < settleDelay)
        return;
    walk();
    // The peaks are sampled at the end of passes that walked, not at each change in between.
    m_peakPreparations = std::max(m_peakPreparations, preparationsInFlight());
    if (m_host.media.ownerCount)
        m_peakMediaOwnership = std::max(m_peakMediaOwnership, m_host.media.ownerCount());
}

void VisibleContent::checkPreparations()
{
    // A copy, because the loop erases from m_preparation and would otherwise invalidate the
    // iterator it stands on.
    const std::set<FrameTarget> snapshot = m_preparation;
    for (const FrameTarget& target : snapshot) {
        const std::shared_ptr<MediaRuntime> running = viewer(target);
        if (!running) {
            // Without a viewer this can only be web work, and asking the bridge again doubles as a
            // poll. Any answer but `preparing` frees the slot, as does a media frame whose viewer
            // has gone.
            if (!webpage(m_host.record(target))
                || m_host.bridge->prepareVisibleFrame(target.frame, target.plenix) != preparing)
                m_preparation.erase(target);
            continue;
        }
        // The stored text makes walkMedia() skip the frame, so a broken medium is not restarted on
        // each pass; the entry has to be cleared first, as report() does when the frame comes back
        // into view.
        if (const std::optional<std::string> error = running->error()) {
            m_mediaErrors[target] = *error;
            unload(target);
            m_preparation.erase(target);
            continue;
        }
        // Still loading, or its picture is being rendered or waits for a retry: the frame keeps
        // its slot.
        if (!running->ready() || m_previewTasks.contains(target))
            continue;
        // A dirty preview whose replacement was already submitted falls through to the comparison
        // below. If one was submitted but the renderer does not have it yet, preparePreview()
        // returns at once and the frame just waits.
        if (!hasPreview(target) || (m_dirtyPreviews.contains(target) && !m_previewSubmitted.contains(target))) {
            preparePreview(target, running);
            continue;
        }
        // The renderer's preview stands in for the viewer.
        m_cachedMedia.insert(target);
        m_preparation.erase(target);
        // The state the picture was rendered from is compared with the viewer's state now. If the
        // viewer moved on meanwhile, the preview is dirty again and walkMedia() can have it
        // redone; erasing the submitted mark is what lets preparePreview() accept that.
        if (m_previewSubmitted.erase(target) != 0) {
            const auto rendered = m_previewRestorations.find(target);
            if (rendered != m_previewRestorations.end() && rendered->second == running->restoration())
                m_dirtyPreviews.erase(target);
            else
                m_dirtyPreviews.insert(target);
        }
    }
}

void VisibleContent::walk()
{
    const std::uint64_t selected = m_host.selectedPlenix ? m_host.selectedPlenix() : 0;
    // With 200 targets, the cursor at 0 and nothing started, successive passes leave the cursor at
    // 64, 128, 192 and then, wrapped round, 56.
    const std::size_t count = std::min(m_targets.size(), examinedPerPass);
    for (std::size_t examined = 0; examined < count; ++examined) {
        // Tested for each frame, since the one before may have taken a slot. The cursor still
        // points at the unexamined frame, so the next walk begins there.
        if (preparationsInFlight() >= maximumPreparations)
            return;
        const std::size_t index = m_cursor % m_targets.size();
        const FrameTarget target = m_targets[index];
        m_cursor = index + 1;
        // The demand may belong to a plenix that is no longer selected. Frames passed over here
        // still use up the examined count.
        if (target.plenix != selected || m_preparation.contains(target))
            continue;
        const std::optional<FrameRecord> record = m_host.record(target);
        if (!record)
            continue;
        if (mediaSource(*record) != nullptr)
            walkMedia(target, *record);
        // Only a web page with an address is prepared here; blank frames and interrupted
        // imports have nothing to prepare.
        else if (webpage(record) && m_host.bridge->prepareVisibleFrame(target.frame, target.plenix) == preparing)
            m_preparation.insert(target);
    }
}

void VisibleContent::walkMedia(const FrameTarget& target, const FrameRecord& record)
{
    if ((m_host.media.dropRunning && m_host.media.dropRunning(target))
        || (m_host.media.suppressed && m_host.media.suppressed(target, record.artifact))
        || m_mediaErrors.contains(target))
        return;
    const bool previewed = hasPreview(target);
    if (previewed && !m_dirtyPreviews.contains(target)) {
        m_cachedMedia.insert(target);
        return;
    }
    // The preview is missing or dirty from here on, so the frame does not count as cached until
    // checkPreparations() finds a picture again.
    m_cachedMedia.erase(target);
    const std::optional<FrameTarget> active = m_host.media.activeMedia ? m_host.media.activeMedia() : std::nullopt;
    if (const std::shared_ptr<MediaRuntime> running = viewer(target)) {
        // A dirty preview still shows while the user works with the viewer.
        if (previewed && (running->playing() || target == active))
            return;
        // The slot is taken even if the viewer is not ready; checkPreparations() then asks for the
        // preview on a later pass.
        m_preparation.insert(target);
        if (running->ready())
            preparePreview(target, running);
        return;
    }
    // With 3 owners the frame gets the fourth viewer; with 4 an idle viewer is evicted instead.
    const std::size_t owners = m_host.media.ownerCount ? m_host.media.ownerCount() : 0;
    if (owners < maximumMediaOwners) {
        if (m_host.media.activate)
            m_host.media.activate(target);
        // activate() returns nothing, so the lookup tells whether a viewer really came up; only
        // then is a slot taken.
        if (viewer(target))
            m_preparation.insert(target);
        return;
    }
    // The frame itself starts on a later visit.
    evictIdleViewer();
}

// Unloads at most one viewer: the first in installation order that is ready, not playing, not
// active and has a clean preview to take its place. If none qualifies, nothing is unloaded and the
// waiting frame stays unstarted.
void VisibleContent::evictIdleViewer()
{
    if (!m_host.media.order)
        return;
    const std::optional<FrameTarget> active = m_host.media.activeMedia ? m_host.media.activeMedia() : std::nullopt;
    for (const FrameTarget& owner : m_host.media.order()) {
        const std::shared_ptr<MediaRuntime> running = viewer(owner);
        if (owner == active || !running || !running->ready() || running->playing() || m_dirtyPreviews.contains(owner)
            || !hasPreview(owner))
            continue;
        unload(owner);
        return;
    }
}

void VisibleContent::preparePreview(const FrameTarget& target, const std::shared_ptr<MediaRuntime>& viewer)
{
    // One picture at a time per frame: the first set covers rendering and retries, the second a
    // picture the renderer accepted but checkPreparations() has not confirmed.
    if (m_previewTasks.contains(target) || m_previewSubmitted.contains(target))
        return;
    std::optional<FrameRecord> record = m_host.record(target);
    // The record has moved on to another artifact, so this viewer would picture replaced content.
    if (!record || record->artifact != viewer->artifact())
        return;
    // A picture is fitted once per asset; later viewers keep the size the user gave the frame.
    const MediaSource* source = mediaSource(*record);
    if (const auto natural = viewer->imageSize(); natural && source && record->sizedImageAsset != source->asset) {
        const auto fitted = m_host.bridge->fitImage(target.frame, target.plenix, natural->first, natural->second);
        if (!fitted)
            return;
        // The local record is changed before the size is read below, so the preview is rendered at
        // the fitted size. `source` stays valid because the record's content is not touched.
        record->placement = {fitted->x, fitted->y, fitted->width, fitted->height, fitted->stacking};
        record->sizedImageAsset = source->asset;
        if (m_host.media.store)
            m_host.media.store(target, *record);
    }
    // Ids only rise, so a late callback cannot be mistaken for a newer task of the same frame. The
    // entry is stored before the render starts, so even an immediate callback would find it.
    const std::uint64_t id = ++m_lastTask;
    m_previewTasks[target].id = id;
    // Taken before rendering, as this is the state the picture will show; checkPreparations()
    // later compares it with the viewer's.
    const ViewerRestoration restoration = viewer->restoration();
    // Rounded to whole pixels and never below 1: 0.3 becomes 1 and 249.6 becomes 250. The lower
    // bound also keeps negative values out of the unsigned cast.
    const auto width = static_cast<std::uint32_t>(std::max(1.0, std::round(record->placement.width)));
    const auto height = static_cast<std::uint32_t>(std::max(1.0, std::round(record->placement.height)));
    // Held weakly so that a pending render or retry does not keep an unloaded viewer alive.
    const std::weak_ptr<MediaRuntime> held = viewer;
    viewer->preview(width, height,
        [weak = weak_from_this(), target, id, held, restoration](MediaRuntime::PreviewResult result) {
        const auto self = weak.lock();
        if (!self || !self->taskCurrent(target, id))
            return;
        const auto running = held.lock();
        if (!running || self->viewer(target) != running) {
            // A replaced viewer's picture is no longer of interest, nor is its failure.
            self->endTask(target, id);
            return;
        }
        if (!result) {
            self->m_mediaErrors[target] = result.error().message;
            self->m_preparation.erase(target);
            self->endTask(target, id);
            return;
        }
        self->publish(target, id, held, restoration, std::make_shared<const MediaPreview>(std::move(*result)));
    });
}

// If task 4 was dropped and task 5 started for the same frame, a result carrying 4 is refused
// here.
bool VisibleContent::taskCurrent(const FrameTarget& target, std::uint64_t id) const
{
    const auto found = m_previewTasks.find(target);
    return found != m_previewTasks.end() && found->second.id == id && !found->second.cancelled;
}

void VisibleContent::endTask(const FrameTarget& target, std::uint64_t id)
{
    // A newer preparation keeps its entry.
    if (const auto found = m_previewTasks.find(target); found != m_previewTasks.end() && found->second.id == id)
        m_previewTasks.erase(found);
}

void VisibleContent::publish(const FrameTarget& target, std::uint64_t id, const std::weak_ptr<MediaRuntime>& viewer,
    const ViewerRestoration& restoration, std::shared_ptr<const MediaPreview> preview)
{
    // Runs for the first offer and for each retry, so the task, viewer and record are checked
    // anew: any of them may have changed during the wait.
    if (!taskCurrent(target, id))
        return;
    const auto running = viewer.lock();
    const std::optional<FrameRecord> record = m_host.record(target);
    if (!running || this->viewer(target) != running || !record || record->artifact != running->artifact()) {
        endTask(target, id);
        return;
    }
    if (m_host.bridge->publishMediaPreview(preview->pixels, preview->width, preview->height, target.frame,
            target.plenix)) {
        // Acceptance does not free the slot. The submitted mark goes in before the task ends, so
        // preparePreview() stays blocked until checkPreparations() has compared the restoration.
        m_previewRestorations.insert_or_assign(target, restoration);
        m_previewSubmitted.insert(target);
        const MediaSource* source = mediaSource(*record);
        if (source && source->kind == MediaKind::image && m_host.media.adoptPreview)
            m_host.media.adoptPreview(source->asset, *preview);
        endTask(target, id);
        return;
    }
    // The renderer refused (the view may be closing): offer it again shortly.
    if (!m_host.timers) {
        endTask(target, id);
        return;
    }
    // The task entry stays in place with the same id during the wait, which keeps preparePreview()
    // from rendering the picture again. Offers repeat at this interval while the renderer refuses
    // and the checks above still pass.
    m_previewTasks[target].retry = m_host.timers->after(publishRetry, *m_host.mainQueue,
        [weak = weak_from_this(), target, id, viewer, restoration, preview = std::move(preview)]() mutable {
        if (const auto self = weak.lock())
            self->publish(target, id, viewer, restoration, std::move(preview));
    });
}

// Renders still running find no task entry afterwards and stop at taskCurrent(). Preparations,
// errors, dirty marks and restorations are left as they are, so previewRestoration() still
// answers.
void VisibleContent::finish()
{
    m_targets.clear();
    m_visible.clear();
    for (auto& [target, task] : m_previewTasks) {
        task.cancelled = true;
        task.retry.cancel();
    }
    m_previewTasks.clear();
    m_cachedMedia.clear();
}

// Unlike forget(), this keeps the dirty mark, the error and the restoration, so the viewer's last
// rendered position outlives the viewer.
bool VisibleContent::retirePreview(const FrameTarget& target)
{
    bool preparing = m_preparation.erase(target) != 0;
    if (const auto found = m_previewTasks.find(target); found != m_previewTasks.end()) {
        found->second.retry.cancel();
        m_previewTasks.erase(found);
        preparing = true;
    }
    m_previewSubmitted.erase(target);
    return preparing;
}

std::optional<ViewerRestoration> VisibleContent::previewRestoration(const FrameTarget& target) const
{
    const auto found = m_previewRestorations.find(target);
    return found == m_previewRestorations.end() ? std::nullopt : std::optional(found->second);
}

// The frame may stay in m_targets until the next report; walk() passes over it once its record is
// gone.
void VisibleContent::forget(const FrameTarget& target)
{
    m_cachedMedia.erase(target);
    m_dirtyPreviews.erase(target);
    m_previewRestorations.erase(target);
    m_previewSubmitted.erase(target);
    m_mediaErrors.erase(target);
    m_preparation.erase(target);
    if (const auto found = m_previewTasks.find(target); found != m_previewTasks.end()) {
        found->second.retry.cancel();
        m_previewTasks.erase(found);
    }
}

} // namespace plenix::library
