/*
 * Checks URL text and takes a lower-case scheme or a decoded local path from it, working on the
 * text itself without building a parsed object. parseURL goes over the characters, the percent
 * escapes and the '#' signs, then lets schemeLength judge what stands before the first colon.
 * urlScheme asks schemeLength alone, so it can name a scheme in text that parseURL refuses;
 * fileURLPath therefore runs both before it cuts at fixed positions. No state is kept between
 * calls.
 */
#include "sdk/core/URLText.h"

#include "sdk/core/Utf8.h"
#include "platform/HexDigits.h"

#include <cctype>

namespace plenix::sdk {
namespace {

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isURLCharacter(char c)
{
    if (isAlpha(c) || isDigit(c))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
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
    case '%':
        return true;
    default:
        return false;
    }
}

// The length of the scheme when the text starts with one followed by ':';
// 0 for a relative reference. -1 when a colon comes first in a part that
// cannot hold one (a relative path's first segment), which no parser takes.
int schemeLength(std::string_view text)
{
    // Whichever delimiter comes first decides: in "a/b:c" the slash does, so the colon belongs to
    // the path and the result is 0, while "1a:b" gives -1 because a scheme must start with a
    // letter.
    const std::size_t end = text.find_first_of(":/?#");
    if (end == std::string_view::npos || text[end] != ':')
        return 0;
    if (end == 0 || !isAlpha(text[0]))
        return -1;
    for (std::size_t i = 1; i < end; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return -1;
    }
    return static_cast<int>(end);
}

} // namespace

std::optional<std::string> parseURL(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    bool seenFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!isURLCharacter(c))
            return std::nullopt;
        // The bound is tested first, so a cut escape is never read past the end: in "a%4" i is 1
        // and i + 2 equals the size of 3.
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
            return std::nullopt;
        if (c == '#') {
            if (seenFragment)
                return std::nullopt;
            seenFragment = true;
        }
    }
    if (schemeLength(text) < 0)
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> parseURL(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    return parseURL(std::string_view(text));
}

std::string urlScheme(std::string_view url)
{
    const int length = schemeLength(url);
    if (length <= 0)
        return {};
    std::string scheme(url.substr(0, static_cast<std::size_t>(length)));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

std::optional<std::string> fileURLPath(std::string_view url)
{
    if (!parseURL(url) || urlScheme(url) != "file")
        return std::nullopt;
    // The scheme matched "file" in some letter case, so it and its colon take exactly 5
    // characters.
    std::string_view rest = url.substr(5);
    if (!rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    rest.remove_prefix(slash);
    // The query and fragment go before decoding, so an escaped "%3F" stays in the path as a plain
    // '?'. With neither sign present the search gives npos and substr keeps the whole rest.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // parseURL has already checked that two hex digits follow.
        path.push_back(
            static_cast<char>(platform::hexDigitValue(rest[i + 1]) * 16 + platform::hexDigitValue(rest[i + 2])));
        i += 2;
    }
    // A path that is not UTF-8 names no file the user could have chosen here.
    if (decodeUTF8Lossy(path) != path)
        return std::nullopt;
    return path;
}

} // namespace plenix::sdk
