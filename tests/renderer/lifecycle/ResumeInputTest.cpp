// The resume-input buffer through its exports: a hold for one page, document and activation,
// bounded in time, count and bytes, and abandoned whole at the first refusal.
#include "renderer/capi/plenix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

// The three parts of the key differ from one another, so a call that mixed up two of them would
// not match the hold.
constexpr std::uint64_t kPage = 7;
constexpr std::uint64_t kDocument = 3;
constexpr std::uint64_t kActivation = 11;
constexpr std::uint64_t kT = 50'000;

struct Deleter {
    // unique_ptr does not call its deleter for null, so destroying a null handle needs its own
    // check in the last test.
    void operator()(ResumeInput* input) const { resume_input_destroy(input); }
};
using Buffer = std::unique_ptr<ResumeInput, Deleter>;

Buffer openAt(std::uint64_t now)
{
    return Buffer(resume_input_create(kPage, kDocument, kActivation, now));
}

// Passes the matching key, so a refusal seen through this helper comes from time, count, size or
// an earlier refusal.
std::uint32_t admit(const Buffer& buffer, std::uint64_t item, std::uint32_t size, std::uint64_t now)
{
    return resume_input_admit(buffer.get(), kPage, kDocument, kActivation, item, size, now);
}

std::uint32_t valid(const Buffer& buffer, std::uint64_t now)
{
    return resume_input_valid(buffer.get(), kPage, kDocument, kActivation, now);
}

// The end is exclusive: 1'999 after opening still counts, 2'000 does not.
TEST(ResumeInput, AcceptsUntilTwoSecondsAfterOpening)
{
    const Buffer buffer = openAt(kT);
    EXPECT_EQ(admit(buffer, 1, 10, kT), 1u);
    EXPECT_EQ(admit(buffer, 2, 10, kT + 1'999), 1u);
    EXPECT_EQ(valid(buffer, kT + 1'999), 1u);
    EXPECT_EQ(admit(buffer, 3, 10, kT + 2'000), 0u);
    // Abandoned: even a correct item in time is refused from now on.
    EXPECT_EQ(admit(buffer, 4, 10, kT), 0u);
    EXPECT_EQ(valid(buffer, kT), 0u);
}

TEST(ResumeInput, LateCheckAbandonsTheHold)
{
    const Buffer buffer = openAt(kT);
    EXPECT_EQ(admit(buffer, 1, 10, kT), 1u);
    // Asking is not a pure read. The late check ends the hold, so the next one fails although its
    // time, 1 after opening, would be early enough.
    EXPECT_EQ(valid(buffer, kT + 2'000), 0u);
    EXPECT_EQ(valid(buffer, kT + 1), 0u);
}

TEST(ResumeInput, HoldsAtMostTwoHundredFiftySixItems)
{
    const Buffer buffer = openAt(kT);
    for (std::uint64_t item = 1; item <= 256; ++item)
        ASSERT_EQ(admit(buffer, item, 1, kT + 1), 1u) << item;
    // The item is empty and the 256 bytes held are far below the byte limit, so only the count can
    // refuse it.
    EXPECT_EQ(admit(buffer, 257, 0, kT + 1), 0u);
    EXPECT_EQ(valid(buffer, kT + 1), 0u);
}

// The limit of 262'144 bytes applies to the sum and may be reached exactly: 131'072 twice fits,
// while 262'143 + 2 = 262'145 does not.
TEST(ResumeInput, HoldsAtMostTheByteLimit)
{
    struct Row {
        const char* name;
        std::uint32_t first;
        std::uint32_t second;
        std::uint32_t second_held;
    };
    const Row rows[] = {
        {"one full-size item, then one byte more", 262'144, 1, 0},
        {"one full-size item, then an empty one", 262'144, 0, 1},
        {"two halves", 131'072, 131'072, 1},
        {"one byte short, then two bytes", 262'143, 2, 0},
        {"largest declared size", std::numeric_limits<std::uint32_t>::max(), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Buffer buffer = openAt(kT);
        // In the last row the first item alone is too large. The empty second one is then refused
        // because the hold is gone, not for its size.
        const std::uint32_t first_held = row.first <= 262'144 ? 1 : 0;
        EXPECT_EQ(admit(buffer, 1, row.first, kT), first_held);
        EXPECT_EQ(admit(buffer, 2, row.second, kT), row.second_held);
        EXPECT_EQ(valid(buffer, kT), row.second_held);
    }
}

TEST(ResumeInput, AnotherKeyAbandonsTheHold)
{
    struct Row {
        const char* name;
        std::uint64_t page;
        std::uint64_t document;
        std::uint64_t activation;
    };
    const Row rows[] = {
        {"page", kPage + 1, kDocument, kActivation},
        {"document generation", kPage, kDocument + 1, kActivation},
        {"activation", kPage, kDocument, kActivation + 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The wrong key uses up the buffer, so admit and valid each get a new one. The matching
        // call afterwards shows that the hold was abandoned, not just the one call refused.
        const Buffer admitted = openAt(kT);
        EXPECT_EQ(resume_input_admit(admitted.get(), row.page, row.document, row.activation, 1, 1, kT), 0u);
        EXPECT_EQ(valid(admitted, kT), 0u);

        const Buffer checked = openAt(kT);
        EXPECT_EQ(resume_input_valid(checked.get(), row.page, row.document, row.activation, kT), 0u);
        EXPECT_EQ(admit(checked, 1, 1, kT), 0u);
    }
}

TEST(ResumeInput, DeadlineNearTheEndOfTimeNeverPasses)
{
    // Adding 2'000 to this time would wrap round to 999, and a deadline that early would refuse
    // everything. The calls below come 999 after opening and must pass.
    const std::uint64_t late = std::numeric_limits<std::uint64_t>::max() - 1'000;
    const Buffer buffer = openAt(late);
    EXPECT_EQ(admit(buffer, 1, 1, std::numeric_limits<std::uint64_t>::max() - 1), 1u);
    EXPECT_EQ(valid(buffer, std::numeric_limits<std::uint64_t>::max() - 1), 1u);
}

TEST(ResumeInput, NullHandleRefuses)
{
    EXPECT_EQ(resume_input_admit(nullptr, kPage, kDocument, kActivation, 1, 1, kT), 0u);
    EXPECT_EQ(resume_input_valid(nullptr, kPage, kDocument, kActivation, kT), 0u);
    resume_input_destroy(nullptr);
}

} // namespace
