/*
 * Keeps the registry's basic bookkeeping: records by page id, bindings from target to page, and a
 * recency list running through the records from least to most recently touched. A new page takes
 * an id from allocate_id, then insert_record stores record and binding and has touch append it to
 * the list. The links are page ids rather than pointers, so each step looks its neighbour up in
 * pages_. The two functions at the top turn states and errors into the numbers the C interface
 * reports.
 */
#include "renderer/lifecycle/Registry.h"

#include "renderer/lifecycle/Invariant.h"

#include <limits>
#include <new>

namespace plenix::lifecycle {

// The four failure states share code 8, so a caller cannot tell a crash from a failed load. With
// no default label, compilers can warn about an unhandled state.
std::uint32_t stateCode(PageState state)
{
    switch (state) {
    case PageState::LifecycleFailed:
    case PageState::CreationFailed:
    case PageState::Crashed:
    case PageState::LoadFailed:
        return 8;
    case PageState::Loading:
        return 1;
    case PageState::Active:
        return 2;
    case PageState::Retained:
        return 3;
    case PageState::Pausing:
        return 4;
    case PageState::Paused:
        return 5;
    case PageState::Resuming:
        return 6;
    case PageState::Closing:
        return 7;
    case PageState::Discarded:
        return 9;
    }
    return 0;
}

std::uint32_t statusCode(PageError error)
{
    switch (error) {
    case PageError::Exhausted:
        return 2;
    case PageError::QueueFull:
        return 6;
    case PageError::OpenInProgress:
        return 4;
    case PageError::Busy:
        return 5;
    case PageError::NotAllowed:
        return 7;
    case PageError::NoPage:
        return 8;
    }
    return 0;
}

const PageRecord* Registry::page(PageId id) const
{
    const auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : &it->second;
}

PageRecord* Registry::record(PageId id)
{
    const auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : &it->second;
}

std::optional<PageId> Registry::bound(const PageTarget& target) const
{
    const auto it = bindings_.find(target);
    if (it == bindings_.end())
        return std::nullopt;
    return it->second;
}

bool Registry::queued(const PageTarget& target) const
{
    return load_queue_.contains(target);
}

std::size_t Registry::residents() const
{
    return pages_.size() + parked_previews_.size() + private_pages_.size() + (reserved_preview_ ? 1 : 0);
}

// Incrementing first makes 1 the first id and keeps 0 free to mean no page. At the maximum it
// fails, as wrapping would hand out 0 and then ids already used.
PageResult<PageId> Registry::allocate_id()
{
    if (next_page_id_ == std::numeric_limits<std::uint64_t>::max())
        return std::unexpected(PageError::Exhausted);
    return ++next_page_id_;
}

PageRecord Registry::new_record(const PageTarget& target, Millis now) const
{
    PageRecord fresh;
    fresh.target = target;
    // Only a frame of a plenix other than the selected one starts as background. Children, and all
    // pages while nothing is selected, do not.
    if (selected_plenix_ && target.isFrame() && target.first != *selected_plenix_)
        fresh.background_since = now;
    fresh.last_activity = now;
    fresh.protections = kAdmittedProtection;
    return fresh;
}

bool Registry::insert_record(PageId id, const PageTarget& target, Millis now)
{
    bool recorded = false;
    try {
        pages_.emplace(id, new_record(target, now));
        recorded = true;
        bindings_.emplace(target, id);
    } catch (const std::bad_alloc&) {
        // The flag tells which insertion threw: a record without its binding must be taken out
        // again.
        if (recorded)
            pages_.erase(id);
        return false;
    }
    touch(id);
    return true;
}

void Registry::touch(PageId id)
{
    if (recency_tail_ == id)
        return;
    // A new record passes through here too; having no links, it leaves the list unchanged.
    unlink(id);
    PageRecord* moved = record(id);
    invariant(moved != nullptr);
    moved->previous = recency_tail_;
    moved->next = std::nullopt;
    if (recency_tail_)
        record(*recency_tail_)->next = id;
    else
        recency_head_ = id;
    recency_tail_ = id;
}

void Registry::unlink(PageId id)
{
    PageRecord* gone = record(id);
    invariant(gone != nullptr);
    // The scan cursor moves on before the links are cleared, or a running scan would lose its
    // place.
    if (scan_cursor_ == id)
        scan_cursor_ = gone->next;
    if (gone->previous)
        record(*gone->previous)->next = gone->next;
    else if (recency_head_ == id)
        recency_head_ = gone->next;
    if (gone->next)
        record(*gone->next)->previous = gone->previous;
    else if (recency_tail_ == id)
        recency_tail_ = gone->previous;
    gone->previous = std::nullopt;
    gone->next = std::nullopt;
}

} // namespace plenix::lifecycle
