#pragma once

#include "app/services/PostHogCapture.h"
#include "app/services/UsageStore.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::services {

// Where and with which key statistics go: the test form's loopback address, else the
// service's batch endpoint with the bundle's token.
struct UsageConfiguration {
    QUrl endpoint;
    QString token;
    bool operator==(const UsageConfiguration&) const = default;
};

// What the configuration reads from the process.
struct UsageProcess {
    std::function<std::optional<std::string>(const char* name)> environment;
    QStringList arguments;
    std::optional<QString> bundleToken;
};

// None when statistics cannot be configured: no token, a blank one, or a test form without an
// absolute user-data folder or an http address on 127.0.0.1.
std::optional<UsageConfiguration> usageConfiguration(const UsageProcess& process);

// What the controller asks of the application.
struct UsageSurroundings {
    std::function<UsageInstant()> now = usageNow;
    std::function<bool()> applicationActive;
    std::function<bool(const QWidget& window)> isKeyWindow;
};

// The usage statistics of the open profile: turns the user's presence in a regular window
// into at most one day handed to the store per UTC day, and writes the pane's choice.
// Main thread only.
class UsageStatistics : public QObject {
    Q_OBJECT
public:
    UsageStatistics(std::shared_ptr<UsageStoreOperations> store, UsageSurroundings surroundings,
        QObject* parent = nullptr);
    ~UsageStatistics() override;

    // The store over "Plenix Usage v1.json" in `profile`, sending through the capture.
    static std::unique_ptr<UsageStatistics> configured(const std::filesystem::path& profile,
        const UsageConfiguration& configuration, platform::TimerService& timers);

    const std::optional<UsageChoice>& choice() const { return m_choice; }
    bool saving() const { return m_saving; }
    bool saveFailed() const { return m_saveFailed; }
    const std::optional<std::int64_t>& submittedDay() const { return m_submittedDay; }

    QWidget* window() const { return m_window; }
    void setWindow(QWidget* window) { m_window = window; }

    // Loads the choice, then counts as the window's first activity.
    void start(QWidget* window);
    void foregroundActivity();
    // The pane's switch.
    void choose(bool enabled);

signals:
    void changed();

private:
    void record(UsageInstant date);
    void setChoice(std::optional<UsageChoice> choice);
    void setSaving(bool saving);
    void setSaveFailed(bool failed);

    std::shared_ptr<UsageStoreOperations> m_store;
    UsageSurroundings m_surroundings;
    std::optional<UsageChoice> m_choice;
    bool m_saving = false;
    bool m_saveFailed = false;
    std::optional<std::int64_t> m_submittedDay;
    QPointer<QWidget> m_window;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plenix::services
