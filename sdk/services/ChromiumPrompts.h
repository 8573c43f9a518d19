#pragma once

// Requests a page raises that only the app can answer. Each arrives through
// the client table, is registered in its runtime registry while pending,
// goes to the app's handler (or is refused by the SDK when there is none),
// and is answered at most once. Confined to the main thread.

#include "sdk/core/ChromiumPendingRequest.h"
#include "sdk/core/ChromiumRuntime.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plenix::sdk {

class ChromiumJavaScriptDialogRequest final : public ChromiumPendingRequest {
public:
    enum class Kind { alert, confirm, prompt, beforeUnload, formRepost, notificationPermission };
    // A case only for the codes 0 to 5.
    static std::optional<Kind> makeKind(std::uint32_t code);
    // Null for a record this request cannot be built from.
    static std::shared_ptr<ChromiumJavaScriptDialogRequest> make(ChromiumRuntime& runtime,
        std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKJavaScriptDialogRequestV1& record);

    const std::uint64_t id;
    const Kind kind;
    const std::string requestingOrigin;
    const std::string topLevelOrigin;
    const std::int32_t frameProcessID;
    const std::int32_t frameRoutingID;
    const std::string frameToken;
    const std::string message;
    const std::string defaultText;
    const bool isReload;

    // Accepts, with the text when given (a text with a NUL byte is refused).
    bool accept(const std::optional<std::string>& promptText = std::nullopt);
    bool cancel();

    ChromiumJavaScriptDialogRequest(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page, QVKRequest* handle,
        const QVKJavaScriptDialogRequestV1& record, Kind kind);

private:
    bool resolve(bool accept, const std::optional<std::string>& promptText);
};

class ChromiumHTTPAuthRequest final : public ChromiumPendingRequest {
public:
    static std::shared_ptr<ChromiumHTTPAuthRequest> make(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page,
        QVKRequest* handle, const QVKHTTPAuthRequestV1& record);

    const std::uint64_t id;
    // Absent when the framework gave none or it does not parse.
    const std::optional<std::string> requestURL;
    const std::string challengerOrigin;
    const std::string topLevelOrigin;
    const std::string scheme;
    const std::string realm;
    const std::string documentFrameToken;
    const std::int32_t networkProcessID;
    const std::int32_t networkRequestID;
    const bool isProxy;
    const bool firstAttempt;
    const bool primaryMainFrameNavigation;
    const bool navigation;

    // Neither text may hold a NUL byte; empty texts are passed as they are.
    bool submit(const std::string& username, const std::string& password);
    bool cancel();

    ChromiumHTTPAuthRequest(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page, QVKRequest* handle,
        const QVKHTTPAuthRequestV1& record);
};

class ChromiumFileChooserRequest final : public ChromiumPendingRequest {
public:
    enum class Mode { open, openMultiple, uploadFolder, openDirectory, save };
    static std::optional<Mode> makeMode(std::uint32_t code);
    static std::shared_ptr<ChromiumFileChooserRequest> make(ChromiumRuntime& runtime,
        std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKFileChooserRequestV1& record);

    const std::uint64_t id;
    const Mode mode;
    const std::string requestingOrigin;
    const std::string topLevelOrigin;
    const std::int32_t frameProcessID;
    const std::int32_t frameRoutingID;
    const std::string frameToken;
    const std::string title;
    const std::string defaultFilename;
    const std::vector<std::string> acceptedTypes;

    // Answers with file URLs ("file:///..."), in order; an empty list
    // cancels. Several files only for openMultiple; any other URL, or a path
    // that cannot be passed, refuses the whole answer.
    bool select(const std::vector<std::string>& urls);
    bool cancel();

    ChromiumFileChooserRequest(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page, QVKRequest* handle,
        const QVKFileChooserRequestV1& record, Mode mode);
};

class ChromiumExternalProtocolRequest final : public ChromiumPendingRequest {
public:
    static std::shared_ptr<ChromiumExternalProtocolRequest> make(ChromiumRuntime& runtime,
        std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKExternalProtocolRequestV1& record);

    const std::uint64_t id;
    const std::string targetURL;
    const std::string requestingOrigin;
    const std::string topLevelOrigin;
    const std::int32_t frameProcessID;
    const std::int32_t frameRoutingID;
    const std::string frameToken;
    const bool userGesture;
    const bool isPrimaryMainFrame;
    const bool isFencedFrame;

    bool allow();
    bool deny();

    ChromiumExternalProtocolRequest(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page, QVKRequest* handle,
        const QVKExternalProtocolRequestV1& record, std::string targetURL);

private:
    bool resolve(bool open);
};

// One certificate the framework offers for a server's request.
struct ChromiumClientCertificateChoice {
    std::uint64_t id = 0;
    std::string subject;
    std::string issuer;
    std::string serialNumber;
    std::optional<std::chrono::system_clock::time_point> validFrom;
    std::optional<std::chrono::system_clock::time_point> validUntil;
    bool operator==(const ChromiumClientCertificateChoice&) const = default;
};

class ChromiumClientCertificateRequest final : public ChromiumPendingRequest {
public:
    struct Document {
        std::int32_t frameProcessID = 0;
        std::int32_t frameRoutingID = 0;
        std::string frameToken;
        bool operator==(const Document&) const = default;
    };
    struct Navigation {
        std::int64_t navigationID = 0;
        bool operator==(const Navigation&) const = default;
    };
    using Context = std::variant<Document, Navigation>;
    // The most choices a request may offer.
    static constexpr std::size_t maximumChoices = 64;

    static std::shared_ptr<ChromiumClientCertificateRequest> make(ChromiumRuntime& runtime,
        std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKClientCertificateRequestV1& record);

    const std::uint64_t id;
    const std::string challengerOrigin;
    const std::string topLevelOrigin;
    const std::string visiblePageOrigin;
    const Context context;
    const bool primaryMainFrame;
    const std::vector<ChromiumClientCertificateChoice> choices;
    const bool choicesTruncated;

    // Only an offered id is sent; any other answers false without a call.
    bool select(std::uint64_t choiceID);
    bool cancel();

    ChromiumClientCertificateRequest(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page, QVKRequest* handle,
        const QVKClientCertificateRequestV1& record, Context context,
        std::vector<ChromiumClientCertificateChoice> choices);
};

} // namespace plenix::sdk
