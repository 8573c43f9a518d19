/*
 * Gathers DevTools answers and events into a few maps and flags and boils them down to three facts
 * for one subscriber. `attach` registers, then sends the set-up commands; their answers set the
 * readiness flags, while events update frames, script contexts, audio contexts and players. Both
 * paths end in `publish`, which recomputes the facts from that state and calls out only on a
 * change. `m_unreliable` is never cleared once set, so a single missed message keeps `known` false
 * for good. An empty publisher marks the object as closed and turns later callbacks into no-ops.
 */
#include "native/bridge/PageActivityObserver.h"

#include "native/bridge/DevToolsJson.h"

#include <algorithm>
#include <vector>

namespace plenix::native {

using nlohmann::json;

namespace {

// Limit for one answer or event. A larger one is not read and costs reliability instead.
constexpr std::size_t maximumBytes = 32'768;
// Caps each map, the frame-tree walk and the lists inside player events, so a page cannot make
// this state grow without end.
constexpr std::size_t maximumEntries = 128;
// A frame whose script has not spoken yet. As -1 has every bit set, a report must be tested for
// `>= 0` before any mask is applied to it.
constexpr int unreported = -1;
// These three bits mirror the flags the script below puts together; both sides have to change as
// one.
constexpr int editedBit = 1;
constexpr int busyBit = 2;
constexpr int incompleteBit = 4;

// Sends one digit per change, the sum of 1 for edited, 2 for playing and 4 for a walk that stopped
// at 8192 nodes with some left. An edited form beside a playing video gives 3. `previous` starts
// at -1, so even a first result of 0 is sent, which is what moves a frame out of the unreported
// state. Shadow roots push their own walker on the stack. DOM changes are gathered for 250 ms, but
// the first edit is sent at once, since the user could lose work within that time. `edited` stays
// set for the document's life.
constexpr const char* script = R"js(
(() => {
      if (globalThis.plenixActivityInstalled) return;
      globalThis.plenixActivityInstalled = true;
      let edited = false, timer = 0, previous = -1;
      const report = () => {
        let busy = false, unknown = false, visited = 0;
        const walkers = [document.createTreeWalker(document,NodeFilter.SHOW_ALL)];
        while (walkers.length && visited < 8192) {
          const node = walkers[walkers.length-1].nextNode();
          if (!node) { walkers.pop(); continue; }
          ++visited;
          if (node.nodeType !== Node.ELEMENT_NODE) continue;
          if (node.shadowRoot) walkers.push(document.createTreeWalker(node.shadowRoot,NodeFilter.SHOW_ALL));
          if (node.localName === 'audio' || node.localName === 'video') {
            if (!node.paused && !node.ended) busy = true;
          } else if (node.localName === 'input' || node.localName === 'textarea') {
            if (node.value !== node.defaultValue || ('checked' in node && node.checked !== node.defaultChecked)) edited = true;
          }
        }
        unknown = walkers.length > 0;
        const flags = (edited ? 1 : 0) | (busy ? 2 : 0) | (unknown ? 4 : 0);
        if (flags !== previous) { previous = flags; globalThis.plenixActivity(String(flags)); }
      };
      const later = () => { if (!timer) timer = setTimeout(() => { timer = 0; report(); },250); };
      const edit = () => {
        edited = true;
        if (previous >= 0 && !(previous & 1)) { previous |= 1; globalThis.plenixActivity(String(previous)); }
        later();
      };
      for (const event of ['input','change']) addEventListener(event,edit,true);
      for (const event of ['play','playing','pause','ended','emptied','loadedmetadata','pageshow']) addEventListener(event,report,true);
      new MutationObserver(later).observe(document,{subtree:true,childList:true});
      report();
    })()
)js";

} // namespace

const char* PageActivityObserver::activityScript()
{
    // Without the raw string's first line break.
    return script + 1;
}

std::shared_ptr<PageActivityObserver>
PageActivityObserver::create(std::shared_ptr<engine::windowless::DevToolsSequence> sequence, Publisher publisher)
{
    return std::shared_ptr<PageActivityObserver>(new PageActivityObserver(std::move(sequence), std::move(publisher)));
}

PageActivityObserver::PageActivityObserver(std::shared_ptr<engine::windowless::DevToolsSequence> sequence,
    Publisher publisher)
    : m_sequence(std::move(sequence))
    , m_publisher(std::move(publisher))
{
}

