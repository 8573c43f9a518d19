/*
 * Checks decodeUTF8Lossy with a table of byte strings: well-formed input comes back unchanged, and
 * ill-formed bytes turn into U+FFFD. The rows also fix how many replacements a bad stretch yields.
 */
#include "sdk/core/Utf8.h"

#include <gtest/gtest.h>

namespace plenix::sdk {
namespace {

TEST(SdkUtf8, InvalidSequencesBecomeReplacementCharacters)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // A cut-off sequence that was valid so far, such as E2 82, gives one replacement in total,
    // while ED A0 80 gives three: A0 cannot follow ED, so each byte fails alone.
    const Row rows[] = {
        {"ASCII", "Chromium SDK export missing: QVKSetClient", "Chromium SDK export missing: QVKSetClient"},
        {"valid two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone continuation", "a\x80z", "a" + fffd + "z"},
        {"overlong lead", "\xC0\xAF", fffd + fffd},
        {"truncated at the end", "ab\xE2\x82", "ab" + fffd},
        {"truncated before ASCII", "\xE2\x82z", fffd + "z"},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"overlong three bytes", "\xE0\x80\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"highest scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"never a lead", "\xFF", fffd},
    };
    for (const Row& row : rows)
        EXPECT_EQ(decodeUTF8Lossy(row.bytes), row.text) << row.name;
}

} // namespace
} // namespace plenix::sdk
