#pragma once

#include "sdk/core/ChromiumError.h"
#include "sdk/loader/qvk_abi.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plenix::sdk {

// The security kind of a page's connection.
enum class ChromiumPageConnection { unknown, empty, secure, mixed, insecure };
// From the page state record's number; unlisted values are unknown.
ChromiumPageConnection chromiumPageConnection(QVKPageConnection value);
// From the connection-details document's string, matched exactly.
ChromiumPageConnection chromiumPageConnection(std::string_view text);

// A page's navigation history as the framework reports it.
struct ChromiumNavigationHistory {
    struct Entry {
        std::int32_t id = 0; // at least 1, unique within one history
        std::string url;     // with a scheme
        std::string title;
        bool canNavigate = false;
        bool operator==(const Entry&) const = default;
    };

    std::int64_t schemaVersion = 1;
    std::int64_t currentIndex = -1; // -1 for none
    std::vector<Entry> entries;

    const Entry* currentEntry() const;
    bool operator==(const ChromiumNavigationHistory&) const = default;
};

// The last navigation of a page that failed.
struct ChromiumNavigationFailure {
    std::int64_t navigationID = 0;
    std::int32_t code = 0;
    std::string url;
    std::string message;
    // What the user sees of it.
    const std::string& description() const { return message; }
    bool operator==(const ChromiumNavigationFailure&) const = default;
};

using ChromiumTime = std::chrono::sys_time<std::chrono::duration<double>>;

struct ChromiumCertificateDetails {
    std::string subject;
    std::string issuer;
    std::optional<ChromiumTime> validFrom;
    std::optional<ChromiumTime> validUntil;
    bool operator==(const ChromiumCertificateDetails&) const = default;
};

struct ChromiumMixedContentDetails {
    bool displayed = false;
    bool ran = false;
    bool containedForm = false;
    bool displayedWithCertificateErrors = false;
    bool ranWithCertificateErrors = false;
    bool operator==(const ChromiumMixedContentDetails&) const = default;
};

struct ChromiumConnectionDetails {
    std::string url;
    ChromiumPageConnection connection = ChromiumPageConnection::unknown;
    std::optional<ChromiumCertificateDetails> certificate;
    std::vector<ChromiumCertificateDetails> certificateChain; // at most 16
    bool certificateChainTruncated = false;
    std::vector<std::string> certificateErrorCodes;
    ChromiumMixedContentDetails mixedContent;
    bool operator==(const ChromiumConnectionDetails&) const = default;
};

// The framework's navigation-history document, checked whole: any fault
// fails with "Chromium returned invalid navigation history.".
std::expected<ChromiumNavigationHistory, ChromiumError> acceptNavigationHistory(std::span<const std::uint8_t> bytes);

// The framework's connection-details document; absent when it says the page
// has none.
std::expected<std::optional<ChromiumConnectionDetails>, ChromiumError> acceptConnectionDetails(
    std::span<const std::uint8_t> bytes);

} // namespace plenix::sdk
