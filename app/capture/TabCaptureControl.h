#pragma once

// The small badge beside a tab while its page uses the camera or the microphone: the devices'
// glyphs in a button that opens the tab's sharing popover, which names what is in use and stops
// the tab's sharing. Whether the popover is open lives in the window's registry, so opening it at
// one badge closes it at every other. Without a session for its frame the badge is 0 wide, takes
// no clicks and is hidden from assistive technology. Main thread only.

#include "app/capture/TabDeviceSharing.h"
#include "app/uikit/ChromeActionButtonStyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::uikit {
class ChromeButton;
} // namespace plenix::uikit

namespace plenix::capture {

class CapturePopover;

class TabCaptureControl final : public QWidget {
    Q_OBJECT
public:
    using Session = TabSharingSession;
    // The tab rail's focus edge bar as a badge in the rail writes it. Its controls are named by
    // the badge's identifier.
    struct Rail {
        std::function<std::optional<std::string>()> popover;
        std::function<void(std::optional<std::string>)> setPopover;
        // Shift-Tab: the keyboard goes back to the tab's own entry.
        std::function<void()> focusTab;
    };
    static constexpr int badgeHeight = 24;
    static constexpr int popoverWidth = 290;

    // `target` is the frame as "plenix:frame"; `identifier` names the badge's button and its place.
    TabCaptureControl(TabDeviceSharing& sharing, std::string target, QString identifier, std::optional<Rail> rail,
        QWidget* parent = nullptr);
    ~TabCaptureControl() override;

    // "127.0.0.1:8080, microphone in use, sharing controls".
    static QString title(const Session& session);
    // 0 without a session.
    static int widthFor(const Session* session);

    uikit::ChromeButton* button() const { return m_button; }
    // The open popover, none while closed.
    QWidget* popover() const;
    uikit::ChromeActionButton* stopButton() const { return m_stop; }
    QSize sizeHint() const override;
    // Shows only while the frame has a session: without one the badge is no element at all.
    void setVisible(bool visible) override;

signals:
    // The popover was laid out and placed, or went.
    void popoverShown(QWidget* popover);
    void popoverClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasSession() const;
    void evaluate();
    void openPopover(const std::shared_ptr<Session>& session);
    void closePopover();
    void placePopover();
    void stop(const std::weak_ptr<Session>& shown);
    // The registry still presents the frame's session here: close it there.
    void closeInRegistry();

    // The window's registry may go before the views that read it.
    QPointer<TabDeviceSharing> m_sharing;
    std::string m_target;
    std::optional<SharingTarget> m_key;
    QString m_identifier;
    std::optional<Rail> m_rail;
    uikit::ChromeButton* m_button = nullptr;
    QPointer<CapturePopover> m_popover;
    std::weak_ptr<Session> m_popoverSession;
    QPointer<uikit::ChromeActionButton> m_stop;
    std::optional<CaptureDevices> m_shownDevices;
    std::optional<std::uint64_t> m_presentedId;
    bool m_evaluated = false;
};

} // namespace plenix::capture
