#include "app/plenixes/sheets/PlenixDeletionSheet.h"

#include "app/plenixes/sheets/SheetParts.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>

namespace plenix::sheets {

namespace {

QString shownName(const std::string& name)
{
    // The library's own name for a plenix it made is shown as "Home".
    if (name == library::PlenixLibrarySession::untitledName)
        return QStringLiteral("Home");
    return QString::fromStdString(name);
}

} // namespace

struct PlenixDeletionSheet::Parts {
    QWidget* content;
    QLabel* name;
    QLabel* message;
    uikit::ChromeActionButton* cancel;
    uikit::ChromeActionButton* remove;

    static Parts build(const library::PlenixNavigationItem& target);
};

PlenixDeletionSheet::Parts PlenixDeletionSheet::Parts::build(const library::PlenixNavigationItem& target)
{
    Parts parts {};
    parts.content = new QWidget;
    auto* column = new QVBoxLayout(parts.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* emoji =
        new uikit::ChromeEmoji(QString::fromStdString(target.emoji), uikit::ChromeButtonSize::medium, parts.content);
    emoji->setFixedSize(20, 20);
    row->addWidget(emoji, 0, Qt::AlignVCenter);
    parts.name = new QLabel(shownName(target.name), parts.content);
    parts.name->setObjectName(QStringLiteral("plenix.delete.name"));
    parts.name->setTextFormat(Qt::PlainText);
    parts.name->setFont(uikit::ChromeTypography::label());
    parts.name->setWordWrap(true);
    // Two lines at most.
    parts.name->setMaximumHeight(QFontMetrics(parts.name->font()).lineSpacing() * 2 + 2);
    row->addWidget(parts.name, 1, Qt::AlignVCenter);
    column->addLayout(row);
    parts.message = sheetMessage(parts.content);
    column->addWidget(parts.message);

    parts.cancel = new uikit::ChromeActionButton(QStringLiteral("Cancel"),
        {uikit::ChromeActionButtonStyle::Variant::secondary, {}});
    parts.cancel->setObjectName(QStringLiteral("plenix.delete.cancel"));
    parts.remove = new uikit::ChromeActionButton(QStringLiteral("Delete"),
        {uikit::ChromeActionButtonStyle::Variant::destructive, {}});
    parts.remove->setObjectName(QStringLiteral("plenix.delete.confirm"));
    return parts;
}

PlenixDeletionSheet::PlenixDeletionSheet(library::PlenixNavigationItem target, library::PlenixLibrarySession& library,
    PlenixUnloadPrompt* unloadPrompt, Publish publishRemoval, std::function<void()> dismiss, QWidget* parent)
    : PlenixDeletionSheet(Parts::build(target), target, library, unloadPrompt, std::move(publishRemoval),
        std::move(dismiss), parent)
{
}

PlenixDeletionSheet::PlenixDeletionSheet(const Parts& parts, library::PlenixNavigationItem target,
    library::PlenixLibrarySession& library, PlenixUnloadPrompt* unloadPrompt, Publish publishRemoval,
    std::function<void()> dismiss, QWidget* parent)
    : uikit::ChromeDialog(QStringLiteral("Delete plenix"),
        QStringLiteral("This plenix and its tabs will be permanently deleted. This can’t be undone."), 20,
        parts.content, {parts.cancel, parts.remove}, parent)
    , m_target(std::move(target))
    , m_library(library)
    , m_unloadPrompt(unloadPrompt)
    , m_publishRemoval(std::move(publishRemoval))
    , m_dismiss(std::move(dismiss))
    , m_name(parts.name)
    , m_message(parts.message)
    , m_cancel(parts.cancel)
    , m_delete(parts.remove)
{
    setObjectName(QStringLiteral("plenix.delete.sheet"));
    setAccessibleName(QStringLiteral("Delete plenix"));
    // Neither Return nor Enter confirms a deletion: the buttons are never default.
    m_delete->setFocusPolicy(Qt::TabFocus);
    connect(m_cancel, &QAbstractButton::clicked, this, &PlenixDeletionSheet::cancel);
    connect(m_delete, &QAbstractButton::clicked, this, &PlenixDeletionSheet::remove);
    const auto follow = [this](const library::ObservableBase& value) {
        m_observations.push_back(value.subscribe([this] { refresh(); }));
    };
    follow(library.selected);
    follow(library.ready);
    follow(library.loading);
    follow(library.creating);
    follow(library.temporaryPlenix);
    follow(library.deletingPlenix);
    follow(library.persistenceError);
    follow(library.navigationItems());
    if (m_unloadPrompt)
        m_unloadPrompt->attachConfirmation(this);
    refresh();
}

PlenixDeletionSheet::~PlenixDeletionSheet()
{
    setHosted(false);
}

void PlenixDeletionSheet::setHosted(bool hosted)
{
    // Written only on a change, so observers of the host see nothing otherwise.
    if (m_hosted == hosted || !m_unloadPrompt)
        return;
    m_hosted = hosted;
    m_unloadPrompt->setHostedByDeletion(hosted);
}

void PlenixDeletionSheet::showEvent(QShowEvent* event)
{
    setHosted(true);
    ChromeDialog::showEvent(event);
}

void PlenixDeletionSheet::hideEvent(QHideEvent* event)
{
    setHosted(false);
    ChromeDialog::hideEvent(event);
}

void PlenixDeletionSheet::refresh()
{
    const auto& theme = uikit::browserThemeRef(this);
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::WindowText,
        theme ? uikit::toQColor(theme->dialog.title) : QApplication::palette().color(QPalette::WindowText));
    m_name->setPalette(palette);
    if (m_error)
        showSheetMessage(m_message, *m_error, themes::ThemeRole::textPrimary, theme,
            QStringLiteral("plenix.delete.error"));
    else
        m_message->hide();
    m_cancel->setEnabled(!m_deleting);
    m_delete->setText(m_deleting ? QStringLiteral("Deleting…") : QStringLiteral("Delete"));
    m_delete->setEnabled(!m_deleting && m_library.canDeletePlenix() && m_library.selected.peek() == m_target.id);
    resize(dialogWidth, fittingHeight());
}

void PlenixDeletionSheet::remove()
{
    if (m_deleting || !m_library.canDeletePlenix() || m_library.selected.peek() != m_target.id)
        return;
    m_deleting = true;
    m_error.reset();
    refresh();
    QPointer<PlenixDeletionSheet> self(this);
    m_library.deletePlenix(m_target.id, m_publishRemoval, [self](library::PlenixLibrarySession::Outcome outcome) {
        if (!self)
            return;
        if (outcome) {
            // "Deleting…" stays until the sheet is gone.
            if (self->m_dismiss)
                self->m_dismiss();
            return;
        }
        self->m_error = QString::fromStdString(outcome.error().message);
        self->m_deleting = false;
        self->refresh();
        reportSheetMessage(self, *self->m_error);
        // The message moved the buttons: laid out now, so that where they are is reported.
        if (QLayout* layout = self->layout())
            layout->activate();
        reportSheet(self);
    });
}

void PlenixDeletionSheet::cancel()
{
    if (m_deleting)
        return;
    if (m_dismiss)
        m_dismiss();
}

void PlenixDeletionSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        event->accept();
        return;
    }
    // Return and Enter stop here: nothing on the sheet is its default action.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    ChromeDialog::keyPressEvent(event);
}

} // namespace plenix::sheets
