#include "app/host/PrivatePDFSaving.h"

#include "app/host/FileDialogPanel.h"
#include "app/host/HostLog.h"
#include "app/uikit/ChromeClock.h"
#include "app/window/controls/StandardWindowControls.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

namespace plenix::host {

bool privateExportHeld(const std::function<std::optional<std::string>(std::string_view)>& environment)
{
    const auto one = std::optional<std::string>("1");
    return environment && environment("PLENIX_TEST_MODE") == one
        && environment("PLENIX_TEST_HOLD_PRIVATE_EXPORT") == one;
}

downloads::PrivatePDFExport::Context privatePDFExportContext(bool held)
{
    const auto clock = uikit::ChromeClock::system();
    std::optional<platform::Duration> hold;
    if (held)
        hold = downloads::PrivatePDFExport::testHold;
    return {*clock.timers, *clock.executor, hold};
}

// ------------------------------------------------------------------------------ the save panel

bool PDFSaveDialogWindow::isKey() const
{
    return m_window && m_window->isActiveWindow();
}

bool PDFSaveDialogWindow::hasAttachedSheet() const
{
    return window::controls::hasAttachedSheet(m_window);
}

std::shared_ptr<downloads::PDFSavePanel> PDFSaveDialogWindow::presentSavePanel(const std::string& suggestedName,
    const std::string& message, PanelDone done)
{
    if (!m_window)
        return nullptr;
    auto* dialog = new QFileDialog(m_window);
    dialog->setObjectName(QStringLiteral("downloads.privatePDFSave"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The dialog of our own: it can carry the message, and it stays window-modal over the window.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setMimeTypeFilters({QStringLiteral("application/pdf")});
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(QString::fromStdString(suggestedName));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* note = new QLabel(QString::fromStdString(message), dialog);
        note->setObjectName(QStringLiteral("downloads.privatePDFSave.message"));
        note->setWordWrap(true);
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    }
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog,
        [dialog, over = QPointer<QWidget>(m_window), done = std::move(done)](int result) {
        // The keyboard goes back to the window; without a window manager nothing else gives it back.
        if (over && over->isVisible())
            over->activateWindow();
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done(std::filesystem::path(chosen.front().toStdString()));
        else
            done(std::nullopt);
    });
    dialog->open();
    // The suggested name comes from the private page's address: it stays out of the log.
    hostLog().debug("The private PDF save panel shows");
    return std::make_shared<FileDialogPanel<downloads::PDFSavePanel>>(dialog);
}

// ------------------------------------------------------------------------------ the close question

PrivatePDFClosePrompt::PrivatePDFClosePrompt(std::shared_ptr<downloads::PrivatePDFExport> exporter, QWidget* window)
    : m_export(exporter)
    , m_window(window)
{
    follow();
    if (exporter && exporter->asking.peek())
        show();
}

PrivatePDFClosePrompt::~PrivatePDFClosePrompt()
{
    withdraw();
}

void PrivatePDFClosePrompt::follow()
{
    const auto exporter = m_export.lock();
    if (!exporter)
        return;
    m_token = exporter->asking.subscribe([this] {
        const auto live = m_export.lock();
        if (live && live->asking.peek())
            show();
        else
            withdraw();
    });
}

void PrivatePDFClosePrompt::show()
{
    if (m_alert || !m_window)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(title), QString::fromLatin1(title),
        QMessageBox::NoButton, m_window);
    alert->setObjectName(QStringLiteral("downloads.privatePDFClose"));
    // A dialog is a window of its own, which takes no palette from its parent: it wears the
    // private window's dark look explicitly.
    alert->setPalette(m_window->palette());
    alert->setInformativeText(QString::fromLatin1(message));
    auto* keep = alert->addButton(QString::fromLatin1(keepOpen), QMessageBox::RejectRole);
    auto* cancel = alert->addButton(QString::fromLatin1(cancelSave), QMessageBox::DestructiveRole);
    alert->setDefaultButton(keep);
    alert->setEscapeButton(keep);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    const std::weak_ptr<downloads::PrivatePDFExport> weak = m_export;
    const auto answer = [weak](bool close) {
        if (const auto exporter = weak.lock())
            exporter->answerClose(close);
    };
    // The alert ends with the button that was pressed: each answers at once. Dismissed any other
    // way, the window stays open; that answer waits a turn, so a question already answered
    // meanwhile finds nothing left to answer.
    QObject::connect(alert, &QDialog::finished, alert, [alert, keep, cancel, answer, over = m_window] {
        if (over && over->isVisible())
            over->activateWindow();
        const QAbstractButton* pressed = alert->clickedButton();
        if (pressed == cancel)
            return answer(true);
        if (pressed == keep)
            return answer(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer] { answer(false); }, Qt::QueuedConnection);
    });
    m_alert = alert;
    alert->open();
    hostLog().debug(std::string("The private PDF close question reads \"") + title + "\"");
    // Where its answers are, once it is laid out on the screen.
    QTimer::singleShot(0, alert, [alert] {
        for (const QAbstractButton* button : alert->buttons()) {
            const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
            hostLog().debug("The private PDF close question's answer \"" + button->text().toStdString() + "\" is at "
                + std::to_string(place.x()) + "," + std::to_string(place.y()) + " " + std::to_string(place.width())
                + "x" + std::to_string(place.height()));
        }
    });
}

void PrivatePDFClosePrompt::withdraw()
{
    if (const QPointer<QMessageBox> alert = std::exchange(m_alert, nullptr)) {
        alert->disconnect();
        alert->close();
    }
}

} // namespace plenix::host
