/*
 * Sorts typed text into a normalised web address, a refusal or a search. The constructor judges
 * the shape of the text first and sends what looks like a web address through the normaliser, then
 * adds its own host and port checks. The value starts as a search and changes when a branch
 * decides otherwise, so plain words simply fall through.
 */
#include "app/commandbar/WebAddress.h"

#include "platform/GraphemeClusters.h"
#include "platform/TextFolding.h"
#include "platform/UriComponents.h"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

namespace plenix::commandbar {

namespace {

// Both length limits are compared with string sizes, so they count bytes, not characters.
constexpr std::size_t longestName = 253;
constexpr std::size_t longestLabel = 63;
constexpr unsigned long highestPort = 65535;

// Lower case for the prefix tests below. Only ASCII is mapped: no other character
// lower-cases into the letters of "http", "https" or "localhost".
std::string asciiLower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

// True for empty text, so callers rule that out first.
bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The user-perceived characters of `text`.
std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t begin = 0;
    for (const std::size_t end : platform::graphemeEnds(text)) {
        result.push_back(text.substr(begin, end - begin));
        begin = end;
    }
    return result;
}

bool addressOf(int family, std::string_view text)
{
    // inet_pton reads up to a terminating null, which a string view does not promise.
    const std::string terminated(text);
    // Sixteen bytes hold an IPv6 address, the larger of the two families.
    unsigned char buffer[16];
    return inet_pton(family, terminated.c_str(), buffer) == 1;
}

// A word that names a scheme before a colon: a letter, then letters, digits, "+", "-", ".".
bool schemeLike(std::string_view prefix)
{
    const auto parts = characters(prefix);
    if (parts.empty() || !platform::isLetter(parts.front()))
        return false;
    return std::all_of(parts.begin(), parts.end(),
        [](std::string_view c) { return platform::isLetterOrNumber(c) || c == "+" || c == "-" || c == "."; });
}

bool startsWithWhiteSpace(std::string_view text)
{
    // A trimmed view that starts later than the text has lost leading white space.
    return !text.empty() && platform::trimmedWhiteSpace(text).data() != text.data();
}

} // namespace

std::string_view describe(DestinationRefusal refusal)
{
    switch (refusal) {
    case DestinationRefusal::invalidAddress:
        return "Enter a valid web address.";
    case DestinationRefusal::unsupportedScheme:
        return "Only HTTP and HTTPS addresses can be opened.";
    }
    return "Enter a valid web address.";
}

std::optional<std::string> WebAddress::normalized(std::string_view text)
{
    const std::string_view trimmed = platform::trimmedWhiteSpace(text);
    if (trimmed.empty() || platform::containsWhiteSpace(trimmed))
        return std::nullopt;
    const std::size_t delimiter = trimmed.find_first_of(":/?#");
    const bool hasScheme = delimiter != std::string_view::npos && trimmed.substr(delimiter).starts_with("://");
    const std::string candidate = hasScheme ? std::string(trimmed) : "https://" + std::string(trimmed);

    const auto components = platform::UriComponents::parse(candidate);
    if (!components || !components->scheme)
        return std::nullopt;
    const std::string scheme = asciiLower(*components->schemeText());
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    if (!components->host || components->host->length == 0)
        return std::nullopt;

    // The scheme in lower case, then the address as written, without the user information
    // and its "@".
    const std::size_t schemeEnd = components->scheme->offset + components->scheme->length;
    std::string result = scheme;
    if (const auto& info = components->userInfo) {
        // With the login "me" at offset 7 after "HTTP", the scheme ends at 4, so the three
        // characters "://" are copied here, and copying resumes at 7 + 2 + 1 = 10, past the "@".
        result.append(candidate, schemeEnd, info->offset - schemeEnd);
        result.append(candidate, info->offset + info->length + 1);
    } else {
        result.append(candidate, schemeEnd);
    }
    return result;
}

