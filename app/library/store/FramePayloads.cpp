#include "app/library/store/FramePayloads.h"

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

FramePayloads::FramePayloads(std::vector<const FrameRecord*> records, PayloadHelper* helper)
    : records_(std::move(records))
    , slots_(std::make_unique<Slot[]>(records_.size()))
{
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
}

EncodedFrame FramePayloads::encoded(std::size_t index) const
{
    const FrameRecord& record = *records_[index];
    return EncodedFrame {UuidText(record.id.rawValue), UuidText(record.plenix.rawValue), encodeRecord(record)};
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
