#pragma once

// The window's settings model as its host drives it, and the settings sheet over the window
// content that shows it.

#include "app/host/RegularWindowParts.h"

#include <memory>

class QWidget;

namespace plenix::capture {
class CaptureSiteRules;
}

namespace plenix::settings {
class ProfileSettings;
}

namespace plenix::host {

class WindowSettings final : public ProfileSettings {
public:
    explicit WindowSettings(const std::shared_ptr<sdk::ChromiumContext>& context);
    ~WindowSettings() override;

    bool showsSection() const override;
    void selectCookies() override;
    void finishBeforeClosingProfile(std::function<void()> done) override;
    void setUsage(std::shared_ptr<settings::SettingsSectionSource> usage) override;
    void setUpdates(std::shared_ptr<settings::SettingsSectionSource> updates) override;

    settings::ProfileSettings& model() const { return *m_model; }

private:
    std::unique_ptr<settings::ProfileSettings> m_model;
};

// Attaches the settings sheet of `settings` to the window content; its Site Permissions pane
// shows and edits `captureRules`, and is left out without them. Each change of what the window
// shows is written to the host's debug log.
void presentSettings(WindowSettings& settings, QWidget* content,
    std::shared_ptr<capture::CaptureSiteRules> captureRules);

} // namespace plenix::host
