/*
 * Turns a suggested download name, which may be a whole path, into a single file name of bounded
 * length. The text is cut to its last path part, decoded to code points for replacement and
 * trimming, then encoded again, because the length limits count UTF-8 bytes. The extension is
 * split off before shortening so that the stem alone loses characters, in whole grapheme clusters.
 */
#include "app/downloads/files/DownloadFiles.h"

#include "platform/GraphemeClusters.h"
#include "platform/TextFolding.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace plenix::downloads {
namespace {

constexpr std::string_view fallbackName = "Download";
constexpr std::size_t maximumNameBytes = 240;
constexpr std::size_t maximumSuffixBytes = 220;

// Code points of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::u32string codePoints(std::string_view text)
{
    std::u32string result;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // U8_NEXT moves the index past what it read, so the loop has no step of its own; a negative
    // code point marks an ill-formed sequence.
    for (std::int32_t index = 0; index < length;) {
        UChar32 codePoint = 0;
        U8_NEXT(bytes, index, length, codePoint);
        result.push_back(codePoint < 0 ? U'\uFFFD' : static_cast<char32_t>(codePoint));
    }
    return result;
}

std::string utf8(std::u32string_view text)
{
    std::string result;
    for (const char32_t codePoint : text) {
        std::uint8_t buffer[U8_MAX_LENGTH];
        std::int32_t length = 0;
        [[maybe_unused]] UBool failed = false;
        U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(codePoint), failed);
        result.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    }
    return result;
}

// Control and format characters (a direction override can disguise an extension) and the
// colon each become one underscore.
bool replaced(char32_t codePoint)
{
    const auto type = u_charType(static_cast<UChar32>(codePoint));
    return codePoint == U':' || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool trimmed(char32_t codePoint)
{
    return codePoint == U'.' || platform::isWhiteSpace(codePoint);
}

} // namespace

std::string DownloadFiles::leafName(std::string_view suggested)
{
    // Replacing single bytes cannot hit the middle of a character, since UTF-8 uses no ASCII byte
    // inside a longer sequence. "C:\tmp\a.txt" yields "a.txt"; "folder/" leaves an empty name and
    // so the fallback.
    std::string slashed(suggested);
    for (char& byte : slashed)
        if (byte == '\\')
            byte = '/';
    const auto slash = slashed.rfind('/');
    std::u32string name = codePoints(
        slash == std::string::npos ? std::string_view(slashed) : std::string_view(slashed).substr(slash + 1));
    for (char32_t& codePoint : name)
        if (replaced(codePoint))
            codePoint = U'_';

    // Trimming follows the replacement, so a leading tab has already become an underscore and
    // stays, while ".profile" loses its full stop.
    std::size_t begin = 0;
    std::size_t end = name.size();
    while (begin < end && trimmed(name[begin]))
        ++begin;
    while (end > begin && trimmed(name[end - 1]))
        --end;
    if (begin == end)
        return std::string(fallbackName);
    const std::string whole = utf8(std::u32string_view(name).substr(begin, end - begin));

    const auto [stem, suffix] = splitExtension(whole);
    // This also keeps the unsigned subtraction below from wrapping: the suffix has at most 219
    // bytes, which leaves the stem at least 21. With ".pdf" the stem may take 236.
    if (suffix.size() >= maximumSuffixBytes)
        return std::string(fallbackName);
    std::size_t kept = 0;
    for (const std::size_t characterEnd : platform::graphemeEnds(stem)) {
        if (characterEnd > maximumNameBytes - suffix.size())
            break;
        kept = characterEnd;
    }
    // The stem is not empty here, so nothing was kept because its first cluster alone exceeds the
    // room.
    if (kept == 0)
        return std::string(fallbackName) + std::string(suffix);
    return std::string(stem.substr(0, kept)) + std::string(suffix);
}

std::pair<std::string_view, std::string_view> DownloadFiles::splitExtension(std::string_view name)
{
    // Both views point into the argument, which must outlive them. "archive.tar.gz" splits into
    // "archive.tar" and ".gz"; a name ending in a full stop has no suffix.
    const auto dot = name.rfind('.');
    // A leading full stop starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

} // namespace plenix::downloads
