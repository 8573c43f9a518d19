/*
 * Carries out website-data, cookie and password-import operations by calling the runtime's C
 * function table and turning the JSON replies into typed results. Each operation checks the
 * context and its arguments, then hands a heap-allocated request to the framework through
 * exchange. The reply comes back through websiteDataCallback, which frees the request and posts
 * the outcome to the main executor, where a decoder runs and calls the completion. A refusal
 * before the framework call runs the completion at once, inside the caller's own call, so callers
 * must cope with both timings. The JSON readers and writers share strict field helpers, and one
 * bad entry rejects the whole document.
 */
#include "sdk/services/ChromiumWebsiteData.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "sdk/core/JsonFields.h"
#include "sdk/core/MainThreadCheck.h"
#include "sdk/core/URLText.h"
#include "sdk/core/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace plenix::sdk {

using nlohmann::json;

namespace {

constexpr const char* privateMessage = "Website data controls are unavailable in private contexts.";

using ValueContinuation = std::function<void(std::expected<std::string, ChromiumError>)>;

// One pending reply. The framework holds the only reference from its call
// until its callback, which finishes the request and frees it.
struct WebsiteDataValueRequest {
    // Moved out by finish, so a request can answer only once.
    ValueContinuation continuation;
    // Not owned. Only the address is kept while the framework works, so the executor must outlive
    // the reply.
    platform::Executor* mainExecutor = nullptr;

