#include "app/library/records/JSONText.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace plenix::library::coding {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `bytes`, or 0 for a byte that
// starts none: overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
std::size_t sequenceLength(const unsigned char* bytes, std::size_t available)
{
    const unsigned char lead = bytes[0];
    const auto follows = [&](std::size_t index, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return index < available && bytes[index] >= low && bytes[index] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

void appendEscape(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '\b':
        out.append("\\b", 2);
        return;
    case '\t':
        out.append("\\t", 2);
        return;
    case '\n':
        out.append("\\n", 2);
        return;
    case '\f':
        out.append("\\f", 2);
        return;
    case '\r':
        out.append("\\r", 2);
        return;
    case '"':
        out.append("\\\"", 2);
        return;
    case '\\':
        out.append("\\\\", 2);
        return;
    default: {
        // Other control characters as the dump writes them: lower-case hex digits.
        static constexpr char digits[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', digits[byte >> 4], digits[byte & 0x0F]};
        out.append(escape, sizeof escape);
        return;
    }
    }
}

template <class Integer>
void appendInteger(std::string& out, Integer value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, static_cast<std::size_t>(result.ptr - text));
}

} // namespace

void TextWriter::string(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    out_.push_back('"');
    // Bytes that need no escape are copied in runs.
    std::size_t run = 0;
    std::size_t index = 0;
    while (index < size) {
        const unsigned char byte = bytes[index];
        if (byte >= 0x80) {
            const std::size_t length = sequenceLength(bytes + index, size - index);
            if (length == 0) {
                failed_ = true;
                return;
            }
            index += length;
            continue;
        }
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            ++index;
            continue;
        }
        out_.append(text.data() + run, index - run);
        appendEscape(out_, byte);
        run = ++index;
    }
    out_.append(text.data() + run, size - run);
    out_.push_back('"');
}

void TextWriter::uuid(const Uuid& value)
{
    const UuidText digits(value);
    char text[40];
    text[0] = '"';
    const std::size_t length = 1 + digits.view().copy(text + 1, digits.view().size());
    text[length] = '"';
    out_.append(text, length + 1);
}

void TextWriter::number(double value)
{
    if (!std::isfinite(value)) {
        failed_ = true;
        return;
    }
    char text[64];
    // A whole number of up to fifteen digits, as most places and sizes are, prints as its
    // integer and ".0": the same text as the dump's, without its shortest-digits search.
    // Negative zero is left to the dump, which keeps its sign.
    constexpr double wholeBelow = 1e15;
    if (value != 0 && std::fabs(value) < wholeBelow && value == std::trunc(value)) {
        auto end = std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(value)).ptr;
        *end++ = '.';
        *end++ = '0';
        out_.append(text, static_cast<std::size_t>(end - text));
        return;
    }
    // The dump's own shortest round-trip form, so doubles print exactly as before.
    const char* end = nlohmann::detail::to_chars(text, text + sizeof text, value);
    out_.append(text, static_cast<std::size_t>(end - text));
}

void TextWriter::integer(std::int64_t value)
{
    appendInteger(out_, value);
}

void TextWriter::integer(std::uint64_t value)
{
    appendInteger(out_, value);
}

} // namespace plenix::library::coding
