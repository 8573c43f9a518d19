#pragma once

#include "renderer/lifecycle/PageEffect.h"
#include "renderer/lifecycle/PageRecord.h"
#include "renderer/lifecycle/PageTarget.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace plenix::lifecycle {

inline constexpr Millis kRequestDeadlineMs = 2'000;
inline constexpr Millis kDefaultBackgroundIdleMs = 300'000;
inline constexpr std::size_t kLoadQueueLimit = 32;
inline constexpr std::size_t kScanVisitLimit = 32;

// Saturates: a wrapped deadline would lie in the past and fail the request at once.
inline Millis requestDeadline(Millis now)
{
    const Millis limit = std::numeric_limits<Millis>::max();
    return now > limit - kRequestDeadlineMs ? limit : now + kRequestDeadlineMs;
}

// Time since t, or 0 when t lies after now.
inline Millis elapsed(Millis now, Millis t)
{
    return now >= t ? now - t : 0;
}

template <typename T>
using PageResult = std::expected<T, PageError>;

// A page id together with the effects that bring it about; page 0 when an activation was deferred.
struct Admission {
    PageId page = 0;
    Effects effects;
};

struct MaintenanceStep {
    Effects effects;
    bool more_work = false;
};

// The page lifecycle registry of one window. It owns no page and calls nothing: every change it
// wants comes back as effects for the caller to perform, whose outcomes the caller reports as events.
// It bounds the rate of change rather than the number of live pages: one page opening and one
// closing at a time, a short load queue, freezes after a grace time, closes after long idleness.
// No lock: confined to its owner's thread.
class Registry {
public:
    // Queries.
    const PageRecord* page(PageId id) const;
    std::optional<PageId> bound(const PageTarget& target) const;
    bool queued(const PageTarget& target) const;
    std::size_t queuedCount() const { return load_queue_.size(); }
    bool isOpening() const { return opening_.has_value(); }
    // Records, parked previews, private pages, and the reserved preview.
    std::size_t residents() const;

    // Admission and activation.
    PageResult<Admission> reserve(const PageTarget& target, Millis now);
    PageResult<Admission> activate(const PageTarget& target, Millis now);
    PageResult<Admission> admit_frame(const PageTarget& target, bool foreground, Millis now);
    PageResult<Admission> reserve_child(std::uint64_t key, Millis now);
    PageResult<Admission> request(const PageTarget& target, Millis now);
    PageResult<Effects> promote(const PageTarget& target, Millis now);
    Effects clear_focus(Millis now, bool abandon);
    Effects deactivate(Millis now) { return clear_focus(now, true); }
    Effects resign_focus(Millis now) { return clear_focus(now, false); }
    Effects resign(PageId page, Millis now);
    PageResult<Admission> load(const PageTarget& target, Millis now);
    void cancel_load(const PageTarget& target);
    void cancel_loads();
    Effects service_requests(Millis now, std::optional<PageTarget> preferred, bool foreground_only);
    Effects resume_pending(Millis now);

    // Previews and private pages: ids from the page counter, no record until a preview is adopted.
    PageResult<PageId> reserve_preview();
    bool park_preview(PageId id);
    bool keep_private_preview(PageId id);
    void release_preview(PageId id);
    Effects adopt_preview(PageId id, const PageTarget& target, Millis now);
    PageResult<PageId> reserve_private();
    void release_private(PageId id);

    // Events.
    void created(PageId page);
    bool can_finish(PageId page, bool painted) const;
    Effects finish_document(PageId page, bool painted);
    void navigation(PageId page);
    // Empty when the page has no pending request with this token; nothing changed then.
    std::optional<Effects> lifecycle_result(PageId page, Token token, bool success, Millis now);
    Effects failed(PageId page, PageState state);
    void discarded(PageId page);
    void closed(PageId page);
    PageResult<Effects> release(PageId page, bool explicit_close);
    void close_refused(PageId page);
    void protect(PageId page, std::uint32_t reason, bool on);
    void allow_freeze(PageId page, bool allowed);

    // Freezing and retirement.
    void select_plenix(std::uint64_t plenix, Millis now, Millis idle_ms);
    bool can_retire(PageId page, Millis now, Millis grace_ms, bool critical) const;
    PageResult<Token> pause(PageId page, Millis now);
    MaintenanceStep maintain(Millis now, Millis grace_ms, bool critical, bool allow_close);

private:
    struct QueueLinks {
        std::optional<PageTarget> previous;
        std::optional<PageTarget> next;
    };

    PageRecord* record(PageId id);
    PageResult<PageId> allocate_id();
    Token allocate_token() { return ++next_token_; }
    PageRecord new_record(const PageTarget& target, Millis now) const;
    // Inserts a record and its binding together, or neither when memory is short.
    bool insert_record(PageId id, const PageTarget& target, Millis now);
    void touch(PageId page);
    void unlink(PageId page);
    void enqueue(const PageTarget& target);
    bool holds_focus(PageId page) const { return focus_ == page; }

    std::optional<PageId> reserved_preview_;
    std::optional<PageId> opening_;
    std::optional<PageId> scan_cursor_;
    std::optional<PageId> retire_background_;
    std::optional<PageId> retire_foreground_;
    std::optional<PageId> pause_candidate_;
    std::size_t scan_remaining_ = 0;
    std::optional<PageId> focus_;
    std::optional<PageId> promoted_;
    std::optional<PageId> recency_head_;
    std::optional<PageId> recency_tail_;
    std::optional<std::uint64_t> selected_plenix_;
    std::optional<PageTarget> pending_activation_;
    std::optional<PageTarget> queue_head_;
    std::optional<PageTarget> queue_tail_;
    std::unordered_map<PageId, PageRecord> pages_;
    std::unordered_map<PageTarget, PageId, PageTargetHash> bindings_;
    std::unordered_set<PageId> parked_previews_;
    std::unordered_set<PageId> private_pages_;
    std::unordered_map<PageTarget, QueueLinks, PageTargetHash> load_queue_;
    std::uint64_t next_page_id_ = 0;
    std::uint64_t next_token_ = 0;
    std::uint64_t closing_ = 0;
    Millis background_idle_ms_ = kDefaultBackgroundIdleMs;
};

} // namespace plenix::lifecycle
