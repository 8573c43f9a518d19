#pragma once

// Input typed or scrolled at a page that is still resuming: held in order within the resume
// limits until the page is live.

#include "native/view/WheelInput.h"

#include "platform/Executor.h"
#include "platform/Timers.h"
#include "renderer/capi/plenix.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace plenix::view {

struct BufferedNativeInput {
    std::shared_ptr<const QKeyEvent> key;
    std::optional<WheelRecord> wheel;
    // Text an input method committed or is composing.
    std::shared_ptr<const QInputMethodEvent> text;
};

// What the held input asks of its view.
class InputBufferHost {
public:
    virtual ~InputBufferHost() = default;
    // Whole milliseconds on the view's clock.
    virtual std::uint64_t inputUptime() const = 0;
    virtual platform::TimerService& inputTimers() const = 0;
    virtual platform::Executor& inputQueue() const = 0;
    // The drain's pace came round.
    virtual void inputDrainDue() = 0;
};

class InputBuffer {
public:
    explicit InputBuffer(InputBufferHost& host)
        : m_host(host)
    {
    }

    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    bool waiting() const { return m_resume != nullptr; }
    bool waitingFor(std::uint64_t page, std::uint64_t document) const
    {
        return waiting() && page == m_page && document == m_document;
    }
    std::uint64_t document() const { return m_document; }
    std::uint64_t activation() const { return m_activation; }
    std::size_t size() const { return m_events.size(); }
    bool holdsEvents() const { return waiting() && !m_events.empty(); }

    // Holds the input of the page's document and activation from now, under fresh limits.
    void start(std::uint64_t page, std::uint64_t document, std::uint64_t activation);
    // Calls the host at the view's maintenance pace until the wait ends.
    void startDrain();
    // Ends the wait and drops what it held.
    void stop();
    void dropEvents() { m_events.clear(); }

    // The page is live: the held input may go once it is presented.
    void markResumed() { m_resumed = true; }
    bool resumed() const { return m_resumed; }
    // Nothing is held while the page's drawable pauses: the limits start afresh with the next input.
    void awaitEmpty() { m_awaitingEmpty = true; }
    void rearmAfterPause();

    // Admits an event for `page` under the limits; false when refused, which ends the hold's
    // admission for good.
    bool admit(BufferedNativeInput input, std::uint64_t page);
    // Whether the hold still stands for `page`: its key unchanged, its deadline not passed.
    bool valid(std::uint64_t page);
    // Hands the held events over, in order.
    std::deque<BufferedNativeInput> take();

    // The page view is focused once, before it is placed, so that it is ready when it is.
    bool primed() const { return m_primed; }
    void markPrimed() { m_primed = true; }

private:
    struct ResumeInputDestroy {
        void operator()(ResumeInput* input) const { resume_input_destroy(input); }
    };

    InputBufferHost& m_host;
    std::unique_ptr<ResumeInput, ResumeInputDestroy> m_resume;
    std::deque<BufferedNativeInput> m_events;
    std::uint64_t m_page = 0;
    std::uint64_t m_document = 0;
    std::uint64_t m_activation = 0;
    std::uint64_t m_sequence = 0;
    bool m_awaitingEmpty = false;
    bool m_resumed = false;
    bool m_primed = false;
    platform::Timer m_drainTimer;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::view
