#pragma once

// The sheet in which a new plenix gets its emoji, name and theme before it is created. The
// library session already holds the plenix as its temporary plenix; every edit goes to it at
// once, Create promotes it and Cancel hands it back through the presenter's callback.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointer>
#include <QWidget>

#include "app/library/session/PlenixLibrarySession.h"
#include "app/plenixes/emoji/EmojiPicker.h"
#include "app/plenixes/themes/ThemePickerPresentation.h"
#include "app/plenixes/themes/views/ThemePresentation.h"
#include "app/uikit/ChromeDialog.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace plenix::themes {
class ThemePickerButton;
}

namespace plenix::uikit {
class ChromeActionButton;
class ChromeButton;
class ChromeTextField;
} // namespace plenix::uikit

namespace plenix::sheets {

// The hint under an over-long name and whether it shows: the trimmed name is longer than the
// library accepts (counted in user-perceived characters).
bool nameTooLong(std::string_view name);

class PlenixCreationSheet final : public uikit::ChromeDialog {
    Q_OBJECT
public:
    static inline const QString tooLongText = QStringLiteral("Use 256 characters or fewer.");
    static inline const QString cancelFailedText =
        QStringLiteral("The temporary plenix could not be closed. Please try again.");

    // The session and the theme model outlive the sheet. `cancelDraft` discards the temporary
    // plenix, true when it is gone; `dismiss` closes the presenting sheet.
    PlenixCreationSheet(library::PlenixLibrarySession& library, library::PlenixCreation initialDraft,
        themes::ThemePresentation& themeOwner, std::function<bool()> cancelDraft, std::function<void()> dismiss,
        QWidget* parent = nullptr);
    ~PlenixCreationSheet() override;

    // The temporary plenix's draft, else the one frozen while closing, else the initial one.
    library::PlenixCreation draft() const;
    bool canSubmit() const;
    bool creating() const { return m_creating; }
    const std::optional<QString>& error() const { return m_error; }
    bool choosingEmoji() const { return m_choosingEmoji; }

    uikit::ChromeButton* emojiButton() const { return m_emoji; }
    uikit::ChromeTextField* nameField() const { return m_name; }
    themes::ThemePickerButton* themeButton() const { return m_theme; }
    uikit::ChromeActionButton* cancelButton() const { return m_cancel; }
    uikit::ChromeActionButton* createButton() const { return m_create; }
    QLabel* message() const { return m_message; }
    emoji::EmojiPicker* picker() const { return m_picker; }

    // The sheet's two closing actions.
    void create();
    void cancel();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Parts;
    PlenixCreationSheet(const Parts& parts, library::PlenixLibrarySession& library,
        library::PlenixCreation initialDraft, themes::ThemePresentation& themeOwner, std::function<bool()> cancelDraft,
        std::function<void()> dismiss, QWidget* parent);
    void refresh();
    void setName(const QString& text);
    bool chooseEmoji(const QString& symbol);
    bool saveTheme(const themes::ThemePreference& preference);
    void syncPicker();
    void closePicker();

    library::PlenixLibrarySession& m_library;
    library::PlenixCreation m_initialDraft;
    themes::ThemePresentation& m_themeOwner;
    std::function<bool()> m_cancelDraft;
    std::function<void()> m_dismiss;

    std::optional<library::PlenixCreation> m_closingDraft;
    bool m_choosingEmoji = false;
    themes::ThemePickerPresentation m_themePicker;
    bool m_creating = false;
    std::optional<QString> m_error;
    bool m_dismissed = false;

    QWidget* m_row;
    uikit::ChromeButton* m_emoji;
    uikit::ChromeTextField* m_name;
    themes::ThemePickerButton* m_theme;
    QLabel* m_message;
    uikit::ChromeActionButton* m_cancel;
    uikit::ChromeActionButton* m_create;
    QPointer<emoji::EmojiPicker> m_picker;
    std::vector<library::ObservationToken> m_observations;
    std::vector<QMetaObject::Connection> m_themeConnections;
};

} // namespace plenix::sheets
