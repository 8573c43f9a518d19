/*
 * Turns magnification steps into page scale requests over DevTools, with one request out at a
 * time. Steps add up as logarithms in m_pendingLog; advance() picks the next request,
 * methodResult() parses its answer and posts it, and apply() either sends the follow-up or returns
 * to advance(). A scale change runs as metrics, document object, scale, metrics again, and a
 * scroll if the anchor drifted. The generation number, raised by cancel(), keeps answers to an
 * ended pinch from touching a newer one.
 */
#include "engine/devhost/DevToolsPagePinch.h"

#include <algorithm>
#include <cmath>

namespace plenix::engine::devhost {
namespace {

// In logarithms: 4 caps the waiting change at a factor of about 54.6 either way.
constexpr double logLimit = 4;
constexpr double unzoomed = 1.001;
// Also a logarithm: the fingers must go about 18 percent below the unzoomed scale, as exp(-0.2) is
// 0.82.
constexpr double returnUndershoot = 0.2;
constexpr double stepThreshold = 0.002;
constexpr double anchorDrift = 0.5;
constexpr const char* objectGroup = "PlenixFocusPinch-";

double number(const nlohmann::json& object, const char* outer, const char* key)
{
    const auto container = object.find(outer);
    if (container == object.end() || !container->is_object())
        return 0;
    const auto value = container->find(key);
    return value != container->end() && value->is_number() ? value->get<double>() : 0;
}

} // namespace

std::shared_ptr<DevToolsPagePinch> DevToolsPagePinch::create(std::shared_ptr<windowless::DevToolsSequence> sequence,
    platform::Executor& main)
{
    return std::shared_ptr<DevToolsPagePinch>(new DevToolsPagePinch(std::move(sequence), main));
}

DevToolsPagePinch::DevToolsPagePinch(std::shared_ptr<windowless::DevToolsSequence> sequence, platform::Executor& main)
    : m_sequence(std::move(sequence))
    , m_main(main)
{
}

windowless::DevToolsChannel* DevToolsPagePinch::channel() const
{
    const auto browser = m_browser.lock();
    return browser ? &browser->devTools() : nullptr;
}

void DevToolsPagePinch::begin(const std::shared_ptr<windowless::WindowlessBrowser>& browser, QPointF point,
    std::function<void()> completion)
{
    if (!browser || !m_sequence)
        return;
    cancel();
    m_browser = browser;
    if (!m_registration)
        m_registration = browser->devTools().observe(weak_from_this());
    m_anchor = point;
    // active() is judged by this function, so an empty completion becomes one that does nothing.
    m_completion = completion ? std::move(completion) : [] {};
    advance();
}

void DevToolsPagePinch::update(double magnification, bool ended)
{
    if (!std::isfinite(magnification) || !active())
        return;
    // A step of 0.25 adds log(1.25), about 0.223; the floor of 0.01 keeps the logarithm defined
    // for steps of -1 and below.
    m_pendingLog = std::clamp(m_pendingLog + std::log(std::max(magnification + 1, 0.01)), -logLimit, logLimit);
    m_ended = ended;
    advance();
}

void DevToolsPagePinch::cancel()
{
    // The pending id stays set: a new pinch waits for the old answer before sending anything of
    // its own.
    const std::uint64_t previous = m_generation++;
    m_completion = nullptr;
    if (m_objectGroupUsed && channel()) {
        // The document's object group goes with the pinch; its answer is nobody's.
        m_main.post([self = shared_from_this(), previous] {
            if (auto* channel = self->channel())
                (void)channel->send(self->m_sequence->take(), "Runtime.releaseObjectGroup",
                    nlohmann::json {{"objectGroup", objectGroup + std::to_string(previous)}}.dump());
        });
    }
    m_documentObjectId.clear();
    m_objectGroupUsed = false;
    m_ended = false;
    m_pageX = m_pageY = m_clientWidth = m_clientHeight = m_scale = m_zoom = 0;
    m_ratio = 0;
    m_pendingLog = 0;
    m_undershoot = 0;
}

void DevToolsPagePinch::detach()
{
    // Dropped first, so cancel() finds no channel and posts no release.
    m_browser.reset();
    cancel();
    m_registration.reset();
    m_pendingId = 0;
}

void DevToolsPagePinch::agentDetached()
{
    m_browser.reset();
    m_pendingId = 0;
    cancel();
}

void DevToolsPagePinch::send(Request kind, const char* method, const nlohmann::json& parameters)
{
    // Id and generation are recorded before the send, so an answer that arrives during the call is
    // still recognised.
    m_pendingRequest = kind;
    m_sentGeneration = m_generation;
    m_pendingId = m_sequence->take();
    auto* target = channel();
    if (!target || !target->send(m_pendingId, method, parameters.dump())) {
        m_pendingId = 0;
        cancel();
    }
}

void DevToolsPagePinch::advance()
{
    while (active() && m_pendingId == 0) {
        if (!channel()) {
            cancel();
            return;
        }
        if (m_scale == 0) {
            send(Request::layoutMetrics, "Page.getLayoutMetrics", nlohmann::json::object());
            return;
        }
        if (std::abs(m_pendingLog) < stepThreshold) {
            if (m_scale <= unzoomed && m_undershoot >= returnUndershoot) {
                // Taken out before cancel() clears it and run last, so it may start another pinch.
                auto done = std::exchange(m_completion, nullptr);
                cancel();
                if (done)
                    done();
            } else if (m_ended) {
                cancel();
            }
            return;
        }
        const double base = m_scale > unzoomed ? m_scale : 1.0;
        // At scale 1, a pending -0.15 gives c = -0.15: the target stays exp(0) = 1 and 0.15 is
        // kept as undershoot, short of a return. A pending 0.25 after that gives c = 0.1, which
        // pays off the undershoot and zooms to about 1.105.
        const double c = std::log(base) + m_pendingLog - m_undershoot;
        const double target = std::exp(std::max(c, 0.0));
        // The pending change is left in place here, so it is taken up again once the object id
        // arrives.
        if (target != base && m_documentObjectId.empty()) {
            m_objectGroupUsed = true;
            send(Request::documentObject, "Runtime.evaluate",
                {{"objectGroup", objectGroup + std::to_string(m_generation)}, {"expression", "document"},
                    {"silent", true}, {"throwOnSideEffect", true}});
            return;
        }
        m_pendingLog = 0;
        m_undershoot = std::max(-c, 0.0);
        if (target == base)
            continue;
        // With pageX 100, anchor x 200, scale 2 and zoom 1, the page point under the fingers is
        // 200.
        m_anchorPage =
            QPointF(m_pageX + m_anchor.x() / (m_scale * m_zoom), m_pageY + m_anchor.y() / (m_scale * m_zoom));
        send(Request::pageScale, "Emulation.setPageScaleFactor", {{"pageScaleFactor", target}});
        return;
    }
}

void DevToolsPagePinch::methodResult(std::int32_t id, bool success, std::string_view result)
{
    if (id == 0 || id != m_pendingId)
        return;
    std::optional<nlohmann::json> answer;
    // A stale, failed, oversized or unparsable answer is posted empty, as apply() must still free
    // the pending id.
    if (success && !result.empty() && result.size() <= maximumResultBytes && m_generation == m_sentGeneration) {
        auto parsed = nlohmann::json::parse(result.begin(), result.end(), nullptr, false);
        if (parsed.is_object())
            answer = std::move(parsed);
    }
    m_main.post([self = shared_from_this(), id, sent = m_sentGeneration, answer = std::move(answer)]() mutable {
        self->apply(id, sent, std::move(answer));
    });
}

void DevToolsPagePinch::apply(std::int32_t id, std::uint64_t sent, std::optional<nlohmann::json> answer)
{
    if (m_pendingId == id)
        m_pendingId = 0;
    // A result of a pinch that was cancelled since only lets the current one go on.
    if (m_generation != sent) {
        advance();
        return;
    }
    if (!answer) {
        cancel();
        return;
    }
    switch (m_pendingRequest) {
    case Request::documentObject: {
        const auto result = answer->find("result");
        const std::string object =
            result != answer->end() && result->is_object() ? result->value("objectId", std::string()) : std::string();
        if (object.empty()) {
            cancel();
            return;
        }
        m_documentObjectId = object;
        advance();
        return;
    }
    case Request::pageScale:
        send(Request::scaledMetrics, "Page.getLayoutMetrics", nlohmann::json::object());
        return;
    case Request::scrollToAnchor:
        // Plain metrics, not scaled ones: the drift is not checked again, so one scale change
        // scrolls at most once.
        send(Request::layoutMetrics, "Page.getLayoutMetrics", nlohmann::json::object());
        return;
    case Request::layoutMetrics:
    case Request::scaledMetrics:
        applyMetrics(*answer, m_pendingRequest == Request::scaledMetrics);
        return;
    }
}

void DevToolsPagePinch::applyMetrics(const nlohmann::json& answer, bool scaled)
{
    m_pageX = number(answer, "cssVisualViewport", "pageX");
    m_pageY = number(answer, "cssVisualViewport", "pageY");
    m_clientWidth = number(answer, "cssVisualViewport", "clientWidth");
    m_clientHeight = number(answer, "cssVisualViewport", "clientHeight");
    m_scale = number(answer, "cssVisualViewport", "scale");
    m_zoom = number(answer, "cssVisualViewport", "zoom");
    m_ratio = 0;
    if (!(m_scale > 0) || !(m_zoom > 0) || !(m_clientWidth > 0)) {
        cancel();
        return;
    }
    m_ratio = number(answer, "visualViewport", "clientWidth") / m_clientWidth;
    if (!(m_ratio > 0)) {
        cancel();
        return;
    }
    if (!scaled) {
        advance();
        return;
    }
    // A page that still reports itself zoomed has not reached the bottom, so the surplus is
    // dropped.
    if (m_scale > unzoomed)
        m_undershoot = 0;
    // Continuing with scale 4 and pageX still 100, the point now under the fingers is 150, so dx
    // is 50 and the view has to move to pageX 150.
    const double dx = m_anchorPage.x() - (m_pageX + m_anchor.x() / (m_scale * m_zoom));
    const double dy = m_anchorPage.y() - (m_pageY + m_anchor.y() / (m_scale * m_zoom));
    if (std::abs(dx) > anchorDrift || std::abs(dy) > anchorDrift) {
        // The rectangle is the wanted viewport, relative to the layout viewport and multiplied by
        // the ratio of the two reported widths.
        send(Request::scrollToAnchor, "DOM.scrollIntoViewIfNeeded",
            {{"objectId", m_documentObjectId},
                {"rect",
                    {{"x", m_ratio * (dx + m_pageX - number(answer, "cssLayoutViewport", "pageX"))},
                        {"y", m_ratio * (dy + m_pageY - number(answer, "cssLayoutViewport", "pageY"))},
                        {"width", m_ratio * m_clientWidth}, {"height", m_ratio * m_clientHeight}}}});
        return;
    }
    advance();
}

} // namespace plenix::engine::devhost
