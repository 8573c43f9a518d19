#pragma once

// The downloads control of a regular window's content, wired into the window: the content view
// places it and tells it whether the plenix and the focus rail show; this routes the window's
// Escape, arrow and Tab keys into it, closes its panel on presses outside it and when the window
// resigns key, drops a file's flight when the window moves, resizes or is minimised, and re-reads
// the folder when the window becomes key. A window without a shelf (a private one) shows none.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QRect>

#include "app/downloads/control/DownloadsControl.h"
#include "app/downloads/control/DownloadsPresentation.h"
#include "app/library/observation/Observation.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;
class QWidget;

namespace plenix::commandbar {
class Announcer;
}

namespace plenix::downloads {
class DownloadFileFlight;
class DownloadsButton;
} // namespace plenix::downloads

namespace plenix::window::content {

class ContentDownloads : public QObject {
    Q_OBJECT
public:
    static constexpr int side = 36;
    static constexpr int plenixLeft = 168;
    static constexpr int focusLeft = 16;
    static constexpr int bottom = 16;

    // What the window gives the control besides its shelf.
    struct Host {
        std::function<void(const downloads::SavedDownloadFile&)> openFile;
        std::function<void(const downloads::SavedDownloadFile&)> reveal;
        std::function<void(const std::string&)> notice;
        // The panel opened: the feedback popover closes.
        std::function<void()> opened;
        // The focus rail's tab control, when the rail is there.
        std::function<QWidget*()> rail;
        // A page holds the window's focus (focus mode).
        std::function<bool()> pageFocused;
    };

    explicit ContentDownloads(QWidget* content);
    ~ContentDownloads() override;

    downloads::DownloadsPresentation& presentation() { return m_presentation; }
    downloads::DownloadsControl* control() const { return m_control; }
    downloads::DownloadsButton* button() const;
    downloads::DownloadFileFlight* flight() const;

    void setHost(Host host);
    // Builds the control once a shelf and a theme are there; follows a new theme.
    void refresh(downloads::DownloadShelf* shelf, const std::optional<themes::ResolvedTheme>& theme, bool reduced);
    // Lays the control out over the content's `whole` rectangle.
    void place(const QRect& whole, bool onPlenix, bool tabsVisible = false);
    // Downloads are enabled while the command bar and the tab switcher are not in use.
    void setEnabled(bool enabled);
    // "Show Downloads" and Tab onto the button: the keyboard focus goes to the button.
    void focusButton();
    void close();

protected:
    // Escape, the arrows and Tab reach the control, and presses outside the panel close it,
    // whichever widget of the window holds the keyboard.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool routeKey(QKeyEvent& key);
    bool routeTab(QKeyEvent& key);
    void logValue();
    void logReceipt();
    void logPanel();

    QWidget* m_content;
    downloads::DownloadsPresentation m_presentation;
    downloads::DownloadShelf* m_shelf = nullptr;
    QPointer<downloads::DownloadsControl> m_control;
    QPointer<commandbar::Announcer> m_announcer;
    Host m_host;
    bool m_enabled = true;
    bool m_onPlenix = true;
    bool m_tabsVisible = false;
    QRect m_whole;
    QRect m_loggedButton;
    std::string m_loggedValue;
    std::string m_loggedPanel;
    // The text field with an input-method composition under way, for Escape to cancel first.
    QPointer<QWidget> m_composing;
    quint64 m_lastPress = 0;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::window::content
