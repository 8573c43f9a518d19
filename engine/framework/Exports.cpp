// The framework's 99 C exports, each forwarding to the engine function of its
// member name, generated from the one list every side shares.

#include "engine/framework/Engine.h"

#include <cstdio>
#include <type_traits>

namespace {

// Nothing may unwind into the caller's C frames: a failure inside the engine
// becomes the export's plain failure (zero, null, or nothing).
template <typename Result, typename Body>
Result answerPlainlyOnFailure(const char* name, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        std::fprintf(stderr, "Plenix engine: %s failed inside the engine\n", name);
        if constexpr (!std::is_void_v<Result>)
            return Result {};
    }
}

} // namespace

#define QVK_ENGINE_EXPORT(index, member, export_name, result, parameters, arguments)                                   \
    extern "C" __attribute__((visibility("default"))) result export_name parameters                                    \
    {                                                                                                                  \
        return answerPlainlyOnFailure<result>(#export_name,                                                            \
            [&]() -> result { return plenix::engine::member arguments; });                                             \
    }
QVK_EXPORTS(QVK_ENGINE_EXPORT)
#undef QVK_ENGINE_EXPORT
