#pragma once

#include "app/settings/PasswordImport.h"
#include "app/settings/SiteCookies.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QWidget;

namespace plenix::sdk {
class ChromiumContext;
}

namespace plenix::settings {

// A service of another part of the app that has a section of its own in the settings window
// (usage statistics, application updates): it makes that section's pane, whose Done runs
// `dismiss`. The service stays its owner's.
class SettingsSectionSource {
public:
    virtual ~SettingsSectionSource() = default;
    virtual QWidget* makePane(std::function<void()> dismiss) = 0;
};

// The settings window of one regular browser window: which section is shown, and the models
// the sections edit. The window is up exactly while a section is selected; every way of
// opening, switching and closing it goes through `select`, which keeps the cookie inventory
// open exactly while Cookies is shown. Main thread only.
class ProfileSettings : public QObject {
    Q_OBJECT
public:
    // Declaration order is the sidebar's order.
    enum class Section { cookies, passwords, sitePermissions, usageStats, updates };

    // The raw value, which is also the section's title.
    static QString rawValue(Section section);
    // Exactly the five raw values, compared case-sensitively; no section for any other text.
    static std::optional<Section> fromRawValue(std::string_view raw);

    ProfileSettings(std::unique_ptr<CookieSitesContext> cookies, std::unique_ptr<PasswordImportContext> passwords,
        QObject* parent = nullptr);
    // Over the profile's engine context.
    explicit ProfileSettings(const std::shared_ptr<sdk::ChromiumContext>& context, QObject* parent = nullptr);
    ~ProfileSettings() override;

    SiteCookies& cookies() { return *m_cookies; }
    PasswordImport& passwords() { return *m_passwords; }
    const std::optional<Section>& section() const { return m_section; }
    const std::shared_ptr<SettingsSectionSource>& usage() const { return m_usage; }
    const std::shared_ptr<SettingsSectionSource>& updates() const { return m_updates; }
    // Set by the window host right after creation; compared by identity.
    void setUsage(std::shared_ptr<SettingsSectionSource> usage);
    void setUpdates(std::shared_ptr<SettingsSectionSource> updates);

    // Selects a section, or none to close the window.
    void select(std::optional<Section> section);
    // Closes the window, then calls `done` once the cookie worker and after it a running
    // import have ended. Neither is cancelled.
    void finishBeforeClosingProfile(std::function<void()> done);

signals:
    void sectionChanged();
    void usageChanged();
    void updatesChanged();

private:
    SiteCookies* m_cookies;
    PasswordImport* m_passwords;
    std::optional<Section> m_section;
    std::shared_ptr<SettingsSectionSource> m_usage;
    std::shared_ptr<SettingsSectionSource> m_updates;
};

} // namespace plenix::settings
