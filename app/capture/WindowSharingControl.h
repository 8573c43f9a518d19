#pragma once

// The window's indicator of camera and microphone use: while a tab of the window captures, one
// button with the devices' glyphs (and the number of tabs from two on) that opens the list of
// the sharing tabs, each with "Go to tab" and "Stop sharing for this tab". It reads the window's
// registry and follows each of its changes.

#include "app/capture/TabDeviceSharing.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plenix::uikit {
class ChromeButton;
} // namespace plenix::uikit

namespace plenix::capture {

class WindowSharingControl : public QWidget {
    Q_OBJECT
public:
    using Session = TabSharingSession;
    struct Actions {
        // The session is still the capturing page of a live frame of the window.
        std::function<bool(const std::shared_ptr<Session>&)> isCurrent;
        // Brings the session's tab forward.
        std::function<void(const std::shared_ptr<Session>&)> go;
        // The last tab stopped sharing while the list was open: the keyboard goes back to the board.
        std::function<void()> returnFocus;
        std::function<void(const QString&)> announce;
    };
    static constexpr int listWidth = 350;
    static constexpr int listMaximumHeight = 420;

    WindowSharingControl(TabDeviceSharing& sharing, Actions actions, QWidget* parent = nullptr);
    ~WindowSharingControl() override;

    // None while no tab shares.
    static std::optional<CaptureDevices> kindOf(const TabDeviceSharing::Summary& summary);
    // "1 tab using camera", "2 tabs using camera or microphone" …
    static QString title(const TabDeviceSharing::Summary& summary);
    static int buttonWidth(const TabDeviceSharing::Summary& summary);

    uikit::ChromeButton* button() const { return m_button; }
    bool isOpen() const { return m_popover != nullptr; }
    // The open list, none while closed.
    QWidget* list() const { return m_list.data(); }
    void toggle();

signals:
    // The list was laid out and shown, or changed its rows.
    void listShown(QWidget* list);

private:
    void summaryChanged();
    void open();
    void close(bool restoreFocus);
    void fillList();
    void go(const std::shared_ptr<Session>& session);
    void stop(const std::shared_ptr<Session>& session);

    TabDeviceSharing& m_sharing;
    Actions m_actions;
    uikit::ChromeButton* m_button = nullptr;
    QPointer<QWidget> m_popover;
    QPointer<QWidget> m_list;
    QPointer<QWidget> m_rows;
    int m_lastTabs = 0;
    // The last row button with the keyboard: "go" or "stop" and its session's id.
    std::optional<std::uint64_t> m_lastFocus;
    std::vector<std::uint64_t> m_listedIds;
};

} // namespace plenix::capture
