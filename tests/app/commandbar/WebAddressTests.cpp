/*
 * Pins how typed text is read as a web address, at two levels. CommandBarDestination sorts a text
 * into an address, a refusal with a reason, or a search; WebAddress::normalized gives an address
 * or nothing. Both add https when no scheme is given and drop a user name and password. The
 * outcome helper flattens the three kinds into one string so that a table can compare them.
 */
#include "app/commandbar/WebAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plenix::commandbar {
namespace {

// The full sentence is compared with what describe() returns, so a change of wording there has to
// be made here too.
constexpr std::string_view invalidAddress = "Enter a valid web address.";
constexpr std::string_view otherScheme = "Only HTTP and HTTPS addresses can be opened.";

// What the command bar makes of a text: its address, its refusal's sentence, or "search".
std::string outcome(std::string_view text)
{
    // Held in a local because the pointers below refer into its value; the result is returned as a
    // string of its own.
    const CommandBarDestination destination(text);
    if (const auto* address = std::get_if<CommandBarDestination::Address>(&destination.value()))
        return address->address;
    if (const auto* refused = std::get_if<CommandBarDestination::Invalid>(&destination.value()))
        return std::string(describe(refused->refusal));
    return "search";
}

std::string repeat(char c, std::size_t times)
{
    return std::string(times, c);
}

// The rows run from accepted addresses through refused schemes and searches to invalid addresses.
TEST(CommandBarDestination, TypedTextIsAnAddressARefusalOrASearch)
{
    struct Row {
        std::string text;
        std::string outcome;
    };
    const std::vector<Row> rows {
        {"example.com", "https://example.com"},
        {"Example.COM/Path", "https://Example.COM/Path"},
        {"HTTP://a.b", "http://a.b"},
        {"localhost", "https://localhost"},
        {"LocalHost", "https://LocalHost"},
        {"localhost:3000", "https://localhost:3000"},
        {"192.168.0.1:8080", "https://192.168.0.1:8080"},
        {"[::1]:8080", "https://[::1]:8080"},
        {"[::1]", "https://[::1]"},
        {"example.com:65535", "https://example.com:65535"},
        {"example.com:00080", "https://example.com:00080"},
        {"example.com.", "https://example.com."},
        {"a.b/x?y#z", "https://a.b/x?y#z"},
        {"https://user:pw@example.com/x", "https://example.com/x"},
        {"https://@example.com/x", "https://example.com/x"},
        {"https://[::1]:8080/x", "https://[::1]:8080/x"},
        {"foo:8080", std::string(otherScheme)},
        {"mailto:a@b.c", std::string(otherScheme)},
        {"ftp://x.org", std::string(otherScheme)},
        {"user:pw@example.com", std::string(otherScheme)},
        {"javascript:alert(1)", std::string(otherScheme)},
        {"tel:", std::string(otherScheme)},
        {"note: buy milk", "search"},
        {"10:30 standup", "search"},
        {"a.b c", "search"},
        {"word", "search"},
        {"http//example.com", std::string(invalidAddress)},
        {"https//example.com", std::string(invalidAddress)},
        {"http:example.com", std::string(invalidAddress)},
        {"https:", std::string(invalidAddress)},
        {"1.5", std::string(invalidAddress)},
        {"256.1.1.1", std::string(invalidAddress)},
        {"1.2.3", std::string(invalidAddress)},
        {"example..com", std::string(invalidAddress)},
        {"-a.com", std::string(invalidAddress)},
        {"a-.com", std::string(invalidAddress)},
        {"a_b.com", std::string(invalidAddress)},
        {"example.com:", std::string(invalidAddress)},
        {"example.com:+80", std::string(invalidAddress)},
        {"example.com:65536", std::string(invalidAddress)},
        {"example.com:99999999999999999999", std::string(invalidAddress)},
        {"[::g]:80", std::string(invalidAddress)},
        {"[v1.x]", std::string(invalidAddress)},
        {"[::1]:", std::string(invalidAddress)},
        {"https://", std::string(invalidAddress)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(outcome(row.text), row.outcome) << row.text;
}

// Tests each limit on both sides: 63 and 64 bytes for a label, 253 and 254 for the name.
TEST(CommandBarDestination, LabelsOfAtMost63BytesAndNamesOfAtMost253)
{
    const std::string label63 = repeat('a', 63);
    EXPECT_EQ(outcome(label63 + ".com"), "https://" + label63 + ".com");
    EXPECT_EQ(outcome(repeat('a', 64) + ".com"), invalidAddress);

    // Four labels of 63 bytes with their dots make 255; trimmed to 253 and 254.
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + repeat('a', 61);
    ASSERT_EQ(name253.size(), 253u);
    EXPECT_EQ(outcome(name253), "https://" + name253);
    EXPECT_EQ(outcome(name253 + "."), "https://" + name253 + "."); // a trailing dot is not counted
    EXPECT_EQ(outcome(name253 + "a"), invalidAddress);
}

TEST(WebAddress, NormalisedForms)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a.test", "https://a.test"},
        {"\n  HTTPS://A.test/Path?Q#F \t", "https://A.test/Path?Q#F"},
        {"a.test/x://y", "https://a.test/x://y"},
        {"https://user@a.test:8080/x", "https://a.test:8080/x"},
        {"http://a:b@[::1]/", "http://[::1]/"},
        {"", std::nullopt},
        {" \u00a0 ", std::nullopt},
        {"http://a .test/", std::nullopt},
        {"a.test/\u2003x", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://a.test", std::nullopt},
        {"http://", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://a.test/%zz", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(WebAddress::normalized(text), expected) << text;
}

} // namespace
} // namespace plenix::commandbar
