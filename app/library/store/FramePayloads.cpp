/*
 * Encodes the frame records of a batch from two sides at once: the writer calls take() while a
 * helper thread walks the same indexes in help(). An atomic state in each slot decides who encodes
 * it, so that neither side needs a lock per row. The helper is either a PayloadHelper shared
 * between batches or a thread of the batch's own. The destructor stops the helper before it hands
 * the slots back to the PayloadRoom, because both sides write into that memory.
 */
#include "app/library/store/FramePayloads.h"

#include <bit>

namespace plenix::library {

PayloadHelper::~PayloadHelper()
{
    {
        const std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

bool PayloadHelper::start(FramePayloads& batch)
{
    {
        const std::lock_guard lock(mutex_);
        if (batch_ != nullptr)
            return false;
        // Reached only when no batch is held, so that a thread is created once and then reused by
        // later batches.
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        batch_ = &batch;
    }
    wake_.notify_one();
    return true;
}

void PayloadHelper::finish(FramePayloads& batch)
{
    std::unique_lock lock(mutex_);
    if (batch_ != &batch)
        return;
    // The batch was handed over but not picked up. run() reads batch_ under this same mutex, so
    // clearing it here is enough to keep the thread away from it.
    if (!working_) {
        batch_ = nullptr;
        return;
    }
    idle_.wait(lock, [&] { return batch_ != &batch; });
}

void PayloadHelper::run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        // The condition is kept in members and not in the signal, so a notification sent before
        // the thread first waits is not lost.
        wake_.wait(lock, [&] { return quitting_ || (batch_ != nullptr && !working_); });
        if (quitting_)
            return;
        FramePayloads* batch = batch_;
        working_ = true;
        lock.unlock();
        batch->help();
        lock.lock();
        working_ = false;
        batch_ = nullptr;
        idle_.notify_all();
    }
}

FramePayloads::FramePayloads(std::vector<const FrameRecord*> records, PayloadHelper* helper, PayloadRoom* room)
    : records_(std::move(records))
{
    if (room != nullptr && !room->lent_) {
        // The size only grows: a batch of 20 records makes 32 slots, and a later one of 30 fits
        // without a new allocation.
        if (room->size_ < records_.size()) {
            // Grown in steps of two, so that batches growing one by one do not start again each time.
            room->size_ = std::bit_ceil(records_.size());
            room->slots_ = std::make_unique<PayloadSlot[]>(room->size_);
        }
        room->lent_ = true;
        room_ = room;
        slots_ = room->slots_.get();
        // Slots from an earlier batch may still be claimed or done. They must be open again before
        // a helper starts, or take() would return an old row.
        for (std::size_t index = 0; index < records_.size(); ++index)
            slots_[index].state.store(PayloadSlot::open, std::memory_order_relaxed);
    } else {
        ownSlots_ = std::make_unique<PayloadSlot[]>(records_.size());
        slots_ = ownSlots_.get();
    }
    if (records_.size() < helperFrom)
        return;
    if (helper != nullptr && helper->start(*this)) {
        helper_ = helper;
        return;
    }
    try {
        thread_ = std::thread([this] { help(); });
    } catch (const std::system_error&) {
        // Without a thread every payload is encoded when it is taken.
    }
}

FramePayloads::~FramePayloads()
{
    stopping_.store(true, std::memory_order_relaxed);
    if (helper_ != nullptr)
        helper_->finish(*this);
    if (thread_.joinable())
        thread_.join();
    if (room_ != nullptr)
        handBack();
}

// Call it only after the helper has left the batch: the trimming touches rows without checking
// their state, and clearing lent_ lets the next batch write into them.
void FramePayloads::handBack()
{
    const auto trim = [](EncodedFrame& row) {
        if (row.payload && row.payload->capacity() > PayloadRoom::keptPayloadBytes)
            std::string().swap(*row.payload);
    };
    for (std::size_t index = 0; index < records_.size(); ++index) {
        trim(slots_[index].row);
        trim(slots_[index].own);
    }
    room_->lent_ = false;
}

void FramePayloads::encode(std::size_t index, EncodedFrame& row) const
{
    const FrameRecord& record = *records_[index];
    row.id = UuidText(record.id.rawValue);
    row.plenix = UuidText(record.plenix.rawValue);
    // A row that failed last time has no text to write into.
    if (!row.payload)
        row.payload.emplace();
    if (auto written = encodeRecordInto(record, *row.payload); !written)
        row.payload = failure(std::move(written).error());
}

void FramePayloads::help()
{
    while (!stopping_.load(std::memory_order_relaxed)) {
        // Each index is given out once. One the writer has already claimed is passed over by the
        // exchange below.
        const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
        if (index >= records_.size())
            return;
        PayloadSlot& slot = slots_[index];
        int expected = PayloadSlot::open;
        if (slot.state.compare_exchange_strong(expected, PayloadSlot::claimed, std::memory_order_acq_rel)) {
            encode(index, slot.row);
            slot.state.store(PayloadSlot::done, std::memory_order_release);
        }
    }
}

const EncodedFrame& FramePayloads::take(std::size_t index)
{
    PayloadSlot& slot = slots_[index];
    int state = PayloadSlot::open;
    // Not started by the helper yet: encoded here, and the helper skips it.
    if (slot.state.compare_exchange_strong(state, PayloadSlot::claimed, std::memory_order_acq_rel)) {
        encode(index, slot.row);
        // Relaxed is enough here, since the row is read only by the thread that wrote it. The
        // helper's store is a release, paired with the acquire in take().
        slot.state.store(PayloadSlot::done, std::memory_order_relaxed);
        return slot.row;
    }
    if (state == PayloadSlot::done)
        return slot.row;
    // Still being encoded by the helper: encoded again here rather than waited for, since the
    // helper may have lost its processor for a while on a busy machine.
    encode(index, slot.own);
    return slot.own;
}

} // namespace plenix::library