// The number is returned even when the channel refuses the command; the failure then shows only in
// `m_unreliable`.
std::int32_t PageActivityObserver::send(engine::windowless::DevToolsChannel& channel, const char* method,
    const json& parameters)
{
    const std::int32_t id = m_sequence->take();
    if (!channel.send(id, method, devtools::jsonText(parameters)))
        m_unreliable = true;
    return id;
}

void PageActivityObserver::attach(engine::windowless::WindowlessBrowser& browser)
{
    if (!m_publisher)
        return;
    engine::windowless::DevToolsChannel& channel = browser.devTools();
    // Registered before the first command, so no answer goes unobserved. The channel is handed a
    // weak pointer, which needs this object to have a shared owner already.
    m_registration = channel.observe(weak_from_this());
    send(channel, "Page.enable", json::object());
    m_frameTreeId = send(channel, "Page.getFrameTree", json::object());
    send(channel, "Runtime.enable", json::object());
    // The binding comes before the script, because the script calls it on its very first run. The
    // context name must match the script's `worldName` and the name `handle` looks for.
    send(channel, "Runtime.addBinding", {{"name", "plenixActivity"}, {"executionContextName", "PlenixActivity"}});
    m_audioId = send(channel, "WebAudio.enable", json::object());
    m_mediaId = send(channel, "Media.enable", json::object());
    // `runImmediately` covers documents that are already loaded; without it their frames would
    // stay unreported until they next navigate.
    m_scriptId = send(channel, "Page.addScriptToEvaluateOnNewDocument",
        {{"source", activityScript()}, {"worldName", "PlenixActivity"}, {"runImmediately", true}});
    // With no answers in yet the value is 0, which differs from the initial -1, so the subscriber
    // hears at once that nothing is known.
    publish();
}

void PageActivityObserver::close()
{
    m_publisher = nullptr;
    m_registration.reset();
    m_frames.clear();
    m_players.clear();
    m_audioContexts.clear();
    m_contexts.clear();
}

// The edited and busy facts keep their last values, but no later event can make them known again.
void PageActivityObserver::agentDetached()
{
    if (!m_publisher)
        return;
    m_unreliable = true;
    publish();
}

void PageActivityObserver::publish()
{
    if (!m_publisher)
        return;
    // `all_of` is true for an empty map, so having no frames at all must be ruled out separately.
    const bool reported = !m_frames.empty() && std::ranges::all_of(m_frames, [](const auto& frame) {
        return frame.second >= 0 && !(frame.second & incompleteBit);
    });
    const bool known =
        !m_unreliable && m_frameTreeReady && m_scriptInstalled && m_audioEnabled && m_mediaEnabled && reported;
    const auto playing = [](const auto& entry) { return entry.second; };
    // Not tied to `known`: one playing frame makes the page busy even while other frames are still
    // silent.
    const bool busy =
        std::ranges::any_of(m_frames, [](const auto& frame) { return frame.second >= 0 && (frame.second & busyBit); })
        || std::ranges::any_of(m_audioContexts, playing) || std::ranges::any_of(m_players, playing);
    // Packs the facts into one number for comparison: known and edited but not busy is 1 + 2 = 3.
    const std::int32_t value = (known ? 1 : 0) + (m_edited ? 2 : 0) + (busy ? 4 : 0);
    if (value == m_lastPublished)
        return;
    m_lastPublished = value;
    m_publisher(known, m_edited, busy);
}

// Inserts or overwrites. A full map still accepts new values for the keys it holds; a new key is
// dropped, and the loss is recorded because the facts are then incomplete.
template <typename Value>
void PageActivityObserver::put(std::map<std::string, Value>& dictionary, const std::string& key, Value value)
{
    const auto found = dictionary.find(key);
    if (found != dictionary.end()) {
        found->second = std::move(value);
        return;
    }
    if (dictionary.size() >= maximumEntries) {
        m_unreliable = true;
        return;
    }
    dictionary.emplace(key, std::move(value));
}

void PageActivityObserver::methodResult(std::int32_t id, bool success, std::string_view result)
{
    // The remembered ids start at 0, so an answer numbered 0 would match a command that has not
    // been sent.
    if (!m_publisher || id == 0)
        return;
    if (id == m_frameTreeId) {
        frameTreeAnswered(success, result);
    } else if (id == m_scriptId || id == m_audioId || id == m_mediaId) {
        (id == m_scriptId ? m_scriptInstalled : id == m_audioId ? m_audioEnabled : m_mediaEnabled) = success;
        if (!success)
            m_unreliable = true;
    } else {
        return;
    }
    publish();
}

