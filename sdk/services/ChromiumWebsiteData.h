#pragma once

// A profile context's website-data controls: the sites holding website data,
// removal by category, domain and age, the cache, password import, and the
// cookies of a host or of a site. Each is one framework call answered once,
// later, on the main thread; completions run on the main executor.

#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumFormats.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/services/ChromiumJSONError.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plenix::platform {
class SerialQueue;
}

namespace plenix::sdk {

// Categories of website data as a bit set; any raw value can be formed and
// is passed to the framework unchanged.
struct ChromiumWebsiteDataCategories {
    std::uint32_t rawValue = 0;

    static constexpr ChromiumWebsiteDataCategories siteData() { return {1}; }
    static constexpr ChromiumWebsiteDataCategories cache() { return {2}; }

    constexpr ChromiumWebsiteDataCategories() = default;
    constexpr ChromiumWebsiteDataCategories(std::uint32_t raw)
        : rawValue(raw)
    {
    }
    constexpr ChromiumWebsiteDataCategories(std::initializer_list<ChromiumWebsiteDataCategories> members)
    {
        for (const auto member : members)
            rawValue |= member.rawValue;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(ChromiumWebsiteDataCategories member) const
    {
        return (rawValue & member.rawValue) == member.rawValue;
    }
    constexpr bool isSubset(ChromiumWebsiteDataCategories other) const { return (rawValue & ~other.rawValue) == 0; }
    constexpr bool isDisjoint(ChromiumWebsiteDataCategories other) const { return (rawValue & other.rawValue) == 0; }
    constexpr ChromiumWebsiteDataCategories subtracting(ChromiumWebsiteDataCategories other) const
    {
        return {rawValue & ~other.rawValue};
    }
    // Whether any of the member's bits was missing.
    constexpr bool insert(ChromiumWebsiteDataCategories member)
    {
        const bool missing = !contains(member);
        rawValue |= member.rawValue;
        return missing;
    }
    // The member's bits that were present; nothing when none was.
    constexpr std::optional<ChromiumWebsiteDataCategories> remove(ChromiumWebsiteDataCategories member)
    {
        const std::uint32_t present = rawValue & member.rawValue;
        rawValue &= ~member.rawValue;
        if (present == 0)
            return std::nullopt;
        return ChromiumWebsiteDataCategories {present};
    }

    friend constexpr ChromiumWebsiteDataCategories operator|(ChromiumWebsiteDataCategories a,
        ChromiumWebsiteDataCategories b)
    {
        return {a.rawValue | b.rawValue};
    }
    friend constexpr ChromiumWebsiteDataCategories operator&(ChromiumWebsiteDataCategories a,
        ChromiumWebsiteDataCategories b)
    {
        return {a.rawValue & b.rawValue};
    }
    friend constexpr ChromiumWebsiteDataCategories operator^(ChromiumWebsiteDataCategories a,
        ChromiumWebsiteDataCategories b)
    {
        return {a.rawValue ^ b.rawValue};
    }
    bool operator==(const ChromiumWebsiteDataCategories&) const = default;
};

struct ChromiumPasswordImportCounts {
    std::int64_t added = 0;
    std::int64_t existing = 0;
    std::int64_t conflicts = 0;
    std::int64_t rejected = 0;
    bool operator==(const ChromiumPasswordImportCounts&) const = default;
};

struct ChromiumCookie {
    enum class SameSite { unspecified, none, lax, strict };

    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    // Carried between the framework's replies and requests unread; absent
    // for a cookie without an expiry time.
    std::optional<double> expires;
    bool secure = false;
    bool httpOnly = false;
    SameSite sameSite = SameSite::unspecified;
    bool operator==(const ChromiumCookie&) const = default;
};
std::string_view rawValue(ChromiumCookie::SameSite sameSite);
std::optional<ChromiumCookie::SameSite> chromiumCookieSameSite(std::string_view text);

struct ChromiumCookieSnapshot {
    std::vector<ChromiumCookie> cookies;
    std::int64_t skipped = 0;
    bool operator==(const ChromiumCookieSnapshot&) const = default;
};

struct ChromiumCookieReplacement {
    std::int64_t deleted = 0;
    std::int64_t imported = 0;
    std::int64_t rejected = 0;
    bool operator==(const ChromiumCookieReplacement&) const = default;
};

// Identified by `site` where rows are keyed.
struct ChromiumCookieSite {
    std::string site;
    std::int64_t count = 0;
    bool operator==(const ChromiumCookieSite&) const = default;
};

// The framework's JSON documents; nothing on failure.
std::optional<ChromiumCookieSnapshot> decodeCookieSnapshot(std::string_view text);
std::optional<ChromiumCookieReplacement> decodeCookieReplacement(std::string_view text);
// The cookie list written for a replacement; nothing when an expiry is not finite.
std::optional<std::string> encodeCookies(const std::vector<ChromiumCookie>& cookies);
std::string encodeCookieSnapshot(const ChromiumCookieSnapshot& snapshot);
std::string encodeCookieReplacement(const ChromiumCookieReplacement& replacement);
// Decoded and sorted by site, stable for equal sites.
std::expected<std::vector<ChromiumCookieSite>, ChromiumJSONError> decodeCookieSites(std::string_view text);

// Failures that are either the SDK's error or the JSON reader's own.
using ChromiumDataFailure = std::variant<ChromiumError, ChromiumJSONError>;
template <class T>
using ChromiumDataCompletion = std::function<void(std::expected<T, ChromiumDataFailure>)>;

void websiteDataSites(ChromiumContext& context, ChromiumCompletion<std::vector<std::string>> completion);
// No domain means every domain; no start time means all time.
void removeWebsiteData(ChromiumContext& context, ChromiumWebsiteDataCategories categories,
    const std::optional<std::string>& domain, const std::optional<ChromiumTime>& modifiedSince,
    ChromiumCompletion<void> completion);
// Site data and cache of one site, of all time.
void removeWebsiteData(ChromiumContext& context, const std::string& site, ChromiumCompletion<void> completion);
void clearCache(ChromiumContext& context, ChromiumCompletion<void> completion);
// `fileURL` names a local CSV file; the framework reads and judges it.
void importPasswords(ChromiumContext& context, const std::string& fileURL,
    ChromiumDataCompletion<ChromiumPasswordImportCounts> completion);

void cookies(ChromiumContext& context, const std::string& httpsHost,
    ChromiumCompletion<ChromiumCookieSnapshot> completion);
void replaceCookies(ChromiumContext& context, const std::vector<ChromiumCookie>& cookies, const std::string& httpsHost,
    ChromiumCompletion<ChromiumCookieReplacement> completion);
// Sorted by site; decoded off the main thread.
void listCookieSites(ChromiumContext& context, ChromiumDataCompletion<std::vector<ChromiumCookieSite>> completion);
void removeCookies(ChromiumContext& context, const ChromiumCookieSite& site, ChromiumCompletion<void> completion);

// --- Internal ---

// The framework's reply to every operation above: the request is the
// context pointer, and this takes the framework's reference back.
void websiteDataCallback(void* context, const char* value, const char* error);
// Where cookie-site lists are decoded; tests wait on it.
platform::SerialQueue& cookieSiteDecodingQueue();

} // namespace plenix::sdk
