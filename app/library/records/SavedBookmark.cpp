/*
 * Decides which addresses may be bookmarked and converts bookmarks to and from JSON. The check
 * runs from accepts into parseReference, which cuts the text into scheme, authority, path, query
 * and fragment and tests each against its own allowed characters; parseAuthority does the same for
 * user, host and port. Nothing is copied or normalised on the way. Decoding does not run accepts,
 * so a stored address is read as it stands.
 */
#include "app/library/records/SavedBookmark.h"

#include "app/library/records/Codecs.h"

#include <cctype>
#include <optional>

namespace plenix::library {

namespace {

// Compares ASCII ranges directly, whatever the locale. Bytes of non-ASCII text therefore match no
// character class here, and an address has to carry them percent-escaped.
bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(char c)
{
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// Whether every character is one of the unreserved and sub-delimiter characters, a
// percent escape, or one of `extra`.
bool consistsOf(std::string_view text, std::string_view extra)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "%4" the index i + 2 equals the size, so
            // the escape is refused.
            if (i + 2 >= text.size())
                return false;
            if (!isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            // Skips the two digits; the loop's own step then passes the last of them.
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelimiter(c) && extra.find(c) == std::string_view::npos)
            return false;
    }
    // Empty text passes too, which permits an empty path, query or user part; accepts tests for
    // the empty host itself.
    return true;
}

bool isIPv4Address(std::string_view text)
{
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        // Refuses "01" but takes "0". The limit of three digits also keeps value at 999 or less,
        // so it cannot overflow.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return false;
        int value = 0;
        for (const char c : part) {
            if (!isDigit(c))
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255)
            return false;
        ++parts;
        if (end == text.size())
            break;
        // After a trailing dot start equals the size, so the next part is empty and refused.
        start = end + 1;
    }
    return parts == 4;
}

// Hexadecimal groups separated by ':' with at most one "::", optionally ending in an IPv4 address.
bool isIPv6Address(std::string_view text)
{
    const std::size_t elision = text.find("::");
    // Searching from elision + 1 also finds an overlapping pair, so ":::" is refused.
    if (elision != std::string_view::npos && text.find("::", elision + 1) != std::string_view::npos)
        return false;
    int groups = 0;
    // Adds the groups of one side of the "::" to the shared count, so the total can be judged
    // after both sides are read.
    const auto countGroups = [&](std::string_view part, bool mayEndInIPv4) {
        if (part.empty())
            return true;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = std::min(part.find(':', start), part.size());
            const std::string_view group = part.substr(start, end - start);
            if (end == part.size() && mayEndInIPv4 && group.find('.') != std::string_view::npos) {
                if (!isIPv4Address(group))
                    return false;
                groups += 2;
                return true;
            }
            if (group.empty() || group.size() > 4)
                return false;
            for (const char c : group) {
                if (!isHexDigit(c))
                    return false;
            }
            ++groups;
            if (end == part.size())
                return true;
            start = end + 1;
        }
    };
    if (elision == std::string_view::npos)
        return countGroups(text, true) && groups == 8;
    // Only the right side may end in IPv4, as that form closes the whole address. Fewer than 8
    // groups must be written, so that "::" stands for at least one.
    return countGroups(text.substr(0, elision), false) && countGroups(text.substr(elision + 2), true) && groups < 8;
}

// Takes 'v', one or more hex digits, a dot and a non-empty tail; the shortest form has four
// characters, such as "v1.a".
bool isIPFuture(std::string_view text)
{
    if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V'))
        return false;
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == text.size())
        return false;
    for (std::size_t i = 1; i < dot; ++i) {
        if (!isHexDigit(text[i]))
            return false;
    }
    for (const char c : text.substr(dot + 1)) {
        if (!isUnreserved(c) && !isSubDelimiter(c) && c != ':')
            return false;
    }
    return true;
}

// Both views point into the text that was parsed and are valid only as long as it is.
struct ReferenceParts {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> host; // present exactly when there is an authority
};

