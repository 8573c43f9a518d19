#include "app/library/navigation/UrlComponents.h"

#include "platform/UriComponents.h"

namespace plenix::library {

std::optional<UrlComponents> urlComponents(std::string_view address)
{
    const auto uri = platform::UriComponents::parse(address);
    if (!uri)
        return std::nullopt;
    UrlComponents components {std::string(uri->schemeText().value_or("")), std::nullopt};
    // An authority that is present but empty ("file:///x") still names a host, the empty one.
    if (const auto host = uri->hostText())
        components.host = std::string(*host);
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
