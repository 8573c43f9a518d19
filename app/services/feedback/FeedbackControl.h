#pragma once

// The feedback entry of a browser window: the trigger button in the window's trailing utilities
// and, above it, the popover with the form or the receipt. A thin view over the window's
// FeedbackPresentation, which owns the draft, the delivery and the phase, and must outlive it.
// Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/services/feedback/FeedbackPresentation.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/UtilityPopover.h"

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace plenix::uikit {
class ChromeActionButton;
class ChromeTextField;
} // namespace plenix::uikit

namespace plenix::services {

class FeedbackMessageSurface;

// The popover's content: the reply address, the message, the screenshot chips, the progress and
// error lines and the attach and send row; or, once sent, the receipt.
class FeedbackForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr double messageHeight = 100;

    FeedbackForm(FeedbackPresentation& presentation, std::function<void(const QString&)> announce,
        QWidget* parent = nullptr);

    // "We received your message." with the count of screenshots when there were any.
    [[nodiscard]] static QString confirmation(const FeedbackPresentation::Delivery& delivery);
    // "Remove shot.png, screenshot 1".
    [[nodiscard]] static QString removeLabel(const FeedbackScreenshot& screenshot, int position);

    uikit::ChromeTextField* emailField() const { return m_email; }
    QPlainTextEdit* messageEditor() const { return m_message; }
    uikit::ChromeActionButton* sendButton() const { return m_send; }
    uikit::ChromeActionButton* attachButton() const { return m_attach; }
    uikit::ChromeActionButton* doneButton() const { return m_done; }
    // The chooser while it is open.
    QFileDialog* chooser() const { return m_chooser; }
    // Moves the keyboard focus to the send button or to Done, whichever shows.
    void focusAction();
    void focusEmail();

    QSize sizeHint() const override;

signals:
    // The content's height may have changed.
    void contentChanged();

protected:
    bool event(QEvent* event) override;

private:
    void buildEditing();
    void buildReceipt();
    void refresh();
    void refreshChips();
    void refreshEmailError();
    void chooseFile();

    FeedbackPresentation& m_presentation;
    std::function<void(const QString&)> m_announce;
    QWidget* m_editing = nullptr;
    QWidget* m_receipt = nullptr;
    uikit::ChromeTextField* m_email = nullptr;
    QLabel* m_emailError = nullptr;
    FeedbackMessageSurface* m_messageSurface = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLabel* m_placeholder = nullptr;
    QLabel* m_messageError = nullptr;
    QWidget* m_chips = nullptr;
    QVBoxLayout* m_chipList = nullptr;
    std::vector<QUuid> m_chipIDs;
    QWidget* m_preparing = nullptr;
    QLabel* m_attachmentError = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureDetail = nullptr;
    uikit::ChromeActionButton* m_attach = nullptr;
    uikit::ChromeActionButton* m_send = nullptr;
    QLabel* m_confirmation = nullptr;
    QLabel* m_reply = nullptr;
    uikit::ChromeActionButton* m_done = nullptr;
    QPointer<QFileDialog> m_chooser;
    std::optional<QString> m_shownEmailError;
};

class FeedbackControl final : public QObject {
    Q_OBJECT
public:
    // The button goes in `buttonPlace`; the popover is a child overlay of `overlay`, the window
    // content whose coordinates the bounds are in. `open` is the window content's opener.
    FeedbackControl(FeedbackPresentation& presentation, QWidget* buttonPlace, QWidget* overlay,
        std::function<void()> open);
    ~FeedbackControl() override;

    // What the control is drawn with: the displayed theme, the content's width, reduced motion.
    void update(const themes::ResolvedTheme& theme, double windowWidth, bool reduced);
    // Feedback can be offered and the command bar is hidden.
    void setAvailable(bool available);
    // Whether a screen reader runs; the accessibility bridge's state unless told otherwise.
    void setVoiceOver(std::function<bool()> running);

    uikit::ChromeButton* button() const { return m_button; }
    uikit::UtilityPopover* popover() const { return m_popover; }
    FeedbackForm* form() const;
    commandbar::Announcer& announcer() const { return *m_announcer; }

signals:
    // The button and the popover stand where the bounds say.
    void placed();

private:
    void toggle();
    void phaseChanged();
    void deliveryChanged();
    void place();
    void refreshButton();
    void announce(const QString& text);

    FeedbackPresentation& m_presentation;
    QWidget* m_overlay;
    std::function<void()> m_open;
    QPointer<uikit::ChromeButton> m_button;
    QPointer<uikit::UtilityPopover> m_popover;
    QPointer<commandbar::Announcer> m_announcer;
    std::function<bool()> m_voiceOver;
    std::optional<themes::ResolvedTheme> m_theme;
    double m_windowWidth = 0;
    bool m_reduced = false;
    bool m_available = true;
    std::uint64_t m_phaseTask = 0;
};

} // namespace plenix::services
