// Input held for a page that is still resuming is replayed into the page once it is live, or
// dropped whole with one notice.
#include "native/view/InputBuffer.h"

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

// Replaces the limits but leaves the queue alone, so a previous wait must have been stopped first;
// waitForPage() does that through cancelWaiting().
void InputBuffer::start(std::uint64_t page, std::uint64_t document, std::uint64_t activation)
{
    m_page = page;
    m_document = document;
    m_activation = activation;
    m_sequence = 0;
    m_resume.reset(resume_input_create(page, document, activation, m_host.inputUptime()));
    m_resumed = false;
    m_primed = false;
}

void InputBuffer::startDrain()
{
    // The token expires with the buffer, so a callback that comes late returns before it touches
    // `this`.
    std::weak_ptr<const int> alive = m_lifetime;
    m_drainTimer = m_host.inputTimers().every(drainInterval, m_host.inputQueue(), [this, alive] {
        if (!alive.expired())
            m_host.inputDrainDue();
    });
}

// The page, document and activation stay readable after the wait: resumePageInput() counts its
// next activation on from the last one.
void InputBuffer::stop()
{
    m_awaitingEmpty = false;
    m_events.clear();
    m_resume.reset();
    m_resumed = false;
    m_drainTimer.cancel();
}

void InputBuffer::rearmAfterPause()
{
    if (!m_awaitingEmpty)
        return;
    m_awaitingEmpty = false;
    // A fresh deadline and fresh counters; the queued events stay.
    m_resume.reset(resume_input_create(m_page, m_document, m_activation, m_host.inputUptime()));
}

bool InputBuffer::admit(BufferedNativeInput input, std::uint64_t page)
{
    rearmAfterPause();
    // A key carrying one character costs 128 + 2 * 1 = 130, a wheel event the flat 128. The sum is
    // kept in 64 bits and compared first, so only a cost within the allowance is narrowed to 32
    // bits and uses up a sequence number.
    std::uint64_t cost = eventCost;
    if (input.key)
        cost += 2 * std::uint64_t(input.key->text().size());
    if (input.text)
        cost += 2 * std::uint64_t(input.text->commitString().size() + input.text->preeditString().size());
    // A key that alone is over the whole allowance is refused without asking.
    const bool admitted = cost <= totalCost
        && resume_input_admit(m_resume.get(), page, m_document, m_activation, ++m_sequence, std::uint32_t(cost),
               m_host.inputUptime())
            != 0;
    if (admitted)
        m_events.push_back(std::move(input));
    return admitted;
}

bool InputBuffer::valid(std::uint64_t page)
{
    return resume_input_valid(m_resume.get(), page, m_document, m_activation, m_host.inputUptime()) != 0;
}

std::deque<BufferedNativeInput> InputBuffer::take()
{
    std::deque<BufferedNativeInput> events = std::move(m_events);
    // A moved-from deque has no specified content, so it is cleared to make size() 0 for certain.
    m_events.clear();
    return events;
}

// The view's side of held input.

std::uint64_t PlenixHostView::uptimeMilliseconds() const
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_services.timers->clock().now().time_since_epoch())
            .count());
}

void PlenixHostView::waitForPage(std::uint64_t pageID, std::uint64_t document, std::uint64_t activation)
{
    // A repeated request for the same page and document keeps the running hold, its events and its
    // deadline, even if the activation differs.
    if (m_input.waitingFor(pageID, document) && pageID == currentPage())
        return;
    cancelWaiting();
    selectPage(pageID);
    // The wait must stand before the input method is updated below, because inputMethodQuery()
    // answers Qt::ImEnabled from m_input.waiting().
    m_input.start(pageID, document, activation);
    // Keys now belong to the page; the view holds them until it can take them.
    m_focusOwner.setPlenix(false);
    // Input methods deliver their text to the view while it holds the page's keys.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    claimInputFocus();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    m_input.startDrain();
}

std::uint64_t PlenixHostView::inputUptime() const
{
    return uptimeMilliseconds();
}

platform::TimerService& PlenixHostView::inputTimers() const
{
    return *m_services.timers;
}

platform::Executor& PlenixHostView::inputQueue() const
{
    return *m_services.mainQueue;
}

void PlenixHostView::inputDrainDue()
{
    drainInput();
}

void PlenixHostView::resumePageInput(std::uint64_t pageID, std::uint64_t document)
{
    if (pageID != currentPage() || m_pages == nullptr || m_pages->presentationView(pageID) == nullptr)
        return;
    // With no wait running, one is started under the next activation, so that the focus hand-over
    // goes through drainInput() in either case.
    if (!m_input.waiting())
        waitForPage(pageID, document, m_input.activation() + 1);
    m_input.markResumed();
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
    m_focusOwner.setPlenix(true);
    updateSceneStatus();
}

