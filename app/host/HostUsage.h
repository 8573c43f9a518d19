#pragma once

#include "app/host/PlenixChromiumWindow.h"
#include "app/settings/ProfileSettings.h"

#include <filesystem>
#include <memory>

namespace plenix::platform {
class Bundle;
}

namespace plenix::services {
class UsageStatistics;
}

namespace plenix::host {

// The process's usage statistics as the host hands them on: to each regular window, which
// reports the user's presence, and to each window's settings, whose "Usage Stats" section
// shows the preference pane. Main thread only.
class HostUsage final : public UsageStatistics, public settings::SettingsSectionSource {
public:
    // None when statistics cannot be configured for this process: no ledger, no pane,
    // nothing sent.
    static std::shared_ptr<HostUsage> configured(const std::filesystem::path& profile, const platform::Bundle& bundle);
    explicit HostUsage(std::unique_ptr<services::UsageStatistics> statistics);
    ~HostUsage() override;

    services::UsageStatistics& statistics() { return *m_statistics; }

    void start(QWidget* window);
    void foregroundActivity() override;
    void windowBecameKey(QWidget* window) override;
    QWidget* makePane(std::function<void()> dismiss) override;

private:
    std::unique_ptr<services::UsageStatistics> m_statistics;
};

} // namespace plenix::host
