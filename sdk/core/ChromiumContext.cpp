/*
 * Ties one framework context to the app: it passes the framework's questions to the app's
 * resolvers and closes the context after its pages. Each setter stores a function and then tells
 * the framework, which holds this object as bare user data. close asks the registered pages to
 * close, continueClose waits for them in turn, and release withdraws the callbacks before the
 * handle is given back. A page that stays open leaves the context open too. m_isClosing,
 * m_isClosed and the callers waiting in m_closeTask carry the state between these steps.
 */
#include "sdk/core/ChromiumContext.h"

#include "platform/MainThread.h"
#include "sdk/core/CallbackGuard.h"
#include "sdk/core/MainThreadCheck.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/core/URLText.h"

namespace plenix::sdk {
namespace {

ChromiumContext* contextFrom(void* userData)
{
    return static_cast<ChromiumContext*>(userData);
}

// The functions the framework asks a context through. The context is their
// user data without a reference; release withdraws them before it can go.
std::int32_t permissionResolverEntry(void* userData, std::uint32_t kinds, const char* requestingOrigin,
    const char* embeddingOrigin)
{
    QVK_REQUIRE_MAIN_THREAD();
    // The answer whenever no resolver can be asked.
    const auto ask = static_cast<std::int32_t>(ChromiumPermissionSetting::ask);
    if (userData == nullptr || requestingOrigin == nullptr || embeddingOrigin == nullptr)
        return ask;
    const auto& resolver = contextFrom(userData)->permissionResolver();
    if (!resolver)
        return ask;
    return static_cast<std::int32_t>(
        resolver(ChromiumMediaPermissionKinds {kinds}, std::string(requestingOrigin), std::string(embeddingOrigin)));
}

std::int32_t identityResolverEntry(void* userData, const char* urlText)
{
    QVK_REQUIRE_MAIN_THREAD();
    const auto standard = static_cast<std::int32_t>(ChromiumBrowserIdentity::standard);
    if (userData == nullptr)
        return standard;
    // Text that does not parse gets the standard identity without the resolver being asked.
    const auto url = parseURL(urlText);
    if (!url)
        return standard;
    const auto& resolver = contextFrom(userData)->identityResolver();
    if (!resolver)
        return standard;
    return static_cast<std::int32_t>(resolver(*url));
}

void extensionObserverEntry(void* userData)
{
    QVK_REQUIRE_MAIN_THREAD();
    if (userData == nullptr)
        return;
    // A copy: the observer may replace itself.
    if (auto observer = contextFrom(userData)->onExtensionsChanged())
        observer();
}

} // namespace

// Checks the range before the cast, so an unknown number cannot become a setting without a name: 2
// is accepted, while 3 and -1 give nothing.
std::optional<ChromiumPermissionSetting> chromiumPermissionSetting(std::int32_t rawValue)
{
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return static_cast<ChromiumPermissionSetting>(rawValue);
}

// Accepts 0 to 4 in the same way.
std::optional<ChromiumBrowserIdentity> chromiumBrowserIdentity(std::int32_t rawValue)
{
    if (rawValue < 0 || rawValue > 4)
        return std::nullopt;
    return static_cast<ChromiumBrowserIdentity>(rawValue);
}

ChromiumContext::ChromiumContext(std::shared_ptr<ChromiumRuntime> runtime, QVKContext* handle, std::string profileKey,
    std::optional<std::string> privateWindowKey)
    : m_profileKey(std::move(profileKey))
    , m_privateWindowKey(std::move(privateWindowKey))
    , m_handle(handle)
    , m_runtime(std::move(runtime))
{
}

ChromiumContext::~ChromiumContext() = default;

// The context must be owned by a shared_ptr, because close and release call shared_from_this.
std::shared_ptr<ChromiumContext> ChromiumContext::create(std::shared_ptr<ChromiumRuntime> runtime, QVKContext* handle,
    std::string profileKey, std::optional<std::string> privateWindowKey)
{
    return std::shared_ptr<ChromiumContext>(
        new ChromiumContext(std::move(runtime), handle, std::move(profileKey), std::move(privateWindowKey)));
}

// Passing null withdraws the resolver, which is how release uses the three setters.
void ChromiumContext::setIdentityResolver(IdentityResolver resolver)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_identityResolver = std::move(resolver);
    tellIdentityResolver();
}

void ChromiumContext::setPermissionResolver(PermissionResolver resolver)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_permissionResolver = std::move(resolver);
    tellPermissionResolver();
}

void ChromiumContext::setOnExtensionsChanged(std::function<void()> observer)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_onExtensionsChanged = std::move(observer);
    tellExtensionObserver();
}

// With no resolver the framework gets null for both function and user data, so it keeps no pointer
// to this object. Once the context is closed its handle has been given back and must not be used,
// hence the early return.
void ChromiumContext::tellIdentityResolver()
{
    const auto set = m_runtime->api().context_set_identity_resolver;
    if (m_isClosed || set == nullptr)
        return;
    if (m_identityResolver)
        set(m_handle, this, guarded<&identityResolverEntry>);
    else
        set(m_handle, nullptr, nullptr);
}

void ChromiumContext::tellPermissionResolver()
{
    const auto set = m_runtime->api().context_set_permission_resolver;
    if (m_isClosed || set == nullptr)
        return;
    if (m_permissionResolver)
        set(m_handle, this, guarded<&permissionResolverEntry>);
    else
        set(m_handle, nullptr, nullptr);
}

void ChromiumContext::tellExtensionObserver()
{
    const auto observe = m_runtime->api().extension_observe;
    // Private contexts never observe extensions.
    if (m_isClosed || m_privateWindowKey || observe == nullptr)
        return;
    if (m_onExtensionsChanged)
        observe(m_handle, this, guarded<&extensionObserverEntry>);
    else
        observe(m_handle, nullptr, nullptr);
}

