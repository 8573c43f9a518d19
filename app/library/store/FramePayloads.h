#pragma once

#include "app/library/records/FrameRecord.h"
#include "app/library/records/RecordCoding.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plenix::library {

// A frame's row as it is bound: its key texts (held in place: no allocation) and its payload.
struct EncodedFrame {
    UuidText id {Uuid()};
    UuidText plenix {Uuid()};
    Expected<std::string, EncodingError> payload;
};

// Where one row of a batch is written.
struct PayloadSlot {
    enum State : int { open, claimed, done };
    std::atomic<int> state {open};
    // Written only by whoever claimed the slot.
    EncodedFrame row;
    // The writer's own encoding of a slot the helper claimed but had not finished: the
    // writer never waits on a helper the system has put aside.
    EncodedFrame own;
};

// The rows of the store's batches, kept between batches: once a few batches have been
// written, a row's payload is written into room an earlier batch left, and no row allocates
// or frees. Lent to one batch at a time.
class PayloadRoom {
public:
    // A payload longer than this gives its room back after its batch, so that one large
    // record does not hold memory for the store's life.
    static constexpr std::size_t keptPayloadBytes = 8192;

    PayloadRoom() = default;
    PayloadRoom(const PayloadRoom&) = delete;
    PayloadRoom& operator=(const PayloadRoom&) = delete;

private:
    friend class FramePayloads;

    std::unique_ptr<PayloadSlot[]> slots_;
    std::size_t size_ = 0;
    bool lent_ = false;
};

class FramePayloads;

// One thread kept between batches to encode their payloads: a thread started for every batch
// cost more than the encoding it took off the writer. It serves one batch at a time.
class PayloadHelper {
public:
    PayloadHelper() = default;
    ~PayloadHelper();
    PayloadHelper(const PayloadHelper&) = delete;
    PayloadHelper& operator=(const PayloadHelper&) = delete;

    // Hands the batch to the thread, started on first use; false when it serves another batch
    // or no thread can be started.
    bool start(FramePayloads& batch);
    // Returns once the thread no longer touches the batch; a batch it has not picked up yet
    // is taken back without waiting.
    void finish(FramePayloads& batch);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    FramePayloads* batch_ = nullptr;
    bool working_ = false;
    bool quitting_ = false;
    std::thread thread_;
};

// The keys and payloads of a batch's frame records, encoded on a helper thread while the
// batch's rows are written, so that the transaction waits on SQLite and not on JSON or key
// texts. Small batches are encoded where they are asked for: handing them over would cost
// more than it saves.
class FramePayloads {
public:
    static constexpr std::size_t helperFrom = 16;

    // The records must outlive this object and stay unchanged. Without a helper, a large batch
    // starts a thread of its own. The rows are written into the room unless another batch
    // holds it or there is none; then they are this batch's own.
    explicit FramePayloads(std::vector<const FrameRecord*> records, PayloadHelper* helper = nullptr,
        PayloadRoom* room = nullptr);
    ~FramePayloads();
    FramePayloads(const FramePayloads&) = delete;
    FramePayloads& operator=(const FramePayloads&) = delete;

    std::size_t size() const { return records_.size(); }
    // The index-th record's row, the payload exactly as encodeRecord gives it; each index
    // once. It lives as long as this object: rows are freed or handed back only once the
    // helper has left the batch, so that the writing thread never frees into the helper's
    // heap while it allocates there.
    [[nodiscard]] const EncodedFrame& take(std::size_t index);

private:
    friend class PayloadHelper;

    void encode(std::size_t index, EncodedFrame& row) const;
    void help();
    void handBack();

    std::vector<const FrameRecord*> records_;
    std::unique_ptr<PayloadSlot[]> ownSlots_;
    PayloadRoom* room_ = nullptr;
    PayloadSlot* slots_ = nullptr;
    std::atomic<std::size_t> next_ {0};
    std::atomic<bool> stopping_ {false};
    PayloadHelper* helper_ = nullptr;
    std::thread thread_;
};

} // namespace plenix::library
