/*
 * Carries five kinds of framework prompt to the app and the app's answers back: script dialogs,
 * HTTP authentication, file choosers, external protocols and client certificates. Each kind has a
 * small arrival function that calls the shared arrive template, which checks the record, finds the
 * page, builds the request through its make, files it in that kind's registry and calls the app's
 * handler. Answers go the other way: a request method checks that the request is pending and its
 * input is usable, calls the framework entry, and passes the result to settle with the same
 * registry.
 */
#include "sdk/services/ChromiumPrompts.h"

#include "platform/MainThread.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/URLText.h"

#include <algorithm>

namespace plenix::sdk {
namespace {

// A null text becomes an empty string, so the request fields built with it do not distinguish a
// missing text from an empty one.
std::string text(const char* value)
{
    return value != nullptr ? std::string(value) : std::string();
}
// Answers cross to the framework as C strings, which end at the first NUL: "ab\0cd" would arrive
// as "ab". Callers refuse such a value instead of sending a shortened one.
bool holdsNUL(const std::string& value)
{
    return value.find('\0') != std::string::npos;
}

std::optional<std::chrono::system_clock::time_point> unixDate(std::int64_t seconds)
{
    // Zero and negative counts mean that no date is known, so the epoch itself is never reported;
    // 1 is the earliest date that comes through.
    if (seconds < 1)
        return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

// --- Arrival: one procedure for every kind ---

std::shared_ptr<ChromiumPage> requestingPage(ChromiumRuntime& runtime, QVKPage* handle)
{
    const auto found = runtime.pages.find(handle);
    return found != runtime.pages.end() ? found->second : nullptr;
}

// Two refusals are needed because they act at different stages. `refuse` works on the bare handle
// while no request object exists, and `ownRefusal` goes through the finished request's own method,
// so that settle also sees the registry entry. Each path past the null handle check ends in one of
// these or in the handler.
template <class Request, class Record, class Refuse, class Own>
void arrive(ChromiumRuntime& runtime, QVKPage* pageHandle, QVKRequest* handle, const Record* record,
    ChromiumRuntime::Registry<QVKRequest, ChromiumPendingRequest>& registry,
    const std::function<void(const std::shared_ptr<Request>&)>& handler, Refuse refuse, Own ownRefusal)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Without a handle there is nothing to answer, not even with a refusal.
    if (handle == nullptr)
        return;
    // The null test must precede the size test, which reads the record. A record shorter than this
    // build's struct is refused outright, so make and the constructors can read every field
    // without checking sizes; larger ones pass.
    if (pageHandle == nullptr || record == nullptr || record->struct_size < sizeof(Record))
        return refuse(runtime.api(), handle);
    auto page = requestingPage(runtime, pageHandle);
    if (!page)
        return refuse(runtime.api(), handle);
    // The record is the framework's only during this call: make copies it.
    auto request = Request::make(runtime, std::move(page), handle, *record);
    if (!request)
        return refuse(runtime.api(), handle);
    // The entry must exist before the handler runs, as the handler may answer immediately and the
    // answer passes this registry to settle.
    registry[handle] = request;
    // A copy: the handler may replace itself while it runs.
    if (const auto take = handler)
        return take(request);
    // With no handler installed, the request is answered at once rather than left waiting.
    ownRefusal(*request);
}

} // namespace

// --- Script dialogs ---

std::optional<ChromiumJavaScriptDialogRequest::Kind> ChromiumJavaScriptDialogRequest::makeKind(std::uint32_t code)
{
    // The code is unsigned, so the upper bound is the only check needed. It relies on
    // notificationPermission staying the last enumerator and on the values having no gaps; a kind
    // added after it would be refused here until the bound is moved.
    if (code > static_cast<std::uint32_t>(Kind::notificationPermission))
        return std::nullopt;
    return static_cast<Kind>(code);
}

ChromiumJavaScriptDialogRequest::ChromiumJavaScriptDialogRequest(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKJavaScriptDialogRequestV1& record, Kind kind)
    : ChromiumPendingRequest(runtime, std::move(page), handle)
    , id(record.request_id)
    , kind(kind)
    , requestingOrigin(text(record.requesting_origin_utf8))
    , topLevelOrigin(text(record.top_level_origin_utf8))
    , frameProcessID(record.frame_process_id)
    , frameRoutingID(record.frame_routing_id)
    , frameToken(text(record.frame_token_utf8))
    , message(text(record.message_utf8))
    , defaultText(text(record.default_prompt_utf8))
    , isReload(record.is_reload != 0)
{
}

std::shared_ptr<ChromiumJavaScriptDialogRequest> ChromiumJavaScriptDialogRequest::make(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKJavaScriptDialogRequestV1& record)
{
    // An unknown kind gives null, which arrive answers with a refusal instead of showing a dialog
    // of the wrong sort.
    const auto kind = makeKind(record.kind);
    if (!kind)
        return nullptr;
    return std::make_shared<ChromiumJavaScriptDialogRequest>(runtime, std::move(page), handle, record, *kind);
}

// Both answers to a dialog pass through here. A false from the checks before the framework call
// leaves the request pending, so the caller can try again with other text.
bool ChromiumJavaScriptDialogRequest::resolve(bool accept, const std::optional<std::string>& promptText)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isPending())
        return false;
    if (promptText && holdsNUL(*promptText))
        return false;
    const auto call = runtime().api().javascript_dialog_resolve;
    if (call == nullptr)
        return false;
    // An absent prompt text goes out as a null pointer, while an empty one goes out as a pointer
    // to an empty string, so the two stay distinct for the framework.
    return settle(call(handle(), accept ? 1 : 0, promptText ? promptText->c_str() : nullptr),
        runtime().javaScriptDialogs);
}

