/*
 * Passes the window's settings calls on to one owned model, and puts the sheet showing that model
 * over the window content. When the host log takes debug lines, changes of the model's section,
 * cookies, passwords, usage statistics or the capture rules restart one timer, and its timeout
 * writes what the sheet shows with screen positions. The usage source is read once while the sheet
 * is presented, so `setUsage` has to come first for its changes to be logged.
 */
#include "app/host/WindowSettings.h"

#include "app/capture/CaptureSiteRules.h"
#include "app/host/HostLog.h"
#include "app/host/HostUsage.h"
#include "app/services/UsageStatistics.h"
#include "app/settings/CapturePermissionsSettings.h"
#include "app/settings/CookieSettingsSheet.h"
#include "app/settings/PasswordImportPane.h"
#include "app/settings/ProfileSettingsLayout.h"
#include "app/settings/ProfileSettingsSheet.h"
#include "app/settings/UsagePreference.h"
#include "platform/Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace plenix::host {

namespace {

// `local` is in the widget's own coordinates and the result is in screen coordinates. QRect's
// centre uses inclusive edges: a 100 by 20 rectangle at 0,0 has its centre at 49,9, so a widget
// whose corner is at 200,300 on the screen gives "249,309".
QString centre(const QWidget* widget, QRect local)
{
    const QPoint point = widget->mapToGlobal(local.center());
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
}

// `rect()` starts at 0,0 in the widget's own coordinates, as the mapping needs. `geometry()` is
// relative to the parent and would add the widget's offset twice.
QString centre(const QWidget* widget)
{
    return centre(widget, widget->rect());
}

// What the sheet shows, as it shows it, with where its controls sit on the screen.
void describe(const settings::ProfileSettingsSheet& sheet)
{
    const settings::ProfileSettingsDialog* dialog = sheet.dialog();
    // Both pointers are tested before anything is read through them, and a sheet that exists but
    // is hidden counts as closed.
    if (!sheet.sheet() || !dialog || !sheet.sheet()->isVisible()) {
        hostLog().debug("The settings window is closed");
        return;
    }
    QStringList lines;
    // Both texts go into one `arg` call, which fills the places in a single pass. A title that
    // itself contains "%2" is therefore not taken for a place to fill, as it could be with two
    // calls in a row.
    lines << QStringLiteral("The settings window shows %1: %2")
                 .arg(dialog->titleLabel()->text(), dialog->descriptionLabel()->text());
    const QListView* list = dialog->sectionList();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        // `visualRect` answers in viewport coordinates with scrolling applied, so the viewport
        // does the mapping; the list itself would be off by its frame.
        lines << QStringLiteral("Settings section %1 at %2")
                     .arg(index.data().toString(), centre(list->viewport(), list->visualRect(index)));
    }
    // The cast gives null unless the pane on show is of this type, so the blocks for other panes
    // add no lines.
    if (const auto* cookies = qobject_cast<const settings::CookieSettingsSheet*>(dialog->pane())) {
        const QListView* sites = cookies->list();
        for (int row = 0; row < sites->model()->rowCount(); ++row) {
            const QModelIndex index = sites->model()->index(row, 0);
            // The Remove button's rectangle is computed by the delegate from the row's rectangle,
            // so it too is in viewport coordinates.
            lines << QStringLiteral("Settings cookies of %1: %2, Remove at %3")
                         .arg(index.data(settings::CookieSiteListModel::siteRole).toString(),
                             index.data(settings::CookieSiteListModel::countTextRole).toString(),
                             centre(sites->viewport(),
                                 settings::CookieSiteDelegate::removeButtonRect(sites->visualRect(index))));
        }
        if (cookies->emptyText()->isVisible())
            lines << QStringLiteral("Settings cookies: %1").arg(cookies->emptyText()->text());
        if (const QMessageBox* alert = cookies->alert())
            for (const QAbstractButton* button : alert->buttons())
                lines << QStringLiteral("Settings alert button %1 at %2").arg(button->text(), centre(button));
    }
    if (const auto* passwords = qobject_cast<const settings::PasswordImportPane*>(dialog->pane())) {
        lines << QStringLiteral("Settings import button %1 at %2")
                     .arg(passwords->importButton()->text(), centre(passwords->importButton()));
        // Only Qt's own widget dialog has a button box to find. With a native picker the search
        // gives null and no line is added.
        if (const QFileDialog* picker = passwords->picker(); picker && picker->isVisible())
            if (const auto* buttons = picker->findChild<const QDialogButtonBox*>())
                if (const QAbstractButton* open = buttons->button(QDialogButtonBox::Open))
                    lines << QStringLiteral("Settings picker Open at %1").arg(centre(open));
        // "fileNameEdit" is the object name Qt gives the name field inside its own file dialog;
        // without a child of that name the line is left out.
        if (const QFileDialog* picker = passwords->picker(); picker && picker->isVisible())
            if (const auto* name = picker->findChild<const QLineEdit*>(QStringLiteral("fileNameEdit")))
                lines << QStringLiteral("Settings picker file name at %1").arg(centre(name));
        // Status, result and failure are tested separately, so one description can hold more than
        // one of them. Two result texts "a" and "b" are written as "a | b".
        if (!passwords->importingText().isEmpty())
            lines << QStringLiteral("Settings import status: %1").arg(passwords->importingText());
        if (const QStringList result = passwords->resultTexts(); !result.isEmpty())
            lines << QStringLiteral("Settings import result: %1").arg(result.join(QStringLiteral(" | ")));
        if (!passwords->failureText().isEmpty())
            lines << QStringLiteral("Settings import failed: %1").arg(passwords->failureText());
    }
    if (const auto* usage = qobject_cast<const settings::UsagePreference*>(dialog->pane())) {
        lines << QStringLiteral("Settings usage switch %1 %2 at %3")
                     .arg(usage->toggle()->accessibleName(),
                         usage->toggle()->isChecked() ? QStringLiteral("on") : QStringLiteral("off"),
                         centre(usage->toggle()));
        if (!usage->failureText().isEmpty())
            lines << QStringLiteral("Settings usage failed: %1").arg(usage->failureText());
    }
    if (const auto* permissions = qobject_cast<const settings::CapturePermissionsSettings*>(dialog->pane())) {
        const settings::SavedCaptureSites* sites = permissions->sites();
        if (sites->showsEmptyText())
            lines << QStringLiteral("Settings permissions: %1").arg(sites->emptyText()->text());
        for (const auto& origin : sites->origins())
            lines << QStringLiteral("Settings permissions site %1").arg(QString::fromStdString(origin));
        // Nothing is logged without a selection. With one, the position is that of the picker, not
        // of a row.
        if (const auto& selected = sites->selection())
            lines << QStringLiteral("Settings permissions selected %1 at %2")
                         .arg(QString::fromStdString(*selected), centre(sites->picker()));
        if (const QWidget* reset = sites->resetButton(); reset && reset->isVisible())
            lines << QStringLiteral("Settings permissions reset at %1").arg(centre(reset));
        // This is the focus of the whole application, so it can lie outside the pane. "nothing"
        // means no widget has the focus; a focused widget without an object name leaves the text
        // empty.
        const QWidget* focus = QApplication::focusWidget();
        lines << QStringLiteral("Settings permissions focus on %1")
                     .arg(focus ? focus->objectName() : QStringLiteral("nothing"));
    }
    if (const auto* done = dialog->pane()->findChild<const settings::SettingsDoneButton*>(); done && done->isVisible())
        lines << QStringLiteral("Settings done at %1").arg(centre(done));
    for (const QString& line : lines)
        hostLog().debug(line.toStdString());
}

} // namespace

