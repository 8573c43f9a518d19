// The batch payload encoder and the helper thread the store keeps for it: every row is the
// record's own keys and payload, whichever thread encoded it, however batches follow or
// overlap one another on the one helper, and in whatever order the writer takes the rows.

#include "app/library/store/FramePayloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace plenix::library {
namespace {

std::vector<FrameRecord> frames(std::size_t count, std::size_t first)
{
    std::vector<FrameRecord> records(count);
    for (std::size_t index = 0; index < count; ++index) {
        records[index].name = "Frame " + std::to_string(first + index) + " \"é\"\n";
        records[index].content = FrameContent::webpage("https://payloads.test/" + std::to_string(first + index));
        records[index].placement = Placement {double(index) / 3, -double(index), 640, 480, first + index};
    }
    return records;
}

std::vector<const FrameRecord*> pointers(const std::vector<FrameRecord>& records)
{
    std::vector<const FrameRecord*> result;
    for (const auto& record : records)
        result.push_back(&record);
    return result;
}

void expectRows(FramePayloads& payloads, const std::vector<FrameRecord>& records, bool backwards)
{
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    if (backwards)
        std::reverse(order.begin(), order.end());
    for (const std::size_t index : order) {
        const EncodedFrame& row = payloads.take(index);
        ASSERT_EQ(row.id.view(), records[index].id.text()) << index;
        ASSERT_EQ(row.plenix.view(), records[index].plenix.text()) << index;
        ASSERT_TRUE(row.payload.has_value()) << index;
        ASSERT_EQ(*row.payload, encodeRecord(records[index]).value()) << index;
    }
}

struct Batch {
    std::size_t size;
    bool backwards = false;    // the writer takes the last row first, meeting the helper halfway
    bool overlapsNext = false; // the next batch starts while this one holds the helper
    bool endsUntaken = false;  // ended before any row is taken
};

TEST(FramePayloads, EveryRowIsItsRecordsWhicheverThreadEncodedIt)
{
    struct Row {
        const char* name;
        std::vector<Batch> batches;
        bool sharedHelper = true;
    };
    const Row rows[] = {
        {"small batches stay on the writer", {{1}, {15}, {15, true}}},
        {"batches in turn on the kept helper", {{16}, {256}, {17}, {256, true}, {64}}},
        {"a batch while another holds the helper", {{64, false, true}, {64}, {32}}},
        {"overlapping the other way round", {{256, true, true}, {256, true}}},
        {"batches ended before the helper picked them up", {{64, false, false, true}, {64, false, false, true}, {16}}},
        {"an ended batch, then one that overlaps", {{300, false, false, true}, {40, false, true}, {40, true}}},
        {"batches with threads of their own", {{16}, {256, true}, {64, false, false, true}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto helper = std::make_unique<PayloadHelper>();
        std::size_t first = 0;
        for (int repeat = 0; repeat < 20; ++repeat) {
            std::unique_ptr<FramePayloads> open;
            std::vector<FrameRecord> openRecords;
            bool openBackwards = false;
            for (const Batch& batch : row.batches) {
                auto records = frames(batch.size, first);
                first += batch.size;
                auto payloads =
                    std::make_unique<FramePayloads>(pointers(records), row.sharedHelper ? helper.get() : nullptr);
                if (batch.overlapsNext) {
                    open = std::move(payloads);
                    openRecords = std::move(records);
                    openBackwards = batch.backwards;
                    continue;
                }
                if (!batch.endsUntaken)
                    expectRows(*payloads, records, batch.backwards);
                payloads.reset();
                if (open) {
                    expectRows(*open, openRecords, openBackwards);
                    open.reset();
                }
            }
        }
        // The store ends its helper last; it must end whatever it was doing.
        helper.reset();
    }
}

} // namespace
} // namespace plenix::library
