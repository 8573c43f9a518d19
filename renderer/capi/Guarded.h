#pragma once

// Runs an export's body so that nothing escapes across the C boundary: any failure inside
// (memory, most often) becomes the export's empty or refused result.

namespace plenix::capi {

template <typename Result, typename Body>
Result guarded(Result empty, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return empty;
    }
}

template <typename Body>
void guarded(Body&& body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

} // namespace plenix::capi
