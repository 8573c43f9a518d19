/*
 * Fixes the text form of Uuid and the JSON form of the typed identities built on it. The Uuid
 * tests cover parsing, upper-case output and random generation. The identity tests then show that
 * the tag keeps kinds apart at compile time, and that a decoded identity holds the same value as
 * the parsed text. Malformed identity objects are sorted by the kind of error they must report.
 */
#include "app/library/records/Identity.h"

#include "app/library/records/RecordTesting.h"

#include <concepts>
#include <set>
#include <unordered_set>

namespace plenix::library {
namespace {

using testing::identity;

TEST(RecordsUuid, ParsesCanonicalTextInEitherCaseAndWritesUpperCase)
{
    struct Row {
        std::string_view text;
        // Empty when parse must refuse the text, otherwise the upper-case form that text() must
        // return.
        std::optional<std::string_view> canonical;
    };
    // Canonical text has 36 characters, but length alone does not decide: the rows with a
    // misplaced hyphen, a G or spaces are also 36 long and are still refused. The all-zero value
    // is accepted.
    const Row rows[] = {
        {"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
        {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
        {"6Ba7B810-9dAD-11d1-80B4-00c04FD430c8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"}, {"", std::nullopt},
        {"6BA7B810-9DAD-11D1-80B4-00C04FD430C", std::nullopt},    // one digit short
        {"6BA7B810-9DAD-11D1-80B4-00C04FD430C8A", std::nullopt},  // one digit over
        {"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", std::nullopt}, // braces
        {"6BA7B8109-DAD-11D1-80B4-00C04FD430C8", std::nullopt},   // hyphen misplaced
        {"6BA7B810-9DAD-11D1-80B4-00C04FD430CG", std::nullopt},   // not hexadecimal
        {"6BA7B810 9DAD 11D1 80B4 00C04FD430C8", std::nullopt},
        {"6BA7B8109DAD11D180B400C04FD430C8", std::nullopt}, // no hyphens
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto uuid = Uuid::parse(row.text);
        // Stops the test on a mismatch, so the expected text below is read only when the row has
        // one.
        ASSERT_EQ(uuid.has_value(), row.canonical.has_value());
        if (uuid) {
            EXPECT_EQ(uuid->text(), *row.canonical);
        }
    }
}

TEST(RecordsUuid, RandomUuidsAreVersionFourAndDistinct)
{
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        // The high half of byte 6 carries the version: 0x4F shifted right by four gives 4.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        // The top two bits of byte 8 are the variant and must be binary 10, so the byte lies
        // between 0x80 and 0xBF, and 0xBF shifted right by six gives 2.
        EXPECT_EQ(uuid.bytes()[8] >> 6, 2);
        EXPECT_EQ(Uuid::parse(uuid.text()), uuid);
        seen.insert(uuid);
    }
    // The set drops duplicates, so one repeated value would leave 999.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(RecordsIdentity, KindsAreDistinctTypes)
{
    // Broken rules here stop the build. A frame identity can be neither compared with a plenix
    // identity nor passed in its place.
    static_assert(!std::equality_comparable_with<Identity<FrameTag>, Identity<PlenixTag>>);
    static_assert(!std::is_convertible_v<Identity<FrameTag>, Identity<PlenixTag>>);
    static_assert(!std::is_convertible_v<Uuid, Identity<FrameTag>>); // construction is explicit
    static_assert(std::equality_comparable<Identity<FrameTag>>);

    const Uuid uuid = Uuid::random();
    EXPECT_EQ(Identity<FrameTag>(uuid), Identity<FrameTag>(uuid));
    EXPECT_NE(Identity<FrameTag>(), Identity<FrameTag>()); // a new identity is fresh
    // Equal identities must also hash alike, or the set could keep both.
    std::unordered_set<Identity<FrameTag>> frames {Identity<FrameTag>(uuid), Identity<FrameTag>(uuid)};
    EXPECT_EQ(frames.size(), 1u);
}

TEST(RecordsIdentity, ReadsAndWritesTheRawValueObject)
{
    const std::string upper = identity(testing::frameUuid);
    testing::expectRoundTrip<Identity<FrameTag>>(upper, upper);
    // Lower-case input is accepted but written back in upper case, so the text may change while
    // the value does not.
    testing::expectRoundTrip<Identity<FrameTag>>(identity("6ba7b810-9dad-11d1-80b4-00c04fd430c8"), upper);
    // A key besides "rawValue" is ignored and lost on writing.
    testing::expectRoundTrip<Identity<FrameTag>>(
        R"({"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","kind":"frame"})", upper);

    const auto lower = decodeRecord<Identity<FrameTag>>(identity("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->rawValue, *Uuid::parse(testing::frameUuid));
}

TEST(RecordsIdentity, MalformedObjectsFailToRead)
{
    using Kind = DecodingError::Kind;
    struct Row {
        std::string_view payload;
        Kind kind;
    };
    // The kinds separate four causes: an absent key, a null value, a value of the wrong JSON type,
    // and a string that is no UUID. Key names are case-sensitive, so "rawvalue" counts as absent,
    // and bare UUID text without the object is a type mismatch.
    const Row rows[] = {
        {R"({"rawValue":"not a uuid"})", Kind::dataCorrupted},
        {R"({"rawValue":null})", Kind::valueNotFound},
        {R"({})", Kind::keyNotFound},
        {R"({"rawvalue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"})", Kind::keyNotFound},
        {R"({"rawValue":42})", Kind::typeMismatch},
        {R"("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")", Kind::typeMismatch},
        {R"({"rawValue":{"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}})", Kind::typeMismatch},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.payload));
        const auto decoded = decodeRecord<Identity<PlenixTag>>(row.payload);
        // The error can be read only from a failed result, so a payload that decodes ends the test
        // here.
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, row.kind);
    }
}

} // namespace
} // namespace plenix::library
