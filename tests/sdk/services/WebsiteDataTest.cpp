/*
 * Exercises the SDK's website-data, cookie, password-import and cookie-site calls against a fake
 * framework that logs what it receives. A typical test starts an operation, inspects the arguments
 * held in the fake's slot, plays back a reply, drains the main queue and then reads the captured
 * result. That order matters: a reply needs a recorded call to answer, and its result shows up
 * only once the queue has run. Calls refused by an opening check complete at once, so those tests
 * read the result without draining.
 */
#include "platform/SerialQueue.h"
#include "sdk/core/ClientFixture.h"
#include "sdk/services/ChromiumExtensions.h"
#include "sdk/services/ChromiumWebsiteData.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace plenix::sdk::testing {
namespace {

// The last call of a reply-taking export, answered with its recorded reply.
template <Export E>
void answer(const char* value, const char* error)
{
    // A call must already be recorded, since back() on an empty list is undefined. The tuple is
    // read from its end, reply function last and request pointer just before it, so exports with
    // different leading arguments share this one helper.
    auto& call = qvk_fake::slot<E>().calls.back();
    constexpr std::size_t count = std::tuple_size_v<std::decay_t<decltype(call)>>;
    std::get<count - 1>(call)(std::get<count - 2>(call), value, error);
}

// Keeps what a completion delivered. An unset result means it has not run yet, which is distinct
// from a stored error.
template <class T, class E>
struct Outcome {
    std::optional<std::expected<T, E>> result;
    auto completion()
    {
        // The callback captures this object's address, so the Outcome must stay in place and
        // outlive the operation. A second delivery would overwrite the first.
        return [this](std::expected<T, E> value) { result = std::move(value); };
    }
};

// The "json: " prefix marks reader failures, so one string comparison checks both the text and
// which alternative the failure holds.
std::string failureText(const ChromiumDataFailure& failure)
{
    if (const auto* error = std::get_if<ChromiumError>(&failure))
        return error->description();
    return "json: " + std::get<ChromiumJSONError>(failure).description;
}

class SdkWebsiteData : public SdkClient {
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything else, and the context is opened last, after
        // ready().
        SdkClient::SetUp();
        ready();
        context = openContext();
    }
    // Counts logged calls across exports, so comparing two readings shows whether anything at all
    // reached the framework in between.
    std::size_t frameworkCalls() const { return qvk_fake::callLog().size(); }
    std::shared_ptr<ChromiumContext> context;
};

// The removal record exactly as the framework received it.
struct ReceivedRemoval {
    // Raw bytes rather than the struct, so the test can check field offsets. The domain pointer
    // inside them may dangle once the call returns; it is only compared with null, and the text is
    // read from the separate copy below.
    std::array<std::uint8_t, 32> bytes {};
    std::optional<std::string> domain;
};

TEST_F(SdkWebsiteData, RemovalRecordsCarryTheirCategoriesDomainAndStart)
{
    std::vector<ReceivedRemoval> received;
    // Copies the record while its pointers are still valid, then replies. An empty value with a
    // null error counts as success here.
    qvk_fake::slot<Export::QVKWebsiteDataRemove>().handler =
        [&](QVKContext*, const QVKWebsiteDataRemovalV1* removal, void* request, QVKTextReply reply) {
        ReceivedRemoval copy;
        std::memcpy(copy.bytes.data(), removal, sizeof(QVKWebsiteDataRemovalV1));
        if (removal->registrable_domain_utf8 != nullptr)
            copy.domain = removal->registrable_domain_utf8;
        received.push_back(copy);
        reply(request, "", nullptr); // answered inside the call
    };
    const auto epoch = ChromiumTime {};
    const auto before = ChromiumTime {std::chrono::duration<double>(-1.5)};
    struct Case {
        const char* name;
        std::function<void(ChromiumCompletion<void>)> start;
        std::uint32_t mask;
        std::optional<std::string> domain;
        double since;
        std::uint8_t allTime;
    };
    // Mask 3 is site data (1) plus cache (2). Three distinctions matter: an empty domain arrives
    // as an empty string, not null; starting at the epoch and clearing all time both send 0.0, so
    // only the flag separates them; and 0x15 (1 + 4 + 16) passes with its extra bits, just as the
    // domain keeps its capitals and trailing space.
    const std::vector<Case> cases {
        {"clear cache", [&](auto done) { clearCache(*context, done); }, 2, std::nullopt, 0.0, 1},
        {"a site", [&](auto done) { removeWebsiteData(*context, "example.com", done); }, 3, "example.com", 0.0, 1},
        {"the empty site", [&](auto done) { removeWebsiteData(*context, "", done); }, 3, "", 0.0, 1},
        {"since the epoch", [&](auto done) { removeWebsiteData(*context, {}, std::nullopt, epoch, done); }, 0,
            std::nullopt, 0.0, 0},
        {"odd bits before 1970", [&](auto done) { removeWebsiteData(*context, 0x15u, "Example.COM ", before, done); },
            0x15, "Example.COM ", -1.5, 0},
    };
    for (const auto& c : cases) {
        received.clear();
        Outcome<void, ChromiumError> outcome;
        c.start(outcome.completion());
        mainQueue.runUntilIdle();
        ASSERT_EQ(received.size(), 1u) << c.name;
        ASSERT_TRUE(outcome.result && outcome.result->has_value()) << c.name;
        const auto& bytes = received[0].bytes;
        // Fixes the binary layout: size at 0, mask at 4, domain pointer at 8, start at 16,
        // all-time flag at 24. Eight bytes are read for the pointer, so this assumes a 64-bit
        // build. Copying avoids misaligned or aliased reads.
        std::uint32_t size = 0, mask = 0;
        double since = 0;
        const char* domain = nullptr;
        std::memcpy(&size, bytes.data(), 4);
        std::memcpy(&mask, bytes.data() + 4, 4);
        std::memcpy(&domain, bytes.data() + 8, 8);
        std::memcpy(&since, bytes.data() + 16, 8);
        EXPECT_EQ(size, 32u) << c.name;
        EXPECT_EQ(mask, c.mask) << c.name;
        EXPECT_EQ(domain == nullptr, !c.domain.has_value()) << c.name;
        EXPECT_EQ(received[0].domain, c.domain) << c.name;
        EXPECT_EQ(since, c.since) << c.name;
        EXPECT_EQ(bytes[24], c.allTime) << c.name;
    }
}

