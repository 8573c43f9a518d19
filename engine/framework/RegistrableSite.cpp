#include "engine/framework/RegistrableSite.h"

#include <libpsl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace plenix::engine {

namespace {

// The system's list when the publicsuffix package is there, else the copy
// built into the library; loaded once and kept for the process.
const psl_ctx_t* suffixList()
{
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

bool isAddress(const std::string& host)
{
    if (host.find(':') != std::string::npos || host.starts_with('['))
        return true; // IPv6, bracketed or not
    in_addr v4 {};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

} // namespace

std::string registrableSite(std::string_view host)
{
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.starts_with('.'))
        lower.erase(0, 1);
    if (lower.empty() || isAddress(lower) || lower == "localhost")
        return lower;
    const psl_ctx_t* list = suffixList();
    // No list at all, or a host that is a public suffix itself: the host is its own site.
    const char* registrable = list ? psl_registrable_domain(list, lower.c_str()) : nullptr;
    return registrable ? std::string(registrable) : lower;
}

} // namespace plenix::engine
