#pragma once

#include "renderer/lifecycle/PageTarget.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace plenix::lifecycle {

using PageId = std::uint64_t;
using Token = std::uint64_t;
using Millis = std::uint64_t;

// Values cross the C interface as the detail of a Close effect: never renumber.
enum class CloseReason : std::uint8_t {
    Automatic = 0, // issued by maintenance
    Explicit = 1,  // asked for by the caller
    Abandoned = 2, // a focused page whose engine page was never created lost focus
};

// What the registry asks its caller to do; the caller performs effects in the order returned.
namespace effect {
struct Create {
    PageTarget target;
    PageId page;
};
struct Waiting {
    PageTarget target;
};
struct Activate {
    PageId page;
};
struct Deactivate {
    PageId page;
};
struct Close {
    PageId page;
    CloseReason reason;
};
struct Resume {
    PageId page;
    Token token;
};
struct Pause {
    PageId page;
    Token token;
};
struct Await {
    PageId page;
    Token token;
};
} // namespace effect

using PageEffect = std::variant<effect::Create, effect::Waiting, effect::Activate, effect::Deactivate, effect::Close,
    effect::Resume, effect::Pause, effect::Await>;

using Effects = std::vector<PageEffect>;

} // namespace plenix::lifecycle
