// Input typed or scrolled at a page that is still resuming: held in order within the resume
// limits, replayed into the page once it is live, or dropped whole with one notice.
#include "native/view/PlenixHostView.h"

#include <QApplication>

namespace plenix::view {
namespace {

constexpr const char* activationChanged =
    "Input was not delivered because page activation changed. Try again when the page is ready.";
constexpr const char* limitOrTimeout =
    "Input was not delivered: activation input limit or timeout. Activate the page and try again.";

// What admission counts for each event.
constexpr std::uint32_t eventCost = 128;
constexpr std::uint64_t totalCost = 262'144;
// The view's maintenance pace, at which the buffer is drained.
constexpr auto drainInterval = std::chrono::nanoseconds(1'000'000'000 / 30);

} // namespace

std::uint64_t PlenixHostView::uptimeMilliseconds() const
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
        m_services.timers->clock().now().time_since_epoch()).count());
}

void PlenixHostView::waitForPage(std::uint64_t pageID, std::uint64_t document, std::uint64_t activation)
{
    if (m_resumeInput && pageID == currentPage() && pageID == m_inputPage && document == m_inputDocument)
        return;
    cancelWaiting();
    selectPage(pageID);
    m_inputPage = pageID;
    m_inputDocument = document;
    m_inputActivation = activation;
    m_inputSequence = 0;
    m_resumeInput.reset(resume_input_create(pageID, document, activation, uptimeMilliseconds()));
    m_resumedInput = false;
    m_primedEmbeddedInput = false;
    // Keys now belong to the page; the view holds them until it can take them.
    m_plenixFocus = false;
    // Input methods deliver their text to the view while it holds the page's keys.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    claimInputFocus();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    startDrainTimer();
}

void PlenixHostView::startDrainTimer()
{
    QPointer<PlenixHostView> self(this);
    m_drainTimer = m_services.timers->every(drainInterval, *m_services.mainQueue, [self] {
        if (self)
            self->drainInput();
    });
}

void PlenixHostView::resumePageInput(std::uint64_t pageID, std::uint64_t document)
{
    if (pageID != currentPage() || m_pages == nullptr || m_pages->presentationView(pageID) == nullptr)
        return;
    if (!m_resumeInput)
        waitForPage(pageID, document, m_inputActivation + 1);
    m_resumedInput = true;
    drainInput();
}

void PlenixHostView::endInputForPage(std::uint64_t pageID)
{
    if (pageID != 0 && pageID == currentPage())
        endPageInput();
}

void PlenixHostView::endPageInput()
{
    const std::uint64_t page = currentPage();
    if (m_settings.root && page != 0 && m_pages != nullptr && m_pages->record(page) != nullptr) {
        m_pages->userInteracted(page);
        requestRender();
    }
    cancelInput();
    m_plenixFocus = true;
    updateSceneStatus();
}

