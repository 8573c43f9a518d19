/*
 * Prepares UTF-8 text for searching and comparing by sending it through ICU as UTF-16 and back.
 * Text with non-ASCII bytes is decoded by toUTF16(), changed by ICU calls made through
 * transformed(), and encoded again by toUTF8(); foldedText() and composedText() answer pure ASCII
 * without that trip. The white-space and letter tests read code points straight from the UTF-8
 * with the same nextCodePoint(), so both ways treat ill-formed bytes alike. The normalizer
 * instances belong to ICU and are not freed here.
 */
#include "platform/TextFolding.h"

#include "platform/GraphemeClusters.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>

namespace plenix::platform {

namespace {

// The code point at `offset` of UTF-8 `text`, moving `offset` past it; ill-formed bytes
// read as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& offset)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length =
        static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
    auto index = static_cast<std::int32_t>(offset);
    UChar32 c = 0;
    // Needs `offset` below the size of the text. U8_NEXT moves the index by at least one byte even
    // over ill-formed input, which lets the loops built on this function end; it reports such
    // input as a negative code point.
    U8_NEXT(bytes, index, length, c);
    offset = static_cast<std::size_t>(index);
    return c < 0 ? char32_t {0xFFFD} : static_cast<char32_t>(c);
}

bool ascii(std::string_view text)
{
    // Without the cast a byte such as 0xC3 would be negative where char is signed, and pass as
    // ASCII. Empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::u16string toUTF16(std::string_view text)
{
    std::u16string result;
    // UTF-16 never takes more units than UTF-8 takes bytes (four bytes become two units, three
    // become one), so this is enough room.
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const char32_t c = nextCodePoint(text, offset);
        if (c >= 0x10000) {
            result.push_back(static_cast<char16_t>(U16_LEAD(c)));
            result.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            result.push_back(static_cast<char16_t>(c));
        }
    }
    return result;
}

std::string toUTF8(const std::u16string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        char buffer[U8_MAX_LENGTH];
        std::int32_t length = 0;
        UBool failed = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, U8_MAX_LENGTH, c, failed);
        // A lone surrogate has no UTF-8 form and is dropped; toUTF16() never produces one.
        if (!failed)
            result.append(buffer, static_cast<std::size_t>(length));
    }
    return result;
}

// Runs one ICU transformation of the `(source, length, destination, capacity, status)` shape
// with a buffer that grows once when the first guess is short.
template <class Transform>
std::u16string transformed(const std::u16string& source, Transform&& transform)
{
    // Leaves room for text that grows: 10 units get a buffer of 23.
    std::u16string result(source.size() + source.size() / 2 + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = transform(source.data(), static_cast<std::int32_t>(source.size()), result.data(),
        static_cast<std::int32_t>(result.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the full length it needs, so the second call fits exactly.
        // Having no room for a terminator is then only a warning, which U_FAILURE does not count.
        result.assign(static_cast<std::size_t>(length), u'\0');
        // ICU functions return at once when handed a failed status, so the overflow has to be
        // cleared before the second call.
        status = U_ZERO_ERROR;
        length = transform(source.data(), static_cast<std::int32_t>(source.size()), result.data(),
            static_cast<std::int32_t>(result.size()), &status);
    }
    // A failure of the Unicode data leaves the text as it came rather than losing it.
    if (U_FAILURE(status))
        return source;
    result.resize(static_cast<std::size_t>(length));
    return result;
}

std::u16string normalized(const std::u16string& text, const UNormalizer2* form)
{
    // Null when ICU could not supply the form; the text then passes through unchanged.
    if (form == nullptr)
        return text;
    return transformed(text,
        [&](const UChar* source, std::int32_t length, UChar* destination, std::int32_t capacity, UErrorCode* status) {
        return unorm2_normalize(form, source, length, destination, capacity, status);
    });
}

} // namespace

// The ends are cumulative byte offsets into `text_`: ends of 3 and 4 mean characters at bytes 0 to
// 3 and 3 to 4. `ends_` and `letterOrNumber_` grow together, so one index serves both.
Characters::Characters(std::string text)
    : text_(std::move(text))
{
    const std::vector<std::size_t> ends = graphemeEnds(text_);
    ends_.reserve(ends.size());
    letterOrNumber_.reserve(ends.size());
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        ends_.push_back(static_cast<std::uint32_t>(end));
        letterOrNumber_.push_back(isLetterOrNumber(std::string_view(text_).substr(begin, end - begin)));
        begin = end;
    }
}

