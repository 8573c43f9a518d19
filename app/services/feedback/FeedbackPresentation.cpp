/*
 * Keeps the state of one window's feedback popover and runs its two asynchronous jobs, preparing a
 * screenshot and sending the report. Observable state passes through small setters that store the
 * value first and signal only when it differs, so listeners read the new state. Each job is tied
 * to a marker, the m_preparation token or the attempt id inside m_delivery, and a result whose
 * marker is no longer current is dropped. add() leads through a worker to prepared(), and send()
 * leads through the intake to answered(); both end back on the main thread.
 */
#include "app/services/feedback/FeedbackPresentation.h"

#include "platform/qt/WorkerPool.h"

#include <QCoreApplication>
#include <QPointer>

namespace plenix::services {
namespace {

using ImportError = FeedbackScreenshot::ImportError;

const QString limitMessage = QStringLiteral("You can attach up to three screenshots. Remove one to add another.");

} // namespace

FeedbackPresentation::FeedbackPresentation(std::shared_ptr<FeedbackSender> intake,
    std::shared_ptr<FeedbackClipboard> clipboard, QObject* parent)
    : QObject(parent)
    , m_intake(std::move(intake))
    , m_clipboard(std::move(clipboard))
{
}

FeedbackPresentation::~FeedbackPresentation()
{
    cancelPreparation();
    cancelRequest();
}

void FeedbackPresentation::setDraft(FeedbackDraft draft)
{
    // Equal drafts (canonically equal texts, the same screenshot ids) are stored silently.
    const bool changed = !(m_draft == draft);
    m_draft = std::move(draft);
    if (changed)
        emit draftChanged();
}

void FeedbackPresentation::setEmail(const QString& email)
{
    FeedbackDraft next = m_draft;
    next.email = email;
    setDraft(std::move(next));
}

void FeedbackPresentation::setMessage(const QString& message)
{
    FeedbackDraft next = m_draft;
    next.message = message;
    setDraft(std::move(next));
}

void FeedbackPresentation::setDelivery(Delivery delivery)
{
    if (m_delivery == delivery)
        return;
    m_delivery = std::move(delivery);
    emit deliveryChanged();
}

void FeedbackPresentation::setChoosing(bool choosing)
{
    if (std::exchange(m_choosing, choosing) != choosing)
        emit choosingChanged();
}

void FeedbackPresentation::setImporting(bool importing)
{
    if (std::exchange(m_importing, importing) != importing)
        emit importingChanged();
}

void FeedbackPresentation::setAttachmentError(std::optional<QString> error)
{
    if (m_attachmentError == error)
        return;
    m_attachmentError = std::move(error);
    emit attachmentErrorChanged();
}

void FeedbackPresentation::setPastedCount(qint64 count)
{
    if (std::exchange(m_pastedCount, count) != count)
        emit pastedCountChanged();
}

void FeedbackPresentation::setCheckedEmail(bool checked)
{
    if (std::exchange(m_checkedEmail, checked) != checked)
        emit checkedEmailChanged();
}

void FeedbackPresentation::setPhase(Phase phase)
{
    if (std::exchange(m_phase, phase) != phase)
        emit phaseChanged();
}

void FeedbackPresentation::open(std::function<void()> restoreOpener)
{
    // A receipt stays in m_delivery across close(); only an acknowledged one is replaced by Ready
    // here, which canAdd() and send() need because both refuse in Sent.
    if (m_acknowledged) {
        setDelivery(Ready {});
        m_acknowledged = false;
    }
    m_restoreOpener = std::move(restoreOpener);
    setPhase(Phase::editing);
}

void FeedbackPresentation::close()
{
    m_restoreOpener = nullptr;
    setPhase(Phase::closed);
}

void FeedbackPresentation::dismissToOpener()
{
    // The callback is taken out first because close() clears m_restoreOpener, and it runs last so
    // that the phase is already closed when the focus moves.
    if (auto restore = std::exchange(m_restoreOpener, nullptr)) {
        close();
        restore();
        return;
    }
    setPhase(Phase::returningFocus);
}

void FeedbackPresentation::windowClosed()
{
    close();
    setChoosing(false);
    setAttachmentError(std::nullopt);
    setCheckedEmail(false);
    setPastedCount(0);
    m_acknowledged = false;
    cancelPreparation();
    setImporting(false);
    setDraft({});
    setDelivery(Ready {});
    // Cancelled after the delivery left Sending, so an answer that still arrives fails the attempt
    // check in send() and changes nothing.
    cancelRequest();
}

void FeedbackPresentation::cancelPreparation()
{
    // Dropping this reference expires the worker's weak one: work not yet started is skipped, and
    // a finished result is dropped in add()'s callback.
    m_preparation.reset();
}

void FeedbackPresentation::cancelRequest()
{
    if (auto cancel = std::exchange(m_request, nullptr))
        cancel();
}

bool FeedbackPresentation::canAdd()
{
    // These states refuse without touching the attachment error; past them the count alone
    // decides. With two screenshots a third is allowed, with three the limit message appears.
    if (m_phase != Phase::editing || m_importing || isSending() || std::holds_alternative<Sent>(m_delivery))
        return false;
    if (m_draft.screenshots.size() < maximumScreenshots) {
        setAttachmentError(std::nullopt);
        return true;
    }
    setAttachmentError(limitMessage);
    return false;
}

void FeedbackPresentation::add(Preparation preparation)
{
    if (!canAdd())
        return;
    setImporting(true);
    auto token = std::make_shared<int>(0);
    // The token's value is unused, its identity marks this preparation; m_preparation keeps the
    // owning reference and the worker gets only a weak one.
    m_preparation = token;
    QPointer<FeedbackPresentation> self(this);
    std::weak_ptr<int> current = token;
    platform::WorkerPool::userInitiated().post([self, current, preparation = std::move(preparation)] {
        // A cancelled preparation is not started at all; a running one is dropped on arrival.
        if (current.expired())
            return;
        auto outcome = preparation();
        QMetaObject::invokeMethod(
            qApp,
            [self, current, outcome = std::move(outcome)]() mutable {
            // Locking and comparing happen on the main thread, where m_preparation changes, so a
            // cancellation or a newer preparation cannot slip in between the test and prepared().
            const auto token = current.lock();
            if (!self || !token || self->m_preparation != token)
                return;
            self->prepared(std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

void FeedbackPresentation::prepared(std::expected<FeedbackScreenshot, FeedbackScreenshot::ReadError> outcome)
{
    if (outcome) {
        FeedbackDraft next = m_draft;
        next.screenshots.push_back(*std::move(outcome));
        setDraft(std::move(next));
    } else {
        const auto* refusal = std::get_if<ImportError>(&outcome.error());
        setAttachmentError(describe(refusal ? *refusal : ImportError::unreadable));
    }
    setImporting(false);
    m_preparation.reset();
}

bool FeedbackPresentation::pasteImage()
{
    if (m_phase != Phase::editing || std::holds_alternative<Sent>(m_delivery) || m_choosing || !m_clipboard)
        return false;
    const auto type = m_clipboard->imageType();
    if (!type)
        return false;
    // The paste counts as taken even when canAdd() refuses, so the key does not fall through to
    // the text field.
    if (!canAdd())
        return true;
    const quint64 recorded = m_clipboard->changeCount();
    // Raised before the name is built, so the first paste is "Pasted screenshot 1"; a paste that
    // later fails keeps its number.
    setPastedCount(m_pastedCount + 1);
    const QString name = QStringLiteral("Pasted screenshot %1").arg(m_pastedCount);
    // The clipboard is read here, on the main thread; only the bytes go to the background. A copy
    // made while they were fetched would mix two pastes, so the count must hold throughout.
    QByteArray bytes = m_clipboard->data(*type);
    const bool unchanged = m_clipboard->changeCount() == recorded;
    add([bytes = std::move(bytes), unchanged,
            name]() -> std::expected<FeedbackScreenshot, FeedbackScreenshot::ReadError> {
        // The refusal is made inside the preparation so that a mixed or empty paste takes the same
        // route as the others and prepared() clears m_importing.
        if (!unchanged || bytes.isEmpty())
            return std::unexpected(ImportError::unreadable);
        auto prepared = FeedbackScreenshot::prepare(bytes, name, true);
        if (!prepared)
            return std::unexpected(prepared.error());
        return *std::move(prepared);
    });
    return true;
}

void FeedbackPresentation::selected(const Choice& choice)
{
    // Reset even when the popover was closed meanwhile, since send() and pasteImage() refuse while
    // m_choosing is set.
    setChoosing(false);
    if (m_phase != Phase::editing)
        return;
    if (!choice || choice->empty()) {
        setAttachmentError(describe(ImportError::unreadable));
        return;
    }
    const std::filesystem::path file = choice->front();
    add([file] { return FeedbackScreenshot::read(file, QString::fromStdString(file.filename().string()), false); });
}

void FeedbackPresentation::remove(const FeedbackScreenshot& screenshot)
{
    if (isSending())
        return;
    FeedbackDraft next = m_draft;
    std::erase(next.screenshots, screenshot);
    setDraft(std::move(next));
    setAttachmentError(std::nullopt);
}

void FeedbackPresentation::send()
{
    if (m_phase != Phase::editing || m_choosing || m_importing || m_request || std::holds_alternative<Sent>(m_delivery))
        return;
    std::optional<QUuid> id;
    // Retrying an unchanged draft after a failure reuses the failed report's id; an edit that
    // matchingID() notices gets a fresh one.
    if (const auto* failed = std::get_if<Failed>(&m_delivery))
        id = failed->version.matchingID(m_draft);
    const auto submission = FeedbackSubmission::make(m_draft, id.value_or(QUuid::createUuid()));
    if (!submission || !m_intake)
        return;
    const QUuid attempt = QUuid::createUuid();
    setDelivery(Sending {attempt});
    m_announcedFailure = false;
    QPointer<FeedbackPresentation> self(this);
    auto cancel =
        m_intake->send(*submission, [self, submission = *submission, attempt](FeedbackSender::Outcome outcome) {
            // An answer counts only for the attempt still in m_delivery, so a late one from a
            // cancelled send cannot settle a newer one.
            if (!self || self->m_delivery != Delivery(Sending {attempt}))
                return;
            self->answered(submission, outcome);
        });
    // An intake that answered at once has already cleared the way.
    if (m_delivery == Delivery(Sending {attempt}))
        m_request = std::move(cancel);
}

void FeedbackPresentation::answered(const FeedbackSubmission& submission, FeedbackSender::Outcome outcome)
{
    // Cleared before any signal: send() refuses while m_request is set, which would turn away a
    // listener that retries from deliveryChanged.
    m_request = nullptr;
    if (!outcome) {
        setDelivery(Failed {submission.version()});
        return;
    }
    setDraft({});
    setCheckedEmail(false);
    setDelivery(Sent {submission.email, int(submission.attachmentIDs().size())});
    setAttachmentError(std::nullopt);
    setPastedCount(0);
}

std::optional<QString> FeedbackPresentation::takeFailureAnnouncement()
{
    if (m_phase != Phase::editing || !std::holds_alternative<Failed>(m_delivery) || m_announcedFailure)
        return std::nullopt;
    // Marked as taken before the text is returned; send() resets it for the next attempt.
    m_announcedFailure = true;
    return QStringLiteral("Couldn’t send feedback. ")
        + (m_draft.screenshots.empty() ? QStringLiteral("Your message is still here.")
                                       : QStringLiteral("Your message and screenshots are still here."));
}

} // namespace plenix::services
