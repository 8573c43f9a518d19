// Admission of pages and the movement of input focus among them.
#include "renderer/lifecycle/Registry.h"

#include "renderer/lifecycle/Invariant.h"

#include <new>

namespace plenix::lifecycle {

namespace {

// Decides which page a target gets and which page holds focus, answering with a page id and the
// effects the caller must perform. reserve binds a target to a page without touching focus;
// activate builds on it and moves focus, taking it from the old page through clear_focus. While
// opening_ is set no further page can be created, so a refused target waits in the single
// pending_activation_ slot or in load_queue_, a map whose entries are linked in arrival order.
// resume_pending and service_requests retry what waits. Previews and private pages are tracked by
// id alone until adopt_preview gives a preview a record.
bool deferrable(PageError error)
{
    return error == PageError::OpenInProgress || error == PageError::Busy;
}

} // namespace

// Finds or makes the page for a target and leaves focus alone. The lookup comes before the
// opening_ check, so a target that already has a page is admitted even while another page is being
// created.
PageResult<Admission> Registry::reserve(const PageTarget& target, Millis now)
{
    if (const auto existing = bound(target)) {
        if (page(*existing)->state == PageState::Closing)
            return std::unexpected(PageError::Busy);
        // An empty effect list tells the caller that the page already exists and nothing needs
        // creating.
        return Admission {*existing, {}};
    }
    if (opening_)
        return std::unexpected(PageError::OpenInProgress);
    const auto id = allocate_id();
    if (!id)
        return std::unexpected(id.error());
    // A failed insertion leaves the id spent: ids are never handed out twice.
    if (!insert_record(*id, target, now))
        return std::unexpected(PageError::Exhausted);
    // Set only after the record is in place, so a failed insertion does not block later creations.
    // It stays set until created, closed or a CreationFailed report for this id clears it.
    opening_ = *id;
    return Admission {*id, {effect::Create {target, *id}}};
}

// Gives focus to the target's page, creating the page if the target has none. The effects put the
// old page's Deactivate ahead of whatever the new page needs.
PageResult<Admission> Registry::activate(const PageTarget& target, Millis now)
{
    const auto existing = bound(target);
    if (!existing) {
        // Reserving comes before clear_focus so that a refusal leaves the present focus and the
        // pending activation as they were.
        auto reservation = reserve(target, now);
        if (!reservation)
            return reservation;
        Effects effects = clear_focus(now, false);
        effects.insert(effects.end(), reservation->effects.begin(), reservation->effects.end());
        focus_ = reservation->page;
        return Admission {reservation->page, std::move(effects)};
    }

    const PageId id = *existing;
    PageRecord* current = record(id);
    if (current->state == PageState::Closing)
        return std::unexpected(PageError::Busy);
    // Repeating the call for the focused page is harmless: an Active page gets its Activate again,
    // while a page still on its way gets no effect and keeps its state and token.
    if (holds_focus(id)) {
        Effects effects;
        if (current->state == PageState::Active)
            effects.push_back(effect::Activate {id});
        return Admission {id, std::move(effects)};
    }

    Effects effects = clear_focus(now, false);
    touch(id);
    current->last_activity = now;
    switch (current->state) {
    case PageState::Active:
        effects.push_back(effect::Activate {id});
        break;
    case PageState::Retained:
        if (current->painted) {
            current->state = PageState::Active;
            effects.push_back(effect::Activate {id});
        } else {
            // Without a paint there is nothing to show, so the page goes back to Loading and
            // finish_document activates it once it has painted.
            current->state = PageState::Loading;
            effects.push_back(effect::Await {id, allocate_token()});
        }
        break;
    case PageState::Pausing:
    case PageState::Resuming:
        // Pausing and Resuming are entered together with a pending request, and navigation leaves
        // such pages alone, so a missing token here means broken bookkeeping.
        invariant(current->pending_request.has_value());
        // No second request is sent while one is in flight. Since focus_ is set below,
        // lifecycle_result sees the focus when the answer comes and then thaws or activates the
        // page.
        effects.push_back(effect::Await {id, current->pending_request->token});
        break;
    case PageState::Paused:
    case PageState::LifecycleFailed: {
        const Token token = allocate_token();
        current->state = PageState::Resuming;
        current->pending_request = PendingRequest {token, requestDeadline(now)};
        effects.push_back(effect::Resume {id, token});
        break;
    }
    case PageState::Discarded:
        current->state = PageState::Loading;
        break;
    // These states take focus without changing state. A dead page is not replaced here; request
    // does that by closing it first.
    case PageState::Loading:
    case PageState::CreationFailed:
    case PageState::Crashed:
    case PageState::LoadFailed:
    case PageState::Closing:
        break;
    }
    focus_ = id;
    return Admission {id, std::move(effects)};
}

PageResult<Admission> Registry::admit_frame(const PageTarget& target, bool foreground, Millis now)
{
    return foreground ? activate(target, now) : reserve(target, now);
}

PageResult<Admission> Registry::reserve_child(std::uint64_t key, Millis now)
{
    return activate(PageTarget::child(key), now);
}

// Takes focus from its holder and returns the Deactivate for it, or nothing if no page had focus.
// With abandon set, a focused page still Loading and not yet created is closed as well.
Effects Registry::clear_focus(Millis now, bool abandon)
{
    // Dropped even when nothing has focus, so a caller that wants a target to stay pending must
    // store it after this call.
    pending_activation_ = std::nullopt;
    if (!focus_)
        return {};
    const PageId id = *focus_;
    focus_ = std::nullopt;
    if (PageRecord* focused = record(id)) {
        // Idle time is counted from the loss of focus, not from when the page gained it.
        focused->last_activity = now;
        if (abandon && focused->state == PageState::Loading && !focused->created) {
            // The one close allowed beside another: the page never existed in the engine.
            ++closing_;
            focused->state_before_closing = PageState::Loading;
            focused->state = PageState::Closing;
            return {effect::Deactivate {id}, effect::Close {id, CloseReason::Abandoned}};
        }
        // Only Active changes here. A page caught in Pausing or Resuming keeps its state and
        // token, and lifecycle_result later settles it as an unfocused page.
        if (focused->state == PageState::Active)
            focused->state = PageState::Retained;
    }
    return {effect::Deactivate {id}};
}

Effects Registry::resign(PageId page, Millis now)
{
    // A late resign from a page that has already lost focus must not take it from the present
    // holder.
    if (!holds_focus(page))
        return {};
    return clear_focus(now, false);
}

// Like activate, but remembers the target when it cannot be served yet and replaces a dead page.
// Page id 0 in the result means that no page is admitted yet and only the effects count.
PageResult<Admission> Registry::request(const PageTarget& target, Millis now)
{
    if (const auto existing = bound(target); existing && isDead(page(*existing)->state)) {
        // The close counts as explicit, so protections and focus do not stop it, but another close
        // in progress does, and then nothing is left pending.
        auto release_effects = release(*existing, true);
        if (!release_effects)
            return std::unexpected(release_effects.error());
        // The replacement is made once the dead page is reported closed.
        pending_activation_ = target;
        return Admission {0, std::move(*release_effects)};
    }
    auto activation = activate(target, now);
    if (activation || !deferrable(activation.error()))
        return activation;
    Effects effects = clear_focus(now, false);
    // Must follow clear_focus, which empties this slot.
    pending_activation_ = target;
    // The target stays pending either way. The error is returned only when no page lost focus,
    // since otherwise the Deactivate has to reach the caller.
    if (effects.empty())
        return std::unexpected(activation.error());
    return Admission {0, std::move(effects)};
}

// Thaws a paused page ahead of need without giving it focus, so on success lifecycle_result leaves
// it Retained unless focus has arrived meanwhile.
PageResult<Effects> Registry::promote(const PageTarget& target, Millis now)
{
    const auto existing = bound(target);
    if (!existing)
        return std::unexpected(PageError::NoPage);
    // One promotion runs at a time. Asking again for the same page succeeds with no effects, so no
    // second Resume is sent; another page is refused until promoted_ is cleared.
    if (promoted_) {
        if (*promoted_ != *existing)
            return std::unexpected(PageError::OpenInProgress);
        return Effects {};
    }
    PageRecord* current = record(*existing);
    switch (current->state) {
    case PageState::Active:
    case PageState::Retained:
        return Effects {};
    case PageState::Paused: {
        const Token token = allocate_token();
        promoted_ = *existing;
        current->state = PageState::Resuming;
        current->pending_request = PendingRequest {token, requestDeadline(now)};
        current->last_activity = now;
        return Effects {effect::Resume {*existing, token}};
    }
    default:
        return std::unexpected(PageError::NotAllowed);
    }
}

void Registry::enqueue(const PageTarget& target)
{
    // The entry is inserted before any link changes, so running out of memory here leaves the
    // queue intact for load to report Exhausted.
    load_queue_.emplace(target, QueueLinks {queue_tail_, std::nullopt});
    if (queue_tail_)
        load_queue_.find(*queue_tail_)->second.next = target;
    else
        queue_head_ = target;
    queue_tail_ = target;
}

// Activates the target or queues it. Unlike request, a refusal leaves the focus where it is.
PageResult<Admission> Registry::load(const PageTarget& target, Millis now)
{
    auto activation = activate(target, now);
    if (activation) {
        cancel_load(target);
        return activation;
    }
    if (!deferrable(activation.error()))
        return activation;
    // A target already queued keeps its place, and the size limit is not applied to it.
    if (!queued(target)) {
        if (load_queue_.size() >= kLoadQueueLimit)
            return std::unexpected(PageError::QueueFull);
        try {
            enqueue(target);
        } catch (const std::bad_alloc&) {
            return std::unexpected(PageError::Exhausted);
        }
    }
    // The caller still receives the OpenInProgress or Busy error, although the target is now
    // queued.
    return activation;
}

void Registry::cancel_load(const PageTarget& target)
{
    if (pending_activation_ == target)
        pending_activation_ = std::nullopt;
    const auto it = load_queue_.find(target);
    if (it == load_queue_.end())
        return;
    // Copied because the erase destroys the entry. With A, B, C queued, removing B sets A's next
    // to C and C's previous to A; removing an end moves the head or tail instead.
    const QueueLinks links = it->second;
    load_queue_.erase(it);
    if (links.previous)
        load_queue_.find(*links.previous)->second.next = links.next;
    else
        queue_head_ = links.next;
    if (links.next)
        load_queue_.find(*links.next)->second.previous = links.previous;
    else
        queue_tail_ = links.previous;
}

void Registry::cancel_loads()
{
    load_queue_.clear();
    queue_head_ = std::nullopt;
    queue_tail_ = std::nullopt;
    pending_activation_ = std::nullopt;
}

Effects Registry::resume_pending(Millis now)
{
    if (!pending_activation_)
        return {};
    const PageTarget target = *pending_activation_;
    // Emptied before the attempt. If it fails for lack of resources the target is dropped and
    // reported as Waiting; after other errors it is put back for the next call.
    pending_activation_ = std::nullopt;
    auto activation = activate(target, now);
    if (activation)
        return std::move(activation->effects);
    if (activation.error() == PageError::Exhausted)
        return {effect::Waiting {target}};
    pending_activation_ = target;
    return {};
}

// Serves at most one waiting target with effects per call: first the pending activation, then the
// preferred target, then the queue in order. Only the preferred target is activated from the
// queue; the others are merely reserved. foreground_only keeps the call from going on to the rest
// of the queue.
Effects Registry::service_requests(Millis now, std::optional<PageTarget> preferred, bool foreground_only)
{
    if (opening_)
        return {};
    if (pending_activation_) {
        const PageTarget target = *pending_activation_;
        pending_activation_ = std::nullopt;
        auto activation = activate(target, now);
        // A success without effects gives the caller nothing to do, so the call goes on to the
        // queue.
        if (activation && !activation->effects.empty())
            return std::move(activation->effects);
        if (!activation) {
            if (activation.error() == PageError::Exhausted)
                return {effect::Waiting {target}};
            pending_activation_ = target;
        }
    }

    // A preferred target counts only if it is actually queued.
    const bool counts = preferred && queued(*preferred);
    if (!counts && foreground_only)
        return {};
    std::optional<PageTarget> candidate = counts ? preferred : queue_head_;
    while (candidate) {
        // A copy, because cancel_load erases the queue entry and the target is still needed for
        // the Waiting effect.
        const PageTarget target = *candidate;
        const bool is_preferred = counts && target == *preferred;
        auto result = is_preferred ? activate(target, now) : reserve(target, now);
        if (result) {
            cancel_load(target);
            return std::move(result->effects);
        }
        switch (result.error()) {
        case PageError::Busy:
            // This target's page is closing, so it keeps its place and the next one gets a try.
            break;
        case PageError::OpenInProgress:
            return {};
        default:
            cancel_load(target);
            return {effect::Waiting {target}};
        }
        if (is_preferred)
            candidate = foreground_only ? std::nullopt : queue_head_;
        else
            candidate = load_queue_.find(target)->second.next;
        // The preferred target had its turn first.
        if (counts && candidate && *candidate == *preferred)
            candidate = load_queue_.find(*candidate)->second.next;
    }
    return {};
}

// Hands out an id without a record. Only one preview can be reserved at a time; parking, keeping,
// releasing or adopting it frees the slot.
PageResult<PageId> Registry::reserve_preview()
{
    if (reserved_preview_)
        return std::unexpected(PageError::Busy);
    if (opening_)
        return std::unexpected(PageError::OpenInProgress);
    const auto id = allocate_id();
    if (id)
        reserved_preview_ = *id;
    return id;
}

bool Registry::park_preview(PageId id)
{
    if (reserved_preview_ != id)
        return false;
    reserved_preview_ = std::nullopt;
    return parked_previews_.insert(id).second;
}

bool Registry::keep_private_preview(PageId id)
{
    if (reserved_preview_ != id)
        return false;
    reserved_preview_ = std::nullopt;
    return private_pages_.insert(id).second;
}

void Registry::release_preview(PageId id)
{
    parked_previews_.erase(id);
    if (reserved_preview_ == id)
        reserved_preview_ = std::nullopt;
}

// Turns a reserved or parked preview into the target's page under its existing id. Empty effects
// mean nothing was adopted: the target already has a page, the id is no known preview, or the
// insertion failed.
Effects Registry::adopt_preview(PageId id, const PageTarget& target, Millis now)
{
    if (bound(target))
        return {};
    const bool reserved = reserved_preview_ == id;
    if (!reserved && !parked_previews_.contains(id))
        return {};
    if (!insert_record(id, target, now))
        return {};
    // The preview is forgotten only after its record exists, so a failed insertion leaves it
    // reserved or parked.
    parked_previews_.erase(id);
    if (reserved)
        reserved_preview_ = std::nullopt;
    return {effect::Create {target, id}};
}

PageResult<PageId> Registry::reserve_private()
{
    if (opening_)
        return std::unexpected(PageError::OpenInProgress);
    const auto id = allocate_id();
    if (!id)
        return id;
    try {
        private_pages_.insert(*id);
    } catch (const std::bad_alloc&) {
        return std::unexpected(PageError::Exhausted);
    }
    return id;
}

void Registry::release_private(PageId id)
{
    private_pages_.erase(id);
}

} // namespace plenix::lifecycle