// Case folding comes first, then decomposition, removal of marks and recomposition: "É" folds to
// "é", splits into "e" and U+0301, and leaves "e". Without the decomposition the accent would stay
// hidden inside a single code point.
std::string foldedText(std::string_view text)
{
    // Plain ASCII only changes case; this is most of what a catalog folds.
    if (ascii(text)) {
        std::string result(text);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return result;
    }
    const std::u16string caseFolded = transformed(toUTF16(text),
        [](const UChar* source, std::int32_t length, UChar* destination, std::int32_t capacity, UErrorCode* status) {
        return u_strFoldCase(destination, capacity, source, length, U_FOLD_CASE_DEFAULT, status);
    });
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* decomposing = unorm2_getNFDInstance(&status);
    // Cleared so that a failure to get NFD does not also block NFC.
    status = U_ZERO_ERROR;
    const UNormalizer2* composing = unorm2_getNFCInstance(&status);
    // Diacritics are the non-spacing marks of the canonical decomposition; compatibility forms
    // (full-width letters among them) are left alone.
    std::u16string decomposed = normalized(caseFolded, decomposing);
    std::u16string plain;
    plain.reserve(decomposed.size());
    for (std::size_t i = 0; i < decomposed.size();) {
        const std::size_t start = i;
        UChar32 c = 0;
        U16_NEXT(decomposed.data(), i, decomposed.size(), c);
        // Spacing and enclosing marks are kept. Copying the range from `start` to `i` keeps a
        // surrogate pair together.
        if (u_charType(c) != U_NON_SPACING_MARK)
            plain.append(decomposed, start, i - start);
    }
    // Recomposing also rejoins what decomposition split without leaving a mark to remove, such as
    // Hangul syllables.
    return toUTF8(normalized(plain, composing));
}

std::string composedText(std::string_view text)
{
    if (ascii(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    return toUTF8(normalized(toUTF16(text), unorm2_getNFCInstance(&status)));
}

// Indexes count characters of the folded text, which may not line up with the original: "ß" folds
// to "ss" and gives two.
Characters folded(std::string_view text)
{
    return Characters(foldedText(text));
}

// Later code points, such as combining marks, have no say. Beyond ASCII the numeric type admits
// more than decimal digits: "½" and "²" count as numbers.
bool isLetterOrNumber(std::string_view character)
{
    if (character.empty())
        return false;
    std::size_t offset = 0;
    const auto c = static_cast<UChar32>(nextCodePoint(character, offset));
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetter(std::string_view character)
{
    if (character.empty())
        return false;
    std::size_t offset = 0;
    const auto c = static_cast<UChar32>(nextCodePoint(character, offset));
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

// A no-break space (U+00A0) counts, a zero-width space (U+200B) does not.
bool isWhiteSpace(char32_t codePoint)
{
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

bool containsWhiteSpace(std::string_view text)
{
    // Decoding matters here: "à" ends in the byte 0xA0 in UTF-8, which a scan by bytes could take
    // for a no-break space.
    for (std::size_t offset = 0; offset < text.size();) {
        if (isWhiteSpace(nextCodePoint(text, offset)))
            return true;
    }
    return false;
}

// The pieces are views into `text`, whose storage must outlive them. In "ab  c" the first space
// yields "ab" and moves `begin` to 3; the second starts at 3, so nothing is added and `begin`
// becomes 4; the rest, "c", is added after the loop.
std::vector<std::string_view> splitAtWhiteSpace(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        if (isWhiteSpace(nextCodePoint(text, offset))) {
            if (start > begin)
                pieces.push_back(text.substr(begin, start - begin));
            begin = offset;
        }
    }
    if (text.size() > begin)
        pieces.push_back(text.substr(begin));
    return pieces;
}

std::string lowercasedText(std::string_view text)
{
    return toUTF8(transformed(toUTF16(text),
        [](const UChar* source, std::int32_t length, UChar* destination, std::int32_t capacity, UErrorCode* status) {
        // The root locale: the mapping of the Unicode data, without language rules.
        return u_strToLower(destination, capacity, source, length, "", status);
    }));
}

// One forward pass: `begin` is fixed at the first visible code point and `end` moves past each
// later one, so inner spaces stay and trailing ones are never reached. For " a b " that gives 1
// and 4, hence "a b". The result is a view into `text`.
std::string_view trimmedWhiteSpace(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        if (!isWhiteSpace(nextCodePoint(text, offset))) {
            if (!seen)
                begin = start;
            seen = true;
            end = offset;
        }
    }
    return seen ? text.substr(begin, end - begin) : std::string_view {};
}

} // namespace plenix::platform
