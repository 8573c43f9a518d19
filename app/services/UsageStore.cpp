/*
 * Keeps the usage ledger in memory and on disk, and sends its pending events until the service has
 * taken them. Each public operation works on the serial queue: loadHere reads the file at first
 * need, a change is made on a copy, write stores the copy, and only then does it replace m_ledger.
 * When active finds events and no running loop it starts one, which goes from deliver through the
 * upload to delivered and back until nothing is pending, with retry in between after a failure.
 * Choosing anything but enabled stops that loop.
 */
#include "app/services/UsageStore.h"

#include "platform/AtomicFile.h"
#include "platform/Cancellation.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <set>

namespace plenix::services {

// State of one delivery loop. Upload answers hold it strongly, so it can outlive m_delivery; its
// cancel flag tells such a late answer that the loop has been stopped.
struct UsageStore::Delivery {
    platform::CancellationSource cancel;
    std::function<void()> abortUpload;
    platform::Timer wait;
    platform::Duration delay = firstRetry;
};

std::shared_ptr<UsageStore> UsageStore::create(std::filesystem::path file, UsageUpload upload,
    platform::TimerService& timers, platform::Executor& replyOn)
{
    return std::shared_ptr<UsageStore>(new UsageStore(std::move(file), std::move(upload), timers, replyOn));
}

UsageStore::UsageStore(std::filesystem::path file, UsageUpload upload, platform::TimerService& timers,
    platform::Executor& replyOn)
    : m_queue("local.plenix.usage")
    , m_file(std::move(file))
    , m_upload(std::move(upload))
    , m_timers(timers)
    , m_replyOn(replyOn)
{
}

UsageStore::~UsageStore()
{
    // Reached even with a send under way, since the upload's answer holds the store only weakly.
    // The flag is set as well because that answer may still hold the delivery.
    if (m_delivery) {
        m_delivery->cancel.cancel();
        if (m_delivery->abortUpload)
            m_delivery->abortUpload();
    }
}

void UsageStore::load(std::function<void(std::expected<UsageChoice, std::string>)> done)
{
    m_queue.post([self = shared_from_this(), done = std::move(done)]() mutable {
        auto result = self->loadHere();
        self->m_replyOn.post([done = std::move(done), result = std::move(result)] { done(result); });
    });
}

void UsageStore::choose(UsageChoice choice, Done done)
{
    m_queue.post([self = shared_from_this(), choice, done = std::move(done)]() mutable {
        // Moves `done` out of the task, so it may run only once; each path returns straight after
        // it.
        const auto answer = [&](std::optional<std::string> error) {
            self->m_replyOn.post([done = std::move(done), error = std::move(error)] { done(error); });
        };
        if (auto loaded = self->loadHere(); !loaded)
            return answer(loaded.error());
        UsageLedger copy = self->m_ledger;
        copy.choice = choice;
        if (choice != UsageChoice::enabled) {
            // Clearing the events would lose a day not yet delivered, so that day is forgotten
            // too. A day already delivered keeps lastDay, and switching off and on again does not
            // count it twice.
            const bool dayPending = std::any_of(copy.pending.begin(), copy.pending.end(),
                [](const UsageEvent& event) { return event.name == UsageEvent::Name::activeDay; });
            // The day is recorded again when statistics come back on the same day.
            if (dayPending)
                copy.lastDay.reset();
            copy.pending.clear();
        }
        // Written before the loop is stopped: if this fails, the old choice stays in force and its
        // delivery goes on.
        if (auto error = self->write(copy))
            return answer(std::move(error));
        self->m_ledger = std::move(copy);
        if (choice != UsageChoice::enabled && self->m_delivery) {
            // The three calls cover the places a loop can be in: an answer already queued, a retry
            // waiting on the timer and an upload under way.
            self->m_delivery->cancel.cancel();
            self->m_delivery->wait.cancel();
            if (self->m_delivery->abortUpload)
                self->m_delivery->abortUpload();
            self->m_delivery.reset();
        }
        answer(std::nullopt);
    });
}

void UsageStore::active(UsageInstant date, Done done)
{
    m_queue.post([self = shared_from_this(), date, done = std::move(done)]() mutable {
        const auto answer = [&](std::optional<std::string> error) {
            self->m_replyOn.post([done = std::move(done), error = std::move(error)] { done(error); });
        };
        const auto loaded = self->loadHere();
        if (!loaded)
            return answer(loaded.error());
        // Being switched off is no error: the caller gets success and nothing is recorded.
        if (*loaded != UsageChoice::enabled)
            return answer(std::nullopt);
        UsageLedger copy = self->m_ledger;
        copy.record(date);
        // An unchanged lastDay means the day was already known, so the file is not rewritten.
        if (copy.lastDay != self->m_ledger.lastDay) {
            if (auto error = self->write(copy))
                return answer(std::move(error));
            self->m_ledger = std::move(copy);
        }
        // Also on a day already recorded: events left by an earlier run go out now.
        if (!self->m_delivery && !self->m_ledger.pending.empty())
            self->startDelivery();
        answer(std::nullopt);
    });
}

bool UsageStore::delivering()
{
    bool running = false;
    // m_delivery belongs to the queue, so it is read there. A loop that is waiting for a retry
    // counts as running.
    m_queue.sync([&] { running = m_delivery != nullptr; });
    return running;
}

std::expected<UsageChoice, std::string> UsageStore::loadHere()
{
    // Only a successful load is remembered; after a failure the next operation reads the file
    // again.
    if (m_loaded)
        return m_ledger.choice;
    QFile file(QString::fromStdString(m_file.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        std::error_code ignored;
        // Only a definite "not there" counts as a new profile. Were an unreadable file treated the
        // same way, the next write would replace it with a default ledger.
        if (!std::filesystem::exists(m_file, ignored) && !ignored) {
            m_loaded = true; // a new profile: the default ledger, nothing written yet
            return m_ledger.choice;
        }
        return std::unexpected("The usage ledger could not be read: " + file.errorString().toStdString());
    }
    auto decoded = decodeUsageLedger(file.readAll());
    if (!decoded)
        return std::unexpected(decoded.error());
    m_ledger = std::move(*decoded);
    // The file keeps "undecided" until the next write.
    if (m_ledger.choice == UsageChoice::undecided)
        m_ledger.choice = UsageChoice::enabled;
    m_loaded = true;
    return m_ledger.choice;
}

std::optional<std::string> UsageStore::write(const UsageLedger& ledger)
{
    const QByteArray bytes = encodeUsageLedger(ledger);
    const auto written = platform::writeFileAtomically(m_file,
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 0600);
    if (!written)
        return written.error().pathFirst();
    return std::nullopt;
}

void UsageStore::startDelivery()
{
    // Stored before deliver runs, because deliver ends the loop by comparing m_delivery with its
    // argument.
    m_delivery = std::make_shared<Delivery>();
    deliver(m_delivery);
}

void UsageStore::deliver(const std::shared_ptr<Delivery>& delivery)
{
    if (delivery->cancel.isCancelled())
        return; // the canceller has cleared `m_delivery`
    if (m_ledger.choice != UsageChoice::enabled || !m_ledger.install || m_ledger.pending.empty()) {
        if (m_delivery == delivery)
            m_delivery.reset();
        return;
    }
    const std::vector<UsageEvent> batch = m_ledger.pending;
    const std::weak_ptr<UsageStore> weak = weak_from_this();
    // The answer may come on any thread, even before m_upload returns. Posting it to the queue
    // makes delivered run after abortUpload has been assigned.
    delivery->abortUpload = m_upload(*m_ledger.install, batch, [weak, delivery, batch](bool accepted) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->m_queue.post([weak, delivery, batch, accepted] {
            if (const auto self = weak.lock())
                self->delivered(delivery, batch, accepted);
        });
    });
}

void UsageStore::delivered(const std::shared_ptr<Delivery>& delivery, const std::vector<UsageEvent>& batch,
    bool accepted)
{
    // The send is over, so a later choose or the destructor has nothing left to abort.
    delivery->abortUpload = nullptr;
    if (delivery->cancel.isCancelled())
        return;
    if (!accepted)
        return retry(delivery);
    std::set<QUuid> sent;
    bool carriedFirst = false;
    for (const UsageEvent& event : batch) {
        sent.insert(event.uuid);
        carriedFirst = carriedFirst || event.name == UsageEvent::Name::firstOpen;
    }
    // The ledger now, with whatever was recorded while the batch was on its way.
    UsageLedger copy = m_ledger;
    if (carriedFirst)
        copy.firstAcknowledged = true;
    // Removed by uuid instead of clearing the list: if A was sent and B was recorded meanwhile, B
    // stays and the deliver call below sends it.
    std::erase_if(copy.pending, [&](const UsageEvent& event) { return sent.contains(event.uuid); });
    if (write(copy))
        return retry(delivery); // sent again, with the same uuids, at the next attempt
    m_ledger = std::move(copy);
    delivery->delay = firstRetry;
    deliver(delivery);
}

void UsageStore::retry(const std::shared_ptr<Delivery>& delivery)
{
    const std::weak_ptr<UsageStore> weak = weak_from_this();
    // Weakly: the timer is the delivery's own.
    const std::weak_ptr<Delivery> waiting = delivery;
    delivery->wait = m_timers.after(delivery->delay, m_queue, [weak, waiting] {
        const auto self = weak.lock();
        const auto delivery = waiting.lock();
        if (!self || !delivery || delivery->cancel.isCancelled())
            return;
        // The delay doubles after each wait: 15, 30, 60 and so on to 1920 s, then 3600 because
        // 3840 is over the limit. A stored success sets it back to 15.
        delivery->delay = std::min<platform::Duration>(delivery->delay * 2, longestRetry);
        self->deliver(delivery);
    });
}

} // namespace plenix::services
