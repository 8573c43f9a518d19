#pragma once

// std::expected where the standard library has it; a small stand-in with the same
// surface otherwise (clang 14 cannot compile libstdc++'s <expected>, and the fuzz
// build uses clang).

#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
#else
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>
#endif

namespace plenix {

#if defined(__cpp_lib_expected)

template <class T, class E>
using Expected = std::expected<T, E>;

template <class E>
std::unexpected<std::decay_t<E>> failure(E&& error)
{
    return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

#else

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> failure(E&& error)
{
    return Unexpected<std::decay_t<E>> {std::forward<E>(error)};
}

template <class T, class E>
class Expected {
public:
    Expected(const T& value) : storage_(std::in_place_index<0>, value) { }
    Expected(T&& value) : storage_(std::in_place_index<0>, std::move(value)) { }
    template <class U>
        requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Expected>
                 && !std::is_same_v<std::decay_t<U>, T>)
    Expected(U&& value) : storage_(std::in_place_index<0>, T(std::forward<U>(value)))
    {
    }
    template <class G>
    Expected(Unexpected<G> unexpected) : storage_(std::in_place_index<1>, E(std::move(unexpected.error)))
    {
    }

    bool has_value() const noexcept { return storage_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return checked(); }
    const T& value() const& { return const_cast<Expected*>(this)->checked(); }
    T&& value() && { return std::move(checked()); }
    T& operator*() & { return checked(); }
    const T& operator*() const& { return const_cast<Expected*>(this)->checked(); }
    T&& operator*() && { return std::move(checked()); }
    T* operator->() { return &checked(); }
    const T* operator->() const { return &const_cast<Expected*>(this)->checked(); }

    E& error() & { return *std::get_if<1>(&storage_); }
    const E& error() const& { return *std::get_if<1>(&storage_); }
    E&& error() && { return std::move(*std::get_if<1>(&storage_)); }

    template <class U>
    T value_or(U&& fallback) const&
    {
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }

private:
    T& checked()
    {
        if (!has_value())
            std::abort();
        return *std::get_if<0>(&storage_);
    }

    std::variant<T, E> storage_;
};

#endif

} // namespace plenix
