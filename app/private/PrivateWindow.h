#pragma once

// The top-level window of one private browsing controller: titled "Private Window", dark whatever
// the desktop's theme, the size of the window it was opened from and one cascade step away, and
// closed only once its controller has confirmed the close.

#include "app/host/PlenixChromiumWindow.h"
#include "app/private/IncognitoBrowsing.h"

#include <QRect>

#include <functional>
#include <memory>

class QLineEdit;

namespace plenix::incognito {

// How far a new window sits right of and below the window it was opened from.
inline constexpr int cascadeStep = 22;

// The frame of a window opened beside `beside`: its size, its top-left corner one cascade step
// down and right, moved back inside `available` where it would leave it.
[[nodiscard]] QRect cascadedFrame(const QRect& beside, const QRect& available);

// The dark palette every private window keeps.
[[nodiscard]] QPalette privateWindowPalette();

class PrivateWindow final : public host::PlenixChromiumWindow, public PrivateWindowSurface {
public:
    static constexpr const char* title = "Private Window";

    // Placed beside `beside` on its screen; the window shares the controller's life.
    PrivateWindow(std::shared_ptr<IncognitoBrowsing> browsing, QWidget* beside);
    ~PrivateWindow() override;

    const std::shared_ptr<IncognitoBrowsing>& browsing() const { return m_browsing; }
    // Asks the controller; closes the window once it agrees. Answers false, always.
    bool shouldClosePage();
    // Closes without asking: the controller has confirmed already, or the host is stopping.
    void closeNow();
    // Runs once the confirmed close has closed the window.
    std::function<void()> closed;

    // Text automatisms off on a line edit of the window.
    static void quietTextEntry(QLineEdit& edit);

    void performClose() override;
    void cancelLinkDrops(std::function<void()> done) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::shared_ptr<IncognitoBrowsing> m_browsing;
    bool m_closeConfirmed = false;
    bool m_applyingPalette = false;
};

} // namespace plenix::incognito
