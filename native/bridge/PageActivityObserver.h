#pragma once

#include "engine/windowless/DevToolsChannel.h"
#include "engine/windowless/DevToolsSequence.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace plenix::native {

// Learns whether the user could lose work in a development page: an edited form field since the
// main frame last navigated (`edited`), playing media or a running audio context (`busy`), and
// whether those facts are known reliably at all (`known`). A script in an isolated world of every
// frame reports over a binding; the engine's audio and media domains report the rest.
class PageActivityObserver final : public engine::windowless::DevToolsObserver,
                                   public std::enable_shared_from_this<PageActivityObserver> {
public:
    // Called with (known, edited, busy) whenever their combination changes.
    using Publisher = std::function<void(bool, bool, bool)>;

    // The script's exact text, run in every frame's "PlenixActivity" world.
    static const char* activityScript();

    [[nodiscard]] static std::shared_ptr<PageActivityObserver>
    create(std::shared_ptr<engine::windowless::DevToolsSequence> sequence, Publisher publisher);

    void attach(engine::windowless::WindowlessBrowser& browser);
    void close();

    void methodResult(std::int32_t id, bool success, std::string_view result) override;
    void event(std::string_view method, std::string_view parameters) override;
    void agentDetached() override;

private:
    PageActivityObserver(std::shared_ptr<engine::windowless::DevToolsSequence> sequence, Publisher publisher);

    std::int32_t send(engine::windowless::DevToolsChannel& channel, const char* method,
        const nlohmann::json& parameters);
    void publish();
    void frameTreeAnswered(bool success, std::string_view result);
    void takeFrame(const nlohmann::json& frame);
    void forgetContextsOf(const std::string& frameId);
    template <typename Value>
    void put(std::map<std::string, Value>& dictionary, const std::string& key, Value value);
    void handle(std::string_view method, const nlohmann::json& parameters);
    void bindingCalled(const nlohmann::json& parameters);
    void playerEvents(const nlohmann::json& parameters);

    std::shared_ptr<engine::windowless::DevToolsSequence> m_sequence;
    std::unique_ptr<engine::windowless::DevToolsRegistration> m_registration;
    Publisher m_publisher;
    std::map<std::string, int> m_frames;
    std::map<std::string, bool> m_players;
    std::map<std::string, bool> m_audioContexts;
    std::map<std::string, std::string> m_contexts; // execution context id, as decimal text
    std::string m_mainFrameId;
    std::int32_t m_frameTreeId = 0;
    std::int32_t m_scriptId = 0;
    std::int32_t m_audioId = 0;
    std::int32_t m_mediaId = 0;
    bool m_frameTreeReady = false;
    bool m_scriptInstalled = false;
    bool m_audioEnabled = false;
    bool m_mediaEnabled = false;
    bool m_unreliable = false;
    bool m_edited = false;
    std::int32_t m_lastPublished = -1;
};

} // namespace plenix::native