TEST_F(SdkWebsiteData, RepliesBecomeResultsOrErrors)
{
    struct Case {
        const char* value;
        const char* error;
        std::string expected; // sites joined by ",", or "error: <description>"
    };
    // An error pointer wins over a value, even when its text is empty. With both null, a separate
    // message reports the empty response. A value must be a JSON array holding strings, so an
    // object or a number inside the array is refused.
    const std::vector<Case> cases {
        {R"(["a.com","b.org"])", nullptr, "a.com,b.org"},
        {"[]", nullptr, ""},
        {"[]", "refused", "error: refused"},
        {nullptr, "", "error: "},
        {nullptr, nullptr, "error: Chromium returned an empty website-data response."},
        {"{}", nullptr, "error: Chromium returned invalid website data."},
        {"[1]", nullptr, "error: Chromium returned invalid website data."},
    };
    for (const auto& c : cases) {
        Outcome<std::vector<std::string>, ChromiumError> outcome;
        websiteDataSites(*context, outcome.completion());
        answer<Export::QVKWebsiteDataListSites>(c.value, c.error);
        // The reply has been delivered by now, yet the completion must still wait for the main
        // queue to run.
        EXPECT_FALSE(outcome.result) << "continues on the main queue";
        mainQueue.runUntilIdle();
        ASSERT_TRUE(outcome.result);
        std::string seen;
        if (*outcome.result) {
            for (const auto& site : **outcome.result)
                seen += (seen.empty() ? "" : ",") + site;
        } else {
            seen = "error: " + outcome.result->error().description();
        }
        EXPECT_EQ(seen, c.expected) << (c.value ? c.value : "null");
    }
    websiteDataCallback(nullptr, "[]", nullptr); // no request: nothing happens
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

// Opening checks complete inside the call, so results are dereferenced without draining the queue.
// The private-context check comes first: each argument paired with the private context is also
// unacceptable in itself, yet the private message is the one reported.
TEST_F(SdkWebsiteData, OpeningChecksComeFirstAndCallNothing)
{
    auto privateContext = openContext(std::string("window-1"));
    // Read after the private context is open, so that any calls made by opening it are not
    // counted.
    const std::size_t before = frameworkCalls();
    const std::string privateText = "Website data controls are unavailable in private contexts.";
    Outcome<void, ChromiumError> removal;
    removeWebsiteData(*privateContext, std::string("a\0b", 3), removal.completion());
    EXPECT_EQ(removal.result->error().description(), privateText);
    Outcome<ChromiumPasswordImportCounts, ChromiumDataFailure> import;
    importPasswords(*privateContext, "https://example.com/p.csv", import.completion());
    EXPECT_EQ(failureText(import.result->error()), privateText);
    Outcome<ChromiumCookieSnapshot, ChromiumError> snapshot;
    cookies(*privateContext, std::string("a\0", 2), snapshot.completion());
    EXPECT_EQ(snapshot.result->error().description(), privateText);
    Outcome<void, ChromiumError> siteRemoval;
    removeCookies(*privateContext, {"", 0}, siteRemoval.completion());
    EXPECT_EQ(siteRemoval.result->error().description(), privateText);

    // On an ordinary context the same arguments now reach their own checks. The explicit length 3
    // keeps the embedded NUL; built from the bare literal, the string would end at "a".
    Outcome<void, ChromiumError> nul;
    removeWebsiteData(*context, std::string("a\0b", 3), nul.completion());
    EXPECT_EQ(nul.result->error(), ChromiumError::operationFailed("Choose a valid website-data domain."));
    Outcome<ChromiumPasswordImportCounts, ChromiumDataFailure> web;
    importPasswords(*context, "https://example.com/p.csv", web.completion());
    EXPECT_EQ(std::get<ChromiumError>(web.result->error()), ChromiumError::unavailable("Choose a local password CSV."));
    EXPECT_EQ(frameworkCalls(), before);

    // Closing finishes through the main queue, so it is drained before the closed context is
    // tried. The listing then fails immediately and never reaches its export.
    bool closed = false;
    context->close([&](bool done) { closed = done; });
    mainQueue.runUntilIdle();
    ASSERT_TRUE(closed);
    Outcome<std::vector<std::string>, ChromiumError> sites;
    websiteDataSites(*context, sites.completion());
    EXPECT_EQ(sites.result->error(), ChromiumError::notReady());
    EXPECT_EQ(qvk_fake::callCount<Export::QVKWebsiteDataListSites>(), 0u);
}

// These hand the framework texts that live only during the call, so another
// thread stops the process in every build, before any framework call.
TEST_F(SdkWebsiteData, AnOperationFromAnotherThreadStopsTheProcess)
{
    // The threadsafe style re-executes the test binary for each death check instead of continuing
    // in a plain fork, which matters because these statements start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> start;
    };
    const std::vector<Case> cases {
        {"website-data sites", [&] { websiteDataSites(*context, [](auto) {}); }},
        {"a site's removal", [&] { removeWebsiteData(*context, "example.com", [](auto) {}); }},
        {"a host's cookies", [&] { cookies(*context, "example.com", [](auto) {}); }},
        {"password import", [&] { importPasswords(*context, "file:///tmp/p.csv", [](auto) {}); }},
        {"installed extensions", [&] { installedExtensions(*runtime, *context, [](auto) {}); }},
        {"an extension's site access",
            [&] { setExtension(*runtime, "abc", "https://a.test/", true, *context, [](auto) {}); }},
    };
    for (const auto& c : cases)
        EXPECT_DEATH(std::thread(c.start).join(), "must run on the main thread") << c.name;
}

