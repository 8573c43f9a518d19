#pragma once

#include "renderer/lifecycle/PageEffect.h"
#include "renderer/lifecycle/PageTarget.h"

#include <cstdint>
#include <optional>

namespace plenix::lifecycle {

enum class PageState : std::uint8_t {
    LifecycleFailed, // a freeze or unfreeze failed or passed its deadline
    CreationFailed,
    Crashed,
    LoadFailed, // the load ended before the document was ready
    Loading,
    Active,
    Retained,
    Pausing,
    Paused,
    Resuming,
    Closing,
    Discarded,
};

// The code the C interface reports for a state; every failure reads the same to the bridge.
std::uint32_t stateCode(PageState state);

// A page the engine never made or whose renderer died: activating its target replaces it.
inline bool isDead(PageState state)
{
    return state == PageState::CreationFailed || state == PageState::Crashed;
}

enum class PageError : std::uint8_t {
    Exhausted,      // no page id, or no memory for the maps, is left
    QueueFull,      // the load queue already holds its limit
    OpenInProgress, // another page is being created
    Busy,           // the target's page or another page is closing, or a preview is already reserved
    NotAllowed,     // the page's state, focus or protections forbid it
    NoPage,         // no page or binding for the argument
};

// The status code of the C interface for an error.
std::uint32_t statusCode(PageError error);

// An outstanding freeze or unfreeze request.
struct PendingRequest {
    Token token = 0;
    Millis deadline = 0;
};

struct PageRecord {
    std::optional<PendingRequest> pending_request;
    PageTarget target;
    std::optional<Millis> background_since;
    std::optional<PageId> previous;
    std::optional<PageId> next;
    Millis last_activity = 0;
    std::uint32_t protections = 0;
    bool created = false;
    bool painted = false;
    bool eligible = true;
    PageState state = PageState::Loading;
    std::optional<PageState> state_before_closing;
};

// Protection bits the registry sets itself; every other reason is the caller's.
inline constexpr std::uint32_t kAdmittedProtection = 1u << 0;
inline constexpr std::uint32_t kFreezableProtection = 1u << 1; // the one reason that does not block a freeze
inline constexpr std::uint32_t kCloseRefusedProtection = 1u << 10;
inline constexpr std::uint32_t kLastProtectionReason = 11;

} // namespace plenix::lifecycle
