/*
 * Decides where usage statistics may go and stands between the window and the ledger store.
 * UsageStatistics::configured builds a store whose uploads hop to the main thread; start then
 * loads the saved choice, which opens the gate in foregroundActivity that leads to record. The
 * store built there answers on the main queue, so the cached choice, the flags and the submitted
 * day change on one thread. Store callbacks check a weak reference to m_alive before touching the
 * object, because the store can finish its work after the controller is gone.
 */
#include "app/services/UsageStatistics.h"

#include "platform/qt/MainQueue.h"

#include <QGuiApplication>

namespace plenix::services {

namespace {

// The test form's placeholder; a receiver on the loopback address expects the same word.
constexpr const char* testToken = "testkey";
constexpr const char* serviceEndpoint = "https://us.i.posthog.com/batch/";

} // namespace

std::optional<UsageConfiguration> usageConfiguration(const UsageProcess& process)
{
    const auto variable = [&](const char* name) {
        return process.environment ? process.environment(name) : std::nullopt;
    };
    // In test mode a failed check returns none instead of falling through, so a test run does not
    // reach the service endpoint used below.
    if (variable("PLENIX_TEST_MODE") == std::optional<std::string>("1")) {
        const bool absoluteData = std::any_of(process.arguments.begin(), process.arguments.end(),
            [](const QString& argument) { return argument.startsWith(QStringLiteral("--user-data-dir=/")); });
        if (!absoluteData)
            return std::nullopt;
        const auto address = variable("PLENIX_TEST_USAGE_URL");
        if (!address)
            return std::nullopt;
        const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
        // The host is compared as text, so "localhost" is refused; any port passes.
        if (!url.isValid() || url.scheme() != QStringLiteral("http") || url.host() != QStringLiteral("127.0.0.1"))
            return std::nullopt;
        return UsageConfiguration {url, QString::fromLatin1(testToken)};
    }
    // An empty or blank token would only be refused by the service, hourly, for ever.
    if (!process.bundleToken || process.bundleToken->trimmed().isEmpty())
        return std::nullopt;
    return UsageConfiguration {QUrl(QString::fromLatin1(serviceEndpoint)), *process.bundleToken};
}

UsageStatistics::UsageStatistics(std::shared_ptr<UsageStoreOperations> store, UsageSurroundings surroundings,
    QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_surroundings(std::move(surroundings))
{
}

UsageStatistics::~UsageStatistics() = default;

std::unique_ptr<UsageStatistics> UsageStatistics::configured(const std::filesystem::path& profile,
    const UsageConfiguration& configuration, platform::TimerService& timers)
{
    const PostHogCapture capture {configuration.endpoint, configuration.token};
    UsageUpload upload = [capture](const QUuid& install, const std::vector<UsageEvent>& batch,
                             std::function<void(bool)> accepted) -> std::function<void()> {
        // The network runs on the main thread; the store calls from its own queue.
        auto abort = std::make_shared<std::function<void()>>();
        // The send and its abort are both posted to the main queue, so the shared function is
        // filled and called on one thread, without a lock.
        platform::MainQueue::post([capture, install, batch, accepted = std::move(accepted), abort]() mutable {
            *abort = capture.send(install, batch,
                [accepted = std::move(accepted)](std::optional<std::string> error) { accepted(!error); });
        });
        return [abort] {
            platform::MainQueue::post([abort] {
                if (*abort)
                    (*abort)();
            });
        };
    };
    auto store = UsageStore::create(profile / "Plenix Usage v1.json", std::move(upload), timers,
        platform::MainQueue::executor());
    UsageSurroundings surroundings;
    surroundings.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    surroundings.isKeyWindow = [](const QWidget& window) { return window.isActiveWindow(); };
    return std::make_unique<UsageStatistics>(std::move(store), std::move(surroundings));
}

void UsageStatistics::setChoice(std::optional<UsageChoice> choice)
{
    // As in the two setters below, an unchanged value emits nothing, so listeners are not woken by
    // repeats.
    if (m_choice == choice)
        return;
    m_choice = choice;
    emit changed();
}

void UsageStatistics::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit changed();
}

void UsageStatistics::setSaveFailed(bool failed)
{
    if (m_saveFailed == failed)
        return;
    m_saveFailed = failed;
    emit changed();
}

void UsageStatistics::start(QWidget* window)
{
    m_window = window;
    const std::weak_ptr<bool> alive = m_alive;
    m_store->load([this, alive](std::expected<UsageChoice, std::string> loaded) {
        if (alive.expired())
            return;
        // m_choice stays empty after a failed load, so foregroundActivity records nothing until a
        // choice is saved or a later load succeeds.
        if (!loaded) {
            setSaveFailed(true);
            return;
        }
        // Must precede foregroundActivity, which returns early unless m_choice is already enabled.
        setChoice(*loaded);
        foregroundActivity();
    });
}

void UsageStatistics::foregroundActivity()
{
    if (m_choice != UsageChoice::enabled || m_saving)
        return;
    if (!m_surroundings.applicationActive || !m_surroundings.applicationActive())
        return;
    if (!m_window || !m_surroundings.isKeyWindow || !m_surroundings.isKeyWindow(*m_window))
        return;
    record(m_surroundings.now());
}

void UsageStatistics::record(UsageInstant date)
{
    const std::int64_t day = usageDayNumber(date);
    if (m_submittedDay == day)
        return;
    // Set before the store answers, so more activity on the same day queues nothing. Instant 0 is
    // day 978307200 / 86400 = 11323; instant 86400 is day 11324.
    m_submittedDay = day;
    const std::weak_ptr<bool> alive = m_alive;
    m_store->active(date, [this, alive, day](std::optional<std::string> error) {
        // A late failure clears only its own day: if 11323 fails after 11324 was submitted, 11324
        // stays.
        if (alive.expired() || !error)
            return;
        // Submitted again at the next sign of presence.
        if (m_submittedDay == day)
            m_submittedDay.reset();
    });
}

void UsageStatistics::choose(bool enabled)
{
    // A second flip during a save is dropped, not queued.
    if (m_saving)
        return;
    setSaveFailed(false);
    setSaving(true);
    const UsageChoice chosen = enabled ? UsageChoice::enabled : UsageChoice::disabled;
    const std::weak_ptr<bool> alive = m_alive;
    m_store->choose(chosen, [this, alive, chosen](std::optional<std::string> error) {
        if (alive.expired())
            return;
        // m_choice was not touched, so the pane still has the choice that was in force before the
        // attempt.
        if (error) {
            setSaveFailed(true);
            setSaving(false);
            return;
        }
        setChoice(chosen);
        // The store may have forgotten a day that was still pending when statistics were switched
        // off, so the same day has to be submitted once more.
        m_submittedDay.reset();
        if (chosen == UsageChoice::enabled)
            record(m_surroundings.now());
        // Cleared last: a listener that calls foregroundActivity on this signal finds the day
        // already submitted and adds nothing.
        setSaving(false);
    });
}

} // namespace plenix::services
