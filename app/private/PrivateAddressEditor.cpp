/*
 * Turns what is typed into a private window's field into one intent and hands it over only after
 * an asynchronous preparation succeeds. Return runs navigate, which reads target and generation
 * from the panel callbacks, starts the preparation and checks both attempt and panel again when it
 * completes. At most one attempt is in flight, held in m_opening; editing the text or destroying
 * the widget cancels it. The event filter tracks input-method composition, so that Return and
 * Escape act on the composition before they act on the panel.
 */
#include "app/private/PrivateAddressEditor.h"

#include "app/commandbar/WebAddress.h"
#include "app/private/PrivateWindow.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace plenix::incognito {

namespace {

std::string trimmed(const QString& text)
{
    return text.trimmed().toStdString();
}

} // namespace

PrivateAddressEditor::PrivateAddressEditor(Prepare prepare, EditorPanel panel, const std::string& initialQuery,
    bool reduced, QWidget* parent)
    : QWidget(parent)
    , m_prepare(std::move(prepare))
    , m_panel(std::move(panel))
    , m_reduced(reduced)
{
    setObjectName("commandBar.panel");
    setAccessibleName("Command bar");
    setMaximumWidth(panelMaximumWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_field = new QLineEdit(QString::fromStdString(initialQuery), this);
    m_field->setObjectName("commandBar.input");
    m_field->setAccessibleName("Search or enter URL");
    m_field->setPlaceholderText(QString::fromUtf8("Search or enter URL\u2026"));
    m_field->setFrame(false);
    m_field->setFixedHeight(fieldHeight);
    m_field->setTextMargins(horizontalPadding, 0, horizontalPadding, 0);
    m_field->setAttribute(Qt::WA_InputMethodEnabled);
    PrivateWindow::quietTextEntry(*m_field);
    m_field->installEventFilter(this);
    layout->addWidget(m_field);

    m_message = new QLabel(this);
    m_message->setObjectName("commandBar.submissionError");
    m_message->setContentsMargins(horizontalPadding, 0, horizontalPadding, 12);
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);

    connect(m_field, &QLineEdit::textEdited, this, [this] { textEdited(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { navigate(); });
    // Shows a submission error the panel may already hold when the editor is made.
    refreshMessage();
    // An initial query starts selected, ready to be typed over.
    if (!initialQuery.empty())
        m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
}

PrivateAddressEditor::~PrivateAddressEditor()
{
    // A preparation still running then finds its attempt cancelled and touches nothing of the
    // editor.
    cancelAttempt();
}

double PrivateAddressEditor::scale() const
{
    if (m_reduced)
        return 1;
    // Without a shown callback the panel counts as not shown here, whereas navigate treats a
    // missing callback as shown.
    return m_panel.shown && m_panel.shown() ? 1 : 0.98;
}

void PrivateAddressEditor::cancelAttempt()
{
    // m_opening is emptied before the cancel, so code that runs from the cancellation already sees
    // no attempt in flight.
    if (const auto attempt = std::exchange(m_opening, std::nullopt))
        attempt->cancel();
}

void PrivateAddressEditor::textEdited()
{
    // The attempt was made for the old text; left running, it would submit an intent that no
    // longer matches the field.
    cancelAttempt();
    showError(std::nullopt);
}

void PrivateAddressEditor::showError(std::optional<std::string> error)
{
    m_error = std::move(error);
    refreshMessage();
}

void PrivateAddressEditor::refreshMessage()
{
    // The editor's own error wins; once an edit clears it, the panel's error, if there is one,
    // shows again.
    auto shown = m_error;
    if (!shown && m_panel.submissionError)
        shown = m_panel.submissionError();
    m_message->setText(QString::fromStdString(shown.value_or(std::string())));
    m_message->setVisible(shown.has_value());
}

void PrivateAddressEditor::navigate()
{
    const std::string text = trimmed(m_field->text());
    // A second Return during an attempt is ignored, not queued. Preedit text is not yet part of
    // the field's text, so nothing is sent while composing.
    if (text.empty() || m_opening || m_composing)
        return;
    const auto target = m_panel.target ? m_panel.target() : std::nullopt;
    if (!target)
        return;
    commandbar::CommandBarIntent intent;
    // An address opens as a URL, a refused address shows its reason at once without starting an
    // attempt, and everything else becomes a search for the trimmed text.
    const commandbar::CommandBarDestination destination(text);
    if (const auto* address = std::get_if<commandbar::CommandBarDestination::Address>(&destination.value()))
        intent.value = commandbar::CommandBarIntent::OpenURL {address->address};
    else if (const auto* refused = std::get_if<commandbar::CommandBarDestination::Invalid>(&destination.value()))
        return showError(std::string(commandbar::describe(refused->refusal)));
    else
        intent.value = commandbar::CommandBarIntent::SearchOnGoogle {text};
    // Taken at Return and compared on completion: with 4 here and 5 by then, the prepared intent
    // is dropped. Without a generation callback the value is 0 and the comparison is skipped.
    const std::uint64_t generation = m_panel.generation ? m_panel.generation() : 0;
    const sdk::ChromiumCancellation attempt;
    // Set before the call, so that a preparation completing at once clears it and does not leave
    // the editor blocked.
    m_opening = attempt;
    const QPointer<PrivateAddressEditor> self(this);
    m_prepare(
        *target,
        [self, attempt, intent, generation](std::expected<void, SubmissionError> prepared) {
        // A cancelled attempt changes nothing after its wait.
        if (!self || attempt.isCancelled())
            return;
        // Cleared before submit or showError, so the next Return can start a new attempt whatever
        // the result.
        self->m_opening.reset();
        const bool shown = !self->m_panel.shown || self->m_panel.shown();
        if (prepared) {
            const bool sameGeneration = !self->m_panel.generation || self->m_panel.generation() == generation;
            if (sameGeneration && shown && self->submit)
                self->submit(intent, generation);
            return;
        }
        // Only a SubmissionFailure carries a message to show; other errors, and failures that
        // arrive once the panel is no longer shown, end silently.
        if (const auto* failure = std::get_if<SubmissionFailure>(&prepared.error()); failure && shown)
            self->showError(failure->message);
        },
        attempt);
}

void PrivateAddressEditor::escape()
{
    if (m_composing) {
        // The Escape only ends the composition; the panel stays.
        m_composing = false;
        if (auto* method = QGuiApplication::inputMethod())
            method->reset();
        // An empty input-method event removes the preedit text from the field without committing
        // it.
        QInputMethodEvent end;
        QCoreApplication::sendEvent(m_field, &end);
        return;
    }
    if (dismiss)
        dismiss();
}

bool PrivateAddressEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::InputMethod) {
            const auto* input = static_cast<QInputMethodEvent*>(event);
            m_composing = !input->preeditString().isEmpty();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                // Consumed here, so the line edit and the parents never handle the Escape
                // themselves.
                escape();
                return true;
            }
            // Swallowed so that the field does not emit returnPressed for a Return that belongs to
            // the composition.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_composing)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PrivateAddressEditor::paintEvent(QPaintEvent*)
{
    // The raised panel: a rounded surface in the window's own (dark) palette.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on whole pixels: at width 100 the path
    // runs from 0.5 to 99.5 and the stroke covers 0 to 100, so no edge is clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawPath(path);
}

} // namespace plenix::incognito
