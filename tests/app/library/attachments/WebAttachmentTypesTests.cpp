/*
 * Checks how a list of accepted file types, given as extensions, mime types or family wildcards,
 * becomes content types. The table compares identifiers alone, covering trimming, letter case,
 * dropped entries and repeats. The second case looks at the origin and file name patterns that the
 * types carry.
 */
#include "app/library/attachments/WebAttachmentTypes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace plenix::library {
namespace {

// Keeps order and repeats, so a comparison fails on a type listed twice or out of place.
std::vector<std::string> identifiers(const std::vector<ContentType>& types)
{
    std::vector<std::string> result;
    for (const auto& type : types)
        result.push_back(type.identifier);
    return result;
}

TEST(WebAttachmentTypesTest, AcceptedTypesBecomeContentTypes)
{
    struct Row {
        const char* name;
        std::vector<std::string> accepted;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows {
        {"empty list", {}, {}},
        {"family in capitals, extension and mime of one type", {"  IMAGE/*\n", ".PNG", "image/png"},
            {"image/*", "image/png"}},
        {"three families", {"video/*", "audio/*", "image/*", "video/*"}, {"video/*", "audio/*", "image/*"}},
        {"lone dot is a mime type and dropped", {"."}, {}},
        {"undeclared mime type dropped", {"application/x-plenix-nothing"}, {}},
        {"other family wildcard dropped", {"text/*"}, {}},
        {"unknown extension kept", {".plenixzz"}, {"*.plenixzz"}},
        {"alias meets its type", {"image/jpeg", "image/jpg", ".jpg"}, {"image/jpeg"}},
        {"pdf by mime and extension", {"application/pdf", ".pdf"}, {"application/pdf"}},
        {"blank entry dropped", {"   ", "\t"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(identifiers(WebAttachmentTypes::contentTypes(row.accepted)), row.expected);
    }
}

TEST(WebAttachmentTypesTest, TypesCarryFileNamePatterns)
{
    const auto types = WebAttachmentTypes::contentTypes({".png", ".plenixzz", "image/*"});
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].origin, ContentType::Origin::declared);
    // A declared type may carry further patterns, so this asks only for membership, while the
    // dynamic type's list is compared whole.
    EXPECT_NE(std::find(types[0].patterns.begin(), types[0].patterns.end(), "*.png"), types[0].patterns.end());
    EXPECT_EQ(types[1].origin, ContentType::Origin::dynamic);
    EXPECT_EQ(types[1].patterns, std::vector<std::string> {"*.plenixzz"});
    EXPECT_EQ(types[2].origin, ContentType::Origin::family);
}

} // namespace
} // namespace plenix::library