void PageActivityObserver::frameTreeAnswered(bool success, std::string_view result)
{
    m_frameTreeReady = success && result.size() <= maximumBytes;
    if (!m_frameTreeReady) {
        m_unreliable = true;
        return;
    }
    // A main-frame navigation event overtook this answer. Taking the older tree now would wipe the
    // newer frames and the edited flag, so only its arrival counts.
    if (!m_mainFrameId.empty())
        return;
    const std::optional<json> answer = devtools::parseObject(result, maximumBytes);
    if (!answer) {
        m_unreliable = true;
        return;
    }
    // The pointers lead into `answer`, which stays unchanged until the function ends. The root is
    // popped first, so the reset it triggers in `takeFrame` happens before any child is added.
    std::vector<const json*> stack {&devtools::member(*answer, "frameTree")};
    std::size_t visited = 0;
    while (!stack.empty() && visited < maximumEntries) {
        const json& node = *stack.back();
        stack.pop_back();
        ++visited;
        takeFrame(devtools::member(node, "frame"));
        const json& children = devtools::member(node, "childFrames");
        if (!children.is_array())
            continue;
        // Checked before pushing: 100 waiting nodes and 29 children would make 129, over the limit
        // of 128.
        if (stack.size() + children.size() > maximumEntries) {
            m_unreliable = true;
            return;
        }
        for (const json& child : children)
            stack.push_back(&child);
    }
    if (!stack.empty())
        m_unreliable = true;
}

void PageActivityObserver::takeFrame(const json& frame)
{
    const json& id = devtools::member(frame, "id");
    if (!id.is_string())
        return;
    const std::string frameId = id.get<std::string>();
    // A frame without a parent is the main frame, and its navigation starts everything afresh, the
    // edited flag included. A child's navigation resets only that child, so edits made elsewhere
    // still count.
    if (!frame.contains("parentId")) {
        m_mainFrameId = frameId;
        m_frames.clear();
        m_contexts.clear();
        m_players.clear();
        m_audioContexts.clear();
        m_edited = false;
    }
    put(m_frames, frameId, unreported);
    // Reports are matched through their context, so dropping the old ones keeps a late report from
    // being credited to the new document.
    forgetContextsOf(frameId);
}

void PageActivityObserver::forgetContextsOf(const std::string& frameId)
{
    std::erase_if(m_contexts, [&](const auto& context) { return context.second == frameId; });
}

void PageActivityObserver::event(std::string_view method, std::string_view parameters)
{
    // Other events are dropped before parsing; otherwise an oversized event of no interest here
    // would make the observer unreliable.
    static constexpr std::string_view handled[] = {"Page.frameNavigated", "Page.frameAttached", "Page.frameDetached",
        "Runtime.executionContextCreated", "Runtime.executionContextDestroyed", "Runtime.executionContextsCleared",
        "Runtime.bindingCalled", "WebAudio.contextCreated", "WebAudio.contextChanged",
        "WebAudio.contextWillBeDestroyed", "Media.playerCreated", "Media.playersCreated", "Media.playerEventsAdded"};
    if (!m_publisher || std::ranges::find(handled, method) == std::end(handled))
        return;
    const std::optional<json> object = devtools::parseObject(parameters, maximumBytes);
    if (object)
        handle(method, *object);
    else
        m_unreliable = true;
    publish();
}

