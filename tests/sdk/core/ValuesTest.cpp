/*
 * Pins down three value parsers by table: which texts parseURL accepts, which file URLs
 * fileURLPath turns into a local path, and which spellings ChromiumUUID::parse takes. Refused
 * input is expected as an empty result.
 */
#include "sdk/core/ChromiumUUID.h"
#include "sdk/core/URLText.h"

#include <gtest/gtest.h>

namespace plenix::sdk {
namespace {

TEST(SdkURLText, AcceptsWhatTheURLParserAccepts)
{
    struct Row {
        const char* text;
        bool parses;
    };
    // A relative reference parses, so success does not prove that there is a scheme. A percent
    // sign needs two hex digits after it, and raw non-ASCII bytes are refused rather than encoded.
    const Row rows[] = {
        {"https://example.test/a?b=c#d", true},
        {"about:blank", true},
        {"mailto:someone@example.test", true},
        {"file:///tmp/a%20b.txt", true},
        {"relative/path", true},
        {"", false},
        {"two words", false},
        {"https://example.test/%zz", false},
        {"https://example.test/%4", false},
        {"https://exa\xC3\xA9mple.test/", false},
        {"https://example.test/a#b#c", false},
        {"1http://example.test", false},
        {"ht tp://example.test", false},
        {"<script>", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseURL(std::string_view(row.text)).has_value(), row.parses) << row.text;
    EXPECT_EQ(parseURL(static_cast<const char*>(nullptr)), std::nullopt);
    // The scheme comes back in lower case, and a text without one gives an empty string.
    EXPECT_EQ(urlScheme("HTTPS://a.test"), "https");
    EXPECT_EQ(urlScheme("relative/path"), "");
}

TEST(SdkURLText, FileURLsNameLocalPathsOnly)
{
    struct Row {
        const char* url;
        std::optional<std::string> path;
    };
    // The host must be empty or localhost, and the slashes before it are required, so file:/tmp/a
    // fails although its path is absolute. The path ends before the query or fragment and must
    // decode to valid UTF-8, which a lone FF is not. The length 8 keeps the NUL and the b after it
    // in the expected string.
    const Row rows[] = {
        {"file:///tmp/a%20b.txt", "/tmp/a b.txt"},
        {"FILE://localhost/tmp/a", "/tmp/a"},
        {"file:///tmp/a?x=1#y", "/tmp/a"},
        {"file:///tmp/caf%C3%A9", "/tmp/caf\xC3\xA9"},
        {"file:///tmp/a%00b", std::string("/tmp/a\0b", 8)}, // callers refuse the NUL themselves
        {"file:/tmp/a", std::nullopt},
        {"file:relative/a", std::nullopt},
        {"file://elsewhere/tmp/a", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:///tmp/%FF", std::nullopt},
        {"file:///tmp/%zz", std::nullopt},
        {"https://a.test/tmp/a", std::nullopt},
        {"/tmp/a", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(fileURLPath(row.url), row.path) << row.url;
}

TEST(SdkUUID, ParsesTheCanonicalFormInEitherCaseAndWritesUpperCase)
{
    const auto lower = ChromiumUUID::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(lower->uuidString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // The two spellings must compare equal, so letter case is not part of the value.
    EXPECT_EQ(ChromiumUUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"), lower);
    for (const char* bad : {"", "6F9619FF8B86D011B42D00C04FC964FF", "6F9619FF-8B86-D011-B42D-00C04FC964F",
             "6F9619FF-8B86-D011-B42D-00C04FC964FFF", "6F9619FG-8B86-D011-B42D-00C04FC964FF",
             "{6F9619FF-8B86-D011-B42D-00C04FC964F}", "6F9619FF_8B86-D011-B42D-00C04FC964FF"})
        EXPECT_FALSE(ChromiumUUID::parse(bad).has_value()) << bad;
    EXPECT_FALSE(ChromiumUUID::parse(static_cast<const char*>(nullptr)).has_value());
}

} // namespace
} // namespace plenix::sdk
