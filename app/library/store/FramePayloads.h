#pragma once

#include "app/library/records/FrameRecord.h"
#include "app/library/records/RecordCoding.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plenix::library {

// A frame's row as it is bound: its key texts and its payload.
struct EncodedFrame {
    std::string id;
    std::string plenix;
    Expected<std::string, EncodingError> payload;
};

// The keys and payloads of a batch's frame records, encoded on a helper thread while the
// batch's rows are written, so that the transaction waits on SQLite and not on JSON or key
// texts. Small batches are encoded where they are asked for: a thread would cost more than it
// saves.
class FramePayloads {
public:
    static constexpr std::size_t helperFrom = 16;

    // The records must outlive this object and stay unchanged.
    explicit FramePayloads(std::vector<const FrameRecord*> records);
    ~FramePayloads();
    FramePayloads(const FramePayloads&) = delete;
    FramePayloads& operator=(const FramePayloads&) = delete;

    std::size_t size() const { return records_.size(); }
    // The index-th record's row, the payload exactly as encodeRecord gives it; each index
    // once. It lives as long as this object: rows are freed only once the helper has ended,
    // so that the writing thread never frees into the helper's heap while it allocates there.
    [[nodiscard]] const EncodedFrame& take(std::size_t index);

private:
    enum State : int { open, claimed, done };
    struct Slot {
        std::atomic<int> state {open};
        // Written only by whoever claimed the slot.
        std::optional<EncodedFrame> row;
        // The writer's own encoding of a slot the helper claimed but had not finished: the
        // writer never waits on a helper the system has put aside.
        std::optional<EncodedFrame> own;
    };

    EncodedFrame encoded(std::size_t index) const;
    void encode(std::size_t index);
    void help();

    std::vector<const FrameRecord*> records_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::size_t> next_ {0};
    std::atomic<bool> stopping_ {false};
    std::thread helper_;
};

} // namespace plenix::library
