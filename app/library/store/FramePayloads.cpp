#include "app/library/store/FramePayloads.h"

namespace plenix::library {

FramePayloads::FramePayloads(std::vector<const FrameRecord*> records)
    : records_(std::move(records))
    , slots_(std::make_unique<Slot[]>(records_.size()))
{
    if (records_.size() < helperFrom)
        return;
    try {
        helper_ = std::thread([this] { help(); });
    } catch (const std::system_error&) {
        // Without a thread every payload is encoded when it is taken.
    }
}

FramePayloads::~FramePayloads()
{
    stopping_.store(true, std::memory_order_relaxed);
    if (helper_.joinable())
        helper_.join();
}

EncodedFrame FramePayloads::encoded(std::size_t index) const
{
    const FrameRecord& record = *records_[index];
    return EncodedFrame {record.id.text(), record.plenix.text(), encodeRecord(record)};
}

void FramePayloads::encode(std::size_t index)
{
    Slot& slot = slots_[index];
    slot.row.emplace(encoded(index));
    slot.state.store(done, std::memory_order_release);
}

void FramePayloads::help()
{
    while (!stopping_.load(std::memory_order_relaxed)) {
        const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
        if (index >= records_.size())
            return;
        int expected = open;
        if (slots_[index].state.compare_exchange_strong(expected, claimed, std::memory_order_acq_rel))
            encode(index);
    }
}

const EncodedFrame& FramePayloads::take(std::size_t index)
{
    Slot& slot = slots_[index];
    int state = open;
    // Not started by the helper yet: encoded here, and the helper skips it.
    if (slot.state.compare_exchange_strong(state, claimed, std::memory_order_acq_rel)) {
        encode(index);
        return *slot.row;
    }
    if (state == done)
        return *slot.row;
    // Still being encoded by the helper: encoded again here rather than waited for, since the
    // helper may have lost its processor for a while on a busy machine.
    return slot.own.emplace(encoded(index));
}

} // namespace plenix::library
