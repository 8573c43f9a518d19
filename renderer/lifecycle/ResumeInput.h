#pragma once

#include <cstdint>
#include <expected>
#include <vector>

namespace plenix::lifecycle {

// Values are reported through the C interface's outcome names: never renumber.
enum class ResumeOutcome : std::uint8_t {
    OverLimit = 0,
    Expired = 1,
    KeyDiffers = 2,
    Abandoned = 3,
    Accepted = 4,
};

// Which hold a buffer belongs to: one page, one document generation, one activation token.
struct ResumeKey {
    std::uint64_t page = 0;
    std::uint64_t document = 0;
    std::uint64_t activation = 0;
    friend bool operator==(const ResumeKey&, const ResumeKey&) = default;
};

// The bounded ledger of input held while a page comes back to the screen. The view keeps the
// events; this keeps one item per event and the sizes it declares. The first refusal, late check
// or mismatched key abandons the whole hold: replaying part of it would deliver input out of order.
class ResumeInput {
public:
    static constexpr std::uint64_t kWindowMs = 2'000;
    static constexpr std::size_t kItemLimit = 256;
    static constexpr std::uint64_t kByteLimit = 262'144;

    ResumeInput(ResumeKey key, std::uint64_t now);

    ResumeOutcome admit(const ResumeKey& key, std::uint64_t item, std::uint32_t size, std::uint64_t now);
    ResumeOutcome check(const ResumeKey& key, std::uint64_t now);
    std::expected<std::vector<std::uint64_t>, ResumeOutcome> drain(const ResumeKey& key, std::uint64_t now);
    void cancel();

private:
    // The checks shared by admission and replay; Accepted when the hold is still usable.
    ResumeOutcome usable(const ResumeKey& key, std::uint64_t now) const;

    std::vector<std::uint64_t> items_;
    ResumeKey key_;
    std::uint64_t deadline_ = 0;
    std::uint64_t total_bytes_ = 0;
    bool invalid_ = false;
};

} // namespace plenix::lifecycle
