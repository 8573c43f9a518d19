/*
 * Builds the feedback form and the button with its popover, both driven by one
 * FeedbackPresentation that holds the draft, the phase and the delivery. What the user does is
 * passed to the presentation; its signals then bring the form up to date through refresh, and the
 * control through phaseChanged and deliveryChanged. The form reports a changed size by
 * contentChanged, after which place puts the popover above the button again and stores both frames
 * in the presentation's bounds. Focus moves wait for the next turn of the event loop, when the
 * form has caught up with the new state.
 */
#include "app/services/feedback/FeedbackControl.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTemplateImage.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/UtilityPopover.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessible>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace plenix::services {

using Style = uikit::ChromeActionButtonStyle;
using Phase = FeedbackPresentation::Phase;

namespace {

// The figure is written out here, while refresh tests against FeedbackDraft::maximumMessageBytes,
// so changing the limit means changing both.
const QString messageLimit = QStringLiteral("Shorten your message to 16 KiB or less.");

// Gives none while the widget has no theme; callers then leave the colours they have.
std::optional<QColor> shellColour(const QWidget* widget, themes::ThemeRole role)
{
    const auto& theme = uikit::browserThemeRef(widget);
    if (!theme)
        return std::nullopt;
    return uikit::toQColor(uikit::roleColor(theme->shell, role));
}

// Sets the colour for both text roles, since a widget may draw with either. Child widgets without
// a colour of their own inherit it, which is how one call on a block colours all its labels.
void setForeground(QWidget* widget, std::optional<QColor> colour)
{
    QPalette palette = widget->palette();
    if (colour) {
        palette.setColor(QPalette::WindowText, *colour);
        palette.setColor(QPalette::Text, *colour);
    }
    widget->setPalette(palette);
}

QLabel* line(const QString& identifier, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(identifier);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The artwork of the trigger button, drawn in the button's label colour.
class SendFeedbackGlyph final : public QWidget {
public:
    explicit SendFeedbackGlyph(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // Lets clicks and hovering through to the button below, which would otherwise lose them
        // over the artwork.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        uikit::drawTemplateImage(painter, QStringLiteral(":/services/feedback/SendFeedback.svg"), QRectF(rect()),
            palette().color(QPalette::ButtonText));
    }
};

} // namespace

