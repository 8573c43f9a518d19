/*
 * Builds the page that imports logins from a CSV and keeps its status area in step with the import
 * model. A click or Return asks the model for a ticket, opens a file picker tied to that ticket,
 * and hands the picker's answer back with it. The model's phaseChanged then leads to render, which
 * derives the button, progress, result and failure from the phase. Hiding the pane withdraws a
 * choice still pending.
 */
#include "app/settings/PasswordImportPane.h"

#include "app/settings/ProfileSettingsLayout.h"
#include "app/settings/SettingsMotion.h"
#include "app/uikit/ChromeActionButtonStyle.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>

namespace plenix::settings {

namespace {

QLabel* mediumText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

QLabel* plainText(QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    // Texts from the engine are shown exactly as written: no markup, no key lookup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Joins the four counts with middle dots: 3 added, 0 existing, 1 conflict and 2 rejected give "3
// added · 0 already present · 1 conflict · 2 rejected", while 0 conflicts takes the plural.
QString passwordImportSummary(const sdk::ChromiumPasswordImportCounts& counts)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString conflicts = counts.conflicts == 1 ? QObject::tr("1 conflict")
                                                    : QString::number(counts.conflicts) + QObject::tr(" conflicts");
    return QString::number(counts.added) + QObject::tr(" added") + dot + QString::number(counts.existing)
        + QObject::tr(" already present") + dot + conflicts + dot + QString::number(counts.rejected)
        + QObject::tr(" rejected");
}

PasswordImportPane::PasswordImportPane(PasswordImport* importer, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_importer(importer)
{
    m_import = new uikit::ChromeActionButton(tr("Import passwords\u2026"), settingsAction(false));
    m_import->setFocusPolicy(Qt::StrongFocus);
    m_import->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* label = settingsStack(4,
        {mediumText(tr("Password file")),
            new SettingsDetail(QStringLiteral("Choose a CSV exported from your browser or password "
                                              "manager. Plenix imports every supported login."))});
    m_field = new SettingsFieldStyle(label, m_import);
    auto* fileRow = new QWidget;
    auto* fileRowLayout = new QVBoxLayout(fileRow);
    fileRowLayout->setContentsMargins(0, 16, 0, 16);
    fileRowLayout->addWidget(m_field);

    auto* group = new SettingsGroup;
    group->addRow(fileRow);
    group->addDivider();
    group->addRow(settingsStack(4,
        {mediumText(tr("Existing passwords")),
            new SettingsDetail(QStringLiteral("If a password conflicts with one already in this "
                                              "profile, Plenix keeps the saved password."))},
        16, 16));

    // The status area: one of progress, result or failure, or nothing.
    auto* progress = new QProgressBar;
    // An empty range makes the bar a busy indicator, since the model reports no progress between
    // start and end.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(16, 16);
    m_importingLabel = new QLabel(tr("Importing passwords\u2026"));
    progress->setAccessibleName(m_importingLabel->text());
    m_importing = new QWidget;
    auto* importingRow = new QHBoxLayout(m_importing);
    importingRow->setContentsMargins(0, 0, 0, 0);
    importingRow->addWidget(progress);
    importingRow->addWidget(m_importingLabel);
    importingRow->addStretch(1);
    m_summary = plainText();
    m_conflictNote = plainText();
    m_conflictNote->setText(tr("Plenix kept the saved passwords for conflicting rows."));
    m_emptyNote = plainText();
    m_emptyNote->setText(tr("The CSV contained no login rows."));
    m_result = settingsStack(6,
        {new SettingsHeading(QStringLiteral("Import result")), m_summary, m_conflictNote, m_emptyNote});
    m_failure = plainText();
    auto* status = new QWidget;
    auto* statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(0, 8, 0, 0);
    statusColumn->addWidget(m_importing);
    statusColumn->addWidget(m_result);
    statusColumn->addWidget(m_failure);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SettingsHeading(QStringLiteral("Import from CSV")));
    column->addWidget(group);
    column->addWidget(status);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(true, std::move(dismiss), content);
    outer->addWidget(m_pane);

    connect(m_import, &QAbstractButton::clicked, this, [this] { startImport(); });
    // The default action: Return anywhere in the pane presses the import button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return is the main key and Enter the keypad's. The shortcut belongs to the pane and
        // fires only while focus is inside it, so the button's enabled state has to be checked by
        // hand.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_import->isEnabled())
                m_import->animateClick();
        });
    }
    if (m_importer) {
        // Seeded before the first render, so that opening the pane does not count as choosing
        // having become possible and pull focus to the button.
        m_couldChoose = m_importer->canChoose();
        connect(m_importer, &PasswordImport::phaseChanged, this, [this] { render(); });
    }
    // The model can outlive a pane, so a phase reached earlier, such as Finished, is shown
    // straight away.
    render();
}

