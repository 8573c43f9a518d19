// The pages_ exports: the native page bridge drives one registry per window through them.
#include "renderer/capi/Guarded.h"
#include "renderer/capi/plenix.h"

#include "renderer/lifecycle/EffectQueue.h"
#include "renderer/lifecycle/Registry.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <type_traits>

using plenix::lifecycle::CloseReason;
using plenix::lifecycle::Effects;
using plenix::lifecycle::PageEffect;
using plenix::lifecycle::PageError;
using plenix::lifecycle::PageId;
using plenix::lifecycle::PageState;
using plenix::lifecycle::PageTarget;
using plenix::lifecycle::Registry;
using plenix::lifecycle::statusCode;
namespace effect = plenix::lifecycle::effect;
using plenix::capi::guarded;

// Pairs the registry with the effects it has decided on but the caller has not yet fetched.
// Commands push what the registry returns, and pages_next_effect takes it out one record at a
// time. Until the queue is empty, gated() makes the commands that test it turn the caller away
// without touching the registry.
struct PageRegistry {
    Registry registry;
    plenix::lifecycle::EffectQueue effects;

    // The caller performs every queued effect before its next command.
    bool gated() const { return !effects.empty(); }
};

namespace {

PageReservation reservation(PageId page, std::uint32_t status)
{
    return PageReservation {page, status};
}

// A child has no plenix handle, so its key travels in the frame field with plenix 0: child(42)
// becomes plenix 0, frame 42. pages_activate reads the same convention in reverse.
void writeTarget(PageEffectRecord& out, const PageTarget& target)
{
    out.plenix = target.isFrame() ? target.first : 0;
    out.frame = target.isFrame() ? target.second : target.first;
}

// Flattens the effect variant into one fixed C record. The record starts zeroed, so fields a kind
// does not use read as 0; a Waiting effect, for instance, carries a target but no page. A kind
// added to the variant needs its own branch here, since without one its record equals the empty
// one that pages_next_effect returns when nothing is left.
PageEffectRecord describe(const PageEffect& effect)
{
    PageEffectRecord out {};
    std::visit(
        [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // The branches must be if constexpr: each reads members that the other effect types need
        // not have, and only the discarded branches of a constexpr test are left uninstantiated.
        if constexpr (std::is_same_v<E, effect::Create>) {
            out.kind = PageEffectCreate;
            out.page = e.page;
            writeTarget(out, e.target);
        } else if constexpr (std::is_same_v<E, effect::Waiting>) {
            out.kind = PageEffectWaiting;
            writeTarget(out, e.target);
        } else if constexpr (std::is_same_v<E, effect::Activate>) {
            out.kind = PageEffectActivate;
            out.page = e.page;
        } else if constexpr (std::is_same_v<E, effect::Deactivate>) {
            out.kind = PageEffectDeactivate;
            out.page = e.page;
        } else if constexpr (std::is_same_v<E, effect::Close>) {
            out.kind = PageEffectClose;
            out.page = e.page;
            out.detail = static_cast<std::uint32_t>(e.reason);
        } else if constexpr (std::is_same_v<E, effect::Resume>) {
            out.kind = PageEffectResume;
            out.page = e.page;
            out.token = e.token;
        } else if constexpr (std::is_same_v<E, effect::Pause>) {
            out.kind = PageEffectPause;
            out.page = e.page;
            out.token = e.token;
        } else if constexpr (std::is_same_v<E, effect::Await>) {
            out.kind = PageEffectAwait;
            out.page = e.page;
            out.token = e.token;
        }
        },
        effect);
    return out;
}

// Queues the effects of a successful admission and reports it as a reservation.
PageReservation admitted(PageRegistry& handle,
    const plenix::lifecycle::PageResult<plenix::lifecycle::Admission>& result)
{
    if (!result)
        return reservation(0, statusCode(result.error()));
    // Effects are queued even when the page is 0, which is a deferred activation and still reports
    // PageStatusDone. Page 0 alone therefore does not tell a deferral from a failure; the status
    // does.
    handle.effects.pushAll(result->effects);
    return reservation(result->page, PageStatusDone);
}

// Counterpart of admitted for previews and private pages. Reserving one yields just an id, so
// there is no handle parameter and nothing to queue.
PageReservation sideSlot(const plenix::lifecycle::PageResult<PageId>& result)
{
    if (!result)
        return reservation(0, statusCode(result.error()));
    return reservation(*result, PageStatusDone);
}

// Routes one event to the registry and queues what comes back. It returns 1 when the event was
// passed on and 0 when the registry turned it down or the code is unknown. The meaning of flag
// depends on the code: painted for DocumentReady, an explicit close for Close, success for
// LifecycleResult.
std::uint32_t applyEvent(PageRegistry& handle, std::uint32_t code, PageId page, std::uint64_t token, bool flag,
    std::uint64_t now)
{
    Registry& registry = handle.registry;
    switch (code) {
    case PageEventCreated:
        registry.created(page);
        return 1;
    case PageEventDocumentReady:
        // finish_document returns plain effects and has no way to signal a refusal, so the
        // question is asked first and a refused report changes nothing.
        if (!registry.can_finish(page, flag))
            return 0;
        handle.effects.pushAll(registry.finish_document(page, flag));
        return 1;
    case PageEventDeactivate:
        // The page argument is ignored here and for ResignFocus, as both act on whatever holds the
        // focus. They differ in the abandon argument of clear_focus: true here, false there.
        handle.effects.pushAll(registry.deactivate(now));
        return 1;
    case PageEventClosed:
        registry.closed(page);
        // The close is recorded first so that resume_pending works on the registry as it stands
        // afterwards; the other way round it would still see the page as closing.
        handle.effects.pushAll(registry.resume_pending(now));
        return 1;
    case PageEventClose: {
        const auto effects = registry.release(page, flag);
        if (!effects)
            return 0;
        handle.effects.pushAll(*effects);
        return 1;
    }
    case PageEventLifecycleResult: {
        // The token ties the answer to one request. With a token that is no longer pending the
        // result is empty, and the caller gets 0 with the registry unchanged.
        const auto effects = registry.lifecycle_result(page, token, flag, now);
        if (!effects)
            return 0;
        handle.effects.pushAll(*effects);
        return 1;
    }
    case PageEventNavigation:
        registry.navigation(page);
        return 1;
    case PageEventCrashed:
        handle.effects.pushAll(registry.failed(page, PageState::Crashed));
        return 1;
    case PageEventCreationFailed:
        handle.effects.pushAll(registry.failed(page, PageState::CreationFailed));
        return 1;
    case PageEventResign:
        handle.effects.pushAll(registry.resign(page, now));
        return 1;
    case PageEventResignFocus:
        handle.effects.pushAll(registry.resign_focus(now));
        return 1;
    case PageEventLoadFailed:
        handle.effects.pushAll(registry.failed(page, PageState::LoadFailed));
        return 1;
    case PageEventDiscarded:
        registry.discarded(page);
        return 1;
    default:
        return 0;
    }
}

} // namespace

