#include "app/library/imports/AssetFiles.h"

#include <optional>

namespace plenix::library {

namespace {

// Unicode White_Space: what trimming of white space and line breaks removes. The byte
// order mark is not among them.
bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at the start of `text` and its length in bytes; none for a sequence
// that is not valid UTF-8 (it would read as U+FFFD, which is not white space).
std::optional<std::pair<char32_t, std::size_t>> leadingCodePoint(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return std::pair {char32_t(lead), std::size_t(1)};
    std::size_t length = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    static constexpr char32_t smallest[] {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return std::pair {value, length};
}

std::string_view trimmedStart(std::string_view text)
{
    while (!text.empty()) {
        const auto point = leadingCodePoint(text);
        if (!point || !isWhiteSpace(point->first))
            break;
        text.remove_prefix(point->second);
    }
    return text;
}

// Replacement characters never swallow ASCII bytes, so the SVG markers can be looked
// for in the raw bytes once leading white space is gone.
bool isSVG(std::string_view bytes)
{
    const auto text = trimmedStart(bytes);
    if (text.starts_with("<svg"))
        return true;
    return text.starts_with("<?xml") && text.find("<svg") != std::string_view::npos;
}

} // namespace

Expected<MediaKind, LibraryFailure> AssetFiles::classify(std::string_view bytes)
{
    if (bytes.starts_with("%PDF-"))
        return MediaKind::pdf;
    if (bytes.starts_with("\x89PNG\r\n\x1A\n") || bytes.starts_with("\xFF\xD8\xFF"))
        return MediaKind::image;
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP")
        return MediaKind::image;
    if (isSVG(bytes))
        return MediaKind::image;
    if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp")
        return MediaKind::video;
    return failure(LibraryFailure(LibraryRefusal::unsupportedFile));
}

Expected<MediaKind, LibraryFailure> AssetFiles::classify(std::span<const std::uint8_t> bytes)
{
    return classify(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace plenix::library
