#pragma once

// The welcome shown before the browser's first start while the alpha sign-up is not complete: it
// asks for an e-mail address, registers it and then starts the browser afresh.

#include <QWidget>

#include "app/services/alpha/AlphaSignup.h"

#include <functional>
#include <memory>

class QLabel;

namespace plenix::themes {
class SystemThemeAppearance;
}
namespace plenix::uikit {
class ChromeActionButton;
class ChromeDialog;
class ChromeTextField;
} // namespace plenix::uikit

namespace plenix::services {

class AlphaWelcome : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* windowIdentifier = "alpha-welcome";
    static constexpr const char* exampleAddress = "you@example.com";

    explicit AlphaWelcome(AlphaSignup signup, QWidget* parent = nullptr);
    ~AlphaWelcome() override;

    QString email() const;
    QString status() const { return m_status; }
    bool submitting() const { return m_submitting; }
    bool registered() const { return m_registered; }

    // The field's Return and the join button: registers the normalised address, once at a time.
    void submit();

    // Replaces the process with the launcher, with this process's arguments; tests stand in.
    std::function<void()> startBrowser;
    // Ends the application: "Quit", or a failed relaunch.
    std::function<void()> quit;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setStatus(const QString& status);
    void refresh();
    void resolveTheme();

    AlphaSignup m_signup;
    std::unique_ptr<themes::SystemThemeAppearance> m_appearance;
    uikit::ChromeDialog* m_dialog = nullptr;
    uikit::ChromeTextField* m_field = nullptr;
    QLabel* m_statusLabel = nullptr;
    uikit::ChromeActionButton* m_join = nullptr;
    uikit::ChromeActionButton* m_quitButton = nullptr;
    QString m_status;
    bool m_submitting = false;
    bool m_registered = false;
    int m_themeRun = 0;
};

// Opens the welcome window on this process's application (made when there is none) and runs it.
// Returns only when the application's loop ends without a relaunch.
void runAlphaWelcome();

} // namespace plenix::services
