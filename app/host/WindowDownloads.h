#pragma once

// The downloads of one regular window as its host drives them: the window's downloads
// controller over the engine's downloads, the folder picker as a window-modal directory dialog,
// the point a tile flies from and the question asked before the window closes while downloads
// run. Main thread only.

#include "app/downloads/model/RegularDownloads.h"
#include "app/host/RegularWindowParts.h"
#include "app/library/observation/Observation.h"

#include <QMessageBox>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>

class QWidget;

namespace plenix::host {

// Where a download's tile starts: the click (in window coordinates) or else the centre of the
// window's screen (in screen coordinates), in the coordinates of the window's content, which
// lies below the menu bar. None without a point or a window.
struct DownloadFlightOrigin {
    [[nodiscard]] static std::optional<QPointF> resolve(std::optional<QPointF> click, std::optional<QRectF> screen,
        const QWidget* window);
};

// The question over the window while the controller asks it; closed from code when the
// controller answers by itself.
class DownloadCloseConfirmation {
public:
    DownloadCloseConfirmation(downloads::RegularDownloads& downloads, QWidget* window);
    ~DownloadCloseConfirmation();

    DownloadCloseConfirmation(const DownloadCloseConfirmation&) = delete;
    DownloadCloseConfirmation& operator=(const DownloadCloseConfirmation&) = delete;

    QMessageBox* alert() const { return m_alert; }

private:
    void follow();
    void show();
    void withdraw();

    downloads::RegularDownloads& m_downloads;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_alert;
    library::ObservationToken m_token;
};

class WindowDownloads final : public RegularDownloads {
public:
    // On the application's chrome clock and main queue.
    WindowDownloads();
    ~WindowDownloads() override;

    bool admit(const std::shared_ptr<sdk::ChromiumDownload>& download, const PagePointer& from, QWidget* in,
        std::optional<ClickReader> click, SavedFeedback feedback, std::function<void()> returnToPage) override;
    void prepareToClose(std::function<void(bool)> done) override;
    void retireSession() override;
    void sourceChanged(const PagePointer& page) override;
    void sourceClosed(const PagePointer& page) override;
    std::shared_ptr<downloads::DownloadShelf> shelf() const override { return m_controller->shelf(); }
    void present(QWidget* window) override;

    downloads::RegularDownloads& controller() { return *m_controller; }

private:
    class Window;

    std::unique_ptr<downloads::RegularDownloads> m_controller;
    std::shared_ptr<Window> m_window;
    QPointer<QWidget> m_windowWidget;
    std::unique_ptr<DownloadCloseConfirmation> m_confirmation;
    // The rows whose phases the host's log tells.
    std::vector<std::pair<std::weak_ptr<downloads::DownloadTransfer>, library::ObservationToken>> m_rowTokens;
};

} // namespace plenix::host
