#pragma once

// The sheet that confirms the permanent deletion of the selected plenix and its tabs. The
// deletion closes the plenix's pages first; while the sheet is up, a page that asks before it
// is left has its leave-page confirmation shown on the sheet instead of the window.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointer>
#include <QWidget>

#include "app/library/session/PlenixLibrarySession.h"
#include "app/uikit/ChromeDialog.h"

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace plenix::uikit {
class ChromeActionButton;
}

namespace plenix::sheets {

// The window model's leave-page confirmation as the deletion sheet hosts it; the window owns it.
class PlenixUnloadPrompt {
public:
    virtual ~PlenixUnloadPrompt() = default;
    // Moves the confirmation to the deletion sheet, or back to the window.
    virtual void setHostedByDeletion(bool hosted) = 0;
    // Attaches the leave-page alert to `host`, shown while the sheet hosts a pending
    // confirmation; the returned object is a child of `host`.
    virtual QObject* attachConfirmation(QWidget* host) = 0;
};

class PlenixDeletionSheet final : public uikit::ChromeDialog {
    Q_OBJECT
public:
    using Publish = std::function<void(const std::function<void()>& removal)>;

    // The session and the prompt outlive the sheet; the prompt may be null (no confirmation
    // to host). `publishRemoval` is handed to the library as the deletion's `publish`;
    // `dismiss` closes the presenting sheet.
    PlenixDeletionSheet(library::PlenixNavigationItem target, library::PlenixLibrarySession& library,
        PlenixUnloadPrompt* unloadPrompt, Publish publishRemoval, std::function<void()> dismiss,
        QWidget* parent = nullptr);
    ~PlenixDeletionSheet() override;

    const library::PlenixNavigationItem& target() const { return m_target; }
    bool deleting() const { return m_deleting; }
    const std::optional<QString>& error() const { return m_error; }
    uikit::ChromeActionButton* cancelButton() const { return m_cancel; }
    uikit::ChromeActionButton* deleteButton() const { return m_delete; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* message() const { return m_message; }

    // The Delete button's action, and Cancel's.
    void remove();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Parts;
    PlenixDeletionSheet(const Parts& parts, library::PlenixNavigationItem target,
        library::PlenixLibrarySession& library, PlenixUnloadPrompt* unloadPrompt, Publish publishRemoval,
        std::function<void()> dismiss, QWidget* parent);
    void refresh();
    void setHosted(bool hosted);

    library::PlenixNavigationItem m_target;
    library::PlenixLibrarySession& m_library;
    PlenixUnloadPrompt* m_unloadPrompt;
    Publish m_publishRemoval;
    std::function<void()> m_dismiss;
    bool m_deleting = false;
    bool m_hosted = false;
    std::optional<QString> m_error;

    QLabel* m_name;
    QLabel* m_message;
    uikit::ChromeActionButton* m_cancel;
    uikit::ChromeActionButton* m_delete;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::sheets
