#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace plenix::services {
class UsageStatistics;
} // namespace plenix::services

namespace plenix::settings {

class SettingsDetail;
class SettingsPane;

// The settings window's usage pane: what the statistics share, the switch that turns them
// off and on, and a line when a choice could not be loaded or saved. It shows the state of
// `usage` and keeps none of its own.
class UsagePreference : public QWidget {
    Q_OBJECT
public:
    UsagePreference(services::UsageStatistics* usage, std::function<void()> dismiss, QWidget* parent = nullptr);

    QAbstractButton* toggle() const { return m_toggle; }
    SettingsPane* pane() const { return m_pane; }
    // The failure line while it is meant to show; empty otherwise.
    QString failureText() const;

    static const char* const failureLine;

private:
    void render();

    services::UsageStatistics* m_usage;
    QAbstractButton* m_toggle;
    SettingsDetail* m_failure;
    SettingsPane* m_pane;
    bool m_failureShown = false;
};

} // namespace plenix::settings
