#pragma once

// The recovery notice as a popover: its icon and title, the site, the site line, the system
// detail, the guidance and its actions. The coordinator performs the actions; the view keeps no
// model state of its own.

#include "app/capture/CaptureDeviceIcons.h"
#include "app/capture/CaptureRecovery.h"

#include <QWidget>

#include <functional>

namespace plenix::uikit {
class ChromeActionButton;
} // namespace plenix::uikit

namespace plenix::capture {

// The camera and microphone glyphs of a request, or the unavailable camera when no camera
// matched a camera request. Hidden from accessibility.
class CaptureRecoveryIcons : public CaptureDeviceIcons {
    Q_OBJECT
public:
    CaptureRecoveryIcons(const CaptureRecovery& notice, int size, QWidget* parent = nullptr);
};

class CaptureRecoveryPopover : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> close;
        std::function<void()> openSettings;
        std::function<void()> openSite;
    };
    CaptureRecoveryPopover(CaptureRecovery notice, Actions actions, QWidget* parent = nullptr);

    const CaptureRecovery& notice() const { return m_notice; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CaptureRecovery m_notice;
    Actions m_actions;
    uikit::ChromeActionButton* m_close = nullptr;
};

} // namespace plenix::capture
