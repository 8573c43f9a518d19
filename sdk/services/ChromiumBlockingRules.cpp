/*
 * Checks a rule list from coarse to fine, then writes it out beside a generated manifest. files()
 * bounds the text before parsing, bounds the array, and takes each rule through isRuleShaped and
 * then validate, with one shared set of seen IDs so that duplicates anywhere in the list are
 * caught. Rules for exempted origins are appended only after that loop, because they use an action
 * type and a condition key that the checks refuse in user rules. The first failure ends the work
 * with no partial output, and the error variant tells a broken rule from unparsable JSON.
 */
#include "sdk/services/ChromiumBlockingRules.h"

#include "sdk/core/URLText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>

namespace plenix::sdk::ChromiumBlockingRules {

// The entries leave out "priority", which isRuleShaped treats as optional. In the filter syntax
// "||" anchors at a domain or subdomain boundary and "^" matches a separator, so "||example.com^"
// covers a.example.com but not example.community.
const std::string_view bundledJSON =
    "[\n"
    "  {\"id\":1,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"||doubleclick.net^\","
    "\"domainType\":\"thirdParty\"}},\n"
    "  {\"id\":2,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"||googlesyndication.com^\","
    "\"domainType\":\"thirdParty\"}},\n"
    "  {\"id\":3,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"||google-analytics.com^\","
    "\"domainType\":\"thirdParty\"}}\n"
    "]";

namespace {

using nlohmann::json;

constexpr std::size_t maximumRules = 10'000;
constexpr std::size_t maximumExceptions = 512;
constexpr std::int64_t maximumID = 1'000'000'000;
constexpr std::int64_t maximumPriority = 10'000;
// Exception IDs start above maximumID, so they cannot collide with a user rule. With at most 512
// exceptions the last one is 2,000,000,511, still below 2^31 - 1.
constexpr std::int64_t exceptionFirstID = 2'000'000'000;
// One above maximumPriority, so an exemption outranks even a user block rule that has the highest
// priority accepted.
constexpr std::int64_t exceptionPriority = 10'001;
constexpr std::size_t maximumURLFilterBytes = 2048;

constexpr const char* sizeMessage = "Choose a JSON array with at most 10,000 rules and 1 MB of data.";
constexpr const char* ruleMessage =
    "Rules require unique positive IDs, priorities up to 10,000, a block or allow action, and a condition.";
constexpr const char* conditionMessage =
    "Unsupported rule condition. Use URL filters, domains, resource types or first/third-party matching.";
constexpr const char* urlFilterMessage = "URL filters must contain 1\u20132,048 printable ASCII bytes.";
constexpr const char* domainTypeMessage = "Domain type must be firstParty or thirdParty.";
constexpr const char* caseSensitiveMessage = "isUrlFilterCaseSensitive must be a Boolean.";
constexpr const char* domainsMessage = "Rule domains must be ASCII hostnames, without schemes, wildcards or ports.";
constexpr const char* resourceTypesMessage = "Rule resource types are invalid.";
constexpr const char* exceptionMessage = "Blocker exceptions require an exact HTTP or HTTPS origin.";

constexpr std::array<std::string_view, 15> resourceTypes {"main_frame", "sub_frame", "stylesheet", "script", "image",
    "font", "object", "xmlhttprequest", "ping", "csp_report", "media", "websocket", "webtransport", "webbundle",
    "other"};
constexpr std::array<std::string_view, 4> domainKeys {"requestDomains", "excludedRequestDomains", "initiatorDomains",
    "excludedInitiatorDomains"};
// A key absent from this list makes validate refuse the whole rule. "regexFilter" is absent, so
// regular expressions reach the output only through the exception rules that files() builds
// itself.
constexpr std::array<std::string_view, 9> conditionKeys {"urlFilter", "isUrlFilterCaseSensitive", "domainType",
    "requestDomains", "excludedRequestDomains", "initiatorDomains", "excludedInitiatorDomains", "resourceTypes",
    "excludedResourceTypes"};

// Lets the checks pass plain message pointers around; the error variant is built here, in one
// place.
std::unexpected<ChromiumBlockingRulesFailure> invalid(const char* message)
{
    return std::unexpected(ChromiumBlockingRulesFailure(ChromiumBlockingRulesError {message}));
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A JSON number (never a Boolean) that is finite and whole, from 0 to 2^31 - 1.
std::optional<std::int64_t> integer(const json& value)
{
    // The parser stores a whole number as unsigned, signed or floating, so each form has its own
    // range test. 7 and 7.0 both give 7, while -1, 1.5 and 2147483648 give nullopt. A literal too
    // large for 64 bits arrives as a float and fails the same upper bound.
    constexpr std::int64_t largest = 2'147'483'647;
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(largest))
            return static_cast<std::int64_t>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0 && number <= largest)
            return number;
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && number >= 0 && number <= largest)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Applies the DNS limits: 253 characters in total, 1 to 63 per label, with letters, digits and
// inner hyphens. Wildcards, ports and schemes fail because "*", ":" and "/" are not in the
// accepted set. Internationalized names pass only in their ASCII form.
bool isHostName(const std::string& name)
{
    if (name.size() > 253 || name.empty() || name.front() == '.' || name.back() == '.')
        return false;
    std::size_t start = 0;
    // Walks the labels between dots. For "a.bc", start goes 0, 2, 5; the last find returns npos,
    // which min() turns into the size 4, and 5 > 4 ends the loop. Two dots in a row give an empty
    // label and fail.
    while (start <= name.size()) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        const std::string_view part(name.data() + start, dot - start);
        if (part.empty() || part.size() > 63 || part.front() == '-' || part.back() == '-')
            return false;
        const bool plain = std::all_of(part.begin(), part.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        });
        if (!plain)
            return false;
        start = dot + 1;
    }
    return true;
}

