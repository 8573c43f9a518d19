#include "sdk/loader/QVKLoader.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Binding {
    const char* exportName;
    void (*store)(QVKAPI& api, void* address);
};

// Member order. POSIX guarantees that dlsym's object pointer converts to the
// function pointer it names.
constexpr std::array<Binding, QVK_EXPORT_COUNT> kBindings = {{
#define QVK_BINDING(index, member, export_name, result, parameters, arguments)                                         \
    {#export_name, [](QVKAPI& api, void* address) { api.member = reinterpret_cast<decltype(api.member)>(address); }},
    QVK_EXPORTS(QVK_BINDING)
#undef QVK_BINDING
}};

// The order in which names are looked up. It decides which name a failure
// reports when several are missing: the first 80 members, the plenix members
// from the pinch onwards, then the rest of the plenix, password and cookie
// members in the order the framework gained them.
constexpr std::array<std::size_t, QVK_EXPORT_COUNT> kResolutionOrder = [] {
    std::array<std::size_t, QVK_EXPORT_COUNT> order {};
    std::size_t next = 0;
    for (std::size_t member = 0; member <= 79; ++member)
        order[next++] = member;
    for (std::size_t member = 87; member <= 98; ++member)
        order[next++] = member;
    for (std::size_t member : {85, 86, 84, 82, 83, 80, 81})
        order[next++] = member;
    return order;
}();

constexpr bool visitsEveryMemberOnce()
{
    std::array<bool, QVK_EXPORT_COUNT> seen {};
    for (std::size_t member : kResolutionOrder) {
        if (member >= QVK_EXPORT_COUNT || seen[member])
            return false;
        seen[member] = true;
    }
    return true;
}
static_assert(visitsEveryMemberOnce(), "the resolution order names each member exactly once");

int fail(const std::string& message, char* error, std::size_t errorSize)
{
    if (error != nullptr && errorSize != 0)
        std::snprintf(error, errorSize, "%s", message.c_str());
    return -1;
}

} // namespace

extern "C" int QVKLoadAPIFromHandle(const void* framework_handle, QVKAPI* api, char* error, size_t error_size)
{
    if (framework_handle == nullptr || api == nullptr)
        return fail("The SDK launcher's framework handle is required", error, error_size);

    *api = QVKAPI {};
    // dlsym takes a non-const handle but only reads it.
    void* handle = const_cast<void*>(framework_handle);
    for (std::size_t member : kResolutionOrder) {
        const Binding& binding = kBindings[member];
        void* address = dlsym(handle, binding.exportName);
        if (address == nullptr) {
            *api = QVKAPI {};
            return fail(std::string("Chromium SDK export missing: ") + binding.exportName, error, error_size);
        }
        binding.store(*api, address);
    }
    return 0;
}