std::expected<std::shared_ptr<ChromiumPage>, ChromiumError>
ChromiumContext::makePage(const std::optional<std::string>& url, ChromiumUUID hostWindowID)
{
    return m_runtime->makePage(url, *this, hostWindowID);
}

// kinds must be a non-empty subset of the resettable ones. One other bit refuses the whole
// request, so microphone together with an unlisted kind resets nothing.
bool ChromiumContext::resetPermission(ChromiumMediaPermissionKinds kinds, const std::string& origin)
{
    PLENIX_ASSERT_MAIN_THREAD();
    constexpr std::uint32_t resettable = ChromiumMediaPermissionKinds::microphone | ChromiumMediaPermissionKinds::camera
        | ChromiumMediaPermissionKinds::windowManagement;
    const auto reset = m_runtime->api().context_reset_permission;
    if (m_isClosed || kinds.rawValue == 0 || (kinds.rawValue & ~resettable) != 0 || reset == nullptr)
        return false;
    return reset(m_handle, origin.c_str(), kinds.rawValue) == 1;
}

// Returns owning copies, so callers can close pages while the runtime's own map changes.
std::vector<std::shared_ptr<ChromiumPage>> ChromiumContext::registeredPages() const
{
    std::vector<std::shared_ptr<ChromiumPage>> result;
    for (const auto& [handle, page] : m_runtime->pages)
        if (page && page->context().get() == this)
            result.push_back(page);
    return result;
}

// The first caller starts the close; those who call while it runs join the list and get the same
// answer. A context that is already closed answers true at once.
void ChromiumContext::close(std::function<void(bool)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_closeTask) {
        m_closeTask->push_back(std::move(completion));
        return;
    }
    if (m_isClosed)
        return completion(true);
    m_isClosing = true;
    // Must be in place before runCloseBody, which reaches finishClose within this call when there
    // are no pages.
    m_closeTask.emplace();
    m_closeTask->push_back(std::move(completion));
    runCloseBody();
}

void ChromiumContext::runCloseBody()
{
    auto pages = registeredPages();
    const auto pageClose = m_runtime->api().page_close;
    // All pages are asked before any is awaited. One that was already closing is not asked again
    // but is still awaited later.
    for (const auto& page : pages) {
        if (page->isClosed() || page->isClosing())
            continue;
        // continueClose takes a page without this mark as one whose close was cancelled.
        page->markClosing();
        if (pageClose != nullptr)
            pageClose(page->handle());
    }
    if (pages.empty()) {
        release();
        return finishClose(true);
    }

    // The walk owns the context and the pages, so both outlive the wait.
    auto walk = std::make_shared<CloseWalk>(CloseWalk {shared_from_this(), std::move(pages)});
    continueClose(walk);
}

// Awaits the collected pages one after another, in their order; a page that
// is no longer closing had its close cancelled before its turn.
void ChromiumContext::continueClose(const std::shared_ptr<CloseWalk>& walk)
{
    while (walk->next < walk->pages.size()) {
        // next moves on before the wait, so the callback resumes with the following page. With
        // pages closed, cancelled and closing, the first is passed over, the second makes the
        // result false, and the third is still awaited before anyone is told.
        const auto& page = walk->pages[walk->next++];
        if (page->isClosed())
            continue;
        if (!page->isClosing()) {
            walk->allClosed = false;
            continue;
        }
        page->waitUntilClosed([walk](bool closed) {
            if (!closed)
                walk->allClosed = false;
            continueClose(walk);
        });
        return;
    }
    ChromiumContext& context = *walk->context;
    // After a refusal only the closing mark is cleared; the resolvers stay set and a later close
    // can start afresh.
    if (walk->allClosed)
        context.release();
    else
        context.m_isClosing = false;
    context.finishClose(walk->allClosed);
}

void ChromiumContext::finishClose(bool closed)
{
    // The list is taken out and reset before anyone is called, so a caller may call close again
    // and start a new round.
    auto callers = std::move(*m_closeTask);
    m_closeTask.reset();
    for (auto& caller : callers)
        if (caller)
            caller(closed);
}

void ChromiumContext::release()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed)
        return;
    // Erasing the map entry below may drop the last other reference, while m_runtime and m_handle
    // are still needed after it.
    const auto keepAlive = shared_from_this();
    // The three withdrawals must come before m_isClosed is set, because the tell functions do
    // nothing on a closed context and the framework would keep a pointer to this object.
    setIdentityResolver(nullptr);
    setPermissionResolver(nullptr);
    setOnExtensionsChanged(nullptr);
    m_isClosed = true;
    m_isClosing = false;
    // The entry is erased only if it is this very context, not another one stored under the same
    // handle.
    if (auto entry = m_runtime->contexts.find(m_handle);
        entry != m_runtime->contexts.end() && entry->second.get() == this)
        m_runtime->contexts.erase(entry);
    if (const auto contextRelease = m_runtime->api().context_release)
        contextRelease(m_handle);
}

// Closes the context with its last page, but only where closesWhenEmpty asks for it; one
// registered page that is not yet closed is enough to keep it open.
void ChromiumContext::pageDidClose()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!closesWhenEmpty)
        return;
    for (const auto& page : registeredPages())
        if (!page->isClosed())
            return;
    // Posted to the main executor instead of called from within the page's own closing; the
    // captured pointer keeps the context alive until it runs.
    m_runtime->mainExecutor().post([context = shared_from_this()] { context->close([](bool) {}); });
}

} // namespace plenix::sdk
