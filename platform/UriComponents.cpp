/*
 * Splits a URI reference into offsets and lengths over an owned copy of its text, so a component
 * is cut out as a view only when asked for. parse copies the input, lets uriparser point into that
 * copy, and turns the pointer ranges into spans with spanOf before the parser's structure is
 * freed. The views that user and password return point into the stored text, so they last only
 * while the object lives and its text is unchanged.
 */
#include "platform/UriComponents.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <memory>

namespace plenix::platform {

namespace {

// An empty component may point at the parser's own empty text instead of into `text`;
// it then lies at `fallback`.
std::optional<UriComponents::Span> spanOf(const UriTextRangeA& range, std::string_view text, std::size_t fallback)
{
    // A null start means the component is absent, which callers see as no span rather than an
    // empty one.
    if (range.first == nullptr)
        return std::nullopt;
    const char* begin = text.data();
    if (range.first < begin || range.afterLast > begin + text.size() || range.first >= range.afterLast)
        return UriComponents::Span {range.first >= begin && range.first <= begin + text.size()
                ? static_cast<std::size_t>(range.first - begin)
                : fallback,
            0};
    return UriComponents::Span {static_cast<std::size_t>(range.first - begin),
        static_cast<std::size_t>(range.afterLast - range.first)};
}

struct UriMembers {
    void operator()(UriUriA* uri) const { uriFreeUriMembersA(uri); }
};

} // namespace

std::optional<std::string_view> UriComponents::user() const
{
    const auto info = userInfoText();
    if (!info)
        return std::nullopt;
    // Without a colon, find gives npos and substr keeps the whole text as the user.
    return info->substr(0, info->find(':'));
}

std::optional<std::string_view> UriComponents::password() const
{
    const auto info = userInfoText();
    if (!info)
        return std::nullopt;
    const std::size_t colon = info->find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    // Only the first colon separates: "a:b:c" gives the user "a" and the password "b:c", and "a:"
    // gives an empty password.
    return info->substr(colon + 1);
}

std::optional<UriComponents> UriComponents::parse(std::string_view text)
{
    UriComponents components;
    components.text = std::string(text);
    const char* first = components.text.data();
    const char* afterLast = first + components.text.size();

    UriUriA uri {};
    const char* errorPosition = nullptr;
    // A failed parse frees what it had built.
    if (uriParseSingleUriExA(&uri, first, afterLast, &errorPosition) != URI_SUCCESS)
        return std::nullopt;
    // The structure itself is on the stack; the deleter frees only what the parser allocated
    // inside it.
    const std::unique_ptr<UriUriA, UriMembers> owned(&uri);

    const std::string_view all = components.text;
    components.scheme = spanOf(uri.scheme, all, 0);
    const std::size_t authority = components.scheme ? components.scheme->offset + components.scheme->length + 3 : 2;
    components.userInfo = spanOf(uri.userInfo, all, authority);
    const std::size_t hostStart =
        components.userInfo ? components.userInfo->offset + components.userInfo->length + 1 : authority;
    components.host = spanOf(uri.hostText, all, std::min(hostStart, all.size()));
    components.port = spanOf(uri.portText, all, all.size());
    components.fragment = spanOf(uri.fragment, all, all.size());
    // An empty query ends just before the "#": in "a?#f" the fragment is at 3, so the query is at
    // 2.
    components.query = spanOf(uri.query, all, components.fragment ? components.fragment->offset - 1 : all.size());
    // The parser reports an IP literal without its brackets; they belong to the host as typed.
    components.hostIsIPLiteral = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
    if (components.host && components.hostIsIPLiteral && components.host->offset > 0
        && components.text[components.host->offset - 1] == '['
        && components.host->offset + components.host->length < components.text.size()
        && components.text[components.host->offset + components.host->length] == ']') {
        components.host->offset -= 1;
        components.host->length += 2;
    }
    return components;
}

} // namespace plenix::platform