bool ChromiumJavaScriptDialogRequest::accept(const std::optional<std::string>& promptText)
{
    return resolve(true, promptText);
}

bool ChromiumJavaScriptDialogRequest::cancel()
{
    return resolve(false, std::nullopt);
}

// --- HTTP authentication ---

ChromiumHTTPAuthRequest::ChromiumHTTPAuthRequest(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page,
    QVKRequest* handle, const QVKHTTPAuthRequestV1& record)
    : ChromiumPendingRequest(runtime, std::move(page), handle)
    , id(record.request_id)
    , requestURL(parseURL(record.request_url_utf8))
    , challengerOrigin(text(record.challenger_origin_utf8))
    , topLevelOrigin(text(record.top_level_origin_utf8))
    , scheme(text(record.scheme_utf8))
    , realm(text(record.realm_utf8))
    , documentFrameToken(text(record.document_frame_token_utf8))
    , networkProcessID(record.network_process_id)
    , networkRequestID(record.network_request_id)
    , isProxy(record.is_proxy != 0)
    , firstAttempt(record.first_attempt != 0)
    , primaryMainFrameNavigation(record.primary_main_frame_navigation != 0)
    , navigation(record.navigation != 0)
{
}

std::shared_ptr<ChromiumHTTPAuthRequest> ChromiumHTTPAuthRequest::make(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKHTTPAuthRequestV1& record)
{
    // Nothing in the record leads to a refusal here: a request URL that does not parse still
    // yields a request, with requestURL holding the failed parse result.
    return std::make_shared<ChromiumHTTPAuthRequest>(runtime, std::move(page), handle, record);
}

bool ChromiumHTTPAuthRequest::submit(const std::string& username, const std::string& password)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Credentials containing a NUL are refused before the framework is called, so the challenge
    // stays pending and can be submitted again or cancelled.
    if (!isPending() || holdsNUL(username) || holdsNUL(password))
        return false;
    const auto call = runtime().api().http_auth_resolve;
    if (call == nullptr)
        return false;
    return settle(call(handle(), username.c_str(), password.c_str()), runtime().httpAuthRequests);
}

bool ChromiumHTTPAuthRequest::cancel()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isPending())
        return false;
    // Cancelling has its own framework entry, since http_auth_resolve takes a name and a password
    // and has no accept flag like the one for dialogs.
    const auto call = runtime().api().http_auth_cancel;
    if (call == nullptr)
        return false;
    return settle(call(handle()), runtime().httpAuthRequests);
}

// --- File choosers ---

std::optional<ChromiumFileChooserRequest::Mode> ChromiumFileChooserRequest::makeMode(std::uint32_t code)
{
    // As with the dialog kinds, this bound holds only while save is the last mode and the values
    // run without gaps.
    if (code > static_cast<std::uint32_t>(Mode::save))
        return std::nullopt;
    return static_cast<Mode>(code);
}

