// The batch payload encoder, and the helper thread and rows the store keeps for it: every row
// is the record's own keys and payload, whichever thread encoded it, however batches follow or
// overlap one another on the one helper and the one room, whatever an earlier batch left in
// the room, and in whatever order the writer takes the rows. A room that has held a batch
// writes the next one like it without allocating.

#include "app/library/store/FramePayloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <numeric>

namespace {

// Every allocation through operator new while `counting` is set; nothing else changes.
std::atomic<bool> counting {false};
std::atomic<std::size_t> allocations {0};

} // namespace

// The replacements allocate as the library's own do, with malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

#pragma GCC diagnostic pop

namespace plenix::library {
namespace {

// Payloads of every length a kept row must cope with: longer and shorter than the row's last
// one, past what the room keeps, and records that cannot be written at all.
std::vector<FrameRecord> frames(std::size_t count, std::size_t first)
{
    std::vector<FrameRecord> records(count);
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t number = first + index;
        records[index].name = "Frame " + std::to_string(number) + " \"é\"\n";
        if (number % 7 == 3)
            records[index].name += std::string(PayloadRoom::keptPayloadBytes + number % 5, 'x');
        records[index].content = FrameContent::webpage("https://payloads.test/" + std::to_string(number));
        records[index].placement = Placement {double(index) / 3, -double(index), 640, 480, number};
        if (number % 11 == 5)
            records[index].placement.x = std::nan("");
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
        const auto expected = encodeRecord(records[index]);
        ASSERT_EQ(row.payload.has_value(), expected.has_value()) << index;
        if (expected) {
            ASSERT_EQ(*row.payload, *expected) << index;
        } else {
            ASSERT_EQ(row.payload.error(), expected.error()) << index;
        }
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
        {"batches growing and shrinking", {{3}, {5}, {17}, {9}, {100}, {2}, {256, true}, {33}}},
        {"batches with threads of their own", {{16}, {256, true}, {64, false, false, true}}, false},
    };
    for (const bool kept : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(kept ? "rows in the kept room" : "rows of their own");
            auto helper = std::make_unique<PayloadHelper>();
            PayloadRoom room;
            std::size_t first = 0;
            for (int repeat = 0; repeat < 20; ++repeat) {
                std::unique_ptr<FramePayloads> open;
                std::vector<FrameRecord> openRecords;
                bool openBackwards = false;
                for (const Batch& batch : row.batches) {
                    auto records = frames(batch.size, first);
                    first += batch.size;
                    auto payloads = std::make_unique<FramePayloads>(pointers(records),
                        row.sharedHelper ? helper.get() : nullptr, kept ? &room : nullptr);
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

TEST(FramePayloads, ARoomThatHeldABatchWritesTheNextOneLikeItWithoutAllocating)
{
    // Small batches, encoded where they are taken: a helper could be caught mid-row, and the
    // writer's own copy of that row would be a first.
    for (const std::size_t size : {std::size_t(1), FramePayloads::helperFrom - 1}) {
        SCOPED_TRACE(size);
        auto records = frames(size, 100);
        for (auto& record : records) {
            record.name = "Frame";
            record.placement.x = 10;
        }
        PayloadRoom room;
        for (int batch = 0; batch < 3; ++batch) {
            auto rows = pointers(records);
            counting = batch > 0;
            allocations = 0;
            {
                FramePayloads payloads(std::move(rows), nullptr, &room);
                for (std::size_t index = 0; index < size; ++index)
                    (void)payloads.take(index); // what the room then holds is checked below
            }
            counting = false;
            if (batch > 0) {
                EXPECT_EQ(allocations.load(), 0u) << batch;
            }
            for (auto& record : records)
                record.placement.x += 1;
        }
        FramePayloads check(pointers(records), nullptr, &room);
        expectRows(check, records, false);
    }
}

} // namespace
} // namespace plenix::library
