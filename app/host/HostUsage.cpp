/*
 * Creates the usage statistics of the process when a configuration can be made, and forwards
 * window and activity events to them. Presence arrives two ways: through calls from the windows
 * and through the application's own change to the active state.
 */
#include "app/host/HostUsage.h"

#include "app/settings/UsagePreference.h"
#include "app/services/UsageStatistics.h"
#include "platform/Environment.h"
#include "platform/qt/Bundle.h"
#include "platform/qt/BootTimers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <ctime>

namespace plenix::host {

namespace {

// The delivery waits of the process span a suspend.
platform::TimerService& usageTimers()
{
    return platform::bootTimers();
}

} // namespace

std::shared_ptr<HostUsage> HostUsage::configured(const std::filesystem::path& profile, const platform::Bundle& bundle)
{
    services::UsageProcess process;
    process.environment = [](const char* name) { return platform::environmentValue(name); };
    process.arguments = QCoreApplication::arguments();
    // Without a token in the bundle the field keeps its default, and usageConfiguration decides
    // whether the rest is enough.
    if (const auto token = bundle.string("PlenixPostHogProjectToken"))
        process.bundleToken = QString::fromStdString(*token);
    const auto configuration = services::usageConfiguration(process);
    if (!configuration)
        return nullptr;
    auto made =
        std::make_shared<HostUsage>(services::UsageStatistics::configured(profile, *configuration, usageTimers()));
    // The application coming to the front is a sign of presence too.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &made->statistics(),
        [statistics = &made->statistics()](Qt::ApplicationState state) {
        // The statistics object is also the connection's context, so Qt drops the connection when
        // it is destroyed and the raw pointer is not used afterwards.
        if (state == Qt::ApplicationActive)
            statistics->foregroundActivity();
    });
    return made;
}

HostUsage::HostUsage(std::unique_ptr<services::UsageStatistics> statistics)
    : m_statistics(std::move(statistics))
{
}

HostUsage::~HostUsage() = default;

void HostUsage::start(QWidget* window)
{
    m_statistics->start(window);
}

void HostUsage::foregroundActivity()
{
    m_statistics->foregroundActivity();
}

void HostUsage::windowBecameKey(QWidget* window)
{
    // The window is set first, so the activity that follows is reported with the new key window
    // already in place.
    m_statistics->setWindow(window);
    m_statistics->foregroundActivity();
}

QWidget* HostUsage::makePane(std::function<void()> dismiss)
{
    return new settings::UsagePreference(m_statistics.get(), std::move(dismiss));
}

} // namespace plenix::host
