/*
 * Feeds rule texts and exempted origins to ChromiumBlockingRules::files and checks the result:
 * either an error with an exact message, or the bytes of manifest.json and rules.json. Most checks
 * go through outcome(), which reduces a call to its message, with an empty string for success. The
 * tables sit on both sides of each numeric limit and also fix which check wins when a text breaks
 * several rules. The remaining tests parse the produced files and compare their content, order and
 * formatting.
 */
#include "sdk/services/ChromiumBlockingRules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace plenix::sdk::testing {
namespace {

using nlohmann::json;
namespace Rules = ChromiumBlockingRules;

// The expected messages are compared in full, so a change of wording in the rules code has to be
// repeated here.
constexpr const char* sizeMessage = "Choose a JSON array with at most 10,000 rules and 1 MB of data.";
constexpr const char* ruleMessage =
    "Rules require unique positive IDs, priorities up to 10,000, a block or allow action, and a condition.";
constexpr const char* conditionMessage =
    "Unsupported rule condition. Use URL filters, domains, resource types or first/third-party matching.";
constexpr const char* urlFilterMessage = "URL filters must contain 1\u20132,048 printable ASCII bytes.";
constexpr const char* domainTypeMessage = "Domain type must be firstParty or thirdParty.";
constexpr const char* caseMessage = "isUrlFilterCaseSensitive must be a Boolean.";
constexpr const char* domainsMessage = "Rule domains must be ASCII hostnames, without schemes, wildcards or ports.";
constexpr const char* typesMessage = "Rule resource types are invalid.";
constexpr const char* originMessage = "Blocker exceptions require an exact HTTP or HTTPS origin.";

// The message a rule text fails with, or "" when it passes.
std::string outcome(const std::string& text, const std::vector<std::string>& exceptions = {})
{
    const auto files = Rules::files(text, exceptions);
    if (files)
        return "";
    // The error is a variant. A rule error gives its own message, while an error of the JSON
    // reader gets the prefix "json: " so that it cannot be taken for one of the messages above.
    if (const auto* rules = std::get_if<ChromiumBlockingRulesError>(&files.error()))
        return rules->localizedDescription;
    return "json: " + std::get<ChromiumJSONError>(files.error()).description;
}

// Wraps the members of one object into a one-rule array, so the members "id":1 become [{"id":1}].
std::string oneRule(const std::string& members)
{
    return "[{" + members + "}]";
}
// The id and action are valid and fixed, so the condition alone decides the outcome.
std::string withCondition(const std::string& condition)
{
    return oneRule(R"("id":1,"action":{"type":"block"},"condition":)" + condition);
}

// Both at() and the parser throw on failure, so a missing or broken rules.json fails the test that
// asked for it.
json rulesOf(const std::map<std::string, std::vector<std::uint8_t>>& files)
{
    const auto& bytes = files.at("rules.json");
    return json::parse(bytes.begin(), bytes.end());
}

TEST(BlockingRules, BundledListIsTheDefaultAndPasses)
{
    // These counts pin the layout of the bundled text: 346 bytes with four line breaks and none at
    // the end, which makes five lines. Editing the list means updating them.
    EXPECT_EQ(Rules::bundledJSON.size(), 346u);
    EXPECT_NE(Rules::bundledJSON.back(), '\n');
    EXPECT_EQ(std::count(Rules::bundledJSON.begin(), Rules::bundledJSON.end(), '\n'), 4);
    // The limit is a decimal megabyte, not 1,048,576 bytes.
    EXPECT_EQ(Rules::maximumBytes, 1'000'000u);
    const auto files = Rules::files(std::string(Rules::bundledJSON), {});
    ASSERT_TRUE(files.has_value());
    // The two entries are manifest.json and rules.json.
    ASSERT_EQ(files->size(), 2u);
    const json rules = rulesOf(*files);
    ASSERT_EQ(rules.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rules[i]["id"], i + 1);
        // Compares the whole object, so an extra key in the action fails too.
        EXPECT_EQ(rules[i]["action"], json({{"type", "block"}}));
        EXPECT_EQ(rules[i]["condition"]["domainType"], "thirdParty");
        // In this filter syntax the leading bars anchor at a domain name and the caret matches a
        // separator, so a filter covers a host with its subdomains and not a longer name that
        // merely begins the same way.
        const std::string filter = rules[i]["condition"]["urlFilter"];
        EXPECT_TRUE(filter.starts_with("||") && filter.ends_with("^")) << filter;
    }
}

