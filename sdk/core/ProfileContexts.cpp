// Opening profile contexts and making pages in them.

#include "platform/MainThread.h"
#include "sdk/core/CallbackGuard.h"
#include "sdk/core/MainThreadCheck.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"

namespace plenix::sdk {
namespace {

// The pending reply of one openContext call, handed to the framework as user
// data; the framework side owns it until the reply, which comes exactly once.
struct ContextRequest {
    // Keeps the runtime alive until the reply, even if its other owners let go of it meanwhile.
    std::shared_ptr<ChromiumRuntime> runtime;
    std::string profileKey;
    std::optional<std::string> privateWindowKey;
    // Looked at again when the reply comes, since the caller can give up while the framework is
    // still opening the profile.
    ChromiumCancellation cancellation;
    ChromiumWaitCompletion<std::shared_ptr<ChromiumContext>> continuation;
};

// Keys travel as C strings, so "work\0a" and "work\0b" would both arrive as "work" and two
// distinct keys would name one profile.
bool holdsNUL(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

void contextOpened(std::unique_ptr<ContextRequest> request, std::shared_ptr<ChromiumContext> context)
{
    // A caller that gave up meanwhile gets no context: it is closed again.
    if (request->cancellation.isCancelled()) {
        // The continuation is moved out because the request is freed on return, while close() may
        // finish later. The caller hears of the cancellation only from the close completion,
        // whichever bool it brings.
        auto continuation = std::move(request->continuation);
        context->close(
            [continuation = std::move(continuation)](bool) { continuation(std::unexpected(CancellationError {})); });
        return;
    }
    request->continuation(std::move(context));
}

void contextReply(void* userData, QVKContext* handle, const char* error)
{
    QVK_REQUIRE_MAIN_THREAD();
    if (userData == nullptr)
        return;
    // Taking ownership first means that every return below frees the request.
    std::unique_ptr<ContextRequest> request(static_cast<ContextRequest*>(userData));
    std::optional<std::string> errorText;
    if (error != nullptr)
        errorText = error;

    // The reference stays valid while the request holds its shared_ptr, so the runtime must not be
    // used after the request is moved away at the end.
    ChromiumRuntime& runtime = *request->runtime;
    // The handle decides, not the error text: a null handle fails even without a text, and a text
    // that comes with a handle is ignored.
    if (handle == nullptr)
        return request->continuation(
            std::unexpected(ChromiumError::unavailable(errorText.value_or("Profile initialization failed."))));
    // The runtime can stop being ready between the request and its reply. No ChromiumContext has
    // taken over the handle yet, so it is released directly.
    if (!runtime.isReady()) {
        if (const auto release = runtime.api().context_release)
            release(handle);
        return request->continuation(std::unexpected(ChromiumError::notReady()));
    }
    auto context = ChromiumContext::create(request->runtime, handle, request->profileKey, request->privateWindowKey);
    // Keyed by handle only: a second context under the same handle replaces the first.
    runtime.contexts[handle] = context;
    // The context is registered before the caller hears of it, so both the continuation and the
    // close after a cancellation run with it already in `contexts`.
    contextOpened(std::move(request), std::move(context));
}

} // namespace

// Opening runs in stages: keys are checked at once, then the runtime is awaited, then the
// framework is asked, and contextReply finishes the job. A bad key completes before this returns.
void ChromiumRuntime::openContext(const std::string& profileKey, const std::optional<std::string>& privateWindowKey,
    ChromiumWaitCompletion<std::shared_ptr<ChromiumContext>> completion, ChromiumCancellation cancellation)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto nulBytes = ChromiumError::operationFailed("Chromium profile keys cannot contain NUL bytes.");
    if (holdsNUL(profileKey))
        return completion(std::unexpected(nulBytes));
    if (privateWindowKey) {
        if (holdsNUL(*privateWindowKey))
            return completion(std::unexpected(nulBytes));
        // An ordinary window is expressed by leaving the optional unset, so a key that is present
        // but empty is refused.
        if (privateWindowKey->empty())
            return completion(
                std::unexpected(ChromiumError::operationFailed("A private window requires a nonempty isolation key.")));
    }
    auto self = shared_from_this();
    waitUntilReady(
        [self, profileKey, privateWindowKey, cancellation, completion = std::move(completion)](
            std::expected<void, ReadyWaitError> ready) mutable {
        if (!ready)
            return completion(std::unexpected(ready.error()));
        const auto open = self->m_api.context_open;
        // The state is checked again although the wait succeeded, since the runtime may be
        // stopping by the time this closure runs. The function pointer is read here for the same
        // reason, not before the wait.
        if (!self->m_isReady || self->m_isStopping || open == nullptr)
            return completion(std::unexpected(ChromiumError::notReady()));
        // The completion moves into the request, so it can no longer be called from this closure;
        // every early return has to come before this point.
        auto request = std::make_unique<ContextRequest>(
            ContextRequest {self, profileKey, privateWindowKey, cancellation, std::move(completion)});
        const std::string isolationKey = privateWindowKey.value_or("");
        open(profileKey.c_str(), isolationKey.c_str(), request.release(), guarded<&contextReply>);
        },
        cancellation);
}

// Keeps one ChromiumPage for each handle. If the handle is already registered, that page is
// returned and the context and window passed in are ignored.
std::expected<std::shared_ptr<ChromiumPage>, ChromiumError> ChromiumRuntime::wrap(QVKPage* handle,
    std::shared_ptr<ChromiumContext> context, ChromiumUUID hostWindowID)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (auto registered = pages.find(handle); registered != pages.end())
        return registered->second;
    void* view = m_api.page_view != nullptr ? m_api.page_view(handle) : nullptr;
    // Fails before anything is registered, so the handle is still the caller's to dispose of.
    if (view == nullptr)
        return std::unexpected(ChromiumError::unavailable("Chromium did not provide a native page view."));
    auto page = ChromiumPage::create(shared_from_this(), handle, std::move(context), hostWindowID, view);
    pages.emplace(handle, page);
    return page;
}

