#pragma once

// The model behind the feedback popover of one browser window: the draft, the import of
// screenshots from the clipboard or a chosen file, the send and its delivery, and the popover's
// phase with the callback that gives the focus back to its opener. Main thread only; screenshots
// are prepared in the background and the result is applied here.

#include "app/services/feedback/FeedbackClipboard.h"
#include "app/services/feedback/FeedbackDraft.h"
#include "app/services/feedback/FeedbackIntake.h"
#include "app/services/feedback/FeedbackSubmission.h"
#include "app/uikit/UtilityPopover.h"

#include <QObject>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace plenix::services {

class FeedbackPresentation final : public QObject {
    Q_OBJECT
public:
    enum class Phase { closed, editing, returningFocus };

    struct Sending {
        QUuid attempt;
        friend bool operator==(const Sending&, const Sending&) = default;
    };
    struct Failed {
        FeedbackSubmission::Version version;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Sent {
        QString email;
        int screenshots = 0;
        friend bool operator==(const Sent&, const Sent&) = default;
    };
    struct Ready {
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    using Delivery = std::variant<Sending, Failed, Sent, Ready>;

    // A preparation that runs in the background and yields a screenshot or a refusal.
    using Preparation = std::function<std::expected<FeedbackScreenshot, FeedbackScreenshot::ReadError>()>;
    // The file chooser's answer: the chosen files, or its error.
    using Choice = std::expected<std::vector<std::filesystem::path>, QString>;

    static constexpr std::size_t maximumScreenshots = 3;

    FeedbackPresentation(std::shared_ptr<FeedbackSender> intake, std::shared_ptr<FeedbackClipboard> clipboard,
        QObject* parent = nullptr);
    ~FeedbackPresentation() override;

    const FeedbackDraft& draft() const { return m_draft; }
    void setEmail(const QString& email);
    void setMessage(const QString& message);
    const Delivery& delivery() const { return m_delivery; }
    bool isSending() const { return std::holds_alternative<Sending>(m_delivery); }
    bool choosing() const { return m_choosing; }
    void setChoosing(bool choosing);
    bool importing() const { return m_importing; }
    const std::optional<QString>& attachmentError() const { return m_attachmentError; }
    qint64 pastedCount() const { return m_pastedCount; }
    bool checkedEmail() const { return m_checkedEmail; }
    void setCheckedEmail(bool checked);
    bool acknowledged() const { return m_acknowledged; }
    void setAcknowledged(bool acknowledged) { m_acknowledged = acknowledged; }
    Phase phase() const { return m_phase; }
    uikit::UtilityPopoverBounds& bounds() { return m_bounds; }
    const uikit::UtilityPopoverBounds& bounds() const { return m_bounds; }

    // Shows the popover for editing; a receipt dismissed with its button is not shown again.
    void open(std::function<void()> restoreOpener = {});
    // Hides it without calling the callback; the draft and a running send survive.
    void close();
    // Hides it and gives the focus back: through the callback, else by returning through
    // `returningFocus` to the toolbar button.
    void dismissToOpener();
    // Discards everything but the bounds; a running send or preparation is dropped.
    void windowClosed();

    // Whether an image paste was taken; false leaves the key to the focused text field.
    bool pasteImage();
    // Imports the first chosen file.
    void selected(const Choice& choice);
    // Whether another screenshot may be added now; sets or clears the limit message.
    bool canAdd();
    void add(Preparation preparation);
    void remove(const FeedbackScreenshot& screenshot);
    void send();
    // The failure text, once per failed attempt, while the popover edits.
    std::optional<QString> takeFailureAnnouncement();

signals:
    void draftChanged();
    void deliveryChanged();
    void choosingChanged();
    void importingChanged();
    void attachmentErrorChanged();
    void pastedCountChanged();
    void checkedEmailChanged();
    void phaseChanged();

private:
    void setDraft(FeedbackDraft draft);
    void setDelivery(Delivery delivery);
    void setImporting(bool importing);
    void setAttachmentError(std::optional<QString> error);
    void setPastedCount(qint64 count);
    void setPhase(Phase phase);
    void prepared(std::expected<FeedbackScreenshot, FeedbackScreenshot::ReadError> outcome);
    void answered(const FeedbackSubmission& submission, FeedbackSender::Outcome outcome);
    void cancelPreparation();
    void cancelRequest();

    std::shared_ptr<FeedbackSender> m_intake;
    std::shared_ptr<FeedbackClipboard> m_clipboard;
    FeedbackDraft m_draft;
    Delivery m_delivery = Ready {};
    // The running send's cancel; set exactly while its attempt is the one sending.
    std::function<void()> m_request;
    bool m_acknowledged = false;
    bool m_announcedFailure = false;
    bool m_choosing = false;
    bool m_importing = false;
    std::optional<QString> m_attachmentError;
    // The running preparation's token; its outcome counts only while it is the current one.
    std::shared_ptr<int> m_preparation;
    qint64 m_pastedCount = 0;
    bool m_checkedEmail = false;
    Phase m_phase = Phase::closed;
    std::function<void()> m_restoreOpener;
    uikit::UtilityPopoverBounds m_bounds;
};

} // namespace plenix::services