    // An error wins over a value when both are present. An empty but present value still counts as
    // success, and only the lack of both texts becomes the empty-response error. The outcome is
    // posted with its own copies because the request is destroyed as soon as the callback returns.
    void finish(const std::optional<std::string>& value, const std::optional<std::string>& error)
    {
        std::expected<std::string, ChromiumError> outcome;
        if (error)
            outcome = std::unexpected(ChromiumError::operationFailed(*error));
        else if (value)
            outcome = *value;
        else
            outcome =
                std::unexpected(ChromiumError::operationFailed("Chromium returned an empty website-data response."));
        mainExecutor->post(
            [continuation = std::move(continuation), outcome = std::move(outcome)] { continuation(outcome); });
    }
};

// Texts go to the framework as C strings, which end at the first NUL. Without this check "a.com"
// followed by a NUL and "x" would reach it as plain "a.com", a different target from the one the
// caller named.
bool holdsNUL(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// The checks every operation opens with; nothing when they pass. The thread
// is checked in every build: the framework is handed texts of this call.
std::optional<ChromiumError> openingFailure(const ChromiumContext& context)
{
    // Must precede the reads of the context and runtime state below, which are made without a
    // lock.
    QVK_REQUIRE_MAIN_THREAD();
    if (!context.runtime().isReady() || context.isClosed() || context.isClosing())
        return ChromiumError::notReady();
    // Any private window key refuses the operation, whichever one it is. This comes after the
    // readiness test, so a closed private context reports not ready instead.
    if (context.privateWindowKey())
        return ChromiumError::operationFailed(privateMessage);
    return std::nullopt;
}

// Hands a new request to `invoke`, which passes it to the framework with the
// callback. The framework may answer inside the call.
template <class Invoke>
void exchange(ChromiumContext& context, Invoke invoke, ValueContinuation continuation)
{
    // The executor is taken here, while the context is known to be alive; the reply path never
    // touches the context again.
    auto request = std::make_unique<WebsiteDataValueRequest>(
        WebsiteDataValueRequest {std::move(continuation), &context.runtime().mainExecutor()});
    // Ownership passes to the framework with release. The callback must come exactly once for each
    // request: a second one would use freed memory, and none at all would leave the request and
    // its completion unreleased. Since invoke runs before this function returns, callers may let
    // it capture their locals by reference.
    invoke(context.handle(), static_cast<void*>(request.release()), &websiteDataCallback);
}

// Reads a reply with `decode` on success, or passes the error on.
template <class T, class Decode>
ValueContinuation reading(ChromiumCompletion<T> completion, Decode decode)
{
    // The decoder returns an expected of its own, so it can still turn a successful reply into an
    // error. It is copied into the continuation and must not refer to locals of the operation,
    // which has returned by then.
    return [completion = std::move(completion), decode](std::expected<std::string, ChromiumError> reply) {
        if (!reply)
            return completion(std::unexpected(reply.error()));
        completion(decode(*reply));
    };
}

std::optional<json> parse(std::string_view text)
{
    // With exceptions off, malformed text yields a discarded value instead of a throw. The text
    // "null" is valid JSON and passes, so the readers check the shape themselves.
    json document = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return std::nullopt;
    return document;
}

// Throws JsonInvalid on a bad shape, so it must run inside decodeWith or a similar catch.
ChromiumCookie decodeCookie(const json& object)
{
    if (!object.is_object())
        throw JsonInvalid {};
    ChromiumCookie cookie;
    cookie.name = stringField(object, "name");
    cookie.value = stringField(object, "value");
    cookie.domain = stringField(object, "domain");
    cookie.path = stringField(object, "path");
    // A cookie without an expiry keeps expires empty. Whole and fractional numbers are both
    // accepted and stored as a double.
    if (const json* expiry = optionalKey(object, "expiry")) {
        if (!expiry->is_number())
            throw JsonInvalid {};
        cookie.expires = expiry->get<double>();
    }
    cookie.secure = boolField(object, "secure");
    cookie.httpOnly = boolField(object, "httpOnly");
    // A word outside the four known ones rejects the cookie; it is not mapped to unspecified.
    const auto sameSite = chromiumCookieSameSite(stringField(object, "sameSite"));
    if (!sameSite)
        throw JsonInvalid {};
    cookie.sameSite = *sameSite;
    return cookie;
}

// Writes the same keys that decodeCookie reads, so the two must change together. A missing expiry
// is written as an explicit null and the key is still present.
json encodeCookie(const ChromiumCookie& cookie)
{
    return json {
        {"name", cookie.name},
        {"value", cookie.value},
        {"domain", cookie.domain},
        {"path", cookie.path},
        {"expiry", cookie.expires ? json(*cookie.expires) : json(nullptr)},
        {"secure", cookie.secure},
        {"httpOnly", cookie.httpOnly},
        {"sameSite", std::string(rawValue(cookie.sameSite))},
    };
}

// Decodes `text` with `read`, which throws JsonInvalid on a bad shape.
template <class T, class Read>
std::optional<T> decodeWith(std::string_view text, Read read)
{
    const auto document = parse(text);
    if (!document)
        return std::nullopt;
    // Both kinds of exception end here: JsonInvalid from the field checks and the library's own
    // from a failed conversion. Callers see one empty result for unreadable text and for a wrong
    // shape alike.
    try {
        return read(*document);
    } catch (const JsonInvalid&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// An empty array is a valid answer and gives an empty list, while a single entry that is not a
// string gives nothing at all.
std::optional<std::vector<std::string>> decodeSites(std::string_view text)
{
    return decodeWith<std::vector<std::string>>(text, [](const json& document) {
        if (!document.is_array())
            throw JsonInvalid {};
        std::vector<std::string> sites;
        for (const json& site : document) {
            if (!site.is_string())
                throw JsonInvalid {};
            sites.push_back(site.get<std::string>());
        }
        return sites;
    });
}

} // namespace

// These words are the JSON form of the setting, used for writing and, through
// chromiumCookieSameSite, for reading. Changing one changes both directions.
std::string_view rawValue(ChromiumCookie::SameSite sameSite)
{
    switch (sameSite) {
    case ChromiumCookie::SameSite::unspecified:
        return "unspecified";
    case ChromiumCookie::SameSite::none:
        return "none";
    case ChromiumCookie::SameSite::lax:
        return "lax";
    case ChromiumCookie::SameSite::strict:
        return "strict";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "unspecified";
}

// Inverts rawValue by trying each case, so the words are spelled in one place. The match is exact:
// "lax" is found, "Lax" is not. A new case must be added to this list as well as to the switch, or
// it could be written but not read back.
std::optional<ChromiumCookie::SameSite> chromiumCookieSameSite(std::string_view text)
{
    for (const auto sameSite : {ChromiumCookie::SameSite::unspecified, ChromiumCookie::SameSite::none,
             ChromiumCookie::SameSite::lax, ChromiumCookie::SameSite::strict})
        if (rawValue(sameSite) == text)
            return sameSite;
    return std::nullopt;
}

// Gives nothing if any cookie is malformed, so a partial list is never returned. The skipped
// number comes from the reply itself and does not count cookies dropped here.
std::optional<ChromiumCookieSnapshot> decodeCookieSnapshot(std::string_view text)
{
    return decodeWith<ChromiumCookieSnapshot>(text, [](const json& document) {
        if (!document.is_object())
            throw JsonInvalid {};
        ChromiumCookieSnapshot snapshot;
        for (const json& cookie : arrayField(document, "cookies"))
            snapshot.cookies.push_back(decodeCookie(cookie));
        snapshot.skipped = int64Field(document, "skipped");
        return snapshot;
    });
}

// All three counts are required; a missing one makes the whole result empty instead of counting as
// zero.
std::optional<ChromiumCookieReplacement> decodeCookieReplacement(std::string_view text)
{
    return decodeWith<ChromiumCookieReplacement>(text, [](const json& document) {
        if (!document.is_object())
            throw JsonInvalid {};
        return ChromiumCookieReplacement {int64Field(document, "deleted"), int64Field(document, "imported"),
            int64Field(document, "rejected")};
    });
}

std::optional<std::string> encodeCookies(const std::vector<ChromiumCookie>& cookies)
{
    // Made an array explicitly so that no cookies are written as "[]"; a default json value would
    // be written as "null".
    json list = json::array();
    for (const auto& cookie : cookies) {
        // The JSON library writes NaN and infinity as null, which is also how encodeCookie writes
        // a missing expiry. Without this check such a cookie would silently lose its expiry.
        if (cookie.expires && !std::isfinite(*cookie.expires))
            return std::nullopt;
        list.push_back(encodeCookie(cookie));
    }
    try {
        return list.dump();
    } catch (const json::exception&) {
        // Texts that are not UTF-8 cannot be written.
        return std::nullopt;
    }
}

// Unlike encodeCookies, this does not fail on bad text: the replace handler puts U+FFFD where
// bytes are not UTF-8. The output is compact, and valid non-ASCII characters stay unescaped.
std::string encodeCookieSnapshot(const ChromiumCookieSnapshot& snapshot)
{
    json cookies = json::array();
    for (const auto& cookie : snapshot.cookies)
        cookies.push_back(encodeCookie(cookie));
    return json {{"cookies", cookies}, {"skipped", snapshot.skipped}}.dump(-1, ' ', false,
        json::error_handler_t::replace);
}

// Counts of 2 deleted, 3 imported and 1 rejected give {"deleted":2,"imported":3,"rejected":1},
// which decodeCookieReplacement reads back.
std::string encodeCookieReplacement(const ChromiumCookieReplacement& replacement)
{
    return json {{"deleted", replacement.deleted}, {"imported", replacement.imported},
        {"rejected", replacement.rejected}}
        .dump();
}

// Parses with exceptions on, unlike parse, so that the library's message reaches the caller.
// Repeated sites are kept, not merged, and the stable sort leaves them in reply order: b with 2, a
// with 1, b with 5 becomes a with 1, b with 2, b with 5.
std::expected<std::vector<ChromiumCookieSite>, ChromiumJSONError> decodeCookieSites(std::string_view text)
{
    std::vector<ChromiumCookieSite> sites;
    try {
        const json document = json::parse(text.begin(), text.end());
        if (!document.is_array())
            return std::unexpected(ChromiumJSONError {"The cookie sites are not a JSON array."});
        for (const json& entry : document) {
            if (!entry.is_object())
                return std::unexpected(ChromiumJSONError {"A cookie site is not a JSON object."});
            sites.push_back({stringField(entry, "site"), int64Field(entry, "count")});
        }
    } catch (const json::exception& error) {
        return std::unexpected(ChromiumJSONError {error.what()});
    } catch (const JsonInvalid&) {
        return std::unexpected(ChromiumJSONError {"A cookie site lacks a text site or a whole count."});
    }
    // Byte order of UTF-8 is code-point order, so capitals come first.
    std::stable_sort(sites.begin(), sites.end(),
        [](const ChromiumCookieSite& a, const ChromiumCookieSite& b) { return a.site < b.site; });
    return sites;
}

void websiteDataCallback(void* context, const char* value, const char* error)
{
    if (context == nullptr)
        return;
    // Copied first, while the framework's texts are still valid.
    std::optional<std::string> valueText;
    // Null and empty are kept apart: a null pointer leaves the optional unset, while "" becomes a
    // set, empty text. finish relies on this to tell a missing reply from an empty one.
    std::optional<std::string> errorText;
    if (value != nullptr)
        valueText = decodeUTF8Lossy(value);
    if (error != nullptr)
        errorText = decodeUTF8Lossy(error);
    QVK_REQUIRE_MAIN_THREAD();
    // Takes back the ownership that exchange released, so the request is freed on return even if
    // finish throws.
    std::unique_ptr<WebsiteDataValueRequest> request(static_cast<WebsiteDataValueRequest*>(context));
    request->finish(valueText, errorText);
}

// Created on first use and shared by all contexts, so lists are decoded one after another.
platform::SerialQueue& cookieSiteDecodingQueue()
{
    static platform::SerialQueue queue("local.plenix.sdk.cookie-sites");
    return queue;
}

void websiteDataSites(ChromiumContext& context, ChromiumCompletion<std::vector<std::string>> completion)
{
    if (auto failure = openingFailure(context))
        return completion(std::unexpected(*failure));
    const auto invoke = context.runtime().api().website_data_list_sites;
    if (invoke == nullptr)
        return completion(std::unexpected(ChromiumError::notReady()));
    // The table entry already takes the handle, request and callback in that order, so it is
    // passed without a wrapping lambda.
    exchange(context, invoke,
        reading(std::move(completion),
            [](const std::string& reply) -> std::expected<std::vector<std::string>, ChromiumError> {
                auto sites = decodeSites(reply);
                if (!sites)
                    return std::unexpected(ChromiumError::operationFailed("Chromium returned invalid website data."));
                // The move is needed because *sites is not a plain local name, and returning it as
                // such would copy the list.
                return std::move(*sites);
            }));
}

void removeWebsiteData(ChromiumContext& context, ChromiumWebsiteDataCategories categories,
    const std::optional<std::string>& domain, const std::optional<ChromiumTime>& modifiedSince,
    ChromiumCompletion<void> completion)
{
    if (auto failure = openingFailure(context))
        return completion(std::unexpected(*failure));
    if (domain && holdsNUL(*domain))
        return completion(std::unexpected(ChromiumError::operationFailed("Choose a valid website-data domain.")));
    const auto invoke = context.runtime().api().website_data_remove;
    if (invoke == nullptr)
        return completion(std::unexpected(ChromiumError::notReady()));
    QVKWebsiteDataRemovalV1 removal {};
    // States the size of the record as compiled here, and must be set after the zero
    // initialisation.
    removal.struct_size = sizeof removal;
    removal.category_mask = categories.rawValue;
    // No domain is sent as null, whereas an empty domain is sent as an empty text. The pointer
    // refers to the caller's string, which lives through the call.
    removal.registrable_domain_utf8 = domain ? domain->c_str() : nullptr;
    // The tick count is passed without conversion, so ChromiumTime has to count in seconds. A time
    // exactly at the epoch also gives 0.0, and all_time is what tells it from no limit: 0 for that
    // time, 1 when none was given.
    removal.modified_since_unix_seconds = modifiedSince ? modifiedSince->time_since_epoch().count() : 0.0;
    removal.all_time = modifiedSince ? 0 : 1;
    // The reply text is ignored, but it still has to be present: finish reports a reply with
    // neither value nor error as a failure, even for a removal.
    exchange(
        context,
        [&](QVKContext* handle, void* request, QVKTextReply reply) { invoke(handle, &removal, request, reply); },
        reading(std::move(completion), [](const std::string&) -> std::expected<void, ChromiumError> { return {}; }));
}

// Joins the site-data and cache categories into one request with no time limit, so both are
// removed by a single call with a single completion.
void removeWebsiteData(ChromiumContext& context, const std::string& site, ChromiumCompletion<void> completion)
{
    removeWebsiteData(context, {ChromiumWebsiteDataCategories::siteData(), ChromiumWebsiteDataCategories::cache()},
        site, std::nullopt, std::move(completion));
}

// Passes no domain and no time, so the request carries a null domain and all_time set to 1.
void clearCache(ChromiumContext& context, ChromiumCompletion<void> completion)
{
    removeWebsiteData(context, ChromiumWebsiteDataCategories::cache(), std::nullopt, std::nullopt,
        std::move(completion));
}

void importPasswords(ChromiumContext& context, const std::string& fileURL,
    ChromiumDataCompletion<ChromiumPasswordImportCounts> completion)
{
    if (auto failure = openingFailure(context))
        return completion(std::unexpected(*failure));
    const auto invoke = context.runtime().api().plenix_import_passwords;
    if (urlScheme(fileURL) != "file" || invoke == nullptr)
        return completion(std::unexpected(ChromiumError::unavailable("Choose a local password CSV.")));
    // May be empty even for a file URL, in which case the framework is given a null path and its
    // reply decides the outcome. Kept in a local so that the pointer stays valid during the call.
    const std::optional<std::string> path = fileURLPath(fileURL);
    exchange(
        context,
        [&](QVKContext* handle, void* request, QVKTextReply reply) {
        invoke(handle, path ? path->c_str() : nullptr, request, reply);
        },
        [completion = std::move(completion)](std::expected<std::string, ChromiumError> reply) {
        if (!reply)
            return completion(std::unexpected(reply.error()));
        // Decoded here and not through reading, because this completion can also carry a
        // ChromiumJSONError. Malformed text keeps the parser's message, while a missing or
        // non-whole count gets the fixed one below.
        try {
            const json document = json::parse(*reply);
            if (!document.is_object())
                return completion(std::unexpected(ChromiumJSONError {"The import counts are not a JSON object."}));
            completion(ChromiumPasswordImportCounts {int64Field(document, "added"), int64Field(document, "existing"),
                int64Field(document, "conflicts"), int64Field(document, "rejected")});
        } catch (const json::exception& error) {
            completion(std::unexpected(ChromiumJSONError {error.what()}));
        } catch (const JsonInvalid&) {
            completion(std::unexpected(
                ChromiumJSONError {"The import counts need whole added, existing, conflicts and rejected numbers."}));
        }
    });
}

void cookies(ChromiumContext& context, const std::string& httpsHost,
    ChromiumCompletion<ChromiumCookieSnapshot> completion)
{
    if (auto failure = openingFailure(context))
        return completion(std::unexpected(*failure));
    const auto invoke = context.runtime().api().cookies_export;
    // An absent table entry gives the same error as a host with a NUL byte.
    if (holdsNUL(httpsHost) || invoke == nullptr)
        return completion(std::unexpected(ChromiumError::operationFailed("Choose a canonical HTTPS host.")));
    exchange(
        context,
        [&](QVKContext* handle, void* request, QVKTextReply reply) {
        invoke(handle, httpsHost.c_str(), request, reply);
        },
        reading(std::move(completion),
            [](const std::string& reply) -> std::expected<ChromiumCookieSnapshot, ChromiumError> {
                auto snapshot = decodeCookieSnapshot(reply);
                if (!snapshot)
                    return std::unexpected(ChromiumError::operationFailed("Chromium returned invalid cookies."));
                return std::move(*snapshot);
            }));
}

void replaceCookies(ChromiumContext& context, const std::vector<ChromiumCookie>& cookies, const std::string& httpsHost,
    ChromiumCompletion<ChromiumCookieReplacement> completion)
{
    if (auto failure = openingFailure(context))
        return completion(std::unexpected(*failure));
    const auto invoke = context.runtime().api().cookies_replace;
    if (holdsNUL(httpsHost) || invoke == nullptr)
        return completion(std::unexpected(ChromiumError::operationFailed("Choose a canonical HTTPS host.")));
    // Encoded before anything is sent, so one cookie with a non-finite expiry or text that is not
    // UTF-8 stops the replacement with no framework call. The text must stay in this local, since
    // the call below passes a pointer into it.
    const auto list = encodeCookies(cookies);
    if (!list)
        return completion(std::unexpected(ChromiumError::operationFailed("Choose valid HTTPS cookies.")));
    exchange(
        context,
        [&](QVKContext* handle, void* request, QVKTextReply reply) {
        invoke(handle, httpsHost.c_str(), list->c_str(), request, reply);
        },
        reading(std::move(completion),
            [](const std::string& reply) -> std::expected<ChromiumCookieReplacement, ChromiumError> {
                auto counts = decodeCookieReplacement(reply);
                if (!counts)
                    return std::unexpected(
                        ChromiumError::operationFailed("Chromium returned an invalid cookie result."));
                return *counts;
            }));
}

void listCookieSites(ChromiumContext& context, ChromiumDataCompletion<std::vector<ChromiumCookieSite>> completion)
{
    if (auto failure = openingFailure(context))
        return completion(std::unexpected(*failure));
    const auto invoke = context.runtime().api().plenix_list_cookie_sites;
    if (invoke == nullptr)
        return completion(
            std::unexpected(ChromiumError::unavailable("This Chromium runtime does not provide cookie site counts.")));
    // Taken now because the continuation runs after this function has returned and holds no
    // reference to the context.
    platform::Executor* mainExecutor = &context.runtime().mainExecutor();
    // The reply hops three times: finish posts it to the main executor, this continuation passes
    // the text to the decoding queue, and the decoded list is posted back. The completion
    // therefore runs through the main executor on success and on a decoding error. The lambda is
    // mutable so the text and completion can be moved along instead of copied.
    exchange(context, invoke,
        [completion = std::move(completion), mainExecutor](std::expected<std::string, ChromiumError> reply) mutable {
        if (!reply)
            return completion(std::unexpected(reply.error()));
        // Decoding and sorting a long list stays off the main thread.
        cookieSiteDecodingQueue().post(
            [text = std::move(*reply), completion = std::move(completion), mainExecutor]() mutable {
            auto sites = decodeCookieSites(text);
            mainExecutor->post([completion = std::move(completion), sites = std::move(sites)] {
                if (!sites)
                    return completion(std::unexpected(sites.error()));
                completion(*sites);
            });
        });
    });
}

// Uses only the site text of the entry; its count is not sent or compared.
void removeCookies(ChromiumContext& context, const ChromiumCookieSite& site, ChromiumCompletion<void> completion)
{
    if (auto failure = openingFailure(context))
        return completion(std::unexpected(*failure));
    const auto invoke = context.runtime().api().plenix_remove_site_cookies;
    // An empty site is refused here so that it never reaches the framework as a removal without a
    // named site.
    if (site.site.empty() || holdsNUL(site.site) || invoke == nullptr)
        return completion(std::unexpected(ChromiumError::unavailable("Site-scoped cookie removal is unavailable.")));
    exchange(
        context,
        [&](QVKContext* handle, void* request, QVKTextReply reply) {
        invoke(handle, site.site.c_str(), request, reply);
        },
        reading(std::move(completion), [](const std::string&) -> std::expected<void, ChromiumError> { return {}; }));
}

} // namespace plenix::sdk
