/*
 * Checks how a HistoryEntry is read from JSON and written back. The tests share one payload
 * builder and vary only the text spliced in after the order, so each case differs from a readable
 * entry in one place.
 */
#include "app/library/records/HistoryEntry.h"

#include "tests/app/library/records/RecordTesting.h"

namespace plenix::library::testing {
namespace {

// The tail goes in verbatim after the order, so it must be empty or begin with a comma to keep the
// JSON well formed.
std::string entryPayload(std::string_view tail)
{
    return R"({"artifact":)" + identity(artifactUuid) + R"(,"content":{"webpage":{"_0":"https://a.test/"}},"frame":)"
        + identity(frameUuid) + R"(,"id":)" + identity(historyUuid) + R"(,"order":3)" + std::string(tail)
        + R"(,"restoration":{"none":{}},"title":"A"})";
}

TEST(RecordsHistoryEntryPayload, RoundTripsWithAndWithoutReloadable)
{
    expectRoundTrip<HistoryEntry>(entryPayload(""), entryPayload(""));
    expectRoundTrip<HistoryEntry>(entryPayload(R"(,"reloadable":false)"), entryPayload(R"(,"reloadable":false)"));
    // A null reloadable reads as absent, and absent is not the same as false: the two entries must
    // compare unequal.
    const auto absent = decodeRecord<HistoryEntry>(entryPayload(R"(,"reloadable":null)"));
    ASSERT_TRUE(absent.has_value());
    EXPECT_EQ(absent->reloadable, std::nullopt);
    const auto falseValue = decodeRecord<HistoryEntry>(entryPayload(R"(,"reloadable":false)"));
    EXPECT_NE(*absent, *falseValue);
    EXPECT_EQ(falseValue->order, 3);
}

TEST(RecordsHistoryEntryPayload, RefusesMissingOrderAndOddReloadable)
{
    std::string withoutOrder = entryPayload("");
    // The ten characters include the trailing comma. Leaving it behind would make the text invalid
    // JSON, and the failure would no longer be a missing key.
    withoutOrder.replace(withoutOrder.find(R"("order":3,)"), 10, "");
    EXPECT_EQ(decodeRecord<HistoryEntry>(withoutOrder).error().kind, DecodingError::Kind::keyNotFound);
    // A wrongly typed optional value fails the whole entry instead of reading as absent, while an
    // unknown key is ignored.
    EXPECT_FALSE(decodeRecord<HistoryEntry>(entryPayload(R"(,"reloadable":"yes")")).has_value());
    EXPECT_TRUE(decodeRecord<HistoryEntry>(entryPayload(R"(,"extra":1)")).has_value());
}

} // namespace
} // namespace plenix::library::testing