namespace {

std::vector<std::string> acceptedTypesOf(const QVKFileChooserRequestV1& record)
{
    std::vector<std::string> types;
    if (record.accepted_types_utf8 == nullptr)
        return types;
    // Null elements are skipped, so the result can be shorter than the count: "image/png", null,
    // ".txt" with a count of 3 gives two types. A null array gives none, whatever the count says.
    for (std::size_t i = 0; i < record.accepted_type_count; ++i)
        if (const char* type = record.accepted_types_utf8[i])
            types.emplace_back(type);
    return types;
}

} // namespace

ChromiumFileChooserRequest::ChromiumFileChooserRequest(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page,
    QVKRequest* handle, const QVKFileChooserRequestV1& record, Mode mode)
    : ChromiumPendingRequest(runtime, std::move(page), handle)
    , id(record.request_id)
    , mode(mode)
    , requestingOrigin(text(record.requesting_origin_utf8))
    , topLevelOrigin(text(record.top_level_origin_utf8))
    , frameProcessID(record.frame_process_id)
    , frameRoutingID(record.frame_routing_id)
    , frameToken(text(record.frame_token_utf8))
    , title(text(record.title_utf8))
    , defaultFilename(text(record.default_filename_utf8))
    , acceptedTypes(acceptedTypesOf(record))
{
}

std::shared_ptr<ChromiumFileChooserRequest> ChromiumFileChooserRequest::make(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKFileChooserRequestV1& record)
{
    // The count is tested only when there is an array, because acceptedTypesOf never reads it
    // otherwise. This test has to come before the constructor, which walks the array for as many
    // elements as the count names.
    const auto mode = makeMode(record.mode);
    // A count with the top bit set is a negative one from the framework's side.
    if (!mode
        || (record.accepted_types_utf8 != nullptr
            && record.accepted_type_count > static_cast<std::size_t>(PTRDIFF_MAX)))
        return nullptr;
    return std::make_shared<ChromiumFileChooserRequest>(runtime, std::move(page), handle, record, *mode);
}

// Answers with local file URLs converted to plain paths. The choice is all or nothing: one URL
// that gives no usable path returns false before the framework is called, and the request stays
// pending. An empty list is valid in every mode and means that nothing was chosen.
bool ChromiumFileChooserRequest::select(const std::vector<std::string>& urls)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isPending())
        return false;
    // Two URLs are accepted only in openMultiple; every other mode takes one at most.
    if (urls.size() > 1 && mode != Mode::openMultiple)
        return false;
    std::vector<std::string> paths;
    for (const std::string& url : urls) {
        auto path = fileURLPath(url);
        if (!path || path->empty() || holdsNUL(*path))
            return false;
        paths.push_back(std::move(*path));
    }
    const auto call = runtime().api().file_chooser_resolve;
    if (call == nullptr)
        return false;
    // The pointers are gathered in a second loop, once paths is complete. Growing paths can move
    // its strings, and a short string's characters move with it, so pointers taken during the
    // first loop could dangle. Paths must then stay unchanged until the call returns.
    std::vector<const char*> texts;
    for (const std::string& path : paths)
        texts.push_back(path.c_str());
    return settle(call(handle(), texts.empty() ? nullptr : texts.data(), texts.size()), runtime().fileChoosers);
}

bool ChromiumFileChooserRequest::cancel()
{
    // The empty list reaches the framework as a null array with a count of 0, the same answer that
    // fileChooserArrived gives when it refuses.
    return select({});
}

// --- External protocols ---

ChromiumExternalProtocolRequest::ChromiumExternalProtocolRequest(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKExternalProtocolRequestV1& record,
    std::string targetURL)
    : ChromiumPendingRequest(runtime, std::move(page), handle)
    , id(record.request_id)
    , targetURL(std::move(targetURL))
    , requestingOrigin(text(record.requesting_origin_utf8))
    , topLevelOrigin(text(record.top_level_origin_utf8))
    , frameProcessID(record.frame_process_id)
    , frameRoutingID(record.frame_routing_id)
    , frameToken(text(record.frame_token_utf8))
    , userGesture(record.user_gesture != 0)
    , isPrimaryMainFrame(record.primary_main_frame != 0)
    , isFencedFrame(record.fenced_frame != 0)
{
}

