/*
 * Puts up a two-button alert and joins its two endings, a click or its destruction, through one
 * shared flag, so the callback runs once.
 */
#include "app/host/UnsavedChangesAlert.h"

#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace plenix::host {

void askAboutUnsavedChanges(QWidget* window, const std::string& unsaved, std::function<void(bool closeAnyway)> answer)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(unsavedAlertTitle),
        QString::fromStdString(unsaved), QMessageBox::NoButton, window);
    alert->setObjectName(QStringLiteral("window.unsavedChanges"));
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* retry = alert->addButton(QString::fromUtf8(unsavedRetryTitle), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("window.unsavedChanges.retry"));
    auto* close = alert->addButton(QString::fromUtf8(unsavedCloseTitle), QMessageBox::DestructiveRole);
    close->setObjectName(QStringLiteral("window.unsavedChanges.closeAnyway"));
    alert->setDefaultButton(retry);
    // Escape acts as Retry, so a stray key press does not discard changes.
    alert->setEscapeButton(retry);
    // Both connections share this flag, which outlives the alert; whichever runs first sets it,
    // and the other then finds it true.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(alert, &QMessageBox::buttonClicked, alert, [answer, answered, close](QAbstractButton* clicked) {
        if (std::exchange(*answered, true))
            return;
        answer(clicked == close);
    });
    // The alert is a child of the window and can be deleted without a click; this then answers
    // false, as Retry does.
    QObject::connect(alert, &QObject::destroyed, [answer, answered] {
        if (!std::exchange(*answered, true))
            answer(false);
    });
    alert->open();
}

} // namespace plenix::host