// A non-empty array of strings, each passing `accepts`.
template <class Accepts>
bool isListOf(const json& value, Accepts accepts)
{
    // An empty list counts as an error rather than as "no restriction"; a rule without the
    // restriction must leave the key out.
    if (!value.is_array() || value.empty())
        return false;
    return std::all_of(value.begin(), value.end(),
        [&](const json& item) { return item.is_string() && accepts(item.get_ref<const std::string&>()); });
}

// Returns the message for the first problem found, or nullopt when the condition passes. Unknown
// keys are refused first, so the later steps need to look only at the keys they know.
std::optional<const char*> validate(const json& condition)
{
    for (const auto& [key, value] : condition.items())
        if (!listed(conditionKeys, key))
            return conditionMessage;
    // The include and exclude lists are alternatives: a condition may hold one of them or neither,
    // but not both.
    if (condition.contains("resourceTypes") && condition.contains("excludedResourceTypes"))
        return conditionMessage;
    if (const auto filter = condition.find("urlFilter"); filter != condition.end()) {
        if (!filter->is_string())
            return urlFilterMessage;
        const auto& text = filter->get_ref<const std::string&>();
        // Bytes of a multi-byte UTF-8 character fall outside 0x20 to 0x7e whether char is signed
        // or not, so non-ASCII filters fail here.
        const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
        if (text.empty() || text.size() > maximumURLFilterBytes || !printable)
            return urlFilterMessage;
    }
    if (const auto type = condition.find("domainType"); type != condition.end()) {
        if (!type->is_string() || (*type != "firstParty" && *type != "thirdParty"))
            return domainTypeMessage;
    }
    if (const auto sensitive = condition.find("isUrlFilterCaseSensitive"); sensitive != condition.end()) {
        if (!sensitive->is_boolean())
            return caseSensitiveMessage;
    }
    for (const std::string_view key : domainKeys) {
        const auto domains = condition.find(std::string(key));
        if (domains != condition.end() && !isListOf(*domains, isHostName))
            return domainsMessage;
    }
    for (const char* key : {"resourceTypes", "excludedResourceTypes"}) {
        const auto types = condition.find(key);
        if (types != condition.end()
            && !isListOf(*types, [](const std::string& type) { return listed(resourceTypes, type); }))
            return resourceTypesMessage;
    }
    return std::nullopt;
}

// Checks everything about a rule except the contents of its condition, and records its ID in
// `ids`. The caller must pass the same set for all rules of one list, or duplicates go unnoticed.
bool isRuleShaped(const json& rule, std::set<std::int64_t>& ids)
{
    for (const auto& [key, value] : rule.items())
        if (key != "id" && key != "priority" && key != "action" && key != "condition")
            return false;
    const auto id = rule.find("id");
    if (id == rule.end())
        return false;
    const auto number = integer(*id);
    // The insertion comes last so that only an ID within range is recorded; `second` is false when
    // an earlier rule already used it. Since integer() normalizes the value, 1 and 1.0 count as
    // the same ID.
    if (!number || *number < 1 || *number > maximumID || !ids.insert(*number).second)
        return false;
    if (const auto priority = rule.find("priority"); priority != rule.end()) {
        const auto value = integer(*priority);
        if (!value || *value < 1 || *value > maximumPriority)
            return false;
    }
    const auto action = rule.find("action");
    // Exactly one key is allowed, so an action that carries extra options is refused even if its
    // type is "block".
    if (action == rule.end() || !action->is_object() || action->size() != 1 || !action->contains("type"))
        return false;
    const json& type = action->at("type");
    if (!type.is_string() || (type != "block" && type != "allow"))
        return false;
    const auto condition = rule.find("condition");
    // Passing this guarantees that files() can call at("condition") without a throw and that
    // validate receives an object.
    return condition != rule.end() && condition->is_object() && !condition->empty();
}