std::shared_ptr<ChromiumExternalProtocolRequest> ChromiumExternalProtocolRequest::make(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKExternalProtocolRequestV1& record)
{
    // The parsed target is what the request keeps, unlike the origins, which stay as the
    // framework's text. A target that is missing or does not parse refuses the request, as there
    // would be nothing to open.
    auto target = parseURL(record.target_url_utf8);
    if (!target)
        return nullptr;
    return std::make_shared<ChromiumExternalProtocolRequest>(runtime, std::move(page), handle, record,
        std::move(*target));
}

// Shared by allow and deny, which differ only in the 1 or 0 sent. False means that the request was
// no longer pending, that the framework lacks the entry, or that settle reported failure.
bool ChromiumExternalProtocolRequest::resolve(bool open)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isPending())
        return false;
    const auto call = runtime().api().external_protocol_resolve;
    if (call == nullptr)
        return false;
    return settle(call(handle(), open ? 1 : 0), runtime().externalProtocolRequests);
}

bool ChromiumExternalProtocolRequest::allow()
{
    return resolve(true);
}
bool ChromiumExternalProtocolRequest::deny()
{
    return resolve(false);
}

// --- Client certificates ---

ChromiumClientCertificateRequest::ChromiumClientCertificateRequest(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKClientCertificateRequestV1& record,
    Context context, std::vector<ChromiumClientCertificateChoice> choices)
    : ChromiumPendingRequest(runtime, std::move(page), handle)
    , id(record.request_id)
    , challengerOrigin(text(record.challenger_origin_utf8))
    , topLevelOrigin(text(record.top_level_origin_utf8))
    , visiblePageOrigin(text(record.visible_page_origin_utf8))
    , context(std::move(context))
    , primaryMainFrame(record.primary_main_frame != 0)
    , choices(std::move(choices))
    , choicesTruncated(record.choices_truncated != 0)
{
}

// Checks everything that the constructor and select rely on: at least one choice, a bounded count,
// and a complete description of who is asking. Any failure gives null, and arrive then cancels the
// request.
std::shared_ptr<ChromiumClientCertificateRequest> ChromiumClientCertificateRequest::make(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKClientCertificateRequestV1& record)
{
    // These tests come first because the loop below trusts both the pointer and the count.
    if (record.choice_count < 1 || record.choice_count > maximumChoices || record.choices == nullptr)
        return nullptr;
    // Exactly one alternative is filled in. A navigation needs an id of at least 1; a document
    // needs a frame token and non-negative process and routing ids, where 0 is accepted.
    std::optional<Context> context;
    if (record.is_navigation != 0) {
        if (record.navigation_id < 1)
            return nullptr;
        context.emplace(Navigation {record.navigation_id});
    } else {
        std::string token = text(record.frame_token_utf8);
        if (token.empty() || record.frame_process_id < 0 || record.frame_routing_id < 0)
            return nullptr;
        context.emplace(Document {record.frame_process_id, record.frame_routing_id, std::move(token)});
    }
    std::vector<ChromiumClientCertificateChoice> choices;
    for (std::size_t i = 0; i < record.choice_count; ++i) {
        const QVKClientCertificateChoiceV1& choice = record.choices[i];
        // One short element refuses the whole request.
        if (choice.struct_size < sizeof(QVKClientCertificateChoiceV1))
            return nullptr;
        // Texts are copied because the record belongs to the framework only during this call. A
        // validity date of 0 or less is stored as absent, so the app must be ready for a choice
        // without dates.
        choices.push_back(
            {choice.choice_id, text(choice.subject_utf8), text(choice.issuer_utf8), text(choice.serial_utf8),
                unixDate(choice.valid_from_unix_seconds), unixDate(choice.valid_until_unix_seconds)});
    }
    return std::make_shared<ChromiumClientCertificateRequest>(runtime, std::move(page), handle, record,
        std::move(*context), std::move(choices));
}

bool ChromiumClientCertificateRequest::select(std::uint64_t choiceID)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isPending())
        return false;
    // Only an id from this request's own list is sent on. Any other id returns false and leaves
    // the request pending, so a wrong selection can be corrected.
    const bool offered = std::any_of(choices.begin(), choices.end(),
        [choiceID](const ChromiumClientCertificateChoice& c) { return c.id == choiceID; });
    if (!offered)
        return false;
    const auto call = runtime().api().client_certificate_select;
    if (call == nullptr)
        return false;
    return settle(call(handle(), choiceID), runtime().clientCertificateRequests);
}