// The message editor's field surface, 100 points high, with the editor in its content rectangle.
class FeedbackMessageSurface final : public uikit::ChromeTextFieldSurface {
public:
    FeedbackMessageSurface(QWidget* editor, QWidget* placeholder, QWidget* parent)
        : ChromeTextFieldSurface(uikit::ChromeTextFieldType::standard, parent)
        , m_editor(editor)
        , m_placeholder(placeholder)
    {
        setSurfaceHeight(FeedbackForm::messageHeight);
        // From here on the surface is the parent of both widgets, so it deletes them and their
        // geometry is in its coordinates.
        editor->setParent(this);
        placeholder->setParent(this);
        // Without this attribute Qt sends no hover events, and the test in event would not see
        // any.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // The content rectangle may differ after the surface changes, so the editor is laid out again
    // as it is after a resize.
    void surfaceChanged() override { layoutEditor(); }
    void resizeEvent(QResizeEvent* event) override
    {
        ChromeTextFieldSurface::resizeEvent(event);
        layoutEditor();
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            setSurfaceHovered(event->type() == QEvent::HoverEnter);
        return ChromeTextFieldSurface::event(event);
    }

private:
    void layoutEditor()
    {
        const QRect area = contentRect().toRect();
        m_editor->setGeometry(area);
        // With a content rectangle starting at (8, 6) the placeholder starts at (13, 10).
        // adjustSize then fits it to its text without moving that corner.
        m_placeholder->setGeometry(area.adjusted(5, 4, 0, 0));
        m_placeholder->adjustSize();
    }

    QWidget* m_editor;
    QWidget* m_placeholder;
};

FeedbackForm::FeedbackForm(FeedbackPresentation& presentation, std::function<void(const QString&)> announce,
    QWidget* parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_announce(std::move(announce))
{
    setObjectName(QStringLiteral("feedback.form"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(4, 4, 4, 4);
    stack->setSpacing(6);
    // Both halves are built before the signals are connected and before refresh runs, since
    // refresh uses widgets of either half without testing for null.
    buildEditing();
    buildReceipt();
    stack->addWidget(m_editing);
    stack->addWidget(m_receipt);
    // One slot serves all these signals: refresh reads the whole state each time, so it does not
    // matter which of them came or in what order.
    for (auto signal : {&FeedbackPresentation::draftChanged, &FeedbackPresentation::deliveryChanged,
             &FeedbackPresentation::importingChanged, &FeedbackPresentation::attachmentErrorChanged,
             &FeedbackPresentation::checkedEmailChanged, &FeedbackPresentation::phaseChanged,
             &FeedbackPresentation::choosingChanged})
        connect(&m_presentation, signal, this, &FeedbackForm::refresh);
    // An error already visible in the draft counts as shown, so a form built again for the same
    // draft does not announce it a second time. It has to be set before the first refresh, which
    // makes that comparison.
    m_shownEmailError = m_presentation.checkedEmail() ? m_presentation.draft().emailError() : std::nullopt;
    refresh();
}

// Creates the rows from top to bottom. Error lines, chips and the progress row are added once and
// stay in the layout; refresh shows or hides them, and hidden ones take no room.
void FeedbackForm::buildEditing()
{
    m_editing = new QWidget(this);
    auto* stack = new QVBoxLayout(m_editing);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    uikit::ChromeTextField::Configuration email;
    email.title = QStringLiteral("Your email");
    email.identifier = QStringLiteral("feedback.email");
    email.placeholder = QStringLiteral("Your email");
    email.required = true;
    // m_message is created further down. That is fine because the handler runs only on the user's
    // Return, after the form is complete.
    email.submit = [this] { m_message->setFocus(Qt::OtherFocusReason); };
    email.cancel = [this] { m_presentation.dismissToOpener(); };
    m_email = new uikit::ChromeTextField(email, m_editing);
    connect(m_email, &uikit::ChromeTextField::textEdited, this,
        [this](const QString& text) { m_presentation.setEmail(text); });
    // Leaving the field while the draft can still be sent makes its error visible from then on.
    connect(m_email, &uikit::ChromeTextField::focusChanged, this, [this](bool focused) {
        if (!focused && m_presentation.phase() == Phase::editing && !m_presentation.isSending()
            && !std::holds_alternative<FeedbackPresentation::Sent>(m_presentation.delivery()))
            m_presentation.setCheckedEmail(true);
    });
    stack->addWidget(m_email);
    m_emailError = line(QStringLiteral("feedback.email.error"), uikit::ChromeTypography::tooltip(), m_editing);
    m_emailError->setContentsMargins(4, 0, 4, 0);
    stack->addWidget(m_emailError);

    m_message = new QPlainTextEdit;
    m_message->setObjectName(QStringLiteral("feedback.message"));
    m_message->setAccessibleName(QStringLiteral("Your feedback"));
    m_message->setFrameShape(QFrame::NoFrame);
    m_message->viewport()->setAutoFillBackground(false);
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // Tab moves on to the next control and is not typed into the message, so the form can be
    // walked through by keyboard.
    m_message->setTabChangesFocus(true);
    QFont messageFont = m_message->font();
    messageFont.setPointSizeF(13);
    m_message->setFont(messageFont);
    m_placeholder = new QLabel(QStringLiteral("How can we help? Your feedback is our fuel."));
    m_placeholder->setFont(messageFont);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setAccessibleName(QString());
    m_messageSurface = new FeedbackMessageSurface(m_message, m_placeholder, m_editing);
    m_messageSurface->setFixedHeight(int(messageHeight));
    m_message->installEventFilter(this);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText in refresh also raises textChanged. The texts are equal then, so nothing is
        // written back and the two do not call each other in a circle.
        if (m_message->toPlainText() != m_presentation.draft().message)
            m_presentation.setMessage(m_message->toPlainText());
    });
    stack->addWidget(m_messageSurface);
    m_messageError = line(QStringLiteral("feedback.message.error"), uikit::ChromeTypography::tooltip(), m_editing);
    m_messageError->setText(messageLimit);
    stack->addWidget(m_messageError);

    m_chips = new QWidget(m_editing);
    m_chipList = new QVBoxLayout(m_chips);
    m_chipList->setContentsMargins(0, 0, 0, 0);
    m_chipList->setSpacing(6);
    stack->addWidget(m_chips);

    m_preparing = new QWidget(m_editing);
    m_preparing->setObjectName(QStringLiteral("feedback.preparing"));
    {
        auto* row = new QHBoxLayout(m_preparing);
        row->setContentsMargins(0, 0, 0, 0);
        auto* progress = new QProgressBar(m_preparing);
        // An equal minimum and maximum makes Qt show a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(16, 16);
        row->addWidget(progress);
        row->addWidget(new QLabel(QStringLiteral("Preparing screenshot…"), m_preparing));
        row->addStretch();
    }
    stack->addWidget(m_preparing);
    m_attachmentError =
        line(QStringLiteral("feedback.attachment.error"), uikit::ChromeTypography::tooltip(), m_editing);
    stack->addWidget(m_attachmentError);

    m_failure = new QWidget(m_editing);
    m_failure->setObjectName(QStringLiteral("feedback.failure"));
    {
        auto* block = new QVBoxLayout(m_failure);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(2);
        auto* title = line(QStringLiteral("feedback.failure.title"), uikit::ChromeTypography::resultTitle(), m_failure);
        title->setText(QStringLiteral("Couldn’t send feedback"));
        block->addWidget(title);
        m_failureDetail = line(QStringLiteral("feedback.failure.detail"), uikit::ChromeTypography::label(), m_failure);
        block->addWidget(m_failureDetail);
    }
    stack->addWidget(m_failure);

    auto* bottom = new QHBoxLayout;
    m_attach = new uikit::ChromeActionButton(QStringLiteral("Attach screenshot…"),
        Style {Style::Variant::secondary, {}}, m_editing);
    m_attach->setObjectName(QStringLiteral("feedback.attach"));
    connect(m_attach, &QAbstractButton::clicked, this, [this] {
        // Asked at the click, because refresh leaves the button enabled whenever no import or
        // sending runs, even if canAdd says no.
        if (m_presentation.canAdd()) {
            m_presentation.setChoosing(true);
            chooseFile();
        }
    });
    m_send =
        new uikit::ChromeActionButton(QStringLiteral("Send feedback"), Style {Style::Variant::primary, {}}, m_editing);
    m_send->setObjectName(QStringLiteral("feedback.send"));
    connect(m_send, &QAbstractButton::clicked, this, [this] { m_presentation.send(); });
    bottom->addWidget(m_attach);
    bottom->addStretch();
    bottom->addWidget(m_send);
    stack->addLayout(bottom);
}

void FeedbackForm::buildReceipt()
{
    m_receipt = new QWidget(this);
    m_receipt->setObjectName(QStringLiteral("feedback.receipt"));
    auto* stack = new QVBoxLayout(m_receipt);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    auto* card = new QWidget(m_receipt);
    card->setObjectName(QStringLiteral("feedback.status"));
    // The card paints its own background, so that the success backing refresh puts into its
    // palette can be seen.
    card->setAutoFillBackground(true);
    auto* status = new QVBoxLayout(card);
    status->setContentsMargins(4, 4, 4, 4);
    status->setSpacing(4);
    auto* sent = line(QStringLiteral("feedback.sent"), uikit::ChromeTypography::resultTitle(), card);
    sent->setText(QStringLiteral("Feedback sent"));
    status->addWidget(sent);
    m_confirmation = line(QStringLiteral("feedback.confirmation"), uikit::ChromeTypography::label(), card);
    status->addWidget(m_confirmation);
    stack->addWidget(card);

    auto* replyBlock = new QWidget(m_receipt);
    auto* reply = new QVBoxLayout(replyBlock);
    reply->setContentsMargins(4, 0, 4, 0);
    reply->setSpacing(2);
    auto* heading =
        line(QStringLiteral("feedback.reply.heading"), uikit::ChromeTypography::sectionHeading(), replyBlock);
    heading->setText(QStringLiteral("Reply address"));
    reply->addWidget(heading);
    m_reply = line(QStringLiteral("feedback.reply"), uikit::ChromeTypography::label(), replyBlock);
    // Lets the user select and copy the address by mouse or keyboard.
    m_reply->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reply->addWidget(m_reply);
    stack->addWidget(replyBlock);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_done = new uikit::ChromeActionButton(QStringLiteral("Done"), Style {Style::Variant::primary, {}}, m_receipt);
    m_done->setObjectName(QStringLiteral("feedback.done"));
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        // The receipt is marked as acknowledged first, so the presentation already has that when
        // the dismissal starts.
        m_presentation.setAcknowledged(true);
        m_presentation.dismissToOpener();
    });
    actions->addWidget(m_done);
    stack->addLayout(actions);
}