void PlenixHostView::cancelWaiting()
{
    if (m_resumeInput && !m_inputEvents.empty() && m_callbacks.inputNotice)
        m_callbacks.inputNotice(activationChanged);
    m_awaitingEmptyInput = false;
    m_inputEvents.clear();
    m_resumeInput.reset();
    m_resumedInput = false;
    m_drainTimer.cancel();
    if (testAttribute(Qt::WA_InputMethodEnabled)) {
        setAttribute(Qt::WA_InputMethodEnabled, false);
        if (hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
}

void PlenixHostView::armInputAfterDrawablePause()
{
    if (!m_awaitingEmptyInput)
        return;
    m_awaitingEmptyInput = false;
    // A fresh deadline and fresh counters; the queued events stay.
    m_resumeInput.reset(resume_input_create(m_inputPage, m_inputDocument, m_inputActivation, uptimeMilliseconds()));
}

void PlenixHostView::refuseBufferedInput(std::uint64_t page)
{
    if (m_callbacks.lostInput)
        m_callbacks.lostInput(page);
    // One sentence for the whole drop: the queue goes without the activation notice.
    m_inputEvents.clear();
    cancelWaiting();
    endPageInput();
    if (m_callbacks.inputNotice)
        m_callbacks.inputNotice(limitOrTimeout);
}

bool PlenixHostView::bufferInput(BufferedNativeInput input)
{
    if (!m_resumeInput || m_replayingInput)
        return false;
    armInputAfterDrawablePause();
    std::uint64_t cost = eventCost;
    if (input.key)
        cost += 2 * std::uint64_t(input.key->text().size());
    if (input.text)
        cost += 2 * std::uint64_t(input.text->commitString().size() + input.text->preeditString().size());
    const std::uint64_t page = currentPage();
    // A key that alone is over the whole allowance is refused without asking.
    const bool admitted = cost <= totalCost
        && resume_input_admit(m_resumeInput.get(), page, m_inputDocument, m_inputActivation, ++m_inputSequence,
               std::uint32_t(cost), uptimeMilliseconds()) != 0;
    if (!admitted) {
        refuseBufferedInput(page);
        return true;
    }
    m_inputEvents.push_back(std::move(input));
    return true;
}

void PlenixHostView::drainInput()
{
    if (!m_resumeInput)
        return;
    const bool presentationPending = m_layer.presentedGeneration() != configuration().output_generation;
    if (m_resumedInput && presentationPending && m_awaitingWindowPresentation && m_inputEvents.empty()) {
        m_awaitingEmptyInput = true;
        return;
    }
    armInputAfterDrawablePause();
    const std::uint64_t page = currentPage();
    if (resume_input_valid(m_resumeInput.get(), page, m_inputDocument, m_inputActivation, uptimeMilliseconds()) == 0) {
        // The deadline passed or the activation moved on before the page could take the input:
        // the user hears the limit-or-timeout sentence, once.
        refuseBufferedInput(page);
        return;
    }
    if (!m_resumedInput)
        return;
    if (overlayState() == 1 || !windowIsKeyWithoutSheet() || !ownsInputFocus()) {
        cancelWaiting();
        return;
    }
    if (presentationPending)
        return;
    drainEmbeddedInput(page);
}

void PlenixHostView::drainEmbeddedInput(std::uint64_t page)
{
    const NativePageState* record = m_pages != nullptr ? m_pages->record(page) : nullptr;
    QWidget* presentation = record != nullptr ? m_pages->presentationView(page) : nullptr;
    if (presentation == nullptr || presentation->parentWidget() != this || displayedPage(record->frame) != page)
        return;
    if (record->placedGeneration == 0) {
        // The page view is not placed yet: focus it once so that it is ready when it is.
        if (!m_primedEmbeddedInput && record->acknowledgedGeneration == record->requestedGeneration
            && record->frame == m_focusFrame && record->plenix == m_scenes->plenixID()) {
            m_primedEmbeddedInput = true;
            m_transferringEmbeddedFocus = true;
            m_pages->focus(page);
            claimInputFocus();
            m_transferringEmbeddedFocus = false;
            waitForEmbeddedPixels(page);
            scheduleScene();
        }
        return;
    }
    m_transferringEmbeddedFocus = true;
    if (embeddedResponder() == nullptr)
        m_pages->focus(page);
    m_transferringEmbeddedFocus = false;
    QPointer<QWidget> responder = embeddedResponder();
    if (responder == nullptr)
        return;
    std::deque<BufferedNativeInput> events = std::move(m_inputEvents);
    m_inputEvents.clear();
    const std::uint64_t document = record->document;
    cancelWaiting();
    bool stopped = false;
    for (const BufferedNativeInput& input : events) {
        const NativePageState* now = m_pages->record(page);
        if (currentPage() != page || now == nullptr || now->document != document || responder == nullptr
            || QApplication::focusWidget() != responder || overlayState() == 1) {
            stopped = true;
            break;
        }
        if (input.key) {
            std::unique_ptr<QKeyEvent> key(input.key->clone());
            QCoreApplication::sendEvent(responder, key.get());
        } else if (input.text) {
            std::unique_ptr<QInputMethodEvent> text(input.text->clone());
            QCoreApplication::sendEvent(responder, text.get());
        } else if (input.wheel) {
            const WheelRecord& wheel = *input.wheel;
            QWheelEvent event(responder->mapFromGlobal(wheel.globalPosition), wheel.globalPosition,
                wheel.precise ? QPoint(int(wheel.pointDeltaX), int(wheel.pointDeltaY)) : QPoint(),
                QPoint(int(wheel.scrollingDeltaX * 120), int(wheel.scrollingDeltaY * 120)), Qt::NoButton, wheel.modifiers,
                Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(responder, &event);
        }
    }
    if (stopped && m_callbacks.inputNotice)
        m_callbacks.inputNotice(activationChanged);
    updateSceneStatus();
}

} // namespace plenix::view
