#pragma once

#include "platform/Log.h"

#include <type_traits>

namespace plenix::sdk {

// Nothing may unwind into the framework's C frames: a failure inside the SDK
// or an app function behind one of its callbacks becomes the callback's
// plain answer (nothing, or the zero value: a refusal, the default, no
// window). Hand the framework guarded<&callback> instead of &callback.
template <auto Callback>
struct Guarded;

template <class Result, class... Arguments, Result (*Callback)(Arguments...)>
struct Guarded<Callback> {
    static Result call(Arguments... arguments) noexcept
    {
        try {
            return Callback(arguments...);
        } catch (...) {
            platform::Log("local.plenix.browser", "Activity").fault("A Chromium callback failed inside the client");
            if constexpr (!std::is_void_v<Result>)
                return Result {};
        }
    }
};

template <auto Callback>
constexpr auto guarded = &Guarded<Callback>::call;

} // namespace plenix::sdk
