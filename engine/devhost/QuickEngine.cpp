/*
 * Prepares QtWebEngine Quick for the host: it checks that the helper process and the QML modules
 * are installed and creates the website profile that pages share. The profile travels inside a
 * session object that hides its Qt type, and profileOf takes it out again. Engine flags go through
 * the environment, so they must be set before the first profile exists.
 */
#include "engine/devhost/QuickEngine.h"

#include <QLibraryInfo>
#include <QString>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace plenix::engine::devhost {
namespace {

// Owns the profile, which is destroyed with the session; profile() only lends it.
class QuickWebsiteSession final : public windowless::WebsiteSession {
public:
    explicit QuickWebsiteSession(std::unique_ptr<QQuickWebEngineProfile> profile)
        : m_profile(std::move(profile))
    {
    }
    QQuickWebEngineProfile* profile() const { return m_profile.get(); }

private:
    std::unique_ptr<QQuickWebEngineProfile> m_profile;
};

} // namespace

QQuickWebEngineProfile* profileOf(windowless::WebsiteSession* session)
{
    // The cast gives null both for a null session and for one of another class.
    const auto* quick = dynamic_cast<QuickWebsiteSession*>(session);
    return quick ? quick->profile() : nullptr;
}

std::filesystem::path helperProcessPath()
{
    // A variable that is set but empty counts as not set.
    if (const char* given = std::getenv("QTWEBENGINEPROCESS_PATH"); given && *given)
        return given;
    return std::filesystem::path(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath).toStdString())
        / "QtWebEngineProcess";
}

bool QuickEngine::helperProcessPresent() const
{
    const auto path = helperProcessPath();
    // False when the helper is missing as well as when this user may not execute it.
    return ::access(path.c_str(), X_OK) == 0;
}

std::unique_ptr<windowless::WebsiteSession> QuickEngine::createWebsiteSession(
    const windowless::WebsiteProfileRequest& request)
{
    // The engine reads its flags when its first profile starts it.
    if (request.mockKeychain) {
        const char* existing = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // Flags already in the environment are kept, and so is a password store chosen there:
        // "--some-flag" becomes "--some-flag --password-store=basic". The text is copied because
        // setenv may invalidate the pointer from getenv.
        std::string flags = existing ? existing : "";
        if (flags.find("--password-store=") == std::string::npos)
            flags += flags.empty() ? "--password-store=basic" : " --password-store=basic";
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
    std::unique_ptr<QQuickWebEngineProfile> profile;
    if (request.lifetime == windowless::ProfileLifetime::session) {
        // A profile without a storage name keeps nothing on disk.
        profile = std::make_unique<QQuickWebEngineProfile>();
    } else {
        profile = std::make_unique<QQuickWebEngineProfile>();
        // The name comes before leaving off-the-record mode, since a profile without one has no
        // place on disk.
        profile->setStorageName(QStringLiteral("Default"));
        profile->setOffTheRecord(false);
        const QString folder = QString::fromStdString((request.root / "Default").string());
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(folder);
        // If the profile still refuses to store to disk, creation fails instead of returning a
        // session that would silently lose its data.
        if (profile->isOffTheRecord())
            return nullptr;
    }
    return std::make_unique<QuickWebsiteSession>(std::move(profile));
}

bool quickModulesPresent()
{
    const std::filesystem::path imports = QLibraryInfo::path(QLibraryInfo::QmlImportsPath).toStdString();
    // With an error code, exists() returns false on an unreadable path instead of throwing.
    std::error_code ignored;
    return std::filesystem::exists(imports / "QtWebEngine" / "qmldir", ignored)
        && std::filesystem::exists(imports / "QtQuick" / "qmldir", ignored);
}

} // namespace plenix::engine::devhost