// An exact origin: http or https, a host, an optional port, and nothing else.
bool isExactOrigin(const std::string& origin)
{
    if (!parseURL(origin))
        return false;
    std::string_view rest(origin);
    if (rest.starts_with("http://"))
        rest.remove_prefix(7);
    else if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else
        return false;
    // No path (not even "/"), no query, no fragment, no user information.
    if (rest.find_first_of("/?#@") != std::string_view::npos)
        return false;
    // An IPv6 address holds colons of its own, so the port follows its "]".
    const std::size_t hostEnd = rest.starts_with("[") ? rest.find(']') + 1 : rest.find(':');
    // Covers both a missing host, as in ":80", and an unclosed "[", where npos + 1 wraps to 0.
    if (hostEnd == 0)
        return false;
    // "example.com:8443" splits at 11 into "example.com" and ":8443"; "[::1]:80" splits at 5 into
    // "[::1]" and ":80". Without a port, hostEnd is npos and substr takes the whole rest.
    const std::string_view host = rest.substr(0, hostEnd);
    const std::string_view after = hostEnd < rest.size() ? rest.substr(hostEnd) : std::string_view();
    if (!after.empty() && !after.starts_with(":"))
        return false;
    const std::string_view port = after.empty() ? after : after.substr(1);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return !host.empty();
}

// The origin matched literally, as the start of a top-level address.
std::string literalPattern(const std::string& text)
{
    // These characters have a meaning in a regular expression. Unescaped, the dot in "example.com"
    // would also match "exampleXcom", and the brackets of an IPv6 host would become a character
    // class.
    static constexpr std::string_view metacharacters = "\\^$.|?*+()[]{}";
    std::string escaped;
    for (const char c : text) {
        if (metacharacters.find(c) != std::string_view::npos)
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

std::vector<std::uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace

std::expected<std::map<std::string, std::vector<std::uint8_t>>, ChromiumBlockingRulesFailure>
files(std::string_view text, const std::vector<std::string>& exceptions)
{
    // Comes before parsing, so an oversized text costs no parse time or memory.
    if (text.size() > maximumBytes)
        return invalid(sizeMessage);
    json rules;
    try {
        // Malformed or empty text throws; the parser's own message goes to the caller as a
        // ChromiumJSONError instead of a rule message.
        rules = json::parse(text.begin(), text.end());
    } catch (const json::exception& error) {
        return std::unexpected(ChromiumBlockingRulesFailure(ChromiumJSONError {error.what()}));
    }
    // The array test must stay first, as the object test for the elements relies on it. An empty
    // array is valid and yields an empty rule list. Exceptions are counted before duplicates are
    // dropped.
    if (!rules.is_array() || rules.size() > maximumRules || exceptions.size() > maximumExceptions
        || !std::all_of(rules.begin(), rules.end(), [](const json& rule) { return rule.is_object(); }))
        return invalid(sizeMessage);

    std::set<std::int64_t> ids;
    for (const json& rule : rules) {
        if (!isRuleShaped(rule, ids))
            return invalid(ruleMessage);
        // Must follow isRuleShaped, which ensures that "condition" exists and is an object.
        if (const auto failure = validate(rule.at("condition")))
            return invalid(*failure);
    }

    // Sorting and dropping duplicates makes the output independent of the caller's order. The
    // inputs b, a, b become a and b, with IDs 2,000,000,000 and 2,000,000,001.
    std::vector<std::string> origins = exceptions;
    std::sort(origins.begin(), origins.end());
    origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
    for (std::size_t i = 0; i < origins.size(); ++i) {
        if (!isExactOrigin(origins[i]))
            return invalid(exceptionMessage);
        // Allowing all requests of a matching main frame exempts the page together with what it
        // loads, not just the page address. The "/" after the origin ends the host and port, so
        // the rule for example.com does not match example.community or example.com:8443.
        rules.push_back({
            {"id", exceptionFirstID + static_cast<std::int64_t>(i)},
            {"priority", exceptionPriority},
            {"action", {{"type", "allowAllRequests"}}},
            {"condition",
                {{"regexFilter", "^" + literalPattern(origins[i]) + "/"},
                    {"resourceTypes", json::array({"main_frame"})}}},
        });
    }

    // The "path" value must equal the "rules.json" key of the returned map, since the manifest
    // finds the rule list by that name.
    const json manifest {
        {"manifest_version", 3},
        {"name", "Ostrel Content Rules"},
        {"version", "1.0"},
        {"description", "Native request blocking managed by Ostrel content settings."},
        {"permissions", json::array({"declarativeNetRequest"})},
        {"incognito", "not_allowed"},
        {"declarative_net_request",
            {{"rule_resources", json::array({{{"id", "ostrel"}, {"enabled", true}, {"path", "rules.json"}}})}}},
    };
    // nlohmann's objects keep their keys sorted, so dump() is the sorted compact form.
    try {
        // dump() throws on strings that are not valid UTF-8. The parsed rules were checked for
        // this by the parser, but the exception texts were not, hence the second catch.
        return std::map<std::string, std::vector<std::uint8_t>> {{"manifest.json", bytes(manifest.dump())},
            {"rules.json", bytes(rules.dump())}};
    } catch (const json::exception& error) {
        return std::unexpected(ChromiumBlockingRulesFailure(ChromiumJSONError {error.what()}));
    }
}

} // namespace plenix::sdk::ChromiumBlockingRules
