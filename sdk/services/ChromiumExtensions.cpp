/*
 * Wraps the framework's C extension calls in typed completions. An operation validates its
 * runtime, context and arguments, looks up its function pointer, and hands the framework a
 * heap-allocated request through extensionReply. The framework answers through
 * extensionReplyCallback, which takes the request back and posts the outcome to the main executor,
 * where JSON replies are decoded. Failures found before the framework call reach the completion
 * synchronously, within the operation itself, so callers must be ready for both timings.
 * Dismissing a popup is the exception: it has no completion and gives up silently.
 */
#include "sdk/services/ChromiumExtensions.h"

#include "platform/MainThread.h"
#include "sdk/core/JsonFields.h"
#include "sdk/core/MainThreadCheck.h"
#include "sdk/core/URLText.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <memory>

namespace plenix::sdk {

using nlohmann::json;

namespace {

using TextContinuation = std::function<void(std::expected<std::string, ChromiumExtensionFailure>)>;

// One pending reply; the framework holds the only reference until its reply.
struct ExtensionRequest {
    // Moved out by finish(), so a request can deliver only one reply.
    TextContinuation continuation;
    platform::Executor* mainExecutor = nullptr;

    // An error wins over a value if both are given. An empty string still counts as a value, but
    // two null pointers become a failure, even for operations that ignore the value. The texts are
    // copied into `outcome` here, so the framework's pointers need not outlive the callback.
    void finish(const char* value, const char* error)
    {
        std::expected<std::string, ChromiumExtensionFailure> outcome;
        if (error != nullptr)
            outcome = std::unexpected(ChromiumExtensionFailure(ChromiumExtensionError::fromFramework(error)));
        else if (value != nullptr)
            outcome = std::string(value);
        else
            outcome = std::unexpected(ChromiumExtensionFailure(
                ChromiumExtensionError::operationFailed("Chromium returned an empty extension response.")));
        mainExecutor->post(
            [continuation = std::move(continuation), outcome = std::move(outcome)] { continuation(outcome); });
    }
};

// Serves both directions, chromiumExtensionSource from text and rawValue to text, so a new source
// needs just one entry here, and the array size raised.
constexpr std::array<std::pair<ChromiumExtensionSource, std::string_view>, 5> sources {{
    {ChromiumExtensionSource::store, "store"},
    {ChromiumExtensionSource::unpacked, "unpacked"},
    {ChromiumExtensionSource::component, "component"},
    {ChromiumExtensionSource::policy, "policy"},
    {ChromiumExtensionSource::other, "other"},
}};

// The two overloads lift either error type into the failure variant, so early exits can be written
// as completion(failed(...)).
std::unexpected<ChromiumExtensionFailure> failed(ChromiumExtensionError error)
{
    return std::unexpected(ChromiumExtensionFailure(std::move(error)));
}
std::unexpected<ChromiumExtensionFailure> failed(ChromiumError error)
{
    return std::unexpected(ChromiumExtensionFailure(std::move(error)));
}

// The common gate of the operations that take a completion; nullopt means go on. The ownership
// test compares addresses and comes first, so that a context of another runtime is reported as
// such and not as "not ready". Private contexts are refused last, once the context is known to be
// open.
std::optional<ChromiumExtensionFailure> normalContextFailure(const ChromiumRuntime& runtime,
    const ChromiumContext& context)
{
    QVK_REQUIRE_MAIN_THREAD();
    if (&context.runtime() != &runtime)
        return ChromiumExtensionError::operationFailed("The extension context belongs to another runtime.");
    if (!runtime.isReady() || context.isClosed() || context.isClosing())
        return ChromiumError::notReady();
    if (context.privateWindowKey())
        return ChromiumExtensionError::privateContext();
    return std::nullopt;
}

// Identifiers cross into the C interface through c_str(), which ends at the first null character.
// Without this test "abc\0def" would act on the extension "abc".
std::optional<ChromiumExtensionFailure> identifierFailure(std::string_view id)
{
    if (id.find('\0') == std::string_view::npos)
        return std::nullopt;
    return ChromiumExtensionError::operationFailed("An extension identifier cannot contain a null character.");
}

// A page that has begun to close is treated like a closed one, so no new action starts on it.
std::optional<ChromiumExtensionFailure> openPageFailure(const ChromiumPage& page)
{
    if (page.isClosed() || page.isClosing())
        return ChromiumError::closed();
    return std::nullopt;
}

// Hands a new request to `invoke`, which passes it to the framework with the
// reply function.
template <class Invoke>
void extensionReply(ChromiumRuntime& runtime, Invoke invoke, TextContinuation continuation)
{
    // Ownership leaves C++ at release(): from then on the framework must call the reply function
    // exactly once. Without a call the request is never freed and the completion never runs; a
    // second call would use freed memory. `invoke` runs before this function returns, which is why
    // callers may capture their locals by reference in it.
    auto request =
        std::make_unique<ExtensionRequest>(ExtensionRequest {std::move(continuation), &runtime.mainExecutor()});
    invoke(static_cast<void*>(request.release()), &extensionReplyCallback);
}

// Adapts a completion without a result to the text reply: errors pass through unchanged, and
// whatever text came with a success is dropped.
TextContinuation ignoringValue(ChromiumExtensionCompletion<void> completion)
{
    return [completion = std::move(completion)](std::expected<std::string, ChromiumExtensionFailure> reply) {
        if (!reply)
            return completion(std::unexpected(reply.error()));
        completion({});
    };
}

const ChromiumExtensionError invalidData =
    ChromiumExtensionError::operationFailed("Chromium returned invalid extension data.");

// Throws on an item that is not a string instead of skipping it, so a malformed permission or
// origin list is not mistaken for a shorter one.
std::vector<std::string> stringList(const json& object, const char* key)
{
    std::vector<std::string> list;
    for (const json& item : arrayField(object, key)) {
        if (!item.is_string())
            throw JsonInvalid {};
        list.push_back(item.get<std::string>());
    }
    return list;
}

// Throws JsonInvalid on malformed input, so it must be called under the catch in decodeExtensions.
ChromiumExtension decodeExtension(const json& object)
{
    if (!object.is_object())
        throw JsonInvalid {};
    ChromiumExtension extension;
    extension.id = stringField(object, "id");
    extension.name = stringField(object, "name");
    extension.version = stringField(object, "version");
    extension.enabled = boolField(object, "enabled");
    // A source name missing from the table is tolerated and becomes `other`, so a new kind of
    // source does not make the whole list undecodable.
    extension.source = chromiumExtensionSource(stringField(object, "source")).value_or(ChromiumExtensionSource::other);
    // Needs `source` to be set already. The framework's flag is narrowed, never widened: a
    // "policy" or "component" extension reported as manageable still ends up false, and so does
    // one with an unknown source.
    extension.userManageable = boolField(object, "userManageable")
        && (extension.source == ChromiumExtensionSource::store
            || extension.source == ChromiumExtensionSource::unpacked);
    // The range passed is that of uint32_t, to match the narrowing cast.
    extension.disableReasons = static_cast<std::uint32_t>(
        jsonInteger(requiredKey(object, "disableReasons"), 0, std::numeric_limits<std::uint32_t>::max()));
    extension.hasAction = boolField(object, "hasAction");
    extension.path = stringField(object, "path");
    extension.requestedOrigins = stringList(object, "requestedOrigins");
    extension.allowedOrigins = stringList(object, "allowedOrigins");
    extension.deniedPermissions = stringList(object, "deniedPermissions");
    return extension;
}

} // namespace

std::optional<ChromiumExtensionSource> chromiumExtensionSource(std::string_view text)
{
    for (const auto& [source, raw] : sources)
        if (raw == text)
            return source;
    return std::nullopt;
}

// The fallback covers an enum value outside the table, for example one produced by a cast.
std::string_view rawValue(ChromiumExtensionSource source)
{
    for (const auto& [known, raw] : sources)
        if (known == source)
            return raw;
    return "other";
}

std::optional<std::vector<ChromiumExtension>> decodeExtensions(std::string_view text)
{
    // With exceptions off, a syntax error gives a discarded value, which is tested on the next
    // line.
    const json document = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_array())
        return std::nullopt;
    std::vector<ChromiumExtension> extensions;
    // All or nothing: one malformed entry discards the whole list, so callers never see a partial
    // one.
    try {
        for (const json& object : document)
            extensions.push_back(decodeExtension(object));
    } catch (const JsonInvalid&) {
        return std::nullopt;
    }
    return extensions;
}

