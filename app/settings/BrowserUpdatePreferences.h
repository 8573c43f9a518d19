#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace plenix::platform {
class UpdateSettings;
}

namespace plenix::settings {

class SettingsPane;

// The settings window's updates pane: the automatic-check switch. Plenix installs nothing
// itself (the package manager or the user replaces it), so there is no download switch. The
// switch shows the setting and follows its changes made elsewhere.
class BrowserUpdatePreferences : public QWidget {
    Q_OBJECT
public:
    BrowserUpdatePreferences(platform::UpdateSettings& updates, std::function<void()> dismiss,
        QWidget* parent = nullptr);

    QAbstractButton* checks() const { return m_checks; }
    SettingsPane* pane() const { return m_pane; }

private:
    QAbstractButton* m_checks;
    SettingsPane* m_pane;
};

} // namespace plenix::settings