// No screenshots, or a delivery that is not Sent, gives the plain sentence. One gives "We received
// your message and 1 screenshot." and three give "We received your message and 3 screenshots."
QString FeedbackForm::confirmation(const FeedbackPresentation::Delivery& delivery)
{
    const auto* sent = std::get_if<FeedbackPresentation::Sent>(&delivery);
    if (!sent || sent->screenshots <= 0)
        return QStringLiteral("We received your message.");
    return QStringLiteral("We received your message and %1 %2")
        .arg(sent->screenshots)
        .arg(sent->screenshots == 1 ? QStringLiteral("screenshot.") : QStringLiteral("screenshots."));
}

QString FeedbackForm::removeLabel(const FeedbackScreenshot& screenshot, int position)
{
    return QStringLiteral("Remove %1, screenshot %2").arg(screenshot.name).arg(position);
}

// Brings every widget into line with the presentation and may be called at any time; a second call
// with the same state changes nothing the user sees. It has to stay cheap, as it runs for each
// edit of the draft.
void FeedbackForm::refresh()
{
    const auto& draft = m_presentation.draft();
    const auto& delivery = m_presentation.delivery();
    const bool sending = m_presentation.isSending();
    const auto* sent = std::get_if<FeedbackPresentation::Sent>(&delivery);
    const bool failed = std::holds_alternative<FeedbackPresentation::Failed>(delivery);
    // Outside the editing phase the form takes no input, even if it is still on the screen.
    setEnabled(m_presentation.phase() == Phase::editing);
    // Exactly one half is visible: the receipt once the delivery is Sent, the editing half in each
    // other state, failure included.
    m_editing->setVisible(!sent);
    m_receipt->setVisible(sent);
    const std::optional<QColor> error = shellColour(this, themes::ThemeRole::error);

    if (sent) {
        m_confirmation->setText(confirmation(delivery));
        m_reply->setText(sent->email);
        // Looked up by the object name set in buildReceipt.
        if (auto* card = m_receipt->findChild<QWidget*>(QStringLiteral("feedback.status"))) {
            QPalette palette = card->palette();
            if (const auto backing = shellColour(this, themes::ThemeRole::successBacking))
                palette.setColor(QPalette::Window, *backing);
            card->setPalette(palette);
            setForeground(card, shellColour(this, themes::ThemeRole::success));
        }
    }

    // Text typed by the user has already reached the draft, so the two are equal and the field is
    // left alone. Only a change from elsewhere is written into it.
    if (m_email->text() != draft.email)
        m_email->setText(draft.email);
    // setPlainText puts the cursor at the start and clears the undo history, so it must not run
    // while the user types.
    if (m_message->toPlainText() != draft.message)
        m_message->setPlainText(draft.message);
    m_email->setEnabled(!sending);
    m_messageSurface->setEnabled(!sending);
    m_placeholder->setVisible(draft.message.isEmpty());
    refreshEmailError();
    // The limit is in UTF-8 bytes, not characters: "é" counts as two, so a message with accents or
    // emoji reaches it with fewer characters.
    m_messageError->setVisible(draft.message.toUtf8().size() > FeedbackDraft::maximumMessageBytes);
    setForeground(m_messageError, error);
    refreshChips();
    m_preparing->setVisible(m_presentation.importing());
    m_attachmentError->setVisible(m_presentation.attachmentError().has_value());
    m_attachmentError->setText(m_presentation.attachmentError().value_or(QString()));
    setForeground(m_attachmentError, error);
    m_failure->setVisible(failed);
    m_failureDetail->setText(draft.screenshots.empty()
            ? QStringLiteral("Your message is still here.")
            : QStringLiteral("Your message and screenshots are still here."));
    // Colours the title and the detail line together, as both inherit the palette of this block.
    setForeground(m_failure, error);
    m_attach->setEnabled(!m_presentation.importing() && !sending);
    m_send->setText(sending ? QStringLiteral("Sending…")
            : failed        ? QStringLiteral("Retry")
                            : QStringLiteral("Send feedback"));
    // Sending also waits for a running import, since that screenshot is not among the draft's yet.
    m_send->setEnabled(!m_presentation.importing() && !sending && draft.isComplete());
    updateGeometry();
    // The rows shown may have changed the height; the control answers by placing the popover
    // again.
    emit contentChanged();
}

