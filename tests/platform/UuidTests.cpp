#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace plenix::platform {
namespace {

TEST(PlatformUuid, ReadsTheCanonicalFormInEitherCaseAndWritesUpperCase)
{
    struct Row {
        const char* name;
        std::string text;
        std::optional<std::string> written; // nullopt: refused
    };
    const Row rows[] = {
        {"upper case", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"lower case", "6f9619ff-8b86-d011-b42d-00c04fc964ff", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"mixed case", "6f9619FF-8b86-D011-b42d-00C04fc964Ff", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"nil", "00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"all digits", "F0F1F2F3-F4F5-F6F7-F8F9-FAFBFCFDFEFF", "F0F1F2F3-F4F5-F6F7-F8F9-FAFBFCFDFEFF"},
        {"empty", "", std::nullopt},
        {"no hyphens", "6F9619FF8B86D011B42D00C04FC964FF", std::nullopt},
        {"one digit short", "6F9619FF-8B86-D011-B42D-00C04FC964F", std::nullopt},
        {"one digit long", "6F9619FF-8B86-D011-B42D-00C04FC964FFF", std::nullopt},
        {"not hexadecimal", "6F9619FG-8B86-D011-B42D-00C04FC964FF", std::nullopt},
        {"braces", "{6F9619FF-8B86-D011-B42D-00C04FC964F}", std::nullopt},
        {"underscore for a hyphen", "6F9619FF_8B86-D011-B42D-00C04FC964FF", std::nullopt},
        {"hyphen moved", "6F9619F-F8B86-D011-B42D-00C04FC964FF", std::nullopt},
        {"surrounding space", " 6F9619FF-8B86-D011-B42D-00C04FC964F", std::nullopt},
        {"trailing NUL", std::string("6F9619FF-8B86-D011-B42D-00C04FC964F\0", 36), std::nullopt},
        {"non-ASCII byte", "6F9619FF-8B86-D011-B42D-00C04FC964F\xC9", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto uuid = Uuid::parse(row.text);
        ASSERT_EQ(uuid.has_value(), row.written.has_value()) << row.name;
        if (!uuid)
            continue;
        EXPECT_EQ(uuid->text(), *row.written) << row.name;
        EXPECT_EQ(uuid->uuidString(), *row.written) << row.name;
        EXPECT_EQ(Uuid::parse(uuid->text()), uuid) << row.name;
        EXPECT_EQ(Uuid::parse(row.text.c_str()), uuid) << row.name;
    }
    EXPECT_FALSE(Uuid::parse(static_cast<const char*>(nullptr)).has_value());
    EXPECT_EQ(Uuid::parse("00000000-0000-0000-0000-000000000000"), Uuid {});
}

TEST(PlatformUuid, BytesOrderComparisonAndHashing)
{
    const Uuid low = *Uuid::parse("00000000-0000-0000-0000-0000000000AB");
    const Uuid high = *Uuid::parse("01000000-0000-0000-0000-000000000000");
    EXPECT_EQ(low.bytes()[15], 0xAB);
    EXPECT_EQ(high.bytes()[0], 0x01);
    EXPECT_LT(Uuid {}, low);
    EXPECT_LT(low, high);
    EXPECT_EQ(Uuid(low.bytes()), low);
    EXPECT_NE(low, high);
    const std::hash<Uuid> hash;
    EXPECT_EQ(hash(low), hash(*Uuid::parse("00000000-0000-0000-0000-0000000000ab")));
    const std::unordered_set<Uuid> set {low, high, *Uuid::parse("00000000-0000-0000-0000-0000000000ab")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(PlatformUuid, RandomUuidsAreVersionFourOfTheStandardVariantAndDistinct)
{
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
        const std::string text = uuid.text();
        EXPECT_EQ(text[14], '4');
        EXPECT_EQ(Uuid::parse(text), uuid);
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

} // namespace
} // namespace plenix::platform
