#pragma once

// A recording stand-in for the Chromium runtime framework, generated from the
// export list. Every export logs its call (texts copied), then runs the
// test's handler for it, or returns the scripted result. Replies, resolvers
// and observers arrive as recorded arguments, so a test fires any of them by
// calling the recorded function pointer with the recorded user data.
//
// Tests link this library and dlopen the same file, so the handle the loader
// binds from and the state below are one.

#include "sdk/loader/qvk_abi.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#define QVK_FAKE_API __attribute__((visibility("default")))

namespace qvk_fake {

enum class Export : std::size_t {
#define QVK_FAKE_ENUM(index, member, export_name, result, parameters, arguments) export_name = index,
    QVK_EXPORTS(QVK_FAKE_ENUM)
#undef QVK_FAKE_ENUM
};

template <Export E>
struct Traits;
#define QVK_FAKE_TRAITS(index, member, export_name, result, parameters, arguments)                                     \
    template <>                                                                                                        \
    struct Traits<Export::export_name> {                                                                               \
        using Function = result parameters;                                                                            \
    };
QVK_EXPORTS(QVK_FAKE_TRAITS)
#undef QVK_FAKE_TRAITS

// How an argument is kept after the call: texts are copied, since the caller's
// pointer is valid only during the call; everything else is kept as passed.
template <class T>
struct Recorded {
    using type = T;
};
template <>
struct Recorded<const char*> {
    using type = std::optional<std::string>;
};

// The handle ledger. Tests mint distinct handles here, and every call of a
// release export (page, context, DevTools session, download) is counted
// against the handle it names, so a test can ask which handles were released
// twice and which never.
QVK_FAKE_API void* mintHandle();
template <class Handle>
Handle* mint()
{
    return static_cast<Handle*>(mintHandle());
}
QVK_FAKE_API void noteRelease(Export which, const void* handle);
QVK_FAKE_API std::size_t releaseCount(const void* handle);
// Minted handles not released yet, in minting order.
QVK_FAKE_API std::vector<const void*> unreleasedHandles();
// Handles released more than once, and releases of handles never minted.
QVK_FAKE_API std::vector<const void*> handlesReleasedTwice();
QVK_FAKE_API std::vector<const void*> unmintedReleases();

constexpr bool isRelease(Export which)
{
    return which == Export::QVKPageRelease || which == Export::QVKContextRelease
        || which == Export::QVKDevToolsSessionRelease || which == Export::QVKDownloadRelease;
}

QVK_FAKE_API void noteCall(Export which);
QVK_FAKE_API const std::vector<Export>& callLog();
QVK_FAKE_API void* slotStorage(Export which);
// Forgets every call, handler, result and minted handle.
QVK_FAKE_API void reset();

template <Export E, class Function = typename Traits<E>::Function>
struct Slot;

template <Export E, class R, class... A>
struct Slot<E, R(A...)> {
    using Call = std::tuple<typename Recorded<A>::type...>;
    using Result = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

    std::vector<Call> calls;
    // Runs inside the call, while every argument is still valid.
    std::function<R(A...)> handler;
    // Returned when no handler is set.
    Result result {};

    R operator()(A... arguments)
    {
        calls.emplace_back(record(arguments)...);
        noteCall(E);
        if constexpr (isRelease(E))
            noteRelease(E, std::get<0>(std::forward_as_tuple(arguments...)));
        if (handler) {
            auto current = handler; // the handler may replace itself
            return current(arguments...);
        }
        if constexpr (!std::is_void_v<R>)
            return result;
    }

private:
    template <class T>
    static typename Recorded<T>::type record(T value)
    {
        if constexpr (std::is_same_v<T, const char*>) {
            if (value == nullptr)
                return std::nullopt;
            return std::string(value);
        } else {
            return value;
        }
    }
};

template <Export E>
Slot<E>& slot()
{
    return *static_cast<Slot<E>*>(slotStorage(E));
}

template <Export E>
std::size_t callCount()
{
    return slot<E>().calls.size();
}

} // namespace qvk_fake
