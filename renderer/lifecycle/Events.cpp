// What the registry learns about its pages, and the freezes and closes it issues on its own.
#include "renderer/lifecycle/Registry.h"

#include "renderer/lifecycle/Invariant.h"

#include <algorithm>

namespace plenix::lifecycle {

namespace {

// Moves page records through their states as the engine reports creation, painting, navigation,
// freezing, failure and closing, and picks pages to freeze or close when idle. Each freeze or thaw
// carries a token in pending_request, and lifecycle_result accepts only the matching answer.
// release marks a page Closing and counts it in closing_, until closed removes the record or
// close_refused brings the page back. maintain walks the recency list in slices across calls,
// fails overdue requests, and then issues at most one close or one freeze through release and
// pause.
bool freezeBlocked(const PageRecord& page)
{
    // Any bit besides kFreezableProtection blocks: protections 0b0010 leave 0, while 0b1010 leave
    // 0b1000.
    return (page.protections & ~kFreezableProtection) != 0;
}

} // namespace

void Registry::created(PageId id)
{
    if (PageRecord* page = record(id))
        page->created = true;
    // Lets the next creation start, even if the record is already gone.
    if (opening_ == id)
        opening_ = std::nullopt;
}

// Tells whether a finish report is worth passing to finish_document: the page is still Loading, or
// this is the first paint of a page in the background.
bool Registry::can_finish(PageId id, bool painted) const
{
    // A focused page is shown only once it has painted.
    if (!painted && holds_focus(id))
        return false;
    const PageRecord* current = page(id);
    if (!current)
        return false;
    if (current->state == PageState::Loading)
        return true;
    if (!painted || current->painted)
        return false;
    switch (current->state) {
    case PageState::Retained:
    case PageState::Pausing:
    case PageState::Paused:
    case PageState::Resuming:
        return true;
    default:
        return false;
    }
}

Effects Registry::finish_document(PageId id, bool painted)
{
    PageRecord* page = record(id);
    if (!page)
        return {};
    switch (page->state) {
    case PageState::Loading:
    case PageState::Active:
    case PageState::Retained:
    case PageState::Pausing:
    case PageState::Paused:
    case PageState::Resuming:
        break;
    default:
        return {};
    }
    // Once set, the flag survives later reports without a paint; navigation and discarded reset
    // it.
    page->painted = page->painted || painted;
    // Outside Loading only the paint is recorded. A page that paints while Resuming with focus is
    // thus activated by lifecycle_result.
    if (page->state != PageState::Loading)
        return {};
    if (!holds_focus(id)) {
        page->state = PageState::Retained;
        return {};
    }
    // The focused page stays Loading until a report with a paint arrives.
    if (!page->painted)
        return {};
    page->state = PageState::Active;
    return {effect::Activate {id}};
}

void Registry::navigation(PageId id)
{
    PageRecord* page = record(id);
    // A page with a request in flight keeps its state, because lifecycle_result needs to find
    // Pausing or Resuming when the answer comes.
    if (!page || page->state == PageState::Closing || page->pending_request)
        return;
    page->painted = false;
    page->state = PageState::Loading;
}

// Settles a freeze or thaw. No value means that the answer is stale or unknown; an empty list
// means that it was accepted and asks nothing of the caller.
std::optional<Effects> Registry::lifecycle_result(PageId id, Token token, bool success, Millis now)
{
    PageRecord* page = record(id);
    if (!page || !page->pending_request || page->pending_request->token != token)
        return std::nullopt;
    // Cleared first, so a repeated answer with the same token is ignored and a follow-up request
    // can take the slot.
    page->pending_request = std::nullopt;
    if (promoted_ == id)
        promoted_ = std::nullopt;

    const auto fail = [&] {
        // The page's execution state is unknown: keep it from automatic freezing and closing
        // until the caller clears the bit.
        page->state = PageState::LifecycleFailed;
        page->protections |= kAdmittedProtection;
        if (holds_focus(id))
            focus_ = std::nullopt;
    };

    Effects effects;
    switch (page->state) {
    case PageState::Pausing:
        if (!success) {
            fail();
            break;
        }
        page->state = PageState::Paused;
        if (holds_focus(id)) {
            // Focus arrived while the freeze was in flight: thaw it at once.
            const Token resume = allocate_token();
            page->state = PageState::Resuming;
            page->pending_request = PendingRequest {resume, requestDeadline(now)};
            effects.push_back(effect::Resume {id, resume});
        }
        break;
    case PageState::Resuming:
        // The resting state for a thawed page without focus; failure or focus replaces it below.
        page->state = PageState::Retained;
        if (!success) {
            fail();
            break;
        }
        if (holds_focus(id)) {
            if (page->painted) {
                page->state = PageState::Active;
                effects.push_back(effect::Activate {id});
            } else {
                // Thawed but never painted, so finish_document has to activate it later.
                page->state = PageState::Loading;
            }
        }
        break;
    default:
        break;
    }
    return effects;
}

// Puts the page in the failure state the caller names and takes its focus away.
Effects Registry::failed(PageId id, PageState state)
{
    if (state == PageState::CreationFailed && opening_ == id)
        opening_ = std::nullopt;
    if (promoted_ == id)
        promoted_ = std::nullopt;
    if (PageRecord* page = record(id)) {
        // The outcome of the close decides what becomes of the page, so a failure arriving
        // meanwhile must not overwrite Closing and upset the count in closing_.
        if (page->state == PageState::Closing)
            return {};
        page->state = state;
        page->pending_request = std::nullopt;
    }
    if (!holds_focus(id))
        return {};
    focus_ = std::nullopt;
    return {effect::Deactivate {id}};
}

// The page's content is gone but its record and binding stay, so a later activate can send it back
// to Loading.
void Registry::discarded(PageId id)
{
    PageRecord* page = record(id);
    if (!page || page->state == PageState::Closing)
        return;
    page->pending_request = std::nullopt;
    page->painted = false;
    page->state = PageState::Discarded;
    if (promoted_ == id)
        promoted_ = std::nullopt;
}

void Registry::closed(PageId id)
{
    if (promoted_ == id)
        promoted_ = std::nullopt;
    const auto it = pages_.find(id);
    if (it == pages_.end())
        return;
    // The recency links live in the record, so the page leaves the list before its record is
    // erased.
    unlink(id);
    // A page may go away without a close having been issued, and then it was never counted.
    if (it->second.state == PageState::Closing) {
        invariant(closing_ > 0);
        --closing_;
    }
    // The target is read from the record, so the binding has to go before the record does.
    bindings_.erase(it->second.target);
    pages_.erase(it);
    if (opening_ == id)
        opening_ = std::nullopt;
    if (focus_ == id)
        focus_ = std::nullopt;
}

// Starts closing a page. Its record and binding stay until closed is called, so reserve and
// activate answer Busy for its target in the meantime.
PageResult<Effects> Registry::release(PageId id, bool explicit_close)
{
    // One close at a time.
    if (closing_ != 0)
        return std::unexpected(PageError::Busy);
    PageRecord* page = record(id);
    if (!page)
        return std::unexpected(PageError::NoPage);
    if (page->state == PageState::Closing)
        return std::unexpected(PageError::Busy);
    // An automatic close respects protections and focus; an explicit one overrides both.
    if (!explicit_close && (page->protections != 0 || holds_focus(id)))
        return std::unexpected(PageError::NotAllowed);
    closing_ = 1;
    page->state_before_closing = page->state;
    // An answer to an earlier freeze or thaw no longer matches and cannot move the page out of
    // Closing.
    page->pending_request = std::nullopt;
    page->state = PageState::Closing;
    if (holds_focus(id))
        focus_ = std::nullopt;
    return Effects {effect::Deactivate {id},
        effect::Close {id, explicit_close ? CloseReason::Explicit : CloseReason::Automatic}};
}

void Registry::close_refused(PageId id)
{
    PageRecord* page = record(id);
    if (!page || page->state != PageState::Closing)
        return;
    invariant(closing_ > 0);
    --closing_;
    // Only Paused is restored as it was. Pausing and Resuming cannot be, since release dropped
    // their token.
    page->state = page->state_before_closing == PageState::Paused ? PageState::Paused : PageState::Retained;
    page->state_before_closing = std::nullopt;
    // Maintenance must not keep offering a close the page refuses.
    page->protections |= kCloseRefusedProtection;
}

void Registry::protect(PageId id, std::uint32_t reason, bool on)
{
    PageRecord* page = record(id);
    // Reasons above 11 are ignored, which also keeps the shift below within 32 bits.
    if (!page || reason > kLastProtectionReason)
        return;
    const std::uint32_t bit = 1u << reason;
    // Reason 3 is bit 8: switching it on turns protections 2 into 10, and switching it off gives 2
    // again.
    page->protections = on ? page->protections | bit : page->protections & ~bit;
}

void Registry::allow_freeze(PageId id, bool allowed)
{
    // Clearing this stops automatic retirement as well as freezing, since can_retire tests the
    // same flag.
    if (PageRecord* page = record(id))
        page->eligible = allowed;
}

void Registry::select_plenix(std::uint64_t plenix, Millis now, Millis idle_ms)
{
    // Updated before the early return, so a new idle limit applies even when the selection is
    // unchanged.
    background_idle_ms_ = idle_ms;
    if (selected_plenix_ == plenix)
        return;
    selected_plenix_ = plenix;
    for (auto& [id, page] : pages_) {
        if (!page.target.isFrame())
            continue;
        if (page.target.first == plenix)
            page.background_since = std::nullopt;
        else if (!page.background_since)
            page.background_since = now;
    }
}

// Tells whether maintenance may close the page: eligible, unprotected, Retained or Paused, and
// neither focused nor waited for by a pending activation or the load queue.
bool Registry::can_retire(PageId id, Millis now, Millis grace_ms, bool critical) const
{
    const PageRecord* page = this->page(id);
    if (!page || !page->eligible)
        return false;
    if (holds_focus(id) || pending_activation_ == page->target)
        return false;
    if (page->protections != 0 || queued(page->target))
        return false;
    if (page->state != PageState::Retained && page->state != PageState::Paused)
        return false;
    // Under pressure the grace period since the last activity is enough, even for a page that is
    // not in the background.
    if (critical && elapsed(now, page->last_activity) >= grace_ms)
        return true;
    // Counts from the later of the two times: with activity at 4000 and background since 9000, the
    // idle period starts at 9000. A page without background_since does not qualify this way.
    return page->background_since
        && elapsed(now, std::max(page->last_activity, *page->background_since)) >= background_idle_ms_;
}

// Starts a freeze of an unfocused Retained page. The returned token has to come back through
// lifecycle_result, or maintain fails the request after its deadline.
PageResult<Token> Registry::pause(PageId id, Millis now)
{
    PageRecord* page = record(id);
    if (!page)
        return std::unexpected(PageError::NoPage);
    if (page->state != PageState::Retained || !page->eligible || freezeBlocked(*page) || holds_focus(id))
        return std::unexpected(PageError::NotAllowed);
    const Token token = allocate_token();
    page->pending_request = PendingRequest {token, requestDeadline(now)};
    page->state = PageState::Pausing;
    return token;
}

// Runs one slice of the scan and acts on the candidates only once the whole list has been walked.
// The candidates are kept in members, so a scan can span several calls.
MaintenanceStep Registry::maintain(Millis now, Millis grace_ms, bool critical, bool allow_close)
{
    MaintenanceStep step;
    if (scan_remaining_ == 0) {
        scan_cursor_ = recency_head_;
        retire_background_ = retire_foreground_ = pause_candidate_ = std::nullopt;
        // Bounds the walk to the number of pages present when it starts.
        scan_remaining_ = pages_.size();
        if (scan_remaining_ == 0)
            return step;
    }

    for (std::size_t visited = 0; visited < kScanVisitLimit && scan_remaining_ > 0 && scan_cursor_; ++visited) {
        const PageId id = *scan_cursor_;
        PageRecord* page = record(id);
        invariant(page != nullptr);
        // Advanced before the page is handled, so the continue below cannot stall the scan.
        scan_cursor_ = page->next;
        --scan_remaining_;
        if (page->pending_request && now >= page->pending_request->deadline) {
            // An overdue request is settled as a failure. The token is the page's own, so the
            // result always has a value.
            auto late = lifecycle_result(id, page->pending_request->token, false, now);
            step.effects.insert(step.effects.end(), late->begin(), late->end());
            continue;
        }
        if (can_retire(id, now, grace_ms, critical)) {
            // The first match found is kept, and a background page is later preferred for closing.
            if (page->background_since && !retire_background_)
                retire_background_ = id;
            else if (!retire_foreground_)
                retire_foreground_ = id;
        }
        if (!pause_candidate_ && page->state == PageState::Retained && page->eligible && !freezeBlocked(*page)
            && !holds_focus(id) && elapsed(now, page->last_activity) >= grace_ms)
            pause_candidate_ = id;
    }
    if (scan_remaining_ > 0 && scan_cursor_) {
        // Effects from overdue requests go out now; the caller has to call again to finish the
        // scan.
        step.more_work = true;
        return step;
    }

    const auto retire_background = retire_background_;
    const auto retire_foreground = retire_foreground_;
    const auto pause_candidate = pause_candidate_;
    // Reset before acting, so the next call starts a fresh scan whatever happens below.
    scan_cursor_ = retire_background_ = retire_foreground_ = pause_candidate_ = std::nullopt;
    scan_remaining_ = 0;

    if (allow_close && closing_ == 0 && (retire_background || retire_foreground)) {
        const PageId retiring = retire_background ? *retire_background : *retire_foreground;
        // Checked again because focus, protections or activity may have changed since an earlier
        // slice chose the page.
        if (can_retire(retiring, now, grace_ms, critical)) {
            if (auto closing = release(retiring, false)) {
                step.effects.insert(step.effects.end(), closing->begin(), closing->end());
                return step;
            }
        }
    }
    if (pause_candidate) {
        // The page may have been closed since it was chosen. pause repeats the checks on state,
        // focus and protections, but not the one on the grace period.
        const PageRecord* candidate = page(*pause_candidate);
        if (candidate && elapsed(now, candidate->last_activity) >= grace_ms) {
            if (const auto token = pause(*pause_candidate, now))
                step.effects.push_back(effect::Pause {*pause_candidate, *token});
        }
    }
    return step;
}

} // namespace plenix::lifecycle