extern "C" {

PageRegistry* pages_create(void)
{
    return guarded<PageRegistry*>(nullptr, [] { return new PageRegistry(); });
}

// Effects still queued are dropped with the handle. Null is accepted, because delete ignores it.
void pages_destroy(PageRegistry* registry)
{
    delete registry;
}

// Produces no effects, so it needs no gate. The selection also decides whether records created
// later start out as background pages, see Registry::new_record.
void pages_select_plenix(PageRegistry* registry, uint64_t plenix, uint64_t now, uint64_t idle_ms)
{
    if (!registry)
        return;
    registry->registry.select_plenix(plenix, now, idle_ms);
}

PageReservation pages_admit_frame(PageRegistry* registry, uint64_t plenix, uint64_t frame, bool foreground,
    uint64_t now)
{
    if (!registry)
        return reservation(0, PageStatusRefused);
    // The gate is tested before the ids, so a zero id sent while effects are waiting gets
    // EffectsWaiting and is reported as Refused only once the queue is drained.
    if (registry->gated())
        return reservation(0, PageStatusEffectsWaiting);
    if (plenix == 0 || frame == 0)
        return reservation(0, PageStatusRefused);
    return guarded(reservation(0, PageStatusExhausted), [&] {
        return admitted(*registry, registry->registry.admit_frame(PageTarget::frame(plenix, frame), foreground, now));
    });
}

// Hands back the status alone. The page id is dropped, while the effects of the reservation are
// queued as usual.
uint32_t pages_prepare(PageRegistry* registry, uint64_t plenix, uint64_t frame, uint64_t now)
{
    if (!registry)
        return PageStatusRefused;
    return guarded<std::uint32_t>(PageStatusExhausted, [&] {
        return static_cast<std::uint32_t>(
            admitted(*registry, registry->registry.reserve(PageTarget::frame(plenix, frame), now)).status);
    });
}

// Returns the page, or 0 for a null handle, waiting effects, an error or a deferred activation. A
// caller that needs to tell these apart cannot do so from the return value.
uint64_t pages_activate(PageRegistry* registry, uint64_t plenix, uint64_t frame, uint64_t now)
{
    if (!registry || registry->gated())
        return 0;
    // Plenix 0 selects a child target, with frame holding its key: (0, 42) asks for child 42, (7,
    // 42) for frame 42 of plenix 7.
    const PageTarget target = plenix != 0 ? PageTarget::frame(plenix, frame) : PageTarget::child(frame);
    return guarded<std::uint64_t>(0, [&] { return admitted(*registry, registry->registry.request(target, now)).page; });
}

uint64_t pages_reserve_child(PageRegistry* registry, uint64_t key, uint64_t now)
{
    if (!registry || registry->gated())
        return 0;
    return guarded<std::uint64_t>(0,
        [&] { return admitted(*registry, registry->registry.reserve_child(key, now)).page; });
}

// Same shape as pages_prepare but through the registry's load path, so a full load queue can come
// back as the QueueFull code.
uint32_t pages_load(PageRegistry* registry, uint64_t plenix, uint64_t frame, uint64_t now)
{
    if (!registry)
        return PageStatusRefused;
    return guarded<std::uint32_t>(PageStatusExhausted, [&] {
        return static_cast<std::uint32_t>(
            admitted(*registry, registry->registry.load(PageTarget::frame(plenix, frame), now)).status);
    });
}

void pages_cancel_load(PageRegistry* registry, uint64_t plenix, uint64_t frame)
{
    if (registry)
        registry->registry.cancel_load(PageTarget::frame(plenix, frame));
}

void pages_cancel_loads(PageRegistry* registry)
{
    if (registry)
        registry->registry.cancel_loads();
}

uint32_t pages_queued(const PageRegistry* registry)
{
    if (!registry)
        return 0;
    return static_cast<std::uint32_t>(registry->registry.queuedCount());
}

// Explains why a queued load has not started: OpenInProgress while some page is opening, Busy
// otherwise. Refused means that the target is not in the load queue at all.
uint32_t pages_waiting(const PageRegistry* registry, uint64_t plenix, uint64_t frame)
{
    if (!registry || !registry->registry.queued(PageTarget::frame(plenix, frame)))
        return PageStatusRefused;
    return registry->registry.isOpening() ? PageStatusOpenInProgress : PageStatusBusy;
}

void pages_service_requests(PageRegistry* registry, uint64_t now, uint64_t plenix, uint64_t frame, bool foreground_only)
{
    if (!registry || registry->gated())
        return;
    // Frame 0 means no preference, and the optional then stays empty instead of naming a target
    // that cannot exist.
    std::optional<PageTarget> preferred;
    if (frame != 0)
        preferred = PageTarget::frame(plenix, frame);
    guarded([&] { registry->effects.pushAll(registry->registry.service_requests(now, preferred, foreground_only)); });
}

uint64_t pages_promote(PageRegistry* registry, uint64_t plenix, uint64_t frame, uint64_t now)
{
    if (!registry || registry->gated())
        return 0;
    const PageTarget target = PageTarget::frame(plenix, frame);
    return guarded<std::uint64_t>(0, [&]() -> std::uint64_t {
        const auto effects = registry->registry.promote(target, now);
        if (!effects)
            return 0;
        registry->effects.pushAll(*effects);
        // promote returns effects but no page id, so the binding is looked up afterwards. The
        // result is 0 when the target has no page bound even then.
        return registry->registry.bound(target).value_or(0);
    });
}

uint32_t pages_event(PageRegistry* registry, uint32_t code, uint64_t page, uint64_t token, bool flag, uint64_t now)
{
    // An event that arrives while effects are waiting is neither applied nor stored. The caller
    // gets 0 and has to send it again after draining the queue.
    if (!registry || registry->gated())
        return 0;
    return guarded<std::uint32_t>(0, [&] { return applyEvent(*registry, code, page, token, flag, now); });
}

// Runs one maintenance step and returns 1 when the caller should tick again. While effects are
// waiting no step is run.
uint32_t pages_tick(PageRegistry* registry, uint64_t now, uint64_t grace_ms, bool critical, bool close_allowed)
{
    if (!registry)
        return 0;
    // Work remains as long as the caller has not performed what it was already given.
    if (registry->gated())
        return 1;
    return guarded<std::uint32_t>(0, [&]() -> std::uint32_t {
        auto step = registry->registry.maintain(now, grace_ms, critical, close_allowed);
        registry->effects.pushAll(step.effects);
        return step.more_work ? 1 : 0;
    });
}

// Popping is what lifts the gate: callers fetch until they get an all-zero record, and then
// commands are accepted again.
PageEffectRecord pages_next_effect(PageRegistry* registry)
{
    if (!registry)
        return PageEffectRecord {};
    const auto taken = registry->effects.pop();
    return taken ? describe(*taken) : PageEffectRecord {};
}

// Takes a snapshot without changing anything. A target with no page leaves page, state and
// protections at 0; stateCode gives each listed state a nonzero number, so state 0 can stand for
// no page.
PageStatus pages_status(const PageRegistry* registry, uint64_t plenix, uint64_t frame)
{
    PageStatus status {};
    if (!registry)
        return status;
    const Registry& model = registry->registry;
    // The count is clamped before it is narrowed; a plain cast would turn 4294967296 residents
    // into 0.
    status.residents =
        static_cast<std::uint32_t>(std::min<std::size_t>(model.residents(), std::numeric_limits<std::uint32_t>::max()));
    if (const auto page = model.bound(PageTarget::frame(plenix, frame))) {
        // Dereferenced without a null check, which relies on a binding always naming an existing
        // record. insert_record adds the two together for that reason, and removal has to keep
        // them paired.
        const auto* record = model.page(*page);
        status.page = *page;
        status.state = plenix::lifecycle::stateCode(record->state);
        status.protections = record->protections;
    }
    return status;
}

void pages_protect(PageRegistry* registry, uint64_t page, uint32_t reason, bool on)
{
    // A reason above the last known one is dropped silently, so the registry receives only reasons
    // in its own range.
    if (registry && reason <= plenix::lifecycle::kLastProtectionReason)
        registry->registry.protect(page, reason, on);
}

void pages_allow_freeze(PageRegistry* registry, uint64_t page, bool allowed)
{
    if (registry)
        registry->registry.allow_freeze(page, allowed);
}

void pages_close_refused(PageRegistry* registry, uint64_t page)
{
    if (registry)
        registry->registry.close_refused(page);
}

// Reserves an id for a preview that has no record yet. The two early statuses separate a bad
// handle, which is final, from waiting effects, after which the caller can retry.
PageReservation pages_admit_preview(PageRegistry* registry)
{
    if (!registry)
        return reservation(0, PageStatusRefused);
    if (registry->gated())
        return reservation(0, PageStatusEffectsWaiting);
    return sideSlot(registry->registry.reserve_preview());
}

// Returns 1 if the registry parked the page. Parking yields no effects, so waiting ones do not
// block it.
uint32_t pages_park_preview(PageRegistry* registry, uint64_t page)
{
    if (!registry)
        return 0;
    return guarded<std::uint32_t>(0, [&] { return registry->registry.park_preview(page) ? 1u : 0u; });
}

void pages_release_preview(PageRegistry* registry, uint64_t page)
{
    if (registry)
        registry->registry.release_preview(page);
}

// Turns a preview into the page of a frame, which unlike parking queues effects and is therefore
// gated.
uint32_t pages_adopt_preview(PageRegistry* registry, uint64_t page, uint64_t plenix, uint64_t frame, uint64_t now)
{
    if (!registry || registry->gated() || plenix == 0 || frame == 0)
        return 0;
    return guarded<std::uint32_t>(0, [&]() -> std::uint32_t {
        const Effects effects = registry->registry.adopt_preview(page, PageTarget::frame(plenix, frame), now);
        // Adoption has no error value, so an empty effect list is read as a refusal.
        if (effects.empty())
            return 0;
        registry->effects.pushAll(effects);
        return 1;
    });
}

uint32_t pages_keep_private_preview(PageRegistry* registry, uint64_t page)
{
    if (!registry)
        return 0;
    return guarded<std::uint32_t>(0, [&] { return registry->registry.keep_private_preview(page) ? 1u : 0u; });
}

// Follows pages_admit_preview, but the id belongs to a private page and is given back through
// pages_release_private.
PageReservation pages_admit_private(PageRegistry* registry)
{
    if (!registry)
        return reservation(0, PageStatusRefused);
    if (registry->gated())
        return reservation(0, PageStatusEffectsWaiting);
    return sideSlot(registry->registry.reserve_private());
}

void pages_release_private(PageRegistry* registry, uint64_t page)
{
    if (registry)
        registry->registry.release_private(page);
}

} // extern "C"