CommandBarDestination::CommandBarDestination(std::string_view text)
    : value_(Search {})
{
    const Invalid invalidAddress {DestinationRefusal::invalidAddress};
    const std::string lower = asciiLower(text);
    const std::string_view head = text.substr(0, text.find_first_of("/?#"));
    // For "localhost:8080/x" the head is "localhost:8080" and the host part "localhost". A
    // bracketed literal is cut at its first inner colon, so the test below looks at the start of
    // the text instead.
    const std::string_view hostPart = head.substr(0, head.find(':'));
    const bool looksLikeHost =
        hostPart.find('.') != std::string_view::npos || asciiLower(hostPart) == "localhost" || text.starts_with('[');
    // The colon alone counts as a scheme here, so "http:name" ends as an invalid address and not
    // as a search.
    const bool hasScheme = lower.starts_with("https:") || lower.starts_with("http:");

    const auto addressCheck = [&]() -> std::variant<Address, Invalid, Search> {
        auto address = WebAddress::normalized(text);
        if (!address)
            return invalidAddress;
        // The normaliser returns text alone, so its result is parsed again to get at the host.
        const auto components = platform::UriComponents::parse(*address);
        if (!components || !components->host || !valid(*components->hostText()))
            return invalidAddress;
        const std::size_t separator = address->find("://");
        if (separator == std::string::npos)
            return invalidAddress;
        std::string_view rest = std::string_view(*address).substr(separator + 3);
        rest = rest.substr(0, rest.find("://"));
        std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
        // What follows the last "@" is the host and port, and a bracketed literal holds colons
        // of its own.
        if (const std::size_t end = authority.find_last_not_of('@'); end != std::string_view::npos) {
            const std::string_view pieces = authority.substr(0, end + 1);
            const std::size_t at = pieces.find_last_of('@');
            authority = at == std::string_view::npos ? pieces : pieces.substr(at + 1);
        }
        // "[::1]:8080" leaves ":8080" and "[::1]" leaves nothing, so no colon inside the literal
        // is read as the start of a port.
        if (const std::size_t bracket = authority.find_last_of(']'); bracket != std::string_view::npos)
            authority = authority.substr(bracket + 1);
        const std::size_t colon = authority.find_last_of(':');
        if (colon == std::string_view::npos)
            return Address {std::move(*address)};
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || !allDigits(port))
            return invalidAddress;
        // Leading zeros do not count: "00080" becomes "80", and "000" becomes empty and stands for
        // 0. The length is tested before the conversion, so std::stoul gets at most five digits;
        // "70000" passes the length test and fails the range.
        const std::string_view significant = port.substr(std::min(port.find_first_not_of('0'), port.size()));
        if (significant.size() > 5 || (significant.empty() ? 0 : std::stoul(std::string(significant))) > highestPort)
            return invalidAddress;
        return Address {std::move(*address)};
    };

    if (hasScheme) {
        value_ = lower.starts_with("https://") || lower.starts_with("http://") ? addressCheck() : invalidAddress;
        return;
    }
    // "mailto:x" is refused as a scheme, while "localhost:8080" looks like a host and goes on to
    // the address check. A dotted name followed by "://" is still a scheme. "note: milk" has a
    // space after the colon and stays a search.
    if (const std::size_t colon = text.find(':');
        colon != std::string_view::npos && (!looksLikeHost || text.substr(colon + 1).starts_with("//"))) {
        const std::string_view after = text.substr(colon + 1);
        if (schemeLike(text.substr(0, colon)) && !startsWithWhiteSpace(after)) {
            value_ = Invalid {DestinationRefusal::unsupportedScheme};
            return;
        }
    }
    // The colon was left out. Without this test "http//name" would become a search, since its head
    // "http" has no dot.
    if (lower.starts_with("http//") || lower.starts_with("https//")) {
        value_ = invalidAddress;
        return;
    }
    // Inner white space keeps a phrase such as "is a.b up" a search.
    if (looksLikeHost && !platform::containsWhiteSpace(text))
        value_ = addressCheck();
}

bool CommandBarDestination::valid(std::string_view host)
{
    // The size test comes first because front and back need a host that is not empty.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return addressOf(AF_INET6, host.substr(1, host.size() - 2));
    std::string_view name = host;
    // One closing dot is allowed: "a.b." passes, but "a.b.." leaves an empty last label and fails.
    if (name.ends_with('.'))
        name.remove_suffix(1);
    if (name.empty() || name.size() > longestName)
        return false;

    bool oneLabel = true;
    bool lettered = false;
    for (std::size_t begin = 0;;) {
        const std::size_t dot = name.find('.', begin);
        const std::string_view label = name.substr(begin, dot == std::string_view::npos ? dot : dot - begin);
        if (label.empty() || label.size() > longestLabel || label.front() == '-' || label.back() == '-')
            return false;
        // Goes by whole characters, not bytes, so letters beyond ASCII are accepted too.
        for (const std::string_view c : characters(label)) {
            if (c != "-" && !platform::isLetterOrNumber(c))
                return false;
        }
        lettered = lettered || !allDigits(label);
        if (dot == std::string_view::npos)
            break;
        oneLabel = false;
        begin = dot + 1;
    }
    if (oneLabel || lettered)
        return true;
    // A name of digits alone must be a whole dotted IPv4 address.
    return addressOf(AF_INET, name);
}

} // namespace plenix::commandbar
