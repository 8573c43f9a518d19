#include "platform/UriComponents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plenix::platform {
namespace {

using Part = std::optional<std::string>;

Part text(std::optional<std::string_view> part)
{
    return part ? Part(std::string(*part)) : std::nullopt;
}

TEST(UriComponents, ComponentsAsTypedWithAbsentAndEmptyApart)
{
    struct Row {
        std::string uri;
        Part scheme;
        Part userInfo;
        Part host;
        Part port;
    };
    const std::vector<Row> rows {
        {"HTTPS://Example.COM/Path", "HTTPS", std::nullopt, "Example.COM", std::nullopt},
        {"https://user:pw@a.test:80/x", "https", "user:pw", "a.test", "80"},
        {"https://@a.test/", "https", "", "a.test", std::nullopt},
        {"https://a.test:/", "https", std::nullopt, "a.test", ""},
        {"https://[::1]:8080", "https", std::nullopt, "[::1]", "8080"},
        {"https://[v1.x]/", "https", std::nullopt, "[v1.x]", std::nullopt},
        {"http://", "http", std::nullopt, "", std::nullopt},
        {"http:a.test", "http", std::nullopt, std::nullopt, std::nullopt},
        {"a.test/x", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto components = UriComponents::parse(row.uri);
        ASSERT_TRUE(components) << row.uri;
        EXPECT_EQ(text(components->schemeText()), row.scheme) << row.uri;
        EXPECT_EQ(text(components->userInfoText()), row.userInfo) << row.uri;
        EXPECT_EQ(text(components->hostText()), row.host) << row.uri;
        EXPECT_EQ(text(components->portText()), row.port) << row.uri;
    }
}

TEST(UriComponents, UserAndPasswordOfTheUserInformation)
{
    const auto both = UriComponents::parse("https://me:secret@a.test");
    ASSERT_TRUE(both);
    EXPECT_EQ(text(both->user()), "me");
    EXPECT_EQ(text(both->password()), "secret");
    const auto userOnly = UriComponents::parse("https://me@a.test");
    ASSERT_TRUE(userOnly);
    EXPECT_EQ(text(userOnly->user()), "me");
    EXPECT_EQ(userOnly->password(), std::nullopt);
    const auto none = UriComponents::parse("https://a.test");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->user(), std::nullopt);
}

TEST(UriComponents, TextsOutsideTheGrammarDoNotParse)
{
    for (const std::string& uri : std::vector<std::string> {"https://a b", "https://caf\u00e9.test",
             "https://a.test:+80", "https://[::1", "https://a.test/%zz", std::string("https://a\0b", 11)})
        EXPECT_FALSE(UriComponents::parse(uri)) << uri;
}

} // namespace
} // namespace plenix::platform