bool ChromiumClientCertificateRequest::cancel()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isPending())
        return false;
    const auto call = runtime().api().client_certificate_cancel;
    if (call == nullptr)
        return false;
    return settle(call(handle()), runtime().clientCertificateRequests);
}

// --- The intake the client table hands the records to ---

namespace {

// The bare refusal sends 0 with no text, which matches what cancel sends, so the framework gets
// the same answer whether or not a request object was built.
void dialogArrived(ChromiumRuntime& runtime, QVKPage* page, QVKRequest* handle,
    const QVKJavaScriptDialogRequestV1* record)
{
    arrive<ChromiumJavaScriptDialogRequest>(
        runtime, page, handle, record, runtime.javaScriptDialogs, runtime.onJavaScriptDialog,
        [](const QVKAPI& api, QVKRequest* request) {
        if (api.javascript_dialog_resolve != nullptr)
            api.javascript_dialog_resolve(request, 0, nullptr);
        },
        [](ChromiumJavaScriptDialogRequest& request) { request.cancel(); });
}

// Both refusals end in http_auth_cancel; no path here sends empty credentials in place of a
// cancellation.
void authArrived(ChromiumRuntime& runtime, QVKPage* page, QVKRequest* handle, const QVKHTTPAuthRequestV1* record)
{
    arrive<ChromiumHTTPAuthRequest>(
        runtime, page, handle, record, runtime.httpAuthRequests, runtime.onHTTPAuthRequest,
        [](const QVKAPI& api, QVKRequest* request) {
        if (api.http_auth_cancel != nullptr)
            api.http_auth_cancel(request);
        },
        [](ChromiumHTTPAuthRequest& request) { request.cancel(); });
}

// There is no separate cancel entry for choosers, so the refusal is a selection of no files.
void fileChooserArrived(ChromiumRuntime& runtime, QVKPage* page, QVKRequest* handle,
    const QVKFileChooserRequestV1* record)
{
    arrive<ChromiumFileChooserRequest>(
        runtime, page, handle, record, runtime.fileChoosers, runtime.onFileChooserRequest,
        [](const QVKAPI& api, QVKRequest* request) {
        if (api.file_chooser_resolve != nullptr)
            api.file_chooser_resolve(request, nullptr, 0);
        },
        [](ChromiumFileChooserRequest& request) { request.cancel(); });
}

// Refusing means not opening the target, so without a handler no external protocol is followed.
void externalProtocolArrived(ChromiumRuntime& runtime, QVKPage* page, QVKRequest* handle,
    const QVKExternalProtocolRequestV1* record)
{
    arrive<ChromiumExternalProtocolRequest>(
        runtime, page, handle, record, runtime.externalProtocolRequests, runtime.onExternalProtocolRequest,
        [](const QVKAPI& api, QVKRequest* request) {
        if (api.external_protocol_resolve != nullptr)
            api.external_protocol_resolve(request, 0);
        },
        [](ChromiumExternalProtocolRequest& request) { request.deny(); });
}

// Both refusals use the cancel entry, so a certificate is sent only when select is called with an
// offered id.
void clientCertificateArrived(ChromiumRuntime& runtime, QVKPage* page, QVKRequest* handle,
    const QVKClientCertificateRequestV1* record)
{
    arrive<ChromiumClientCertificateRequest>(
        runtime, page, handle, record, runtime.clientCertificateRequests, runtime.onClientCertificateRequest,
        [](const QVKAPI& api, QVKRequest* request) {
        if (api.client_certificate_cancel != nullptr)
            api.client_certificate_cancel(request);
        },
        [](ChromiumClientCertificateRequest& request) { request.cancel(); });
}

// Installed when this library is part of the process, before main runs.
[[maybe_unused]] const bool intakeInstalled = [] {
    // The initializer of this constant does the work, and its value only gives it something to
    // return. Each slot must be set before records of that kind arrive; a new kind of prompt needs
    // its own arrival function and a line here.
    auto& intake = ChromiumRuntime::requestIntake();
    intake.javaScriptDialog = &dialogArrived;
    intake.httpAuth = &authArrived;
    intake.fileChooser = &fileChooserArrived;
    intake.externalProtocol = &externalProtocolArrived;
    intake.clientCertificate = &clientCertificateArrived;
    return true;
}();

} // namespace

} // namespace plenix::sdk