WindowSettings::WindowSettings(const std::shared_ptr<sdk::ChromiumContext>& context)
    : m_model(std::make_unique<settings::ProfileSettings>(context))
{
}

// Defined here because the header only declares `settings::ProfileSettings`, and the unique
// pointer needs the full type to delete the model.
WindowSettings::~WindowSettings() = default;

bool WindowSettings::showsSection() const
{
    return m_model->section().has_value();
}

void WindowSettings::selectCookies()
{
    m_model->select(settings::ProfileSettings::Section::cookies);
}

void WindowSettings::finishBeforeClosingProfile(std::function<void()> done)
{
    m_model->finishBeforeClosingProfile(std::move(done));
}

void WindowSettings::setUsage(std::shared_ptr<settings::SettingsSectionSource> usage)
{
    m_model->setUsage(std::move(usage));
}

void WindowSettings::setUpdates(std::shared_ptr<settings::SettingsSectionSource> updates)
{
    m_model->setUpdates(std::move(updates));
}

// The sheet gets the model as a plain pointer while `windowSettings` goes on owning it, so
// `windowSettings` must live as long as the sheet uses it.
void presentSettings(WindowSettings& windowSettings, QWidget* content,
    std::shared_ptr<capture::CaptureSiteRules> captureRules)
{
    settings::ProfileSettings* model = &windowSettings.model();
    settings::SitePermissionsPane permissions;
    // Without rules the function stays empty. With them, the lambda holds its own shared
    // reference, so the rules live at least as long as the function that builds the pane from
    // them.
    if (captureRules)
        permissions = [captureRules](std::function<void()> dismiss) -> QWidget* {
            return new settings::CapturePermissionsSettings(captureRules, std::move(dismiss));
        };
    auto* sheet = new settings::ProfileSettingsSheet(
        model, std::move(permissions), [] {}, content);
    // The timer and the connections serve only the log, so without debug logging none of them is
    // made.
    if (!hostLog().isEnabled(platform::LogLevel::debug))
        return;
    // Described once things have settled after a change: layouts and the fade run first.
    auto* later = new QTimer(sheet);
    later->setSingleShot(true);
    later->setInterval(400);
    QObject::connect(later, &QTimer::timeout, sheet, [sheet] { describe(*sheet); });
    // Starting a running timer starts its wait again, so a burst of changes gives one description:
    // changes at 0, 100 and 300 ms are described once, at about 700 ms.
    const auto schedule = [later] { later->start(); };
    // The sheet is the context of these connections, so they end with it, and the timer, its
    // child, is not started afterwards.
    QObject::connect(model, &settings::ProfileSettings::sectionChanged, sheet, schedule);
    QObject::connect(&model->cookies(), &settings::SiteCookies::changed, sheet, schedule);
    QObject::connect(&model->passwords(), &settings::PasswordImport::phaseChanged, sheet, schedule);
    if (captureRules)
        QObject::connect(captureRules.get(), &capture::CaptureSiteRules::savedChanged, sheet, schedule);
    // A usage source of another type, or none, fails the cast and is not watched.
    if (const auto usage = std::dynamic_pointer_cast<HostUsage>(model->usage()))
        QObject::connect(&usage->statistics(), &services::UsageStatistics::changed, sheet, schedule);
}

} // namespace plenix::host
