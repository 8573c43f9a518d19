#pragma once

#include "app/services/UsageLedger.h"
#include "platform/SerialQueue.h"
#include "platform/Timers.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::services {

// The store's three operations as the controller awaits them; each answers once, on the
// executor the store was given for replies.
class UsageStoreOperations {
public:
    virtual ~UsageStoreOperations() = default;
    using Done = std::function<void(std::optional<std::string> error)>;
    virtual void load(std::function<void(std::expected<UsageChoice, std::string>)> done) = 0;
    virtual void choose(UsageChoice choice, Done done) = 0;
    virtual void active(UsageInstant date, Done done) = 0;
};

// Sends one batch of an install's events. `accepted` is called once, from any thread, with
// whether the service took the whole batch. The result cancels the send (from any thread);
// a cancelled send's answer is ignored.
using UsageUpload = std::function<std::function<void()>(const QUuid& install, const std::vector<UsageEvent>& batch,
    std::function<void(bool accepted)> accepted)>;

// The single owner of one profile's ledger and its file. Every operation runs on the store's
// own serial queue, one at a time; memory changes only after the same ledger was written.
// One delivery loop at a time sends the pending events and waits 15 s, then twice as long
// after each failure, up to an hour, on the clock of `timers`.
class UsageStore final : public UsageStoreOperations, public std::enable_shared_from_this<UsageStore> {
public:
    static constexpr std::chrono::seconds firstRetry {15};
    static constexpr std::chrono::seconds longestRetry {3600};

    static std::shared_ptr<UsageStore> create(std::filesystem::path file, UsageUpload upload,
        platform::TimerService& timers, platform::Executor& replyOn);
    ~UsageStore() override;

    void load(std::function<void(std::expected<UsageChoice, std::string>)> done) override;
    void choose(UsageChoice choice, Done done) override;
    void active(UsageInstant date, Done done) override;

    // Whether a delivery loop runs; waits for the operations queued before.
    bool delivering();

private:
    struct Delivery;
    UsageStore(std::filesystem::path file, UsageUpload upload, platform::TimerService& timers,
        platform::Executor& replyOn);

    std::expected<UsageChoice, std::string> loadHere();
    std::optional<std::string> write(const UsageLedger& ledger);
    void startDelivery();
    void deliver(const std::shared_ptr<Delivery>& delivery);
    void delivered(const std::shared_ptr<Delivery>& delivery, const std::vector<UsageEvent>& batch, bool accepted);
    void retry(const std::shared_ptr<Delivery>& delivery);

    // Declared first, so it outlives the timers and tasks below.
    platform::SerialQueue m_queue;
    const std::filesystem::path m_file;
    const UsageUpload m_upload;
    platform::TimerService& m_timers;
    platform::Executor& m_replyOn;
    UsageLedger m_ledger;
    bool m_loaded = false;
    std::shared_ptr<Delivery> m_delivery;
};

} // namespace plenix::services