void PlenixHostView::cancelWaiting()
{
    // Decided before stop() empties the queue. Callers that have already taken or dropped the
    // events therefore pass without this notice.
    if (m_input.holdsEvents() && m_callbacks.inputNotice)
        m_callbacks.inputNotice(activationChanged);
    m_input.stop();
    if (testAttribute(Qt::WA_InputMethodEnabled)) {
        setAttribute(Qt::WA_InputMethodEnabled, false);
        if (hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
}

void PlenixHostView::refuseBufferedInput(std::uint64_t page)
{
    if (m_callbacks.lostInput)
        m_callbacks.lostInput(page);
    // One sentence for the whole drop: the queue goes without the activation notice.
    m_input.dropEvents();
    cancelWaiting();
    endPageInput();
    if (m_callbacks.inputNotice)
        m_callbacks.inputNotice(limitOrTimeout);
}

// True means the event is used up, not that it was admitted: a refused one ends the wait here and
// must not go on to act as a key of the plenix.
bool PlenixHostView::bufferInput(BufferedNativeInput input)
{
    if (!m_input.waiting())
        return false;
    const std::uint64_t page = currentPage();
    if (!m_input.admit(std::move(input), page))
        refuseBufferedInput(page);
    return true;
}

void PlenixHostView::drainInput()
{
    if (!m_input.waiting())
        return;
    const bool presentationPending = m_layer.presentedGeneration() != configuration().output_generation;
    // With nothing held, the wait is suspended before its deadline is looked at, so a slow
    // presentation does not time out an empty hold. Events already in the queue stay under the
    // deadline.
    if (m_input.resumed() && presentationPending && m_hits.awaitingWindowPresentation() && m_input.size() == 0) {
        m_input.awaitEmpty();
        return;
    }
    // Has to come before valid(), which would otherwise judge the hold by the deadline from before
    // the pause.
    m_input.rearmAfterPause();
    const std::uint64_t page = currentPage();
    if (!m_input.valid(page)) {
        // The deadline passed or the activation moved on before the page could take the input:
        // the user hears the limit-or-timeout sentence, once.
        refuseBufferedInput(page);
        return;
    }
    // Checked after the deadline, so a page that never becomes live still ends its wait.
    if (!m_input.resumed())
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
    // Returning here keeps the events queued, and the next drain tick tries again.
    if (presentation == nullptr || presentation->parentWidget() != this || m_hits.displayedPage(record->frame) != page)
        return;
    if (record->placedGeneration == 0) {
        // The page view is not placed yet: focus it once so that it is ready when it is.
        if (!m_input.primed() && record->acknowledgedGeneration == record->requestedGeneration
            && record->frame == m_travel.frame() && record->plenix == m_scenes->plenixID()) {
            m_input.markPrimed();
            m_focusOwner.setTransferring(true);
            m_pages->focus(page);
            claimInputFocus();
            m_focusOwner.setTransferring(false);
            waitForEmbeddedPixels(page);
            scheduleScene();
        }
        return;
    }
    // focusOutEvent() returns early while this is set; without it, moving focus into the page
    // would count as lost input and cancel it.
    m_focusOwner.setTransferring(true);
    if (m_hits.responder() == nullptr)
        m_pages->focus(page);
    m_focusOwner.setTransferring(false);
    // Becomes null if a replayed event leads to the widget's deletion, which the loop checks
    // before each send.
    QPointer<QWidget> responder = m_hits.responder();
    if (responder == nullptr)
        return;
    // Taken before cancelWaiting(), which would drop the events with a notice. The wait must also
    // be over before the replay: Qt passes a key the responder ignores on to its parent, this
    // view, where bufferInput() would hold it again.
    const std::deque<BufferedNativeInput> events = m_input.take();
    const std::uint64_t document = record->document;
    cancelWaiting();
    bool stopped = false;
    for (const BufferedNativeInput& input : events) {
        // Looked up afresh for each event, since handling the one before may have navigated or
        // closed the page, moved the focus or opened an overlay.
        const NativePageState* now = m_pages->record(page);
        if (currentPage() != page || now == nullptr || now->document != document || responder == nullptr
            || QApplication::focusWidget() != responder || overlayState() == 1) {
            stopped = true;
            break;
        }
        if (input.key) {
            // The held event is shared and const, while sendEvent() needs one it can mark accepted
            // or ignored, so a copy is sent.
            std::unique_ptr<QKeyEvent> key(input.key->clone());
            QCoreApplication::sendEvent(responder, key.get());
        } else if (input.text) {
            std::unique_ptr<QInputMethodEvent> text(input.text->clone());
            QCoreApplication::sendEvent(responder, text.get());
        } else if (input.wheel) {
            const WheelRecord& wheel = *input.wheel;
            // The local position is worked out now, from the global one, as the view may have
            // moved while the event was held. Qt counts 120 angle units to a wheel step, so a
            // delta of 1.5 becomes 180; fractions of a unit are cut off.
            QWheelEvent event(responder->mapFromGlobal(wheel.globalPosition), wheel.globalPosition,
                wheel.precise ? QPoint(int(wheel.pointDeltaX), int(wheel.pointDeltaY)) : QPoint(),
                QPoint(int(wheel.scrollingDeltaX * 120), int(wheel.scrollingDeltaY * 120)), Qt::NoButton,
                wheel.modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(responder, &event);
        }
    }
    // Events sent before the stop stay delivered; the one notice stands for the rest, which are
    // dropped.
    if (stopped && m_callbacks.inputNotice)
        m_callbacks.inputNotice(activationChanged);
    updateSceneStatus();
}

} // namespace plenix::view
