#pragma once

// The window-modal dialog over a browser window that shows what the content blocker's panel holds:
// install, the installed package with its switch, a store request or a message. It keeps no state
// of its own: it is rebuilt on every change of the blocker's panel and every button calls one
// operation of the blocker.

#include <QDialog>

#include <memory>
#include <string>

class QVBoxLayout;

namespace plenix::host {

class Blocker;

namespace blockerPanelText {
inline constexpr const char* close = "Close";
inline constexpr const char* openStore = "Open Chrome Web Store";
inline constexpr const char* installRelease = "Install publisher release";
inline constexpr const char* addExtension = "Add extension";
inline constexpr const char* disable = "Disable for this profile";
inline constexpr const char* enable = "Enable for this profile";
inline constexpr const char* chooseWithStore =
    "Install from the Chrome Web Store. If the store is unavailable, you can "
    "install the bundled publisher release. Chromium withholds site access on install.";
inline constexpr const char* chooseRelease =
    "Install the bundled publisher release to enable filtering in this Plenix profile.";
inline constexpr const char* withholds = "Chromium withholds access to website data on install.";
} // namespace blockerPanelText

// The host's log and how the blocker's popup and panel are told there: the widget's labels in
// quotes, and places on the screen as "x,y wxh".
void logBlocker(const std::string& line);
std::string labelTexts(const QWidget& widget);
std::string screenPlace(const QWidget& widget);

class BlockerPanel final : public QDialog {
public:
    BlockerPanel(std::shared_ptr<Blocker> blocker, QWidget* window);

    // Shows the blocker's panel as it is now.
    void rebuild();
    // The version line of an installed package: "Version 1.0 · Publisher release".
    static QString versionLine(const std::string& version, bool fromStore);

protected:
    void reject() override;

private:
    std::weak_ptr<Blocker> m_blocker;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
};

// Keeps one panel over the window of the blocker's anchor while the blocker has a panel, and
// tells the blocker once a closed panel is gone.
class BlockerPanelPresenter {
public:
    explicit BlockerPanelPresenter(std::shared_ptr<Blocker> blocker);
    ~BlockerPanelPresenter();
    void update();
    BlockerPanel* shown() const;

private:
    std::weak_ptr<Blocker> m_blocker;
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace plenix::host
