/*
 * Holds which settings section is shown and owns the cookie and password models as child objects.
 * Changes of section pass through select, which opens or dismisses the cookie inventory before
 * announcing the change. Closing the profile clears the section and then chains the two models'
 * shutdowns, cookies first.
 */
#include "app/settings/ProfileSettings.h"

#include <QPointer>

#include <array>

namespace plenix::settings {

namespace {

// Both lookups read this table. A section left out of it would have an empty raw value and could
// not be found by its text.
constexpr std::array<std::pair<ProfileSettings::Section, std::string_view>, 5> rawValues {{
    {ProfileSettings::Section::cookies, "Cookies"},
    {ProfileSettings::Section::passwords, "Passwords"},
    {ProfileSettings::Section::sitePermissions, "Site Permissions"},
    {ProfileSettings::Section::usageStats, "Usage Stats"},
    {ProfileSettings::Section::updates, "Updates"},
}};

} // namespace

QString ProfileSettings::rawValue(Section section)
{
    for (const auto& [known, raw] : rawValues)
        if (known == section)
            return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    return {};
}

std::optional<ProfileSettings::Section> ProfileSettings::fromRawValue(std::string_view raw)
{
    for (const auto& [known, text] : rawValues)
        if (text == raw)
            return known;
    return std::nullopt;
}

ProfileSettings::ProfileSettings(std::unique_ptr<CookieSitesContext> cookies,
    std::unique_ptr<PasswordImportContext> passwords, QObject* parent)
    : QObject(parent)
    , m_cookies(new SiteCookies(std::move(cookies), this))
    , m_passwords(new PasswordImport(std::move(passwords), this))
{
}

ProfileSettings::ProfileSettings(const std::shared_ptr<sdk::ChromiumContext>& context, QObject* parent)
    : ProfileSettings(cookieSitesContext(context), passwordImportContext(context), parent)
{
}

ProfileSettings::~ProfileSettings() = default;

void ProfileSettings::setUsage(std::shared_ptr<SettingsSectionSource> usage)
{
    if (usage == m_usage)
        return;
    m_usage = std::move(usage);
    emit usageChanged();
}

void ProfileSettings::setUpdates(std::shared_ptr<SettingsSectionSource> updates)
{
    if (updates == m_updates)
        return;
    m_updates = std::move(updates);
    emit updatesChanged();
}

void ProfileSettings::select(std::optional<Section> section)
{
    if (section == m_section)
        return;
    // The inventory is open before Cookies shows, and dismissed before anything replaces it.
    if (section == Section::cookies)
        m_cookies->open();
    else if (m_section == Section::cookies)
        m_cookies->dismiss();
    // Set after open or dismiss has run, so section() still names the old section during those
    // calls; observers are told once both agree.
    m_section = section;
    emit sectionChanged();
}

void ProfileSettings::finishBeforeClosingProfile(std::function<void()> done)
{
    select(std::nullopt);
    // The cookie work may end after this object is gone; `done` is then called directly, so the
    // closing caller is not left waiting.
    QPointer<ProfileSettings> self(this);
    // The importer is asked only once the cookie work has ended.
    m_cookies->finishBeforeClosingProfile([self, done = std::move(done)]() mutable {
        if (!self) {
            done();
            return;
        }
        self->m_passwords->finishBeforeClosingProfile(std::move(done));
    });
}

} // namespace plenix::settings
