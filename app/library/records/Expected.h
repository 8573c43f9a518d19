#pragma once

// The library's result type: std::expected, with `failure` to build the error side.

#include <expected>
#include <type_traits>
#include <utility>

namespace plenix {

template <class T, class E>
using Expected = std::expected<T, E>;

template <class E>
std::unexpected<std::decay_t<E>> failure(E&& error)
{
    return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

} // namespace plenix
