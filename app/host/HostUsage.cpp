#include "app/host/HostUsage.h"

#include "app/settings/UsagePreference.h"
#include "app/services/UsageStatistics.h"
#include "platform/Environment.h"
#include "platform/qt/Bundle.h"
#include "platform/qt/QtTimerDriver.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <ctime>

namespace plenix::host {

namespace {

// Time that goes on while the computer sleeps, so a retry wait spans a suspend.
class BootClock final : public platform::Clock {
public:
    platform::Instant now() const override
    {
        timespec time{};
        clock_gettime(CLOCK_BOOTTIME, &time);
        return platform::Instant(std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
    }
};

// The delivery waits of the process; they live as long as it does.
platform::TimerService& usageTimers()
{
    static auto* clock = new BootClock;
    static auto* timers = new platform::TimerService(*clock);
    static auto* driver = new platform::QtTimerDriver(*timers, QCoreApplication::instance());
    // The driver's timer counts without the time asleep; a minute's look fires what came due meanwhile.
    static auto* afterSleep = [] {
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] { timers->fireDue(); });
        timer->start(60'000);
        return timer;
    }();
    (void)driver;
    (void)afterSleep;
    return *timers;
}

} // namespace

std::shared_ptr<HostUsage> HostUsage::configured(const std::filesystem::path& profile, const platform::Bundle& bundle)
{
    services::UsageProcess process;
    process.environment = [](const char* name) { return platform::environmentValue(name); };
    process.arguments = QCoreApplication::arguments();
    if (const auto token = bundle.string("PlenixPostHogProjectToken"))
        process.bundleToken = QString::fromStdString(*token);
    const auto configuration = services::usageConfiguration(process);
    if (!configuration)
        return nullptr;
    auto made = std::make_shared<HostUsage>(services::UsageStatistics::configured(profile, *configuration, usageTimers()));
    // The application coming to the front is a sign of presence too.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &made->statistics(),
                     [statistics = &made->statistics()](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             statistics->foregroundActivity();
                     });
    return made;
}

HostUsage::HostUsage(std::unique_ptr<services::UsageStatistics> statistics) : m_statistics(std::move(statistics)) {}

HostUsage::~HostUsage() = default;

void HostUsage::start(QWidget* window) { m_statistics->start(window); }

void HostUsage::foregroundActivity() { m_statistics->foregroundActivity(); }

void HostUsage::windowBecameKey(QWidget* window)
{
    m_statistics->setWindow(window);
    m_statistics->foregroundActivity();
}

QWidget* HostUsage::makePane(std::function<void()> dismiss)
{
    return new settings::UsagePreference(m_statistics.get(), std::move(dismiss));
}

} // namespace plenix::host
