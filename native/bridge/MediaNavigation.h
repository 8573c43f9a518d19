/*
 * Follows one page's navigations over DevTools and moves an accepted media response into a file.
 * The page's client drives it: `attach` once the browser exists, `navigating` and then the method
 * before a main-frame load, `committed` when a document starts, `history` when loading ends,
 * `close` when the browser goes. Commands are numbered from a shared sequence, and completions
 * wait in a map keyed by such a number. The app's answers name an offer by its token, and news for
 * the app goes out through the emitter.
 */
#pragma once

#include "engine/windowless/DevToolsChannel.h"
#include "engine/windowless/DevToolsSequence.h"
#include "native/bridge/BridgeSettings.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::native {

// Which set-up command a test run swaps for one the engine rejects.
enum class MediaSetupFailure { none, fetch, target };

// PLENIX_MEDIA_SETUP_FAILURE, honoured in test mode only: "fetch" or "1".
[[nodiscard]] MediaSetupFailure mediaSetupFailureFromEnvironment(const EnvironmentLookup& environment);

// Holds a development page's main-frame PDF, image or video response, offers it to the app and,
// once accepted, streams its body into a file; keeps the page's history reported to the app and
// rebuilds saved media entries on a blank page. One per page, over the page's DevTools channel.
class MediaNavigation final : public engine::windowless::DevToolsObserver,
                              public std::enable_shared_from_this<MediaNavigation> {
public:
    // Event name and its payload object.
    using Emitter = std::function<void(const std::string&, const nlohmann::json&)>;

    // Held by value, but `main` and `timers` are references, so both must outlive the object.
    // Leaving out `setupFailure` gives an ordinary set-up.
    struct Services {
        platform::Executor& main;
        platform::TimerService& timers;
        MediaSetupFailure setupFailure = MediaSetupFailure::none;
    };

    // The constructor is private, so this is the way in, and it guarantees a shared owner. Without
    // one, `weak_from_this` would be empty and `shared_from_this` would throw.
    [[nodiscard]] static std::shared_ptr<MediaNavigation>
    create(std::shared_ptr<engine::windowless::DevToolsSequence> sequence, Emitter emitter, Services services);
    ~MediaNavigation() override;

    void attach(std::shared_ptr<engine::windowless::WindowlessBrowser> browser);
    // The client passes its own document count. A redirect keeps the number, so one navigation can
    // report the same generation twice, once for each address.
    void navigating(std::uint64_t generation);
    // The HTTP method of the navigation in progress, written after `navigating`.
    void setNavigationMethod(std::string method) { m_navigationMethod = std::move(method); }
    void accept(const std::string& token, const std::string& path);
    void decline(const std::string& token);
    void cancel(const std::optional<std::string>& token);
    void commit(const std::string& token, const std::string& entryId, bool existing);
    // The client calls this before it lets go of the browser and keeps the object afterwards, so
    // late answers can still arrive on a closed object.
    void close();

    void committed();
    void history();
    void traverse(std::int32_t entryId);
    void restore(const nlohmann::json& request);
    void replace(const std::string& address, const std::string& entryId);
    void openLink(const std::string& url, const std::string& referrer);

    // `result` is a view of text the caller owns. Anything needed after this call returns has to
    // be copied or parsed before then.
    void methodResult(std::int32_t id, bool success, std::string_view result) override;
    void event(std::string_view method, std::string_view parameters) override;

private:
    struct Operation;
    struct FileWork;
    struct Chunk;
    using Completion = std::function<void(bool, const nlohmann::json&)>;

    MediaNavigation(std::shared_ptr<engine::windowless::DevToolsSequence> sequence, Emitter emitter, Services services);

    // `completion` may be empty, and calling an empty std::function throws, so it has to be tested
    // before use.
    void send(const std::string& method, const nlohmann::json& parameters, Completion completion = nullptr,
        bool immediate = false);
    void transmit(const std::string& method, const std::string& parameters, Completion completion);
    void announce(const std::string& name, nlohmann::json payload);

    void finishSetup(bool success);
    void paused(const nlohmann::json& parameters);
    void pausedResponse(const nlohmann::json& parameters, const std::string& requestId, bool mainFrame);
    void offer(const nlohmann::json& parameters, const std::string& requestId, const std::string& url,
        const std::string& mediaKind, std::int64_t length);
    void continueRequest(const std::string& requestId);
    bool isCurrent(const std::shared_ptr<Operation>& operation) const;
    void streamOpened(const std::shared_ptr<Operation>& operation, bool success, const nlohmann::json& result);
    void readChunk(const std::shared_ptr<Operation>& operation);
    void chunkRead(const std::shared_ptr<Operation>& operation, bool success, const nlohmann::json& result);
    void chunkWritten(const std::shared_ptr<Operation>& operation, const Chunk& chunk);
    void fail(const std::shared_ptr<Operation>& operation, const char* message);
    void forget();

    void pageEvent(std::string_view method, const nlohmann::json& parameters);
    void historyAnswered(bool success, const nlohmann::json& result, std::uint64_t generation,
        const std::optional<std::string>& method);
    void runRestoreScript();
    void restoreEvaluated(bool success, const nlohmann::json& result);
    void endRestore();

    // The client's other observers take numbers from the same sequence, so an answer's number
    // tells whose command it belongs to.
    std::shared_ptr<engine::windowless::DevToolsSequence> m_sequence;
    Emitter m_emitter;
    Services m_services;
    std::shared_ptr<engine::windowless::WindowlessBrowser> m_browser;
    // Declared after the browser, so on destruction the registration goes before this object's
    // hold on the browser does.
    std::unique_ptr<engine::windowless::DevToolsRegistration> m_registration;
    std::map<std::int32_t, Completion> m_pendingCallbacks;
    std::shared_ptr<Operation> m_operation;
    platform::Timer m_deadline;
    std::string m_targetId;
    std::string m_documentRequestId;
    std::string m_originalAddress;
    std::string m_pendingReplacementEntry;
    std::string m_navigationMethod;
    std::string m_committedMethod;
    std::optional<nlohmann::json> m_restoreState;
    std::deque<nlohmann::json> m_queuedPauses;
    std::string m_restoreAddress;
    bool m_restoreBuilt = false;
    std::uint64_t m_generation = 0;
    // -1 differs from the initial generation 0, so a fresh object does not look committed.
    std::int64_t m_committedGeneration = -1;
    std::int32_t m_deferredCount = 0;
    bool m_closed = false;
    bool m_setUp = false;
    bool m_historyInFlight = false;
    bool m_historyDirty = false;
};

} // namespace plenix::native