bool parseAuthority(std::string_view authority, ReferenceParts& parts)
{
    std::string_view hostAndPort = authority;
    // Splits at the first '@'. A second one falls into the host or port, where it is refused.
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
        if (!consistsOf(authority.substr(0, at), ":"))
            return false;
        hostAndPort = authority.substr(at + 1);
    }
    std::string_view host;
    std::string_view port;
    // Brackets are handled first, because the colons inside them must not be taken for the start
    // of a port.
    if (!hostAndPort.empty() && hostAndPort[0] == '[') {
        const std::size_t close = hostAndPort.find(']');
        if (close == std::string_view::npos)
            return false;
        const std::string_view literal = hostAndPort.substr(1, close - 1);
        if (!isIPv6Address(literal) && !isIPFuture(literal))
            return false;
        // The host keeps its brackets: "[::1]:80" gives host "[::1]" and port "80".
        host = hostAndPort.substr(0, close + 1);
        const std::string_view rest = hostAndPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            port = rest.substr(1);
        }
    } else {
        const std::size_t colon = hostAndPort.find(':');
        host = hostAndPort.substr(0, colon);
        if (colon != std::string_view::npos)
            port = hostAndPort.substr(colon + 1);
        // No colon can remain in this host; a second one falls into the port and fails the digit
        // test.
        if (!consistsOf(host, ""))
            return false;
    }
    // The port may be empty and its value is not limited; only its characters are checked.
    for (const char c : port) {
        if (!isDigit(c))
            return false;
    }
    parts.host = host;
    return true;
}

// Splits a URI reference by the grammar of RFC 3986, refusing any character the grammar
// does not allow where it stands.
std::optional<ReferenceParts> parseReference(std::string_view text)
{
    ReferenceParts parts;
    std::string_view rest = text;
    if (const std::size_t delimiter = text.find_first_of(":/?#");
        delimiter != std::string_view::npos && text[delimiter] == ':') {
        // A colon before any '/', '?' or '#' can only end a scheme.
        const std::string_view scheme = text.substr(0, delimiter);
        if (scheme.empty() || !isAlpha(scheme[0]))
            return std::nullopt;
        for (const char c : scheme) {
            if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
                return std::nullopt;
        }
        parts.scheme = scheme;
        rest = text.substr(delimiter + 1);
    }
    // The fragment is cut off before the query, since it may itself contain '?'. A second '#'
    // stays in the fragment and is refused.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        if (!consistsOf(rest.substr(hash + 1), ":@/?"))
            return std::nullopt;
        rest = rest.substr(0, hash);
    }
    // The query goes before the authority is sought, because it may contain '/': "//a?b/c" has
    // host "a", not "a?b".
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        if (!consistsOf(rest.substr(question + 1), ":@/?"))
            return std::nullopt;
        rest = rest.substr(0, question);
    }
    // Without "//" the host stays unset, so "http:/a" parses as a scheme and a path.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), parts))
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view {} : rest.substr(slash);
    }
    if (!consistsOf(rest, ":@/"))
        return std::nullopt;
    return parts;
}

// Folds only the first argument; the second must already be lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
        // behaviour is undefined.
        if (std::tolower(static_cast<unsigned char>(text[i])) != lowerCase[i])
            return false;
    }
    return true;
}

} // namespace

bool SavedBookmark::accepts(std::string_view address)
{
    // Tested first, so that the scans below run over bounded text. An address of exactly the
    // maximum length passes.
    if (address.size() > maximumAddressBytes)
        return false;
    if (address.find('\0') != std::string_view::npos)
        return false;
    const auto parts = parseReference(address);
    // Relative references such as "a/b" parse well but have no scheme.
    if (!parts || !parts->scheme)
        return false;
    if (!equalsIgnoringCase(*parts->scheme, "http") && !equalsIgnoringCase(*parts->scheme, "https"))
        return false;
    return parts->host && !parts->host->empty();
}

namespace coding {

Decoded<SavedBookmark> Codec<SavedBookmark>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    PLENIX_TRY(id, object->required<Uuid>("id"));
    PLENIX_TRY(address, object->required<std::string>("address"));
    PLENIX_TRY(title, object->required<std::string>("title"));
    return SavedBookmark {.id = *id, .address = std::move(*address), .title = std::move(*title)};
}

Encoded Codec<SavedBookmark>::encode(const SavedBookmark& value, const Path& path)
{
    ObjectWriter writer(path);
    writer.required("id", value.id);
    writer.required("address", value.address);
    writer.required("title", value.title);
    return writer.finish();
}

void Codec<SavedBookmark>::write(TextWriter& writer, const SavedBookmark& value)
{
    // Sorted key order again, as the text must equal a dump of encode's value; encode itself may
    // add keys in any order.
    TextObject object(writer);
    object.required("address", value.address);
    object.required("id", value.id);
    object.required("title", value.title);
}

} // namespace coding
} // namespace plenix::library