TEST_F(SdkWebsiteData, PasswordImportPassesThePathAndReadsItsCounts)
{
    struct Case {
        const char* reply;
        std::string expected;
    };
    // The four counts in the first reply all differ, so a swapped field would show. Unknown keys
    // are ignored, while a missing count, a fractional one such as 3.5, or an outer array fails to
    // decode.
    const std::vector<Case> cases {
        {R"({"added":3,"existing":1,"conflicts":0,"rejected":2,"extra":true})", "3 1 0 2"},
        {R"({"added":3,"existing":1,"conflicts":0})", "json"},
        {R"({"added":3.5,"existing":1,"conflicts":0,"rejected":0})", "json"},
        {"[]", "json"},
    };
    for (const auto& c : cases) {
        Outcome<ChromiumPasswordImportCounts, ChromiumDataFailure> outcome;
        importPasswords(*context, "file:///tmp/my%20passwords.csv", outcome.completion());
        // The framework receives a plain path: the file scheme is gone and %20 has become a space.
        EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPlenixImportPasswords>().calls.back()),
            "/tmp/my passwords.csv");
        answer<Export::QVKPlenixImportPasswords>(c.reply, nullptr);
        mainQueue.runUntilIdle();
        ASSERT_TRUE(outcome.result);
        if (*outcome.result) {
            const auto& counts = **outcome.result;
            EXPECT_EQ(std::to_string(counts.added) + " " + std::to_string(counts.existing) + " "
                    + std::to_string(counts.conflicts) + " " + std::to_string(counts.rejected),
                c.expected);
        } else {
            EXPECT_EQ(c.expected, "json") << c.reply;
            EXPECT_TRUE(std::holds_alternative<ChromiumJSONError>(outcome.result->error()))
                << "the reader's error, not the SDK's";
        }
    }
}