std::expected<std::shared_ptr<ChromiumPage>, ChromiumError>
ChromiumRuntime::makePage(const std::optional<std::string>& url, ChromiumContext& context, ChromiumUUID hostWindowID)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_isReady || context.isClosed() || context.isClosing())
        return std::unexpected(ChromiumError::notReady());
    const std::string hostWindowText = hostWindowID.uuidString();
    const std::string urlText = url.value_or("about:blank");
    QVKPage* handle = m_api.page_create != nullptr
        ? m_api.page_create(context.handle(), hostWindowText.c_str(), urlText.c_str())
        : nullptr;
    if (handle == nullptr)
        return std::unexpected(ChromiumError::unavailable("The page could not be created."));
    auto page = wrap(handle, context.shared_from_this(), hostWindowID);
    // The framework page exists already but no ChromiumPage owns it, so it must be retired here or
    // nothing would.
    if (!page)
        retireUnhostedPage(handle);
    return page;
}

// Opens the context, then makes the page in it through the overload above. An error in opening,
// cancellation included, is passed on unchanged.
void ChromiumRuntime::makePage(const std::optional<std::string>& url, const std::string& profileKey,
    const std::optional<std::string>& privateWindowKey, ChromiumUUID hostWindowID,
    ChromiumWaitCompletion<std::shared_ptr<ChromiumPage>> completion, ChromiumCancellation cancellation)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    openContext(
        profileKey, privateWindowKey,
        [self, url, hostWindowID, completion = std::move(completion)](
            std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError> opened) mutable {
        if (!opened)
            return completion(std::unexpected(opened.error()));
        auto context = *opened;
        // Set before the page is made, so the mark is already in place when the context gets its
        // first page.
        context->closesWhenEmpty = true;
        auto page = self->makePage(url, *context, hostWindowID);
        if (page)
            return completion(*page);
        // Without a page the new context has no use, so it is closed first and the page's error is
        // reported once that is done. The error is copied because `page` ends with this closure.
        context->close(
            [completion = std::move(completion), error = page.error()](bool) { completion(std::unexpected(error)); });
        },
        cancellation);
}

} // namespace plenix::sdk
