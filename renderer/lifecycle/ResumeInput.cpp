/*
 * Holds the items of input that arrives while a page resumes, within limits on time, count and
 * declared bytes. Each call brings its key and the current time, and usable judges both before
 * anything else happens. Any outcome other than Accepted goes through cancel, which is permanent,
 * so a new hold needs a new object. The C functions wrap the same buffer and reduce the outcome to
 * 1 or 0.
 */
#include "renderer/lifecycle/ResumeInput.h"

#include "renderer/capi/plenix.h"

#include <limits>
#include <new>
#include <utility>

namespace plenix::lifecycle {

// The deadline saturates instead of wrapping. It is exclusive: created at 1000, the hold accepts
// 2999 and expires at 3000.
ResumeInput::ResumeInput(ResumeKey key, std::uint64_t now)
    : key_(key)
    , deadline_(now > std::numeric_limits<std::uint64_t>::max() - kWindowMs ? std::numeric_limits<std::uint64_t>::max()
                                                                            : now + kWindowMs)
{
}

ResumeOutcome ResumeInput::usable(const ResumeKey& key, std::uint64_t now) const
{
    if (invalid_)
        return ResumeOutcome::Abandoned;
    if (key != key_)
        return ResumeOutcome::KeyDiffers;
    if (now >= deadline_)
        return ResumeOutcome::Expired;
    return ResumeOutcome::Accepted;
}

ResumeOutcome ResumeInput::admit(const ResumeKey& key, std::uint64_t item, std::uint32_t size, std::uint64_t now)
{
    ResumeOutcome outcome = usable(key, now);
    if (outcome == ResumeOutcome::Accepted) {
        // Comparing with the remaining room avoids an overflowing sum. With 262,000 bytes held the
        // room is 144, so a size of 145 is refused.
        const std::uint64_t room = total_bytes_ > kByteLimit ? 0 : kByteLimit - total_bytes_;
        if (items_.size() >= kItemLimit || room < size)
            outcome = ResumeOutcome::OverLimit;
    }
    if (outcome != ResumeOutcome::Accepted) {
        cancel();
        return outcome;
    }
    try {
        items_.push_back(item);
    } catch (const std::bad_alloc&) {
        // An item that cannot be held breaks the hold like any other refusal.
        cancel();
        return ResumeOutcome::OverLimit;
    }
    total_bytes_ += size;
    return outcome;
}

// Not a mere query: a late or mismatched check ends the hold, also through resume_input_valid.
ResumeOutcome ResumeInput::check(const ResumeKey& key, std::uint64_t now)
{
    const ResumeOutcome outcome = usable(key, now);
    if (outcome != ResumeOutcome::Accepted)
        cancel();
    return outcome;
}

std::expected<std::vector<std::uint64_t>, ResumeOutcome> ResumeInput::drain(const ResumeKey& key, std::uint64_t now)
{
    const ResumeOutcome outcome = check(key, now);
    if (outcome != ResumeOutcome::Accepted)
        return std::unexpected(outcome);
    total_bytes_ = 0;
    // The items move out in arrival order, and the hold stays usable but empty until its deadline.
    return std::exchange(items_, {});
}

void ResumeInput::cancel()
{
    items_.clear();
    total_bytes_ = 0;
    invalid_ = true;
}

} // namespace plenix::lifecycle

// The C handle is the buffer itself.
struct ResumeInput {
    plenix::lifecycle::ResumeInput buffer;
};

extern "C" {

ResumeInput* resume_input_create(uint64_t page, uint64_t document, uint64_t activation, uint64_t now)
{
    // Returns null when the handle cannot be allocated.
    return new (std::nothrow) ResumeInput {plenix::lifecycle::ResumeInput({page, document, activation}, now)};
}

uint32_t resume_input_admit(ResumeInput* input, uint64_t page, uint64_t document, uint64_t activation, uint64_t item,
    uint32_t size, uint64_t now)
{
    if (!input)
        return 0;
    return input->buffer.admit({page, document, activation}, item, size, now)
            == plenix::lifecycle::ResumeOutcome::Accepted
        ? 1
        : 0;
}

uint32_t resume_input_valid(ResumeInput* input, uint64_t page, uint64_t document, uint64_t activation, uint64_t now)
{
    if (!input)
        return 0;
    return input->buffer.check({page, document, activation}, now) == plenix::lifecycle::ResumeOutcome::Accepted ? 1 : 0;
}

void resume_input_destroy(ResumeInput* input)
{
    delete input;
}

} // extern "C"