TEST_F(SdkWebsiteData, CookiesAreWrittenWithTheirExpiryOrNull)
{
    const ChromiumCookie session {"a", "1", ".example.com", "/", std::nullopt, true, false,
        ChromiumCookie::SameSite::lax};
    const ChromiumCookie lasting {"b", "2", "example.com", "/x", 1.5e9, false, true, ChromiumCookie::SameSite::none};
    // Compares exact text, so key order counts: names are alphabetical, and a session cookie
    // writes an explicit null expiry instead of leaving the key out.
    EXPECT_EQ(encodeCookies({session}),
        R"([{"domain":".example.com","expiry":null,"httpOnly":false,"name":"a","path":"/","sameSite":"lax",)"
        R"("secure":true,"value":"1"}])");
    const auto written = nlohmann::json::parse(*encodeCookies({session, lasting}));
    EXPECT_EQ(written[1]["expiry"], 1.5e9);
    EXPECT_EQ(written[1]["sameSite"], "none");

    // An empty list with an empty host is still sent, as "[]" and "", and the framework's counts
    // come back as the result.
    Outcome<ChromiumCookieReplacement, ChromiumError> empty;
    replaceCookies(*context, {}, "", empty.completion());
    const auto& call = qvk_fake::slot<Export::QVKCookiesReplace>().calls.back();
    EXPECT_EQ(std::get<1>(call), "") << "the empty host reaches the framework";
    EXPECT_EQ(std::get<2>(call), "[]");
    answer<Export::QVKCookiesReplace>(R"({"deleted":2,"imported":0,"rejected":0})", nullptr);
    mainQueue.runUntilIdle();
    EXPECT_EQ(**empty.result, (ChromiumCookieReplacement {2, 0, 0}));

    // JSON has no form for NaN or infinity, so one such expiry refuses the whole list, including
    // the valid session cookie beside it. The call count below stays at 1, from the empty
    // replacement above.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Outcome<ChromiumCookieReplacement, ChromiumError> refused;
        auto cookie = lasting;
        cookie.expires = bad;
        replaceCookies(*context, {session, cookie}, "example.com", refused.completion());
        EXPECT_EQ(refused.result->error(), ChromiumError::operationFailed("Choose valid HTTPS cookies."));
    }
    EXPECT_EQ(qvk_fake::callCount<Export::QVKCookiesReplace>(), 1u);

    // A reply without "rejected" is reported as an SDK error, unlike password import, which passes
    // on the reader's own JSON error.
    Outcome<ChromiumCookieReplacement, ChromiumError> badCounts;
    replaceCookies(*context, {session}, "example.com", badCounts.completion());
    answer<Export::QVKCookiesReplace>(R"({"deleted":2,"imported":0})", nullptr);
    mainQueue.runUntilIdle();
    EXPECT_EQ(badCounts.result->error(), ChromiumError::operationFailed("Chromium returned an invalid cookie result."));
}

TEST_F(SdkWebsiteData, SnapshotsDecodeStrictly)
{
    // A fragment without braces, expiry or sameSite, so each case can append its own variant of
    // those two keys.
    const std::string cookie = R"("name":"a","value":"1","domain":"d","path":"/","secure":false,"httpOnly":false)";
    struct Case {
        const char* name;
        std::string reply;
        bool decodes;
    };
    // A missing expiry and a null one both decode to no expiry, but text there is an error.
    // Same-site names must match exactly, capitals included, and "skipped" is required even when
    // the cookie list is empty.
    const std::vector<Case> cases {
        {"no expiry", R"({"cookies":[{)" + cookie + R"(,"sameSite":"strict"}],"skipped":1})", true},
        {"null expiry", R"({"cookies":[{)" + cookie + R"(,"expiry":null,"sameSite":"strict"}],"skipped":1})", true},
        {"text expiry", R"({"cookies":[{)" + cookie + R"(,"expiry":"soon","sameSite":"strict"}],"skipped":1})", false},
        {"unknown same-site", R"({"cookies":[{)" + cookie + R"(,"sameSite":"relaxed"}],"skipped":0})", false},
        {"same-site in capitals", R"({"cookies":[{)" + cookie + R"(,"sameSite":"Strict"}],"skipped":0})", false},
        {"no skipped", R"({"cookies":[]})", false},
    };
    for (const auto& c : cases) {
        Outcome<ChromiumCookieSnapshot, ChromiumError> outcome;
        cookies(*context, "example.com", outcome.completion());
        answer<Export::QVKCookiesExport>(c.reply.c_str(), nullptr);
        mainQueue.runUntilIdle();
        ASSERT_TRUE(outcome.result) << c.name;
        EXPECT_EQ(outcome.result->has_value(), c.decodes) << c.name;
        if (c.decodes) {
            const ChromiumCookie expected {"a", "1", "d", "/", std::nullopt, false, false,
                ChromiumCookie::SameSite::strict};
            EXPECT_EQ((*outcome.result)->cookies, std::vector {expected}) << c.name;
            EXPECT_EQ((*outcome.result)->skipped, 1) << c.name;
        } else {
            EXPECT_EQ(outcome.result->error(), ChromiumError::operationFailed("Chromium returned invalid cookies."))
                << c.name;
        }
    }
}

