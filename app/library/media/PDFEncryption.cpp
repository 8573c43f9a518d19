#include "app/library/media/PDFEncryption.h"

#include <algorithm>
#include <cstddef>

namespace plenix::library {

namespace {

// Trailer and cross-reference dictionaries are small; the scans stop this far from where
// they start, so damaged files cannot make the search quadratic.
constexpr std::size_t searchWindow = 65536;

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

bool isDelimiter(char c)
{
    return isWhiteSpace(c) || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' || c == ')'
        || c == '{' || c == '}' || c == '%';
}

// Whether the name `name` (with its slash) stands at `at` as a whole token.
bool nameAt(std::string_view bytes, std::size_t at, std::string_view name)
{
    if (bytes.substr(at, name.size()) != name)
        return false;
    const std::size_t end = at + name.size();
    return end == bytes.size() || isDelimiter(bytes[end]);
}

// Skips a literal string starting at `at` (its opening parenthesis); gives the index
// after its closing one, or the end.
std::size_t skipLiteralString(std::string_view bytes, std::size_t at)
{
    int depth = 0;
    for (std::size_t i = at; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
    }
    return bytes.size();
}

// Whether the dictionary opening at `at` ("<<") holds the key /Encrypt at its own level.
// Strings and nested dictionaries are stepped over so their contents never count.
bool dictionaryHasEncrypt(std::string_view bytes, std::size_t at)
{
    bytes = bytes.substr(0, std::min(bytes.size(), at + searchWindow));
    int depth = 0;
    std::size_t i = at;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '<' && i + 1 < bytes.size() && bytes[i + 1] == '<') {
            ++depth;
            i += 2;
        } else if (c == '>' && i + 1 < bytes.size() && bytes[i + 1] == '>') {
            if (--depth == 0)
                return false;
            i += 2;
        } else if (c == '<') {
            const std::size_t close = bytes.find('>', i + 1);
            i = close == std::string_view::npos ? bytes.size() : close + 1;
        } else if (c == '(') {
            i = skipLiteralString(bytes, i);
        } else if (c == '%') {
            while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r')
                ++i;
        } else if (c == '/' && depth == 1 && nameAt(bytes, i, "/Encrypt")) {
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

// The dictionary after a "trailer" keyword, past white space.
bool trailerHasEncrypt(std::string_view bytes, std::size_t keywordEnd)
{
    std::size_t i = keywordEnd;
    while (i < bytes.size() && isWhiteSpace(bytes[i]))
        ++i;
    return bytes.substr(i, 2) == "<<" && dictionaryHasEncrypt(bytes, i);
}

// The dictionary of the indirect object whose dictionary holds "/XRef" at `at`: the
// last "obj" keyword before it is the object's start, and its dictionary follows.
bool crossReferenceStreamHasEncrypt(std::string_view bytes, std::size_t at)
{
    const std::size_t windowStart = at > searchWindow ? at - searchWindow : 0;
    const std::size_t found = bytes.substr(windowStart, at - windowStart).rfind("obj");
    if (found == std::string_view::npos)
        return false;
    const std::size_t object = windowStart + found;
    const std::size_t open = bytes.substr(object, at - object).find("<<");
    return open != std::string_view::npos && dictionaryHasEncrypt(bytes, object + open);
}

} // namespace

bool declaresEncryption(std::string_view bytes)
{
    constexpr std::string_view trailer = "trailer";
    for (std::size_t at = bytes.find(trailer); at != std::string_view::npos; at = bytes.find(trailer, at + 1)) {
        const bool standsAlone = (at == 0 || isDelimiter(bytes[at - 1]));
        if (standsAlone && trailerHasEncrypt(bytes, at + trailer.size()))
            return true;
    }
    constexpr std::string_view xref = "/XRef";
    for (std::size_t at = bytes.find(xref); at != std::string_view::npos; at = bytes.find(xref, at + 1)) {
        if (nameAt(bytes, at, xref) && crossReferenceStreamHasEncrypt(bytes, at))
            return true;
    }
    return false;
}

} // namespace plenix::library
