#pragma once

#include "engine/windowless/DevToolsChannel.h"
#include "engine/windowless/DevToolsSequence.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plenix::native {

// Tells its owner when a development page's look may have changed, so that its preview picture
// is refreshed, and remembers whether the current document has painted, which the page client
// reads before it stops showing the previous document's pixels.
class PagePreviewObserver final : public engine::windowless::DevToolsObserver,
                                  public std::enable_shared_from_this<PagePreviewObserver> {
public:
    using Changed = std::function<void()>;

    // Run in every new document's "PlenixPreview" world: calls the binding at most once per
    // 250 ms after the page changes.
    static const char* previewScript();

    [[nodiscard]] static std::shared_ptr<PagePreviewObserver>
    create(std::shared_ptr<engine::windowless::DevToolsSequence> sequence, Changed changed);

    void attach(engine::windowless::WindowlessBrowser& browser);
    void beginDocument(const std::string& address);
    void observeMainFrame(const nlohmann::json& frame);
    void close();

    // First contentful paint while waiting for it, else first paint, of the current document.
    [[nodiscard]] bool painted() const { return m_waitsForContentfulPaint ? m_firstContentfulPaint : m_firstPaint; }
    void setWaitsForContentfulPaint(bool waits) { m_waitsForContentfulPaint = waits; }
    [[nodiscard]] const std::string& loaderId() const { return m_loaderId; }

    void methodResult(std::int32_t id, bool success, std::string_view result) override;
    void event(std::string_view method, std::string_view parameters) override;

private:
    PagePreviewObserver(std::shared_ptr<engine::windowless::DevToolsSequence> sequence, Changed changed);

    void lifecycleEvent(const nlohmann::json& parameters);

    std::unique_ptr<engine::windowless::DevToolsRegistration> m_registration;
    Changed m_changed;
    std::shared_ptr<engine::windowless::DevToolsSequence> m_sequence;
    std::string m_mainFrameId;
    std::string m_loaderId;
    std::string m_documentAddress;
    std::string m_previousLoaderId;
    bool m_firstPaint = false;
    bool m_firstContentfulPaint = false;
    bool m_waitsForContentfulPaint = false;
    std::int32_t m_frameTreeRequest = 0;
};

// The text before the first "#".
[[nodiscard]] std::string PageURLWithoutFragment(const std::string& address);

} // namespace plenix::native
