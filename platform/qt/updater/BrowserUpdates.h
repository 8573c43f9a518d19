#pragma once

// Checking for a newer Plenix. A Debian-installed program has no update framework, and the
// package manager or the user replaces the program, so this only checks: it reads a small JSON
// feed ({"version": "1.2.3", "downloadPage": "https://…"}) and says whether a newer version
// exists. Nothing is downloaded or installed. Main thread only.

#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::platform {

// What the feed address is configured from, read once where the process starts.
struct UpdateFeedSource {
    std::function<std::optional<std::string>(const char*)> environment;
    // The bundle's `PlenixUpdateFeedURL`; https only.
    QString bundleFeed;
};

// In test mode only PLENIX_TEST_UPDATE_FEED_URL counts, as http on 127.0.0.1 with no user or
// password; otherwise the bundle's https feed. None when neither holds.
[[nodiscard]] std::optional<QUrl> updateFeedURL(const UpdateFeedSource& source);

// Updates exist only in publicly distributed builds: the bundle's `PlenixDistribution` is
// exactly "public".
[[nodiscard]] bool distributesUpdates(const std::optional<std::string>& distribution);

struct UpdateRelease {
    QString version;
    // Offered only when it is an https page.
    std::optional<QUrl> downloadPage;
};

// The feed's release; none unless "version" is a dotted number.
[[nodiscard]] std::optional<UpdateRelease> parseUpdateFeed(const QByteArray& body);
// Negative, zero or positive as `left` is older than, the same as or newer than `right`;
// missing parts count as 0, so 1.2 equals 1.2.0.
[[nodiscard]] int compareVersions(const QString& left, const QString& right);

// The automatic-check setting in a settings file of its own, with change signals.
class UpdateSettings final : public QObject {
    Q_OBJECT
public:
    explicit UpdateSettings(const QString& file, QObject* parent = nullptr);
    bool automaticChecks() const;
    void setAutomaticChecks(bool on);

signals:
    void automaticChecksChanged(bool on);

private:
    QSettings m_file;
};

// What the user is shown; the host makes dialogs of it.
class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;
    virtual void showError(const QString& text) = 0;
    virtual void showAvailable(const UpdateRelease& release) = 0;
    virtual void showUpToDate() = 0;
};

class BrowserUpdates final : public QObject {
    Q_OBJECT
public:
    static constexpr int timeoutMs = 25000;
    static constexpr qsizetype maximumFeedBytes = 65536;

    BrowserUpdates(std::optional<QUrl> feed, QString currentVersion, std::function<bool()> allowsCommand,
        std::shared_ptr<UpdatePresenter> presenter, std::unique_ptr<UpdateSettings> settings,
        QObject* parent = nullptr);
    ~BrowserUpdates() override;

    // Without a feed the start fails with "No update feed is configured."; the error is kept and
    // shown each time the command is chosen. With automatic checks on, a started updater checks
    // once and speaks only of a newer version.
    void start();
    const std::optional<QString>& startError() const { return m_startError; }
    // The menu command's enabled state: allowed now, and either failed to start or not checking.
    [[nodiscard]] bool commandEnabled() const;
    // "Check for Updates…".
    void checkForUpdates();
    bool checking() const { return m_checking; }
    UpdateSettings& settings() const { return *m_settings; }

signals:
    void checkingChanged(bool checking);

private:
    void check(bool userInitiated);
    void finished(bool userInitiated, std::optional<UpdateRelease> release, std::optional<QString> error);

    std::optional<QUrl> m_feed;
    QString m_currentVersion;
    std::function<bool()> m_allowsCommand;
    std::shared_ptr<UpdatePresenter> m_presenter;
    std::unique_ptr<UpdateSettings> m_settings;
    std::optional<QString> m_startError;
    bool m_started = false;
    bool m_checking = false;
};

} // namespace plenix::platform
