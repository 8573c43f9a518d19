/*
 * Turns JSON bytes from the framework into typed navigation histories and connection details, or
 * into one error value. Both accept functions parse the bytes without exceptions, then decode
 * field by field; inside the decoders a bad field throws JsonInvalid, which the accept functions
 * catch and turn into a ChromiumError. Limits and cross-field rules are checked after decoding, so
 * a caller gets a whole accepted value or none. The remaining functions map connection states and
 * look up the current history entry.
 */
#include "sdk/core/ChromiumFormats.h"

#include "sdk/core/JsonFields.h"
#include "sdk/core/URLText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>

namespace plenix::sdk {
namespace {

using nlohmann::json;

// Limits are inclusive and count bytes of UTF-8, not characters: a title of 1366 three-byte
// characters takes 4098 bytes and is over the 4096 limit.
constexpr std::size_t maximumHistoryBytes = 4 * 1024 * 1024;
constexpr std::size_t maximumHistoryEntries = 512;
constexpr std::size_t maximumEntryURLBytes = 65536;
constexpr std::size_t maximumTitleBytes = 4096;
constexpr std::size_t maximumChainLength = 16;
constexpr std::size_t maximumChainNameBytes = 1024;

std::optional<json> parseDocument(std::span<const std::uint8_t> bytes)
{
    // With exceptions off, a syntax error comes back as a discarded value, so malformed text and a
    // top level that is not an object, such as an array, end the same way: no document.
    json document = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    return document;
}

// Returns what parseURL produced, not the raw field text, so later checks and callers see that
// form.
std::string urlField(const json& object, const char* key)
{
    auto url = parseURL(stringField(object, key));
    if (!url)
        throw JsonInvalid {};
    return std::move(*url);
}

ChromiumNavigationHistory decodeHistory(const json& document)
{
    ChromiumNavigationHistory history;
    history.schemaVersion = int64Field(document, "schemaVersion");
    history.currentIndex = int64Field(document, "currentIndex");
    for (const json& entry : arrayField(document, "entries")) {
        if (!entry.is_object())
            throw JsonInvalid {};
        // The order follows the members of Entry, as this is aggregate initialisation. The id is
        // read against the int32 limits first because the cast alone would silently narrow a
        // larger number.
        history.entries.push_back({
            static_cast<std::int32_t>(jsonInteger(requiredKey(entry, "id"), std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max())),
            urlField(entry, "url"),
            stringField(entry, "title"),
            boolField(entry, "canNavigate"),
        });
    }
    return history;
}

// Checks the rules that decoding one field at a time cannot: the version, the sizes, the index
// against the list, and unique ids.
bool historyHolds(const ChromiumNavigationHistory& history)
{
    if (history.schemaVersion != 1)
        return false;
    if (history.entries.size() > maximumHistoryEntries)
        return false;
    const auto count = static_cast<std::int64_t>(history.entries.size());
    // -1 stands for no current entry and passes with a list of any length. With three entries -1
    // to 2 pass, while -2 and 3 fail; with an empty list only -1 passes.
    if (history.currentIndex != -1 && (history.currentIndex < 0 || history.currentIndex >= count))
        return false;
    std::set<std::int32_t> ids;
    // insert reports false in second when the id is already in the set, so the first duplicate
    // rejects the whole history.
    for (const auto& entry : history.entries)
        if (!ids.insert(entry.id).second)
            return false;
    for (const auto& entry : history.entries) {
        if (entry.id < 1 || urlScheme(entry.url).empty() || entry.url.size() > maximumEntryURLBytes
            || entry.title.size() > maximumTitleBytes)
            return false;
    }
    return true;
}

// The decoded connection-details document, between decoding and mapping.
struct ConnectionDetailsPayload {
    struct Certificate {
        std::string subject;
        std::string issuer;
        std::optional<double> validFromUnixSeconds;
        std::optional<double> validUntilUnixSeconds;
    };
    struct MixedContent {
        // These flags have no initialisers; they are defined only once the payload is
        // value-initialised or assigned.
        bool displayed, ran, containedForm, displayedWithCertificateErrors, ranWithCertificateErrors;
    };
    std::int64_t schemaVersion;
    bool available;
    std::string url;
    std::string connection;
    std::optional<Certificate> certificate;
    std::vector<Certificate> certificateChain;
    bool certificateChainTruncated;
    std::vector<std::string> certificateErrorCodes;
    MixedContent mixedContent;
};

// An absent key gives nullopt, but a value of another type, such as a number in quotes, throws and
// so rejects the whole document.
std::optional<double> optionalNumber(const json& object, const char* key)
{
    const json* value = optionalKey(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_number())
        throw JsonInvalid {};
    return value->get<double>();
}

ConnectionDetailsPayload::Certificate decodeCertificate(const json& object)
{
    if (!object.is_object())
        throw JsonInvalid {};
    return {stringField(object, "subject"), stringField(object, "issuer"),
        optionalNumber(object, "validFromUnixSeconds"), optionalNumber(object, "validUntilUnixSeconds")};
}

ConnectionDetailsPayload decodeConnectionDetails(const json& document)
{
    // The braces zero the plain members, which is what makes certificateChainTruncated false when
    // its optional key is absent.
    ConnectionDetailsPayload payload {};
    payload.schemaVersion = int64Field(document, "schemaVersion");
    payload.available = boolField(document, "available");
    payload.url = urlField(document, "url");
    payload.connection = stringField(document, "connection");
    if (const json* certificate = optionalKey(document, "certificate"))
        payload.certificate = decodeCertificate(*certificate);
    if (const json* chain = optionalKey(document, "certificateChain")) {
        if (!chain->is_array())
            throw JsonInvalid {};
        for (const json& element : *chain)
            payload.certificateChain.push_back(decodeCertificate(element));
    }
    if (const json* truncated = optionalKey(document, "certificateChainTruncated")) {
        if (!truncated->is_boolean())
            throw JsonInvalid {};
        payload.certificateChainTruncated = truncated->get<bool>();
    }
    // Unlike the certificate chain, this list is read as a required field.
    for (const json& code : arrayField(document, "certificateErrorCodes")) {
        if (!code.is_string())
            throw JsonInvalid {};
        payload.certificateErrorCodes.push_back(code.get<std::string>());
    }
    const json& mixed = requiredKey(document, "mixedContent");
    if (!mixed.is_object())
        throw JsonInvalid {};
    // Positional, so the five reads must keep the order of the MixedContent members; as all are
    // bool, a swap would still compile.
    payload.mixedContent = {boolField(mixed, "displayed"), boolField(mixed, "ran"), boolField(mixed, "containedForm"),
        boolField(mixed, "displayedWithCertificateErrors"), boolField(mixed, "ranWithCertificateErrors")};
    return payload;
}

// Counts seconds from the epoch of ChromiumTime; a missing bound stays missing and does not become
// time zero.
std::optional<ChromiumTime> unixTime(std::optional<double> seconds)
{
    if (!seconds)
        return std::nullopt;
    return ChromiumTime(std::chrono::duration<double>(*seconds));
}

ChromiumCertificateDetails certificateDetails(const ConnectionDetailsPayload::Certificate& certificate)
{
    return {certificate.subject, certificate.issuer, unixTime(certificate.validFromUnixSeconds),
        unixTime(certificate.validUntilUnixSeconds)};
}

} // namespace

ChromiumPageConnection chromiumPageConnection(QVKPageConnection value)
{
    // Values outside 1 to 4, for example 0 or 5, become unknown, so a new framework value needs a
    // case here to be told apart.
    switch (value) {
    case 1:
        return ChromiumPageConnection::empty;
    case 2:
        return ChromiumPageConnection::secure;
    case 3:
        return ChromiumPageConnection::mixed;
    case 4:
        return ChromiumPageConnection::insecure;
    default:
        return ChromiumPageConnection::unknown;
    }
}

// The match is exact and case-sensitive: "Secure" gives unknown. Unrecognised text is not an error
// and does not reject the document.
ChromiumPageConnection chromiumPageConnection(std::string_view text)
{
    if (text == "empty")
        return ChromiumPageConnection::empty;
    if (text == "secure")
        return ChromiumPageConnection::secure;
    if (text == "mixed")
        return ChromiumPageConnection::mixed;
    if (text == "insecure")
        return ChromiumPageConnection::insecure;
    return ChromiumPageConnection::unknown;
}

const ChromiumNavigationHistory::Entry* ChromiumNavigationHistory::currentEntry() const
{
    // Tests the range itself, so an index of -1 or one past the end gives null whatever the source
    // of the history. The pointer refers into entries and is valid only until that vector changes
    // or is destroyed.
    if (currentIndex < 0 || currentIndex >= static_cast<std::int64_t>(entries.size()))
        return nullptr;
    return &entries[static_cast<std::size_t>(currentIndex)];
}

std::expected<ChromiumNavigationHistory, ChromiumError> acceptNavigationHistory(std::span<const std::uint8_t> bytes)
{
    const auto invalid =
        std::unexpected(ChromiumError::operationFailed("Chromium returned invalid navigation history."));
    // Tested before parsing, so oversized input never costs the memory of a JSON tree.
    if (bytes.size() > maximumHistoryBytes)
        return invalid;
    const auto document = parseDocument(bytes);
    if (!document)
        return invalid;
    try {
        auto history = decodeHistory(*document);
        if (!historyHolds(history))
            return invalid;
        return history;
    } catch (const JsonInvalid&) {
        return invalid;
    }
}

// The result has three outcomes: an error for a document that breaks the rules, an empty optional
// for a valid one that says no details are available, and otherwise the details.
std::expected<std::optional<ChromiumConnectionDetails>, ChromiumError> acceptConnectionDetails(
    std::span<const std::uint8_t> bytes)
{
    const auto document = parseDocument(bytes);
    if (!document)
        return std::unexpected(ChromiumError::operationFailed("Chromium returned invalid connection details."));
    // Left uninitialised on purpose of the try scope: it is read only after the assignment
    // succeeds, since the catch returns.
    ConnectionDetailsPayload payload;
    try {
        payload = decodeConnectionDetails(*document);
    } catch (const JsonInvalid&) {
        return std::unexpected(ChromiumError::operationFailed("Chromium returned invalid connection details."));
    }
    // Runs after full decoding, so a document of another version gets this message only if it also
    // has the fields read above; otherwise it is reported as invalid.
    if (payload.schemaVersion != 1)
        return std::unexpected(ChromiumError::operationFailed("Chromium returned unsupported connection details."));
    // A chain of 16 certificates passes and one of 17 fails the whole document; it is not cut
    // short, and certificateChainTruncated only carries what the framework reported.
    if (payload.certificateChain.size() > maximumChainLength)
        return std::unexpected(ChromiumError::operationFailed("Chromium returned invalid certificate-chain details."));
    for (const auto& certificate : payload.certificateChain)
        if (certificate.subject.size() > maximumChainNameBytes || certificate.issuer.size() > maximumChainNameBytes)
            return std::unexpected(
                ChromiumError::operationFailed("Chromium returned invalid certificate-chain details."));
    // Comes after the checks above, so even a document marked unavailable must have a valid URL,
    // version and chain to count as a plain absence.
    if (!payload.available)
        return std::optional<ChromiumConnectionDetails>();

    ChromiumConnectionDetails details;
    details.url = payload.url;
    details.connection = chromiumPageConnection(std::string_view(payload.connection));
    if (payload.certificate)
        details.certificate = certificateDetails(*payload.certificate);
    for (const auto& certificate : payload.certificateChain)
        details.certificateChain.push_back(certificateDetails(certificate));
    details.certificateChainTruncated = payload.certificateChainTruncated;
    details.certificateErrorCodes = payload.certificateErrorCodes;
    // Also positional: the order here has to match the member order of the public mixed-content
    // type.
    details.mixedContent = {payload.mixedContent.displayed, payload.mixedContent.ran,
        payload.mixedContent.containedForm, payload.mixedContent.displayedWithCertificateErrors,
        payload.mixedContent.ranWithCertificateErrors};
    return details;
}

} // namespace plenix::sdk
