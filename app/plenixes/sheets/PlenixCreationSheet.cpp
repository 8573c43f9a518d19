/*
 * Runs the dialog that edits the draft of a new plenix and either creates or discards it. The
 * library session holds the draft; the name, emoji and theme handlers copy it, change one field
 * and offer it back through updateCreation. refresh then sets every control from draft() and the
 * sheet's flags, and it also runs when the library or the theme owner reports a change. create and
 * cancel keep a copy of the draft before they call out, so the fields stay filled while the
 * library lets go of it. Once m_dismissed is set, refresh does nothing and the sheet keeps its
 * last look until it is gone.
 */
#include "app/plenixes/sheets/PlenixCreationSheet.h"

#include "app/plenixes/emoji/EmojiPicker.h"
#include "app/plenixes/sheets/SheetParts.h"
#include "app/plenixes/themes/picker/ThemePickerButton.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ViewEnvironment.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

namespace plenix::sheets {

// A name that is blank after trimming gives false, so an unfilled field shows no hint; any other
// invalid name is reported as too long.
bool nameTooLong(std::string_view name)
{
    return !library::PlenixCreation::trimmedName(name).empty() && !library::PlenixCreation::validName(name);
}

// Carries the finished controls from build() to the private constructor, which passes some to the
// base class and stores the rest as members. It owns nothing itself.
struct PlenixCreationSheet::Parts {
    QWidget* content;
    QWidget* row;
    uikit::ChromeButton* emoji;
    uikit::ChromeTextField* name;
    themes::ThemePickerButton* theme;
    QLabel* message;
    uikit::ChromeActionButton* cancel;
    uikit::ChromeActionButton* create;