// Writes the keys that decodeExtension reads, so the two must change together. A single object is
// written, while decodeExtensions expects an array of them.
std::string encodeExtension(const ChromiumExtension& extension)
{
    // ordered_json keeps the insertion order, so the order of the assignments below is the order
    // in the output.
    nlohmann::ordered_json object;
    object["id"] = extension.id;
    object["name"] = extension.name;
    object["version"] = extension.version;
    object["enabled"] = extension.enabled;
    object["source"] = std::string(rawValue(extension.source));
    object["userManageable"] = extension.userManageable;
    object["disableReasons"] = extension.disableReasons;
    object["hasAction"] = extension.hasAction;
    object["path"] = extension.path;
    object["requestedOrigins"] = extension.requestedOrigins;
    object["allowedOrigins"] = extension.allowedOrigins;
    object["deniedPermissions"] = extension.deniedPermissions;
    // Invalid UTF-8 in a name or path becomes the replacement character; the default handler would
    // throw.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Sorts the framework's plain text into error kinds by its wording, so a changed wording silently
// falls through to operationFailed. The first test needs the exact sentence, the others only a
// fragment. The surface and general errors keep the original text, while the other two are
// replaced by fixed sentences in description().
ChromiumExtensionError ChromiumExtensionError::fromFramework(std::string_view text)
{
    if (text == "Extensions are unavailable in private contexts.")
        return privateContext();
    if (text.find("ExtensionInstallSiteAccessOptions") != std::string_view::npos)
        return hostPermissionWithholdingRequired();
    if (text.find("popups are not supported") != std::string_view::npos
        || text.find("side panels are not supported") != std::string_view::npos)
        return unsupportedSurface(std::string(text));
    return operationFailed(std::string(text));
}

std::string ChromiumExtensionError::description() const
{
    struct Describe {
        std::string operator()(const UnsupportedSurface& error) const { return error.message; }
        std::string operator()(const OperationFailed& error) const { return error.message; }
        std::string operator()(const PrivateContext&) const
        {
            return "Extensions are unavailable in private Chromium contexts.";
        }
        std::string operator()(const HostPermissionWithholdingRequired&) const
        {
            return "Extension installation requires Chromium host-permission withholding.";
        }
    };
    // std::visit needs an overload for each alternative, so a new error kind does not compile
    // until Describe handles it.
    return std::visit(Describe {}, m_value);
}

std::string description(const ChromiumExtensionFailure& failure)
{
    // One generic lambda serves each alternative, which therefore must offer description().
    return std::visit([](const auto& error) { return error.description(); }, failure);
}

// The C entry point that ends what extensionReply began. It must run on the main thread.
void extensionReplyCallback(void* userData, const char* value, const char* error)
{
    QVK_REQUIRE_MAIN_THREAD();
    if (userData == nullptr)
        return;
    // Takes ownership back, so the request is freed on return; the continuation has by then been
    // moved into the posted task.
    std::unique_ptr<ExtensionRequest> request(static_cast<ExtensionRequest*>(userData));
    request->finish(value, error);
}

void installedExtensions(ChromiumRuntime& runtime, ChromiumContext& context,
    ChromiumExtensionCompletion<std::vector<ChromiumExtension>> completion)
{
    // The completion is still whole in these early exits, because it is moved only when the reply
    // handler is built further down.
    if (auto failure = normalContextFailure(runtime, context))
        return completion(std::unexpected(*failure));
    // A null entry means the loaded framework does not provide the function, reported as "not
    // ready" rather than called.
    const auto invoke = runtime.api().extension_list;
    if (invoke == nullptr)
        return completion(failed(ChromiumError::notReady()));
    QVKContext* handle = context.handle();
    extensionReply(
        runtime, [&](void* request, QVKTextReply reply) { invoke(handle, request, reply); },
        [completion = std::move(completion)](std::expected<std::string, ChromiumExtensionFailure> reply) {
        if (!reply)
            return completion(std::unexpected(reply.error()));
        // A reply that arrived but does not decode becomes invalidData, which keeps it distinct
        // from an error sent by the framework.
        auto extensions = decodeExtensions(*reply);
        if (!extensions)
            return completion(failed(invalidData));
        completion(std::move(*extensions));
        });
}

void installUnpackedExtension(ChromiumRuntime& runtime, const std::string& directoryURL, ChromiumContext& context,
    ChromiumExtensionCompletion<std::string> completion)
{
    if (auto failure = normalContextFailure(runtime, context))
        return completion(std::unexpected(*failure));
    // The path goes to the framework as a C string, so a null character would cut it short and
    // could name another directory. A relative path is refused because its meaning would depend on
    // the working directory.
    const std::optional<std::string> path = fileURLPath(directoryURL);
    if (!path || !path->starts_with('/') || path->find('\0') != std::string::npos)
        return completion(failed(
            ChromiumExtensionError::operationFailed("The extension source directory must be an absolute file URL.")));
    const auto invoke = runtime.api().extension_install_unpacked;
    if (invoke == nullptr)
        return completion(failed(ChromiumError::notReady()));
    QVKContext* handle = context.handle();
    // `path` is local to this function, so its c_str() pointer is valid only during the call.
    extensionReply(
        runtime, [&](void* request, QVKTextReply reply) { invoke(handle, path->c_str(), request, reply); },
        [completion = std::move(completion)](std::expected<std::string, ChromiumExtensionFailure> reply) {
        if (!reply)
            return completion(std::unexpected(reply.error()));
        const json document = json::parse(*reply, nullptr, /*allow_exceptions=*/false);
        // The object test is repeated before `id` is read, so a reply such as [] never reaches the
        // dereference. {"id":"abc"} completes with "abc"; {"id":5} is invalid data.
        const auto id = document.is_object() ? document.find("id") : document.end();
        if (!document.is_object() || id == document.end() || !id->is_string())
            return completion(failed(invalidData));
        completion(id->get<std::string>());
        });
}

// Switches the whole extension on or off; the overload with siteURL changes its access to one
// site.
void setExtension(ChromiumRuntime& runtime, const std::string& id, bool enabled, ChromiumContext& context,
    ChromiumExtensionCompletion<void> completion)
{
    if (auto failure = normalContextFailure(runtime, context))
        return completion(std::unexpected(*failure));
    if (auto failure = identifierFailure(id))
        return completion(std::unexpected(*failure));
    const auto invoke = runtime.api().extension_set_enabled;
    if (invoke == nullptr)
        return completion(failed(ChromiumError::notReady()));
    QVKContext* handle = context.handle();
    extensionReply(
        runtime,
        [&](void* request, QVKTextReply reply) { invoke(handle, id.c_str(), enabled ? 1 : 0, request, reply); },
        ignoringValue(std::move(completion)));
}

// Success means only that the framework replied without an error; the reply text is not inspected.
void removeExtension(ChromiumRuntime& runtime, const std::string& id, ChromiumContext& context,
    ChromiumExtensionCompletion<void> completion)
{
    if (auto failure = normalContextFailure(runtime, context))
        return completion(std::unexpected(*failure));
    if (auto failure = identifierFailure(id))
        return completion(std::unexpected(*failure));
    const auto invoke = runtime.api().extension_remove;
    if (invoke == nullptr)
        return completion(failed(ChromiumError::notReady()));
    QVKContext* handle = context.handle();
    extensionReply(
        runtime, [&](void* request, QVKTextReply reply) { invoke(handle, id.c_str(), request, reply); },
        ignoringValue(std::move(completion)));
}

void setExtension(ChromiumRuntime& runtime, const std::string& id, const std::string& siteURL, bool allowed,
    ChromiumContext& context, ChromiumExtensionCompletion<void> completion)
{
    if (auto failure = normalContextFailure(runtime, context))
        return completion(std::unexpected(*failure));
    if (auto failure = identifierFailure(id))
        return completion(std::unexpected(*failure));
    // The scheme is taken only from a text that parses; otherwise it stays empty and fails the
    // next test. The URL is then passed on unchanged, not reduced to its origin.
    const std::string scheme = parseURL(siteURL) ? urlScheme(siteURL) : std::string();
    if (scheme != "http" && scheme != "https")
        return completion(failed(ChromiumExtensionError::operationFailed("Site access requires an HTTP(S) URL.")));
    const auto invoke = runtime.api().extension_set_site_access;
    if (invoke == nullptr)
        return completion(failed(ChromiumError::notReady()));
    QVKContext* handle = context.handle();
    extensionReply(
        runtime,
        [&](void* request, QVKTextReply reply) {
        invoke(handle, id.c_str(), siteURL.c_str(), allowed ? 1 : 0, request, reply);
        },
        ignoringValue(std::move(completion)));
}

void performExtensionAction(ChromiumRuntime& runtime, const std::string& id, ChromiumPage& page, void* anchorView,
    ChromiumExtensionSurface surface, ChromiumExtensionCompletion<void> completion)
{
    // The context comes from the page here, so it must be checked before it is dereferenced. A
    // page without one is reported as closed.
    if (!page.context())
        return completion(failed(ChromiumError::closed()));
    ChromiumContext& context = *page.context();
    if (auto failure = normalContextFailure(runtime, context))
        return completion(std::unexpected(*failure));
    if (auto failure = identifierFailure(id))
        return completion(std::unexpected(*failure));
    if (auto failure = openPageFailure(page))
        return completion(std::unexpected(*failure));
    // Both functions share one signature, so the surface only picks the pointer. A value other
    // than `action` selects the options function.
    const auto invoke = surface == ChromiumExtensionSurface::action ? runtime.api().plenix_extension_action
                                                                    : runtime.api().plenix_extension_options;
    if (invoke == nullptr)
        return completion(failed(ChromiumError::notReady()));
    // `anchorView` is handed on untouched, with no null test of its own.
    QVKContext* contextHandle = context.handle();
    QVKPage* pageHandle = page.handle();
    extensionReply(
        runtime,
        [&](void* request, QVKTextReply reply) {
        invoke(contextHandle, pageHandle, id.c_str(), anchorView, request, reply);
        },
        ignoringValue(std::move(completion)));
}

// Takes the context from the caller and has no anchor view, and it uses a separate framework
// function.
void performExtensionAction(ChromiumRuntime& runtime, const std::string& id, ChromiumPage& page,
    ChromiumContext& context, ChromiumExtensionCompletion<void> completion)
{
    if (auto failure = normalContextFailure(runtime, context))
        return completion(std::unexpected(*failure));
    if (auto failure = identifierFailure(id))
        return completion(std::unexpected(*failure));
    if (auto failure = openPageFailure(page))
        return completion(std::unexpected(*failure));
    // Compares addresses, so a page without a context fails too. It follows the closed test, so
    // that a closed page is reported as closed and not as belonging elsewhere.
    if (page.context().get() != &context)
        return completion(failed(
            ChromiumExtensionError::operationFailed("The extension action page does not belong to this context.")));
    const auto invoke = runtime.api().extension_perform_action;
    if (invoke == nullptr)
        return completion(failed(ChromiumError::notReady()));
    QVKContext* contextHandle = context.handle();
    QVKPage* pageHandle = page.handle();
    extensionReply(
        runtime,
        [&](void* request, QVKTextReply reply) { invoke(contextHandle, pageHandle, id.c_str(), request, reply); },
        ignoringValue(std::move(completion)));
}

void dismissExtensionPopup(ChromiumRuntime& runtime, ChromiumPage& page)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Unlike openPageFailure, this lets a page that is still closing through, so its popup can be
    // dismissed during the close. The context is tested before its runtime is read.
    if (!page.context() || &page.context()->runtime() != &runtime || page.isClosed())
        return;
    // A framework without this function leaves the call without effect.
    if (const auto invoke = runtime.api().plenix_dismiss_extension_popup)
        invoke(page.handle());
}

} // namespace plenix::sdk
