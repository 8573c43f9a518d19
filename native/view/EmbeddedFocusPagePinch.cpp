/*
 * Feeds a pinch to a page as relative magnifications, one in flight at a time. update adds each
 * step to pendingLog, advance sends the sum, and settled takes the scale the page reached and
 * calls advance again for whatever arrived meanwhile. The state is shared with the pending reply,
 * which can therefore outlive the object.
 */
#include "native/view/EmbeddedFocusPagePinch.h"

#include <algorithm>
#include <cmath>

namespace plenix::view {
namespace {

constexpr double logLimit = 4;
constexpr double unzoomed = 1.001;
constexpr double returnUndershoot = 0.2;
// About 0.2 percent of scale; smaller sums wait in pendingLog for further steps.
constexpr double stepThreshold = 0.002;

} // namespace

struct EmbeddedFocusPagePinch::State : std::enable_shared_from_this<State> {
    PinchablePage page;
    std::function<void(std::function<void()>)> post;
    bool started = false; // a page answered the begin
    bool magnifying = false;
    bool ended = false;
    std::function<void()> completion; // present exactly while a pinch is active
    QPointF anchor;
    double scale = 0;
    double pendingLog = 0;
    double undershoot = 0;
    std::uint64_t generation = 0;

    bool active() const { return bool(completion); }

    void cancel()
    {
        // Makes the reply in flight stale. magnifying stays as it is, because that reply is still
        // owed: a pinch begun meanwhile only collects its steps until settled clears the flag.
        ++generation;
        completion = nullptr;
        if (started && page.endPinchAt)
            page.endPinchAt(anchor);
        started = false;
        ended = false;
        scale = 0;
        pendingLog = 0;
        undershoot = 0;
    }

    void advance()
    {
        while (active() && !magnifying) {
            if (!page.exists || !page.exists()) {
                cancel();
                return;
            }
            if (std::abs(pendingLog) < stepThreshold) {
                if (scale <= unzoomed && undershoot >= returnUndershoot) {
                    // Taken out first because cancel drops the completion, and called last so that
                    // it finds the state reset and may begin another pinch.
                    auto done = std::exchange(completion, nullptr);
                    cancel();
                    if (done)
                        done();
                } else if (ended) {
                    cancel();
                }
                return;
            }
            const double base = scale > unzoomed ? scale : 1.0;
            // At scale 1, a step of -0.1 adds log 0.9 = -0.105, so the target stays 1 and the
            // undershoot becomes 0.105. A second such step gives c = -0.211 and an undershoot of
            // 0.211, which passes 0.2, and the next turn of the loop completes the pinch.
            const double c = std::log(base) + pendingLog - undershoot;
            const double target = std::exp(std::max(c, 0.0));
            pendingLog = 0;
            undershoot = std::max(-c, 0.0);
            if (target == base)
                continue;
            magnifying = true;
            const std::uint64_t sent = generation;
            auto self = shared_from_this();
            page.magnifyBy(target / base, anchor,
                [self, sent](double reached) { self->post([self, sent, reached] { self->settled(sent, reached); }); });
            return;
        }
    }

    void settled(std::uint64_t sent, double reached)
    {
        magnifying = false;
        // A stale reply only resumes whatever pinch is active now.
        if (generation == sent) {
            // Zero, a negative scale and NaN all count as failure and end the pinch without its
            // completion.
            if (!(reached > 0)) {
                cancel();
            } else {
                scale = reached;
                if (reached > unzoomed)
                    undershoot = 0;
            }
        }
        advance();
    }
};

EmbeddedFocusPagePinch::EmbeddedFocusPagePinch(PinchablePage page, std::function<void(std::function<void()>)> post)
    : m_state(std::make_shared<State>())
{
    m_state->page = std::move(page);
    m_state->post = std::move(post);
}

// A settle reply already posted keeps the state alive: cancelling stops it from magnifying again
// and ends the page's pinch.
EmbeddedFocusPagePinch::~EmbeddedFocusPagePinch()
{
    m_state->cancel();
}

void EmbeddedFocusPagePinch::beginEmbedded(std::uint64_t, QPointF point, std::function<void()> completion)
{
    State& state = *m_state;
    // A pinch still running is ended first, and its completion is not called.
    state.cancel();
    const double scale = state.page.beginPinchAt ? state.page.beginPinchAt(point) : 0;
    if (!(scale > 0) || !completion)
        return;
    state.started = true;
    state.scale = scale;
    state.anchor = point;
    state.completion = std::move(completion);
}

void EmbeddedFocusPagePinch::update(double magnification, bool ended)
{
    State& state = *m_state;
    if (!std::isfinite(magnification) || !state.active())
        return;
    // magnification + 1 is the step's factor. The floor of 0.01 keeps the logarithm defined, and
    // the clamp holds the unsent sum within a factor of e^4, about 55, either way.
    state.pendingLog = std::clamp(state.pendingLog + std::log(std::max(magnification + 1, 0.01)), -logLimit, logLimit);
    state.ended = ended;
    state.advance();
}

void EmbeddedFocusPagePinch::cancel()
{
    m_state->cancel();
}

bool EmbeddedFocusPagePinch::pageExists() const
{
    return m_state->page.exists && m_state->page.exists();
}

bool EmbeddedFocusPagePinch::active() const
{
    return m_state->active();
}
double EmbeddedFocusPagePinch::scale() const
{
    return m_state->scale;
}
double EmbeddedFocusPagePinch::pendingLog() const
{
    return m_state->pendingLog;
}
double EmbeddedFocusPagePinch::undershoot() const
{
    return m_state->undershoot;
}
bool EmbeddedFocusPagePinch::magnifying() const
{
    return m_state->magnifying;
}

} // namespace plenix::view