    // The controls, built before the dialog that lays them out.
    static Parts build();
};

PlenixCreationSheet::Parts PlenixCreationSheet::Parts::build()
{
    Parts parts {};
    parts.content = new QWidget;
    auto* column = new QVBoxLayout(parts.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The three inputs share a widget of their own, so refresh() can disable them together and
    // leave the message below as it is.
    parts.row = new QWidget(parts.content);
    auto* row = new QHBoxLayout(parts.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    uikit::ChromeButton::Configuration emoji;
    emoji.title = QStringLiteral("Choose plenix emoji");
    emoji.identifier = QStringLiteral("plenix.create.emoji");
    emoji.variant = uikit::ChromeButtonVariant::ghost;
    emoji.size = uikit::ChromeButtonSize::large;
    emoji.artworkHoverEnabled = true;
    emoji.showsHelp = true;
    emoji.focusOnActivation = true;
    parts.emoji = new uikit::ChromeButton(std::move(emoji),
        new uikit::ChromeEmoji(QString(), uikit::ChromeButtonSize::medium), parts.row);
    parts.emoji->setFixedSize(32, 32);
    row->addWidget(parts.emoji);

    uikit::ChromeTextField::Configuration name;
    name.title = QStringLiteral("Plenix name");
    name.identifier = QStringLiteral("plenix.create.name");
    name.placeholder = QStringLiteral("Plenix name");
    name.type = uikit::ChromeTextFieldType::standard;
    name.typography = uikit::ChromeTextFieldTypography::body;
    parts.name = new uikit::ChromeTextField(std::move(name), parts.row);
    // The stretch gives the name all the width that the two fixed 32-pixel buttons leave.
    row->addWidget(parts.name, 1);

    themes::ThemePickerButton::Configuration theme;
    theme.identifier = QStringLiteral("plenix.create.theme");
    theme.variant = uikit::ChromeButtonVariant::ghost;
    theme.size = uikit::ChromeButtonSize::large;
    parts.theme = new themes::ThemePickerButton(std::move(theme), parts.row);
    parts.theme->setFixedSize(32, 32);
    row->addWidget(parts.theme);
    column->addWidget(parts.row);

    parts.message = sheetMessage(parts.content);
    column->addWidget(parts.message);

    parts.cancel = new uikit::ChromeActionButton(QStringLiteral("Cancel"),
        {uikit::ChromeActionButtonStyle::Variant::secondary, {}});
    parts.cancel->setObjectName(QStringLiteral("plenix.create.cancel"));
    parts.create =
        new uikit::ChromeActionButton(QStringLiteral("Create"), {uikit::ChromeActionButtonStyle::Variant::primary, {}});
    parts.create->setObjectName(QStringLiteral("plenix.create.confirm"));
    return parts;
}

// Delegates so that build() runs once, before the ChromeDialog base is constructed: the base needs
// the content and both buttons as arguments, when no member of this class exists yet.
PlenixCreationSheet::PlenixCreationSheet(library::PlenixLibrarySession& library, library::PlenixCreation initialDraft,
    themes::ThemePresentation& themeOwner, std::function<bool()> cancelDraft, std::function<void()> dismiss,
    QWidget* parent)
    : PlenixCreationSheet(Parts::build(), library, std::move(initialDraft), themeOwner, std::move(cancelDraft),
        std::move(dismiss), parent)
{
}

PlenixCreationSheet::PlenixCreationSheet(const Parts& parts, library::PlenixLibrarySession& library,
    library::PlenixCreation initialDraft, themes::ThemePresentation& themeOwner, std::function<bool()> cancelDraft,
    std::function<void()> dismiss, QWidget* parent)
    : uikit::ChromeDialog(QStringLiteral("Create plenix"),
        QStringLiteral("Pick an emoji, choose a name, and set the vibe. Big decisions, we know."), 20, parts.content,
        {parts.cancel, parts.create}, parent)
    , m_library(library)
    , m_initialDraft(std::move(initialDraft))
    , m_themeOwner(themeOwner)
    , m_cancelDraft(std::move(cancelDraft))
    , m_dismiss(std::move(dismiss))
    , m_row(parts.row)
    , m_emoji(parts.emoji)
    , m_name(parts.name)
    , m_theme(parts.theme)
    , m_message(parts.message)
    , m_cancel(parts.cancel)
    , m_create(parts.create)
{
    setObjectName(QStringLiteral("plenix.create.sheet"));
    setAccessibleName(QStringLiteral("Create plenix"));

    auto emoji = m_emoji->configuration();
    // Only the flag changes here; refresh() reaches syncPicker(), which opens the picker to match
    // it.
    emoji.action = [this] {
        m_choosingEmoji = true;
        refresh();
    };
    m_emoji->setConfiguration(std::move(emoji));
    m_name->setConfiguration([this] {
        auto name = m_name->configuration();
        name.submit = [this] { create(); };
        name.cancel = [this] { cancel(); };
        return name;
    }());
    connect(m_name, &uikit::ChromeTextField::textEdited, this, &PlenixCreationSheet::setName);
    connect(m_cancel, &QAbstractButton::clicked, this, &PlenixCreationSheet::cancel);
    connect(m_create, &QAbstractButton::clicked, this, &PlenixCreationSheet::create);

    // Each of these values can change what the sheet shows or whether Create is allowed. The
    // subscriptions are kept in m_observations.
    const auto follow = [this](const library::ObservableBase& value) {
        m_observations.push_back(value.subscribe([this] { refresh(); }));
    };
    follow(library.temporaryPlenix);
    follow(library.ready);
    follow(library.loading);
    follow(library.creating);
    follow(library.persistenceError);
    // canSubmit() reads the resolving, applied and error state of the theme, so the Create button
    // has to follow all three.
    for (auto signal : {&themes::ThemePresentation::resolvingChanged, &themes::ThemePresentation::appliedChanged,
             &themes::ThemePresentation::errorChanged})
        m_themeConnections.push_back(connect(&themeOwner, signal, this, &PlenixCreationSheet::refresh));
    refresh();
    // The name field takes focus once the sheet is up.
    QTimer::singleShot(0, this, [this] {
        if (m_name->isEnabled())
            m_name->setFocusBinding(true);
    });
}

PlenixCreationSheet::~PlenixCreationSheet()
{
    // Cut while the members still exist; Qt would drop these connections only in the QObject base
    // destructor, when refresh() would find its members gone.
    for (const auto& connection : m_themeConnections)
        disconnect(connection);
    qApp->removeEventFilter(this);
    // The picker is a child of the window and not of the sheet, so it would outlive the sheet. The
    // guarded pointer is null if the window has already deleted it, and deleting null does
    // nothing.
    delete m_picker.data();
}

// The live draft in the library comes first. Without one, the copy kept by create() or cancel() is
// used, and last the draft the sheet was opened with. The result is a copy, so callers can change
// a field before offering it to the library.
library::PlenixCreation PlenixCreationSheet::draft() const
{
    if (const auto& temporary = m_library.temporaryPlenix.peek())
        return temporary->draft;
    if (m_closingDraft)
        return *m_closingDraft;
    return m_initialDraft;
}

// Decides both the state of the Create button and whether create() goes ahead, so Return in the
// name field cannot get past a disabled button.
bool PlenixCreationSheet::canSubmit() const
{
    if (m_creating || !m_library.canPromotePlenix())
        return false;
    const library::PlenixCreation current = draft();
    if (!library::PlenixCreation::validName(current.name) || m_themeOwner.resolving())
        return false;
    const auto& applied = m_themeOwner.applied();
    // A theme applied for another plenix does not count: its id has to match this draft's.
    if (!applied || applied->plenix != current.id)
        return false;
    return !m_themeOwner.error().has_value();
}

// The one place that writes state to the controls. Handlers change a flag or the draft and then
// call it, so it has to give the same result when run several times in a row.
void PlenixCreationSheet::refresh()
{
    if (m_dismissed)
        return;
    const library::PlenixCreation current = draft();
    const auto& theme = uikit::browserThemeRef(this);

    m_row->setEnabled(!m_creating);
    auto emoji = m_emoji->configuration();
    emoji.isPresented = m_choosingEmoji;
    m_emoji->setConfiguration(std::move(emoji));
    if (auto* glyph = qobject_cast<uikit::ChromeEmoji*>(m_emoji->label()))
        glyph->setSymbol(QString::fromStdString(current.emoji));
    m_name->setText(QString::fromStdString(current.name));

    themes::ThemePickerButton::Configuration picker = m_theme->picker();
    picker.theme = &m_themeOwner;
    picker.canSelectTheme = !m_creating;
    // The picker asks for its presentation and reports changes through these callbacks, while the
    // sheet keeps the value in m_themePicker. create() and cancel() can therefore tell that the
    // theme picker is open.
    picker.saveTheme = [this](const themes::ThemePreference& preference) { return saveTheme(preference); };
    picker.presentation = [this] { return m_themePicker; };
    picker.setPresentation = [this](themes::ThemePickerPresentation presentation) {
        m_themePicker = presentation;
        refresh();
    };
    m_theme->setPicker(std::move(picker));

    // An error wins over the length hint.
    if (m_error) {
        // m_error stays through later edits and hides the length hint until create() clears it for
        // the next attempt.
        showSheetMessage(m_message, *m_error, themes::ThemeRole::textPrimary, theme,
            QStringLiteral("plenix.create.error"));
    } else if (nameTooLong(current.name)) {
        showSheetMessage(m_message, tooLongText, themes::ThemeRole::textSecondary, theme, QString());
    } else {
        m_message->hide();
    }

    m_cancel->setEnabled(!m_creating);
    m_create->setText(m_creating ? QStringLiteral("Creating…") : QStringLiteral("Create"));
    m_create->setEnabled(canSubmit());
    syncPicker();
    // Comes last because showing or hiding the message changes the height that fits.
    resize(dialogWidth, fittingHeight());
}

void PlenixCreationSheet::setName(const QString& text)
{
    library::PlenixCreation next = draft();
    next.name = text.toStdString();
    // A refused edit is dropped: the field shows the draft's name again.
    (void)m_library.updateCreation(next);
    refresh();
}

// The result tells the emoji picker whether the library took the symbol. After a refusal the
// refresh puts the draft's emoji back on the button.
bool PlenixCreationSheet::chooseEmoji(const QString& symbol)
{
    library::PlenixCreation next = draft();
    next.emoji = symbol.toStdString();
    const bool applied = m_library.updateCreation(next);
    refresh();
    return applied;
}

bool PlenixCreationSheet::saveTheme(const themes::ThemePreference& preference)
{
    library::PlenixCreation next = draft();
    next.theme = preference;
    const bool applied = m_library.updateCreation(next);
    // Waits for the next turn of the event loop, because refresh() gives the theme button a new
    // configuration, including a new saveTheme, while this callback is still running.
    QTimer::singleShot(0, this, [this] { refresh(); });
    return applied;
}

void PlenixCreationSheet::create()
{
    // Return can also arrive while a picker is open; it must not create the plenix behind it.
    if (!canSubmit() || m_choosingEmoji || m_themePicker.isPresented)
        return;
    // Copied before the promotion, which may remove the temporary plenix that draft() reads from.
    // Otherwise the fields would fall back to the initial draft while "Creating…" shows.
    m_closingDraft = draft();
    m_creating = true;
    m_error.reset();
    refresh();
    QPointer<PlenixCreationSheet> self(this);
    m_library.promoteCreation([self](library::PlenixLibrarySession::Outcome outcome) {
        // The answer may come after the sheet has been destroyed.
        if (!self)
            return;
        if (outcome) {
            // "Creating…" and the created draft stay until the sheet is gone.
            self->m_dismissed = true;
            // The owner may delete the sheet in this call, so nothing of it is touched afterwards.
            if (self->m_dismiss)
                self->m_dismiss();
            return;
        }
        self->m_error = QString::fromStdString(outcome.error().message);
        // Cleared before refresh(), which enables the row again; the name field can take focus
        // only once it is enabled.
        self->m_creating = false;
        self->m_closingDraft.reset();
        self->refresh();
        reportSheetMessage(self, *self->m_error);
        self->m_name->setFocusBinding(true);
    });
}

void PlenixCreationSheet::cancel()
{
    // A creation under way cannot be cancelled, and after a successful one m_creating stays true,
    // so a late Escape has no effect either.
    if (m_creating || m_choosingEmoji || m_themePicker.isPresented || m_dismissed)
        return;
    // Taken first, because discarding may change the library's draft and set off a refresh before
    // m_cancelDraft returns.
    m_closingDraft = draft();
    // A missing handler counts as a failed cancel: the sheet stays open with the error, and the
    // kept copy is dropped so that draft() reads the library again.
    if (m_cancelDraft && m_cancelDraft()) {
        m_dismissed = true;
        if (m_dismiss)
            m_dismiss();
        return;
    }
    m_closingDraft.reset();
    m_error = cancelFailedText;
    refresh();
}

void PlenixCreationSheet::keyPressEvent(QKeyEvent* event)
{
    // The dialog's cancel and default actions; keys the controls inside left unhandled.
    if (event->key() == Qt::Key_Escape) {
        // The key is accepted even when cancel() declines, so the base dialog does not act on it;
        // Return below works the same way.
        cancel();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        create();
        event->accept();
        return;
    }
    ChromeDialog::keyPressEvent(event);
}

bool PlenixCreationSheet::event(QEvent* event)
{
    if (event->type() == uikit::EnvironmentChangeEvent::eventType())
        QTimer::singleShot(0, this, [this] { refresh(); });
    return ChromeDialog::event(event);
}

// Callers clear m_choosingEmoji first; while it is set, the next refresh() would have syncPicker()
// open or update a picker again.
void PlenixCreationSheet::closePicker()
{
    qApp->removeEventFilter(this);
    emoji::closeLater(m_picker);
}

// Brings the emoji picker in line with m_choosingEmoji: opens it, updates the open one or closes
// it. It runs at each refresh, so the marked emoji follows the draft.
void PlenixCreationSheet::syncPicker()
{
    QWidget* host = window();
    // The picker needs a window around the sheet to lie in. When the sheet is itself the top-level
    // window, none is opened.
    if (!m_choosingEmoji || !host || host == this) {
        if (m_picker)
            closePicker();
        return;
    }
    emoji::EmojiPicker::Configuration configuration;
    configuration.selected = QString::fromStdString(draft().emoji);
    configuration.canSelect = !m_creating;
    configuration.choose = [this](const QString& symbol) { return chooseEmoji(symbol); };
    configuration.willDismiss = [this] {
        QTimer::singleShot(0, this, [this] { m_emoji->setFocus(Qt::OtherFocusReason); });
    };
    configuration.dismiss = [this] {
        // The picker is inside its own handler: it goes once that has returned.
        QTimer::singleShot(0, this, [this] {
            m_choosingEmoji = false;
            closePicker();
            refresh();
        });
    };
    if (!m_picker) {
        // A child of the window over the sheet, like the island's own picker.
        m_picker = new emoji::EmojiPicker(std::move(configuration), host);
        m_picker->adjustSize();
        // Installed once per picker, to see presses anywhere in the application; closePicker()
        // takes it out again.
        qApp->installEventFilter(this);
    } else {
        m_picker->setConfiguration(std::move(configuration));
    }
    // Set by hand, because the picker is not a descendant of the sheet whose theme it should show.
    uikit::setBrowserTheme(m_picker, uikit::browserThemeRef(this));
    emoji::placeUnder(*m_picker, *m_emoji);
}

bool PlenixCreationSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && m_picker) {
        // Both the picker and its button go into the test, so a press is judged against the two
        // together. The press is not consumed in this branch; it goes on to the base filter below.
        if (emoji::pressedOutside(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), m_picker, m_emoji)) {
            m_choosingEmoji = false;
            closePicker();
            refresh();
        }
    }
    return ChromeDialog::eventFilter(watched, event);
}

} // namespace plenix::sheets
