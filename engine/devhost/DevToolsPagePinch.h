#pragma once

// A pinch over a windowless page that zooms the page itself through its DevTools channel: the
// page's scale follows the gesture while the point under the fingers stays where it was; pinching
// out past the unzoomed scale ends the pinch and runs the completion given at its start.

#include "engine/windowless/DevToolsChannel.h"
#include "engine/windowless/DevToolsSequence.h"
#include "platform/Executor.h"

#include <nlohmann/json.hpp>

#include <QPointF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::engine::devhost {

class DevToolsPagePinch final : public windowless::DevToolsObserver,
                                public std::enable_shared_from_this<DevToolsPagePinch> {
public:
    enum class Request { layoutMetrics = 0, documentObject = 1, pageScale = 2, scaledMetrics = 3, scrollToAnchor = 4 };
    // Results longer than this are never read.
    static constexpr std::size_t maximumResultBytes = 16'384;

    // Results are taken on `main` in a later turn.
    static std::shared_ptr<DevToolsPagePinch> create(std::shared_ptr<windowless::DevToolsSequence> sequence,
        platform::Executor& main);

    // `point` is in the page's view; the browser is held weakly.
    void begin(const std::shared_ptr<windowless::WindowlessBrowser>& browser, QPointF point,
        std::function<void()> completion);
    void update(double magnification, bool ended);
    void cancel();
    void detach();

    void methodResult(std::int32_t id, bool success, std::string_view result) override;
    void event(std::string_view, std::string_view) override { }
    void agentDetached() override;

    bool active() const { return bool(m_completion); }
    double scale() const { return m_scale; }
    double undershoot() const { return m_undershoot; }
    std::int32_t pendingId() const { return m_pendingId; }

private:
    DevToolsPagePinch(std::shared_ptr<windowless::DevToolsSequence> sequence, platform::Executor& main);
    windowless::DevToolsChannel* channel() const;
    void advance();
    void send(Request kind, const char* method, const nlohmann::json& parameters);
    void apply(std::int32_t id, std::uint64_t sent, std::optional<nlohmann::json> answer);
    void applyMetrics(const nlohmann::json& answer, bool scaled);

    std::shared_ptr<windowless::DevToolsSequence> m_sequence;
    platform::Executor& m_main;
    std::weak_ptr<windowless::WindowlessBrowser> m_browser;
    std::unique_ptr<windowless::DevToolsRegistration> m_registration;
    std::function<void()> m_completion;
    std::string m_documentObjectId;
    bool m_objectGroupUsed = false;
    bool m_ended = false;
    double m_pageX = 0, m_pageY = 0, m_clientWidth = 0, m_clientHeight = 0, m_scale = 0, m_zoom = 0;
    double m_ratio = 0;
    QPointF m_anchor;
    QPointF m_anchorPage;
    double m_pendingLog = 0;
    double m_undershoot = 0;
    std::int32_t m_pendingId = 0;
    Request m_pendingRequest = Request::layoutMetrics;
    std::uint64_t m_generation = 0;
    std::uint64_t m_sentGeneration = 0;
};

} // namespace plenix::engine::devhost
