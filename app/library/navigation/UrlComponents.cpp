#include "app/library/navigation/UrlComponents.h"

#include <uriparser/Uri.h>

namespace plenix::library {

namespace {

std::string range(const UriTextRangeA& text)
{
    if (!text.first || !text.afterLast)
        return {};
    return std::string(text.first, text.afterLast);
}

} // namespace

std::optional<UrlComponents> urlComponents(std::string_view address)
{
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriExA(&uri, address.data(), address.data() + address.size(), &error) != URI_SUCCESS)
        return std::nullopt;
    UrlComponents components {range(uri.scheme), std::nullopt};
    // An authority that is present but empty ("file:///x") still names a host, the empty one.
    if (uri.hostText.first)
        components.host = range(uri.hostText);
    uriFreeUriMembersA(&uri);
    return components;
}

std::optional<std::string> urlHost(std::string_view address)
{
    auto components = urlComponents(address);
    if (!components || !components->host || components->host->empty())
        return std::nullopt;
    return components->host;
}

} // namespace plenix::library
