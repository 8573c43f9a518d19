#pragma once

// Text as searches compare it: folded for case and diacritics (never for width), then split
// into user-perceived characters, which compare equal exactly when they are canonically
// equivalent (both sides are folded into the same composed form).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::platform {

// A text as a sequence of user-perceived characters, each with whether it is a letter or a
// number (the test for a word start).
class Characters {
public:
    Characters() = default;
    // Splits `text` as it is, without folding.
    explicit Characters(std::string text);

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // The UTF-8 bytes of the character at `index`.
    std::string_view operator[](std::size_t index) const
    {
        const std::uint32_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(begin, ends_[index] - begin);
    }
    bool letterOrNumber(std::size_t index) const { return letterOrNumber_[index]; }
    const std::string& text() const { return text_; }

    friend bool operator==(const Characters& a, const Characters& b) { return a.text_ == b.text_; }

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;
    std::vector<bool> letterOrNumber_;
};

// `text` folded for case and diacritics under the POSIX locale, in composed form. Bytes that
// are not UTF-8 become U+FFFD.
std::string foldedText(std::string_view text);

// `text` in composed form (NFC), so that canonically equivalent texts are equal as bytes.
std::string composedText(std::string_view text);

// `foldedText(text)` as characters.
Characters folded(std::string_view text);

// Whether the code point at the start of UTF-8 `character` is a letter or a number; false for
// empty text.
bool isLetterOrNumber(std::string_view character);

// Whether the code point at the start of UTF-8 `character` is a letter; false for empty text.
bool isLetter(std::string_view character);

// Whether a code point has the Unicode White_Space property (which holds every line break).
bool isWhiteSpace(char32_t codePoint);

// Whether UTF-8 `text` holds a white-space code point.
bool containsWhiteSpace(std::string_view text);

// The pieces of `text` between runs of white space, without empty ones.
std::vector<std::string_view> splitAtWhiteSpace(std::string_view text);

// `text` with the full Unicode lower-case mapping (not case folding: "ß" stays).
std::string lowercasedText(std::string_view text);

// `text` without white space and line breaks at either end.
std::string_view trimmedWhiteSpace(std::string_view text);

} // namespace plenix::platform