void FeedbackForm::refreshEmailError()
{
    // Until the address has been checked no error is shown, so a half-typed address is not marked
    // as wrong.
    const auto shown = m_presentation.checkedEmail() ? m_presentation.draft().emailError() : std::nullopt;
    auto configuration = m_email->configuration();
    // The field is configured again only when its error really changes, not at each refresh.
    if (configuration.validationError != shown) {
        configuration.validationError = shown;
        m_email->setConfiguration(configuration);
    }
    m_emailError->setVisible(shown.has_value());
    m_emailError->setText(shown.value_or(QString()));
    setForeground(m_emailError, shellColour(this, themes::ThemeRole::error));
    // A new text is announced; none, or the same again, is not.
    if (shown != m_shownEmailError && shown && m_announce)
        m_announce(*shown);
    // Also stored when there is none. An error that is corrected and then made again is therefore
    // announced twice, while one that just stays is announced once.
    m_shownEmailError = shown;
}

void FeedbackForm::refreshChips()
{
    const auto& screenshots = m_presentation.draft().screenshots;
    std::vector<QUuid> ids;
    for (const auto& screenshot : screenshots)
        ids.push_back(screenshot.id);
    const bool sending = m_presentation.isSending();
    // The same screenshots in the same order: only the buttons are switched. Rebuilding at each
    // refresh would take the focus from a Remove button whenever anything else changed.
    if (ids == m_chipIDs) {
        for (auto* remove : m_chips->findChildren<uikit::ChromeActionButton*>())
            remove->setEnabled(!sending);
        return;
    }
    m_chipIDs = ids;
    // A layout item does not own its widget, so the chip and the item are deleted separately.
    while (QLayoutItem* item = m_chipList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Counted from 1 for the accessible labels. Removing the first of three builds the others
    // again as 1 and 2, so the numbers stay without gaps.
    int position = 0;
    for (const auto& screenshot : screenshots) {
        ++position;
        auto* chip = new QWidget(m_chips);
        chip->setObjectName(QStringLiteral("feedback.chip.") + uuidText(screenshot.id));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(chip);
        name->setFont(uikit::ChromeTypography::downloadFilename());
        // Shortened in the middle to 180 pixels, which keeps the start of the name and its
        // extension readable; the tooltip has the whole name.
        name->setText(name->fontMetrics().elidedText(screenshot.name, Qt::ElideMiddle, 180));
        name->setToolTip(screenshot.name);
        row->addWidget(name);
        row->addStretch();
        auto* remove =
            new uikit::ChromeActionButton(QStringLiteral("Remove"), Style {Style::Variant::secondary, {}}, chip);
        remove->setObjectName(QStringLiteral("feedback.remove.") + uuidText(screenshot.id));
        remove->setAccessibleName(removeLabel(screenshot, position));
        remove->setEnabled(!sending);
        // The handler keeps its own copy, because the draft's list may have changed by the time of
        // the click and a reference into it would no longer hold.
        connect(remove, &QAbstractButton::clicked, this, [this, screenshot] { m_presentation.remove(screenshot); });
        row->addWidget(remove);
        m_chipList->addWidget(chip);
    }
}

// Opens the chooser without waiting for it. The answer comes by signal: a chosen file goes to the
// presentation, and cancelling ends the choosing state that the attach button set.
void FeedbackForm::chooseFile()
{
    m_chooser = new QFileDialog(window(), QStringLiteral("Attach screenshot"));
    m_chooser->setObjectName(QStringLiteral("feedback.chooser"));
    // The dialog deletes itself after closing, so each call creates a new one.
    m_chooser->setAttribute(Qt::WA_DeleteOnClose);
    m_chooser->setFileMode(QFileDialog::ExistingFile);
    m_chooser->setNameFilter(QStringLiteral("Screenshots (*.png *.jpg *.jpeg)"));
    m_chooser->setWindowModality(Qt::WindowModal);
    connect(m_chooser, &QFileDialog::fileSelected, this, [this](const QString& file) {
        m_presentation.selected(std::vector {std::filesystem::path(file.toStdString())});
    });
    connect(m_chooser, &QDialog::rejected, this, [this] { m_presentation.setChoosing(false); });
    m_chooser->open();
}

void FeedbackForm::focusAction()
{
    // isVisibleTo asks whether the receipt would show if the form did, so the right button is
    // chosen even when the popover is not on the screen.
    QWidget* action = m_receipt->isVisibleTo(this) ? static_cast<QWidget*>(m_done) : m_send;
    action->setFocus(Qt::OtherFocusReason);
}

void FeedbackForm::focusEmail()
{
    m_email->setFocusBinding(true);
}

bool FeedbackForm::event(QEvent* event)
{
    // Error and success colours are read from the theme inside refresh, so they have to be read
    // again after such a change. Waiting one turn lets the current event finish first, and a form
    // destroyed meanwhile gets no call.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish)
        QTimer::singleShot(0, this, &FeedbackForm::refresh);
    return QWidget::event(event);
}

QSize FeedbackForm::sizeHint() const
{
    // The layout leaves hidden rows out, so the hint grows and shrinks with the errors, chips and
    // receipt.
    return layout()->sizeHint();
}

FeedbackControl::FeedbackControl(FeedbackPresentation& presentation, QWidget* buttonPlace, QWidget* overlay,
    std::function<void()> open)
    : QObject(overlay)
    , m_presentation(presentation)
    , m_overlay(overlay)
    , m_open(std::move(open))
    , m_voiceOver([] { return QAccessible::isActive(); })
{
    uikit::ChromeButton::Configuration trigger;
    trigger.title = QStringLiteral("Send feedback");
    trigger.identifier = QStringLiteral("feedback.button");
    trigger.variant = uikit::ChromeButtonVariant::expandingGhost;
    trigger.size = uikit::ChromeButtonSize::standalone;
    trigger.artworkHoverEnabled = true;
    trigger.showsHelp = true;
    trigger.tooltip = QStringLiteral("Send feedback");
    trigger.action = [this] { toggle(); };
    m_button = new uikit::ChromeButton(trigger, new SendFeedbackGlyph, buttonPlace);
    m_button->installEventFilter(this);
    // Without a layout the button is still a child of the place, but nobody positions it.
    if (auto* place = buttonPlace->layout())
        place->addWidget(m_button);

    m_announcer = new commandbar::Announcer(overlay);
    m_announcer->setObjectName(QStringLiteral("feedback.announcement"));
    // Goes through the member, so a function given later to setVoiceOver is used here too.
    m_announcer->setListening([this] { return m_voiceOver && m_voiceOver(); });

    // The popover gets a function that makes its content, so a form may not exist at a given
    // moment; form() then answers null.
    m_popover = new uikit::UtilityPopover(
        [this](QWidget* parent) -> QWidget* {
            auto* form = new FeedbackForm(
                m_presentation, [this](const QString& text) { announce(text); }, parent);
            // Queued, so that refresh is finished before the popover is measured and moved.
            connect(form, &FeedbackForm::contentChanged, this, &FeedbackControl::place, Qt::QueuedConnection);
            return form;
        },
        overlay);
    m_popover->setObjectName(QStringLiteral("feedback.popover"));
    m_popover->hide();

    connect(&m_presentation, &FeedbackPresentation::phaseChanged, this, &FeedbackControl::phaseChanged);
    connect(&m_presentation, &FeedbackPresentation::deliveryChanged, this, &FeedbackControl::deliveryChanged);
    refreshButton();
}

FeedbackControl::~FeedbackControl()
{
    // The views reach the model and this control; none of them outlives it.
    m_presentation.disconnect(this);
    // A view that its parent widget has already destroyed is null here, and deleting null does
    // nothing.
    delete m_popover.data();
    delete m_button.data();
    delete m_announcer.data();
    // Comes last: the signals are disconnected and the views are gone, so closing reaches nothing
    // of this control.
    m_presentation.close();
}

// Null while the popover has no content, so callers test the result.
FeedbackForm* FeedbackControl::form() const
{
    return qobject_cast<FeedbackForm*>(m_popover->content());
}

void FeedbackControl::update(const themes::ResolvedTheme& theme, double windowWidth, bool reduced)
{
    // Stored for place, which also runs on phase changes and content changes, when no theme or
    // width is passed in.
    m_theme = theme;
    m_windowWidth = windowWidth;
    m_reduced = reduced;
    uikit::setBrowserTheme(m_popover, theme);
    uikit::setChromeReduceMotion(m_popover, reduced);
    place();
}

void FeedbackControl::setAvailable(bool available)
{
    m_available = available;
    m_button->setEnabled(available);
    m_popover->setEnabled(available);
}

void FeedbackControl::setVoiceOver(std::function<bool()> running)
{
    m_voiceOver = std::move(running);
}

void FeedbackControl::toggle()
{
    // Only the editing phase counts as open. In the other phases, also while focus is on its way
    // back, a press asks to open.
    if (m_presentation.phase() == Phase::editing)
        m_presentation.dismissToOpener();
    else if (m_open)
        m_open();
}

void FeedbackControl::announce(const QString& text)
{
    m_announcer->announce(text);
}

void FeedbackControl::refreshButton()
{
    // A changed copy is handed back, which keeps the title, action and other settings from the
    // constructor.
    auto configuration = m_button->configuration();
    const bool editing = m_presentation.phase() == Phase::editing;
    configuration.isPresented = editing;
    configuration.accessibilityStatus = editing ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
    m_button->setConfiguration(configuration);
}

// Focus follows the phase one turn later, once the views of the new phase exist, and only if
// the phase did not change again meanwhile.
void FeedbackControl::phaseChanged()
{
    refreshButton();
    // Done before the timer below, so that the popover has its new state when the form is looked
    // for.
    place();
    const Phase phase = m_presentation.phase();
    // The number tells apart two visits to one phase. With editing, closed and editing in quick
    // succession, the first and third timer both find the editing phase, but only the third has
    // the current number, so focus moves once.
    const std::uint64_t task = ++m_phaseTask;
    QTimer::singleShot(0, this, [this, phase, task] {
        if (task != m_phaseTask || m_presentation.phase() != phase)
            return;
        switch (phase) {
        case Phase::closed:
            return;
        case Phase::editing: {
            FeedbackForm* shown = form();
            if (!shown)
                return;
            const auto& delivery = m_presentation.delivery();
            // A failed draft that is complete can be sent again as it is, so Retry gets the focus.
            // If something is missing, Retry is disabled and the e-mail field gets it.
            const bool failedComplete =
                std::holds_alternative<FeedbackPresentation::Failed>(delivery) && m_presentation.draft().isComplete();
            if (std::holds_alternative<FeedbackPresentation::Sent>(delivery) || failedComplete)
                shown->focusAction();
            else if (!m_presentation.isSending())
                shown->focusEmail();
            // A failure that came while the popover was not in the editing phase was passed over
            // by deliveryChanged; it is announced now, when the form is open again.
            if (m_voiceOver && m_voiceOver())
                if (const auto text = m_presentation.takeFailureAnnouncement())
                    announce(*text);
            return;
        }
        case Phase::returningFocus:
            // Focus is given to the button before the presentation is closed.
            m_button->setFocus(Qt::OtherFocusReason);
            m_presentation.close();
            return;
        }
    });
}

void FeedbackControl::deliveryChanged()
{
    // Outside the editing phase there is no form to focus, and nothing is announced.
    if (m_presentation.phase() != Phase::editing)
        return;
    const auto& delivery = m_presentation.delivery();
    const bool voiceOver = m_voiceOver && m_voiceOver();
    if (std::holds_alternative<FeedbackPresentation::Sending>(delivery)) {
        if (voiceOver)
            announce(QStringLiteral("Sending…"));
    } else if (std::holds_alternative<FeedbackPresentation::Failed>(delivery)) {
        // Whichever of the two slots runs first, a turn later the form's refresh has enabled
        // Retry; a disabled button would not take the focus.
        QTimer::singleShot(0, this, [this] {
            if (FeedbackForm* shown = form())
                shown->focusAction();
        });
        if (voiceOver)
            if (const auto text = m_presentation.takeFailureAnnouncement())
                announce(*text);
    } else if (const auto* sent = std::get_if<FeedbackPresentation::Sent>(&delivery)) {
        // Waits for refresh to show the receipt; before that focusAction would still choose the
        // send button.
        QTimer::singleShot(0, this, [this] {
            if (FeedbackForm* shown = form())
                shown->focusAction();
        });
        if (voiceOver)
            announce(QStringLiteral("Feedback sent. Reply address: ") + sent->email);
    }
}

// The popover stands 10 points above the button, its leading edge as the layout places it; both
// frames go to the bounds in the window content's coordinates.
void FeedbackControl::place()
{
    const bool editing = m_presentation.phase() == Phase::editing;
    // A window 1000 points wide gives the layout 1000 and 948.
    const uikit::UtilityPopoverLayout layout {m_windowWidth, m_windowWidth - 52};
    // The state is set before panelFrame is read below, as it may change the panel's size. Until
    // the first update there is no theme and the popover keeps its state.
    if (m_theme)
        m_popover->setState(editing, m_reduced, layout, *m_theme);
    // mapTo needs the overlay to be an ancestor of the button.
    const QRect button(m_button->mapTo(m_overlay, QPoint(0, 0)), m_button->size());
    // A hidden or empty button is stored as an empty rectangle, so the bounds do not keep a place
    // where nothing is shown.
    m_presentation.bounds().button = button.isEmpty() || !m_button->isVisible() ? QRectF() : QRectF(button);
    const QMarginsF extent = uikit::ChromeFloatingSurface::shadowExtent();
    const QRectF panel = m_popover->panelFrame();
    // A button at 700 and a panel 300 high give 700 - 10 - 300 = 390 as the panel's top.
    const double top = button.top() - 10 - panel.height();
    // The widget is larger than the visible panel by its shadow, so it is moved back by that
    // margin. With the panel's top at 390 and lying 12 inside the widget, the widget goes to 378.
    m_popover->move(int(std::lround(layout.leading() - extent.left())), int(std::lround(top - panel.top())));
    m_popover->raise();
    // The panel counts only while editing; otherwise its rectangle is empty, even if the popover
    // is still on the screen.
    m_presentation.bounds().panel = editing ? QRectF(QPointF(layout.leading(), top), panel.size()) : QRectF();
    emit placed();
}

} // namespace plenix::services
