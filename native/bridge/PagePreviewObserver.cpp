/*
 * Follows one page over DevTools to learn when it paints or changes. attach() registers the
 * observer, asks for the frame tree and installs the script; answers then arrive through
 * methodResult() and event(). observeMainFrame() takes the current document's loader id from them,
 * and lifecycleEvent() counts paints for that loader alone. beginDocument() has to come before a
 * new document's events, since it retires the old loader and paint flags. close() clears the
 * callback, which both handlers check.
 */
#include "native/bridge/PagePreviewObserver.h"

#include "native/bridge/DevToolsJson.h"

namespace plenix::native {

using nlohmann::json;

namespace {

constexpr std::size_t maximumBytes = 32'768;

// The flag on globalThis keeps a second run in the same document from installing twice. Listeners
// use the capture phase because load events of images and other subresources do not bubble.
// Changes at 0, 100 and 200 ms give one call at about 250 ms.
constexpr const char* script = R"js((() => {
  if (window !== window.top || globalThis.plenixPreviewObserved) return;
  globalThis.plenixPreviewObserved = true;
  let pending = false;
  const trigger = () => {
    if (pending) return;
    pending = true;
    setTimeout(() => { pending = false; globalThis.plenixPreviewChanged('changed'); }, 250);
  };
  new MutationObserver(trigger).observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
  for (const event of ['load', 'pageshow', 'animationend', 'transitionend']) addEventListener(event, trigger, true);
  if (document.fonts) document.fonts.addEventListener('loadingdone', trigger);
})())js";

} // namespace

std::string PageURLWithoutFragment(const std::string& address)
{
    return address.substr(0, address.find('#'));
}

const char* PagePreviewObserver::previewScript()
{
    return script;
}

std::shared_ptr<PagePreviewObserver>
PagePreviewObserver::create(std::shared_ptr<engine::windowless::DevToolsSequence> sequence, Changed changed)
{
    return std::shared_ptr<PagePreviewObserver>(new PagePreviewObserver(std::move(sequence), std::move(changed)));
}

PagePreviewObserver::PagePreviewObserver(std::shared_ptr<engine::windowless::DevToolsSequence> sequence,
    Changed changed)
    : m_changed(std::move(changed))
    , m_sequence(std::move(sequence))
{
}

void PagePreviewObserver::attach(engine::windowless::WindowlessBrowser& browser)
{
    engine::windowless::DevToolsChannel& channel = browser.devTools();
    m_registration = channel.observe(weak_from_this());
    const auto send = [&](const char* method, const json& parameters) {
        const std::int32_t id = m_sequence->take();
        // A refused command only means fewer refreshes; the page itself is unaffected.
        (void)channel.send(id, method, devtools::jsonText(parameters));
        return id;
    };
    send("Page.enable", json::object());
    // Covers a document that loaded before attach(), whose navigation event has already passed;
    // methodResult() recognises the answer by this id.
    m_frameTreeRequest = send("Page.getFrameTree", json::object());
    send("Page.setLifecycleEventsEnabled", {{"enabled", true}});
    send("Runtime.enable", json::object());
    // Sent before the script, which may run at once and calls this binding. Both must name the
    // same world, or the script would not find it.
    send("Runtime.addBinding", {{"name", "plenixPreviewChanged"}, {"executionContextName", "PlenixPreview"}});
    send("Page.addScriptToEvaluateOnNewDocument",
        {{"source", script}, {"worldName", "PlenixPreview"}, {"runImmediately", true}});
}

void PagePreviewObserver::close()
{
    m_changed = nullptr;
    m_registration.reset();
}

void PagePreviewObserver::beginDocument(const std::string& address)
{
    // With loader A current, the first call remembers A and clears the current id; a second call
    // before any frame arrives must not overwrite A with nothing.
    if (!m_loaderId.empty())
        m_previousLoaderId = m_loaderId;
    m_waitsForContentfulPaint = false;
    m_documentAddress = PageURLWithoutFragment(address);
    m_loaderId.clear();
    m_firstPaint = false;
    m_firstContentfulPaint = false;
}

void PagePreviewObserver::observeMainFrame(const json& frame)
{
    if (!frame.is_object() || frame.contains("parentId"))
        return;
    const std::string url = devtools::text(frame, "url");
    const json& loader = devtools::member(frame, "loaderId");
    const std::optional<std::string> loaderId =
        loader.is_string() ? std::optional(loader.get<std::string>()) : std::nullopt;
    if (!m_documentAddress.empty() && m_documentAddress != url)
        return;
    // A late report of the document just left must not pass for the new one, which the address
    // cannot tell apart after a reload.
    if (loaderId.value_or(std::string()) == m_previousLoaderId && !m_previousLoaderId.empty())
        return;
    // The same document reported again keeps the paint flags it has earned.
    if (loaderId && *loaderId == m_loaderId)
        return;
    m_mainFrameId = devtools::text(frame, "id");
    // A blank page gets an empty loader id, and lifecycleEvent() ignores paints while the id is
    // empty.
    m_loaderId = url.empty() || url.starts_with("about:blank") ? std::string() : loaderId.value_or(std::string());
    m_firstPaint = false;
    m_firstContentfulPaint = false;
}

void PagePreviewObserver::methodResult(std::int32_t id, bool success, std::string_view result)
{
    // If the main frame is already known, this answer may be older than the report that set it, so
    // it is dropped.
    if (id == 0 || id != m_frameTreeRequest || !success || !m_changed || !m_mainFrameId.empty())
        return;
    const std::optional<json> answer = devtools::parseObject(result, maximumBytes);
    if (!answer)
        return;
    const json& tree = devtools::member(*answer, "frameTree");
    if (tree.is_object())
        observeMainFrame(devtools::member(tree, "frame"));
}

void PagePreviewObserver::event(std::string_view method, std::string_view parameters)
{
    if (!m_changed
        || (method != "Runtime.bindingCalled" && method != "Page.frameNavigated" && method != "Page.lifecycleEvent"))
        return;
    const std::optional<json> object = devtools::parseObject(parameters, maximumBytes);
    if (!object)
        return;
    if (method == "Page.frameNavigated") {
        observeMainFrame(devtools::member(*object, "frame"));
    } else if (method == "Page.lifecycleEvent") {
        lifecycleEvent(*object);
    } else if (devtools::text(*object, "name") == "plenixPreviewChanged"
        && devtools::text(*object, "payload") == "changed") {
        m_changed();
    }
}

void PagePreviewObserver::lifecycleEvent(const json& parameters)
{
    if (m_loaderId.empty() || devtools::text(parameters, "frameId") != m_mainFrameId
        || devtools::text(parameters, "loaderId") != m_loaderId)
        return;
    const bool before = painted();
    const std::string name = devtools::text(parameters, "name");
    if (name == "firstPaint") {
        m_firstPaint = true;
    } else if (name == "firstContentfulPaint") {
        m_firstPaint = true;
        m_firstContentfulPaint = true;
    }
    // Fires on the step from unpainted to painted: without waiting, firstPaint calls the owner and
    // a later firstContentfulPaint does not; while waiting, firstPaint alone stays silent.
    if (!before && painted() && m_changed)
        m_changed();
}

} // namespace plenix::native