// Each row breaks one rule or sits just inside a limit. Where a text breaks two, the expected
// message shows which check comes first.
TEST(BlockingRules, RuleTextsPassOrFailWithTheirMessage)
{
    // A valid rest of a rule without its id, so the id and priority rows differ in nothing else.
    const std::string block = R"("action":{"type":"block"},"condition":{"domainType":"thirdParty"})";
    // With the two brackets the text is 1 + 999,998 + 1 = 1,000,000 bytes, exactly the limit. The
    // row that adds an x is one byte over and also broken JSON; its size message shows that the
    // length is checked before parsing.
    const std::string filler(1'000'000 - 2, ' ');
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // Ids run from 1 to 1,000,000,000 and are judged by value: 5.0 passes as a whole number, while
    // 2.5, true and the text "5" fail. Unknown keys are refused in a rule and in its action. An
    // empty condition gets the general rule message, but an unsupported key inside one gets the
    // condition message. Repeated resource types are allowed, empty lists are not. The last row is
    // wrong in both domains and types and must report the domains.
    const std::vector<Case> cases {
        {"empty array", "[]", ""},
        {"exactly the size limit", "[" + filler + "]", ""},
        {"one byte over the limit, even unparsable", "[" + filler + "]x", sizeMessage},
        {"top-level object", R"({"id":1})", sizeMessage},
        {"array holding a number", "[1]", sizeMessage},
        {"two rules with one id", "[{\"id\":7," + block + "},{\"id\":7," + block + "}]", ruleMessage},
        {"id 0", oneRule("\"id\":0," + block), ruleMessage},
        {"id above a billion", oneRule("\"id\":1000000001," + block), ruleMessage},
        {"id a billion", oneRule("\"id\":1000000000," + block), ""},
        {"fractional id", oneRule("\"id\":2.5," + block), ruleMessage},
        {"whole float id", oneRule("\"id\":5.0," + block), ""},
        {"Boolean id", oneRule("\"id\":true," + block), ruleMessage},
        {"text id", oneRule("\"id\":\"5\"," + block), ruleMessage},
        {"missing id", oneRule(block), ruleMessage},
        {"priority 10,000", oneRule("\"id\":1,\"priority\":10000," + block), ""},
        {"priority 10,001", oneRule("\"id\":1,\"priority\":10001," + block), ruleMessage},
        {"unknown rule key", oneRule("\"id\":1,\"note\":1," + block), ruleMessage},
        {"redirect action", oneRule(R"("id":1,"action":{"type":"redirect"},"condition":{"domainType":"thirdParty"})"),
            ruleMessage},
        {"allow action", oneRule(R"("id":1,"action":{"type":"allow"},"condition":{"domainType":"thirdParty"})"), ""},
        {"action with a second key",
            oneRule(R"("id":1,"action":{"type":"block","x":1},"condition":{"domainType":"thirdParty"})"), ruleMessage},
        {"empty condition", withCondition("{}"), ruleMessage},
        {"regex filter", withCondition(R"({"regexFilter":"^a"})"), conditionMessage},
        {"both resource-type keys", withCondition(R"({"resourceTypes":["script"],"excludedResourceTypes":["image"]})"),
            conditionMessage},
        {"filter with a tab", withCondition("{\"urlFilter\":\"a\\tb\"}"), urlFilterMessage},
        {"filter with a non-ASCII letter", withCondition("{\"urlFilter\":\"caf\u00e9\"}"), urlFilterMessage},
        {"filter of 2,049 bytes", withCondition("{\"urlFilter\":\"" + std::string(2049, 'a') + "\"}"),
            urlFilterMessage},
        {"filter of 2,048 bytes", withCondition("{\"urlFilter\":\"" + std::string(2048, '~') + "\"}"), ""},
        {"empty filter", withCondition(R"({"urlFilter":""})"), urlFilterMessage},
        {"number filter", withCondition(R"({"urlFilter":3})"), urlFilterMessage},
        {"other domain type", withCondition(R"({"domainType":"sameSite"})"), domainTypeMessage},
        {"case sensitivity as a number", withCondition(R"({"isUrlFilterCaseSensitive":1})"), caseMessage},
        {"case sensitivity false", withCondition(R"({"isUrlFilterCaseSensitive":false})"), ""},
        {"two-label domain", withCondition(R"({"requestDomains":["example.com"]})"), ""},
        {"single-label, capitals and dotted numbers",
            withCondition(R"({"initiatorDomains":["localhost","EXAMPLE.COM","127.0.0.1"]})"), ""},
        {"leading dot", withCondition(R"({"requestDomains":[".example.com"]})"), domainsMessage},
        {"trailing dot", withCondition(R"({"requestDomains":["example.com."]})"), domainsMessage},
        {"two dots in a row", withCondition(R"({"requestDomains":["a..com"]})"), domainsMessage},
        {"part starting with a dash", withCondition(R"({"excludedRequestDomains":["-a.com"]})"), domainsMessage},
        {"part ending with a dash", withCondition(R"({"excludedInitiatorDomains":["a-.com"]})"), domainsMessage},
        {"wildcard part", withCondition(R"({"requestDomains":["*.a.com"]})"), domainsMessage},
        {"name with a port", withCondition(R"({"requestDomains":["a.com:443"]})"), domainsMessage},
        {"name with a scheme", withCondition(R"({"requestDomains":["https://a.com"]})"), domainsMessage},
        {"empty domain list", withCondition(R"({"requestDomains":[]})"), domainsMessage},
        {"script twice", withCondition(R"({"resourceTypes":["script","script"]})"), ""},
        {"unknown resource type", withCondition(R"({"resourceTypes":["frame"]})"), typesMessage},
        {"empty resource types", withCondition(R"({"excludedResourceTypes":[]})"), typesMessage},
        {"domains reported before resource types",
            withCondition(R"({"requestDomains":["*"],"resourceTypes":["nope"]})"), domainsMessage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.text), c.message) << c.name;
    // This text is within the size limit but cut off, so the failure comes from the JSON reader
    // and not from a rule check.
    EXPECT_TRUE(outcome("[1,").starts_with("json: ")) << "the reader's own error";
}

TEST(BlockingRules, RuleAndExceptionCountsHaveTheirLimits)
{
    // Numbers the rules from 1 to count, so the check for unique ids never interferes. A rule
    // takes less than 80 bytes with its comma, so 10,001 rules stay below 1,000,000 bytes and the
    // failure comes from the count, not the size.
    const auto rulesText = [](int count) {
        std::string text = "[";
        for (int id = 1; id <= count; ++id)
            text += (id > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(id)
                + R"(,"action":{"type":"block"},"condition":{"domainType":"thirdParty"}})";
        return text + "]";
    };
    EXPECT_EQ(outcome(rulesText(10'000)), "");
    EXPECT_EQ(outcome(rulesText(10'001)), sizeMessage);
    // The origins are all the same, yet 513 of them fail. Exceptions are therefore counted as
    // given, before duplicates are merged into one rule.
    EXPECT_EQ(outcome("[]", std::vector<std::string>(512, "https://a.com")), "");
    EXPECT_EQ(outcome("[]", std::vector<std::string>(513, "https://a.com")), sizeMessage);
}

TEST(BlockingRules, ExemptedOriginsAreExactHTTPOrigins)
{
    struct Case {
        const char* origin;
        bool passes;
    };
    // An origin is a lower-case http or https scheme, a host and an optional numeric port, with
    // nothing after it; even a closing slash is refused. An IPv6 host stands in brackets, and
    // after the closing bracket only the end or a colon with digits may follow, so [::1]:80x and
    // [::1]x both fail.
    const std::vector<Case> cases {
        {"https://a.com", true},
        {"http://127.0.0.1:8080", true},
        {"https://a.com/", false},
        {"https://a.com/path", false},
        {"ftp://a.com", false},
        {"https://user@a.com", false},
        {"https://a.com?q", false},
        {"https://a.com#f", false},
        {"a.com", false},
        {"https://", false},
        {"HTTPS://a.com", false},
        {"https://a.com:x", false},
        {"http://[::1]:8080", true},
        {"http://[::1]", true},
        {"http://[::1]:x", false},
        {"http://[::1]:80x", false},
        {"http://[::1]x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome("[]", {c.origin}), c.passes ? "" : originMessage) << c.origin;
}

TEST(BlockingRules, ExceptionsBecomeSortedAllowRulesAfterTheUsersRules)
{
    const std::string user = R"([{"id":9,"action":{"type":"block"},"condition":{"urlFilter":"ads"}}])";
    // Three origins go in and one of them is a repeat, so two exception rules come out. They are
    // given out of order to show the sorting.
    const auto files =
        Rules::files(user, {"https://b.example.com", "http://b.example.com:8080", "https://b.example.com"});
    ASSERT_TRUE(files.has_value());
    const json rules = rulesOf(*files);
    ASSERT_EQ(rules.size(), 3u);
    // The rule is compared with the parsed input, so a default filled in for a left-out member
    // would show.
    EXPECT_EQ(rules[0], json::parse(user)[0]) << "the user's rule is not rewritten";
    EXPECT_FALSE(rules[0].contains("priority"));
    // Builds the expected rule for one exempted origin. Priority 10001 is one above the highest a
    // user's rule may have, so an exception wins over every block rule, and ids from 2,000,000,000
    // cannot meet user ids, which end at 1,000,000,000. In the patterns the dots are escaped to
    // match only dots, and the slash after the host or port ends the origin, so :8080 does not
    // also match :80801.
    const auto exception = [](std::int64_t id, const char* regex) {
        return json {{"id", id}, {"priority", 10001}, {"action", {{"type", "allowAllRequests"}}},
            {"condition", {{"regexFilter", regex}, {"resourceTypes", {"main_frame"}}}}};
    };
    // ":" sorts before "s", so the http origin comes first.
    EXPECT_EQ(rules[1], exception(2'000'000'000, R"(^http://b\.example\.com:8080/)"));
    EXPECT_EQ(rules[2], exception(2'000'000'001, R"(^https://b\.example\.com/)"));
}

TEST(BlockingRules, FilesAreCompactSortedJSON)
{
    // The input puts the condition before the action on purpose: the output has to be in key
    // order, not input order.
    const auto files = Rules::files(R"([{"id":1,"condition":{"urlFilter":"x"},"action":{"type":"block"}}])", {});
    ASSERT_TRUE(files.has_value());
    const std::string manifest(files->at("manifest.json").begin(), files->at("manifest.json").end());
    const std::string rules(files->at("rules.json").begin(), files->at("rules.json").end());
    // Compares raw text, since parsing would hide spaces and key order. The keys are sorted inside
    // nested objects too, as enabled, id, path.
    EXPECT_TRUE(manifest.starts_with(R"({"declarative_net_request":{"rule_resources":[{"enabled":true,"id":"ostrel",)"
                                     R"("path":"rules.json"}]},"description":)"))
        << manifest;
    // Just the order of the keys differs from the input; the values stay the same.
    EXPECT_EQ(rules, R"([{"action":{"type":"block"},"condition":{"urlFilter":"x"},"id":1}])");
    const json parsed = json::parse(manifest);
    // The seven keys are the six checked below and declarative_net_request, so an added key fails
    // here even if nothing else looks at it.
    EXPECT_EQ(parsed.size(), 7u);
    EXPECT_EQ(parsed["manifest_version"], 3);
    EXPECT_EQ(parsed["name"], "Ostrel Content Rules");
    EXPECT_EQ(parsed["version"], "1.0");
    EXPECT_EQ(parsed["description"], "Native request blocking managed by Ostrel content settings.");
    EXPECT_EQ(parsed["permissions"], json::array({"declarativeNetRequest"}));
    // Keeps the generated extension out of incognito windows.
    EXPECT_EQ(parsed["incognito"], "not_allowed");
    // By default this JSON type stores keys in sorted order and dumps without whitespace, so a
    // dump equal to the file proves both for the whole manifest, not only for the prefix compared
    // above.
    EXPECT_EQ(parsed.dump(), manifest) << "compact, with keys in ascending order";
}

} // namespace
} // namespace plenix::sdk::testing
