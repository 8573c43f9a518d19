#pragma once

#include "app/settings/ProfileSettings.h"

#include <functional>
#include <memory>

namespace plenix::platform {
class Bundle;
class BrowserUpdates;
} // namespace plenix::platform

namespace plenix::host {

// The process's update check as the host hands it on: the "Check for Updates…" command of
// every window's Help menu and the "Updates" section of its settings. Main thread only.
class HostUpdates final : public settings::SettingsSectionSource {
public:
    // None unless the bundle's `PlenixDistribution` is "public": no command, no pane.
    // `allowsCommand` says whether the command may run now.
    static std::shared_ptr<HostUpdates> configured(const platform::Bundle& bundle, std::function<bool()> allowsCommand);
    explicit HostUpdates(std::unique_ptr<platform::BrowserUpdates> updates);
    ~HostUpdates() override;

    platform::BrowserUpdates& updates() { return *m_updates; }
    QWidget* makePane(std::function<void()> dismiss) override;

private:
    std::unique_ptr<platform::BrowserUpdates> m_updates;
};

} // namespace plenix::host