TEST_F(SdkWebsiteData, CookieSitesComeBackSortedBySiteOffTheMainThread)
{
    struct Case {
        const char* reply;
        std::vector<std::string> sites; // "site=count"
    };
    // In the second case b=1 stays ahead of b=0: sites with equal names are neither merged nor
    // ordered by count, but keep the order of the reply.
    const std::vector<Case> cases {
        {R"([{"site":"beta","count":1},{"site":"Alpha","count":2},{"site":"alpha","count":3}])",
            {"Alpha=2", "alpha=3", "beta=1"}},
        {R"([{"site":"b","count":1},{"site":"a","count":9},{"site":"b","count":0}])", {"a=9", "b=1", "b=0"}},
        {"[]", {}},
    };
    // Three steps bring the result home: the first drain runs what the reply left on the main
    // queue, sync waits for decoding work queued before it, and the second drain delivers the
    // completion. The result is returned by value because the local Outcome ends with the lambda.
    const auto list = [&](const char* reply) {
        Outcome<std::vector<ChromiumCookieSite>, ChromiumDataFailure> outcome;
        listCookieSites(*context, outcome.completion());
        answer<Export::QVKPlenixListCookieSites>(reply, nullptr);
        mainQueue.runUntilIdle();
        cookieSiteDecodingQueue().sync([] {});
        mainQueue.runUntilIdle();
        return outcome.result;
    };
    for (const auto& c : cases) {
        const auto result = list(c.reply);
        ASSERT_TRUE(result && result->has_value()) << c.reply;
        std::vector<std::string> seen;
        for (const auto& site : **result)
            seen.push_back(site.site + "=" + std::to_string(site.count));
        EXPECT_EQ(seen, c.sites) << c.reply;
    }
    const auto object = list(R"({"site":"a","count":1})");
    ASSERT_TRUE(object && !object->has_value());
    EXPECT_TRUE(std::holds_alternative<ChromiumJSONError>(object->error()));
}

// Only the site text decides. An empty site is refused at once despite its count of 4, while
// "example.com" with a count of 0 is still sent, and the reply's text does not affect success.
TEST_F(SdkWebsiteData, SiteCookieRemovalNeedsASiteText)
{
    Outcome<void, ChromiumError> empty;
    removeCookies(*context, {"", 4}, empty.completion());
    EXPECT_EQ(empty.result->error(), ChromiumError::unavailable("Site-scoped cookie removal is unavailable."));
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPlenixRemoveSiteCookies>(), 0u);

    Outcome<void, ChromiumError> zero;
    removeCookies(*context, {"example.com", 0}, zero.completion());
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPlenixRemoveSiteCookies>().calls.back()), "example.com");
    answer<Export::QVKPlenixRemoveSiteCookies>("ignored", nullptr);
    mainQueue.runUntilIdle();
    EXPECT_TRUE(zero.result && zero.result->has_value());
}

// Site data is bit 1 and cache bit 2, so together they give 3. insert tells whether the bit was
// new. remove returns just the part that was present: taking both from a set holding only cache
// yields cache, and a repeat yields nothing.
TEST(WebsiteDataCategories, BehaveAsABitSet)
{
    using C = ChromiumWebsiteDataCategories;
    C both {C::siteData(), C::cache()};
    EXPECT_EQ(both.rawValue, 3u);
    EXPECT_TRUE(both.contains(C::cache()));
    EXPECT_TRUE(C::cache().isSubset(both));
    EXPECT_TRUE(C::cache().isDisjoint(C::siteData()));
    EXPECT_EQ(both.subtracting(C::cache()), C::siteData());
    EXPECT_EQ((both ^ C::cache()), C::siteData());
    C set;
    EXPECT_TRUE(set.isEmpty());
    EXPECT_TRUE(set.insert(C::cache()));
    EXPECT_FALSE(set.insert(C::cache()));
    EXPECT_EQ(set.remove(both), C::cache());
    EXPECT_EQ(set.remove(both), std::nullopt);
}

} // namespace
} // namespace plenix::sdk::testing
