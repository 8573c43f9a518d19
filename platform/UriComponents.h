#pragma once

// The RFC 3986 components of an absolute or relative URI reference, as typed: nothing is
// lower-cased, decoded or converted, a host keeps the brackets of an IP literal, and an
// absent component is told apart from an empty one. The grammar is uriparser's.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::platform {

struct UriComponents {
    // Where a component lies in the parsed text.
    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
        friend bool operator==(const Span&, const Span&) = default;
    };

    std::string text; // the parsed text itself
    std::optional<Span> scheme;
    std::optional<Span> userInfo; // without its "@"; present and empty for "https://@host"
    std::optional<Span> host;     // an IP literal with its brackets
    std::optional<Span> port;     // without its ":"; present and empty for "host:"
    std::optional<Span> query;    // without its "?"
    std::optional<Span> fragment; // without its "#"
    bool hostIsIPLiteral = false;

    [[nodiscard]] std::optional<std::string_view> part(const std::optional<Span>& span) const
    {
        if (!span)
            return std::nullopt;
        return std::string_view(text).substr(span->offset, span->length);
    }
    [[nodiscard]] std::optional<std::string_view> schemeText() const { return part(scheme); }
    [[nodiscard]] std::optional<std::string_view> userInfoText() const { return part(userInfo); }
    [[nodiscard]] std::optional<std::string_view> hostText() const { return part(host); }
    [[nodiscard]] std::optional<std::string_view> portText() const { return part(port); }
    [[nodiscard]] std::optional<std::string_view> queryText() const { return part(query); }
    [[nodiscard]] std::optional<std::string_view> fragmentText() const { return part(fragment); }

    // The user before the first ":" of the user information, and the password after it.
    [[nodiscard]] std::optional<std::string_view> user() const;
    [[nodiscard]] std::optional<std::string_view> password() const;

    // Reads `text` as a URI reference; none when it is not one.
    [[nodiscard]] static std::optional<UriComponents> parse(std::string_view text);
};

} // namespace plenix::platform