void PageActivityObserver::handle(std::string_view method, const json& parameters)
{
    const std::string frameId = devtools::text(parameters, "frameId");
    const json& contextId = devtools::member(parameters, "executionContextId");
    if (method == "Page.frameNavigated") {
        takeFrame(devtools::member(parameters, "frame"));
    } else if (method == "Page.frameAttached") {
        if (!frameId.empty())
            put(m_frames, frameId, unreported);
    } else if (method == "Page.frameDetached") {
        if (frameId.empty())
            return;
        // In a swap the frame lives on in another process. It stays listed as unreported, which
        // holds `known` false until its new script speaks.
        if (devtools::text(parameters, "reason") == "swap")
            put(m_frames, frameId, unreported);
        else
            m_frames.erase(frameId);
        forgetContextsOf(frameId);
    } else if (method == "Runtime.executionContextCreated") {
        const json& context = devtools::member(parameters, "context");
        const json& id = devtools::member(context, "id");
        const std::string owner = devtools::text(devtools::member(context, "auxData"), "frameId");
        if (devtools::text(context, "name") != "PlenixActivity" || !id.is_number() || owner.empty())
            return;
        put(m_contexts, id.dump(), owner);
        // Added only when absent, so a report already received is not overwritten.
        if (!m_frames.contains(owner))
            put(m_frames, owner, unreported);
    } else if (method == "Runtime.executionContextDestroyed") {
        const auto found = contextId.is_number() ? m_contexts.find(contextId.dump()) : m_contexts.end();
        if (found == m_contexts.end())
            return;
        // Must come before the erase, as `put` receives a reference to text stored in the entry
        // being erased.
        put(m_frames, found->second, unreported);
        m_contexts.erase(found);
    } else if (method == "Runtime.executionContextsCleared") {
        m_contexts.clear();
        for (auto& frame : m_frames)
            frame.second = unreported;
    } else if (method == "Runtime.bindingCalled") {
        bindingCalled(parameters);
    } else if (method == "WebAudio.contextCreated" || method == "WebAudio.contextChanged") {
        const json& context = devtools::member(parameters, "context");
        const std::string id = devtools::text(context, "contextId");
        const std::string state = devtools::text(context, "contextState");
        // Whatever is neither suspended nor closed counts as running, which errs towards
        // protecting the page.
        if (!id.empty())
            put(m_audioContexts, id, state != "suspended" && state != "closed");
    } else if (method == "WebAudio.contextWillBeDestroyed") {
        m_audioContexts.erase(devtools::text(parameters, "contextId"));
    } else if (method == "Media.playerCreated") {
        const std::string id = devtools::text(devtools::member(parameters, "player"), "playerId");
        // A new player counts as playing until a pause, end or destroy event says otherwise.
        if (!id.empty())
            put(m_players, id, true);
    } else if (method == "Media.playersCreated") {
        const json& players = devtools::member(parameters, "players");
        if (!players.is_array() || players.size() > maximumEntries) {
            m_unreliable = true;
            return;
        }
        for (const json& player : players) {
            if (player.is_string())
                put(m_players, player.get<std::string>(), true);
        }
    } else if (method == "Media.playerEventsAdded") {
        playerEvents(parameters);
    }
}

void PageActivityObserver::bindingCalled(const json& parameters)
{
    const json& contextId = devtools::member(parameters, "executionContextId");
    if (devtools::text(parameters, "name") != "plenixActivity" || !contextId.is_number())
        return;
    const auto context = m_contexts.find(contextId.dump());
    const std::string payload = devtools::text(parameters, "payload");
    // Three bits fit in one digit from 0 to 7. Anything else, or a report from a forgotten
    // context, is ignored.
    if (context == m_contexts.end() || payload.size() != 1 || payload[0] < '0' || payload[0] > '7')
        return;
    const int report = payload[0] - '0';
    put(m_frames, context->second, report);
    // Only ever set here. A later report without the bit, say from a fresh child document, does
    // not take back an earlier edit.
    if (report & editedBit)
        m_edited = true;
}

void PageActivityObserver::playerEvents(const json& parameters)
{
    const std::string player = devtools::text(parameters, "playerId");
    const json& events = devtools::member(parameters, "events");
    if (player.empty())
        return;
    if (!events.is_array() || events.size() > maximumEntries) {
        m_unreliable = true;
        return;
    }
    for (const json& entry : events) {
        const json& value = devtools::member(entry, "value");
        if (!value.is_string())
            continue;
        // Each value is JSON text inside JSON. With exceptions off, malformed text gives a
        // discarded value instead of a throw.
        const json parsed = json::parse(value.get<std::string>(), nullptr, /*allow_exceptions=*/false);
        const std::string name = devtools::text(parsed, "event");
        if (name == "kWebMediaPlayerDestroyed") {
            m_players.erase(player);
        } else if (name == "kPause" || name == "kEnded") {
            // A pause for an unlisted player adds no entry, whereas a play does. Events apply in
            // order, so play followed by pause leaves the player idle.
            if (const auto found = m_players.find(player); found != m_players.end())
                found->second = false;
        } else if (name == "kPlay") {
            put(m_players, player, true);
        }
    }
}

} // namespace plenix::native
