#pragma once

// What a private window shows of its PDF export: the save panel as a window-modal file dialog
// over the window, and the question asked while a save runs and the window is to close. Main
// thread only.

#include "app/downloads/model/PrivatePDFExport.h"
#include "app/library/observation/Observation.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace plenix::host {

// The test switch that pauses a private export after its first block:
// PLENIX_TEST_HOLD_PRIVATE_EXPORT "1" with PLENIX_TEST_MODE "1". Read where the windows are put together.
[[nodiscard]] bool privateExportHeld(const std::function<std::optional<std::string>(std::string_view)>& environment);

// What a private window's export runs on: the application's chrome clock and main queue, and,
// when `held`, the test pause after the first block.
[[nodiscard]] downloads::PrivatePDFExport::Context privatePDFExportContext(bool held);

// The private window as the export sees it: key while active, with a sheet while a window-modal
// dialog shows over it.
class PDFSaveDialogWindow final : public downloads::PDFSaveWindow {
public:
    explicit PDFSaveDialogWindow(QWidget* window)
        : m_window(window)
    {
    }

    bool isKey() const override;
    bool hasAttachedSheet() const override;
    std::shared_ptr<downloads::PDFSavePanel> presentSavePanel(const std::string& suggestedName,
        const std::string& message, PanelDone done) override;

private:
    QPointer<QWidget> m_window;
};

// The close question over the window while the export asks it; withdrawn when the export answers
// by itself (the save ended).
class PrivatePDFClosePrompt {
public:
    static constexpr const char* title = "Cancel the file save and close?";
    static constexpr const char* message = "The PDF is still being saved.";
    static constexpr const char* keepOpen = "Keep Open";
    static constexpr const char* cancelSave = "Cancel Save and Close";

    PrivatePDFClosePrompt(std::shared_ptr<downloads::PrivatePDFExport> exporter, QWidget* window);
    ~PrivatePDFClosePrompt();
    PrivatePDFClosePrompt(const PrivatePDFClosePrompt&) = delete;
    PrivatePDFClosePrompt& operator=(const PrivatePDFClosePrompt&) = delete;

    QMessageBox* alert() const { return m_alert; }

private:
    void follow();
    void show();
    void withdraw();

    std::weak_ptr<downloads::PrivatePDFExport> m_export;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_alert;
    library::ObservationToken m_token;
};

} // namespace plenix::host