PasswordImportPane::~PasswordImportPane()
{
    // The picker's parent is the window, not this pane, so it would otherwise stay behind.
    if (m_picker)
        delete m_picker.data();
}

void PasswordImportPane::startImport()
{
    if (!m_importer)
        return;
    const auto ticket = m_importer->choose();
    if (!ticket)
        return; // a request is pending or running, or the profile is private
    m_ticket = ticket;
    // A picker can remain after its choice was withdrawn, for example by hideEvent, which cancels
    // the ticket but leaves the dialog; it goes before a new one opens.
    if (m_picker)
        delete m_picker.data();
    auto* picker = new QFileDialog(window(), tr("Import passwords"));
    picker->setOption(QFileDialog::DontUseNativeDialog);
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setAcceptMode(QFileDialog::AcceptOpen);
    picker->setNameFilter(QStringLiteral("CSV (*.csv)"));
    picker->setWindowModality(Qt::WindowModal);
    m_picker = picker;
    // Each picker's handlers carry their own ticket rather than m_ticket, so a late answer from an
    // older picker cannot pass for the current request.
    const QUuid own = *ticket;
    // Read on acceptance: the widget-based picker never emits urlsSelected, only the
    // platform's own does, so a file chosen in it would never reach the import.
    connect(picker, &QDialog::accepted, this, [this, own, picker] {
        if (!m_importer)
            return;
        const QList<QUrl> urls = picker->selectedUrls();
        m_importer->selected(std::vector<QUrl>(urls.begin(), urls.end()), own);
    });
    connect(picker, &QDialog::rejected, this, [this, own] {
        if (!m_importer)
            return;
        m_importer->cancelChoosing(own);
        m_import->setFocus(Qt::OtherFocusReason);
    });
    // Deletion is deferred to the event loop, so the other handlers can still read the dialog;
    // m_picker then becomes null by itself.
    connect(picker, &QDialog::finished, picker, &QObject::deleteLater);
    picker->open();
}

// m_ticket stays set after its request has ended. cancelChoosing acts only if the model is still
// choosing under that very ticket, so a running import or a finished result is left alone.
void PasswordImportPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only when the pane itself leaves the screen, not when its window is minimised.
    if (!event->spontaneous() && m_importer && m_ticket)
        m_importer->cancelChoosing(*m_ticket);
}

void PasswordImportPane::render()
{
    if (!m_importer)
        return;
    const auto& phase = m_importer->phase();
    // The button stays enabled while a file is being chosen; startImport then gets no ticket and
    // does nothing.
    m_import->setEnabled(!std::holds_alternative<PasswordImport::Importing>(phase));
    setShownFaded(m_importing, std::holds_alternative<PasswordImport::Importing>(phase));
    const auto* finished = std::get_if<PasswordImport::Finished>(&phase);
    setShownFaded(m_result, finished != nullptr);
    if (finished) {
        const auto& counts = finished->counts;
        m_summary->setText(passwordImportSummary(counts));
        m_conflictNote->setVisible(counts.conflicts >= 1);
        // Rejected rows count too: a file with 2 rejected rows and nothing else sums to 2, so the
        // note stays hidden.
        m_emptyNote->setVisible(counts.added + counts.existing + counts.conflicts + counts.rejected == 0);
    }
    const auto* failed = std::get_if<PasswordImport::Failed>(&phase);
    if (failed)
        m_failure->setText(QString::fromStdString(failed->text));
    setShownFaded(m_failure, failed != nullptr);
    // Focus goes back to the button each time choosing becomes possible again.
    const bool canChoose = m_importer->canChoose();
    // Acts on the change from false to true, such as Importing to Finished, not on each render.
    // The button has to be enabled earlier in this method, because a disabled widget cannot take
    // focus.
    if (canChoose && !m_couldChoose)
        m_import->setFocus(Qt::OtherFocusReason);
    m_couldChoose = canChoose;
}

QString PasswordImportPane::importingText() const
{
    // isVisibleTo asks about visibility relative to the pane, so the text is reported even while
    // the pane's own window is not shown.
    return m_importing->isVisibleTo(this) ? m_importingLabel->text() : QString();
}

QStringList PasswordImportPane::resultTexts() const
{
    QStringList texts;
    if (!m_result->isVisibleTo(this))
        return texts;
    texts << QStringLiteral("Import result") << m_summary->text();
    for (QLabel* note : {m_conflictNote, m_emptyNote})
        if (note->isVisibleTo(this))
            texts << note->text();
    return texts;
}

QString PasswordImportPane::failureText() const
{
    return m_failure->isVisibleTo(this) ? m_failure->text() : QString();
}

} // namespace plenix::settings
