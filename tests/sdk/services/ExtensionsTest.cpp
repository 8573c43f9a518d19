/*
 * Checks the extension operations against a fake framework that records each exported call in a
 * slot. A test starts an operation with the completion of an Outcome, plays the framework by
 * replying through answer(), and drains the main queue before it reads the result. Bad arguments,
 * private or foreign contexts and closed pages are different: they complete at once, with no reply
 * and no queue run. Two plain tests cover the pieces underneath, which are the mapping of
 * framework texts to errors and the decoding of extension records.
 */
#include "sdk/core/ClientFixture.h"
#include "sdk/services/ChromiumExtensions.h"

#include <nlohmann/json.hpp>

namespace plenix::sdk::testing {
namespace {

// Replies to the newest recorded call of E. The exports used here take their callback last and its
// context just before it, so in a call of n arguments they sit at n - 1 and n - 2, whatever comes
// first. A call must already be recorded, because back() needs a non-empty list.
template <Export E>
void answer(const char* value, const char* error)
{
    auto& call = qvk_fake::slot<E>().calls.back();
    // decltype(call) is a reference type, for which std::tuple_size has no value, so the reference
    // is stripped first.
    constexpr std::size_t count = std::tuple_size_v<std::decay_t<decltype(call)>>;
    std::get<count - 1>(call)(std::get<count - 2>(call), value, error);
}

// Holds what one operation reported. The outer optional stays empty until the completion runs,
// which keeps "not answered yet" apart from both success and failure. The completion captures
// this, so the Outcome must stay where it is until the reply has been delivered.
template <class T>
struct Outcome {
    std::optional<std::expected<T, ChromiumExtensionFailure>> result;
    ChromiumExtensionCompletion<T> completion()
    {
        return [this](std::expected<T, ChromiumExtensionFailure> value) { result = std::move(value); };
    }
    std::string failure() const { return result && !*result ? description(result->error()) : "<none>"; }
};

// Builds one extension record as the framework would send it. ordered_json keeps the keys as
// inserted, where the default nlohmann::json would sort them, and the encoding test below compares
// the text byte for byte. Naming a key in omit drops it, which gives a record that must not
// decode.
std::string extensionJSON(const std::string& source, bool manageable, const std::string& omit = "")
{
    nlohmann::ordered_json object {{"id", "abc"}, {"name", "Blocker"}, {"version", "1.0"}, {"enabled", true},
        {"source", source}, {"userManageable", manageable}, {"disableReasons", 0}, {"hasAction", false}, {"path", "/x"},
        {"requestedOrigins", {"<all_urls>"}}, {"allowedOrigins", nlohmann::json::array()},
        {"deniedPermissions", nlohmann::json::array()}};
    if (!omit.empty())
        object.erase(omit);
    return object.dump();
}

class SdkExtensions : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        context = openContext();
    }
    std::shared_ptr<ChromiumContext> context;
};

// The table pins how strictly each text is matched. The private-context text has to match as a
// whole, since one trailing space already makes it operationFailed.
// ExtensionInstallSiteAccessOptions is recognised inside a longer sentence. The
// unsupported-surface match depends on case, so "Popups Are Not Supported" falls through to
// operationFailed.
TEST(ExtensionErrors, FrameworkTextsMapToTheirCase)
{
    using E = ChromiumExtensionError;
    struct Case {
        const char* text;
        ChromiumExtensionError expected;
        // The private-context and withholding cases have wording of their own; the cases that
        // carry a text give it back unchanged, trailing space included.
        const char* description;
    };
    const std::vector<Case> cases {
        {"Extensions are unavailable in private contexts.", E::privateContext(),
            "Extensions are unavailable in private Chromium contexts."},
        {"Extensions are unavailable in private contexts. ",
            E::operationFailed("Extensions are unavailable in private contexts. "),
            "Extensions are unavailable in private contexts. "},
        {"needs ExtensionInstallSiteAccessOptions enabled", E::hostPermissionWithholdingRequired(),
            "Extension installation requires Chromium host-permission withholding."},
        {"Extension action popups are not supported here.",
            E::unsupportedSurface("Extension action popups are not supported here."),
            "Extension action popups are not supported here."},
        {"side panels are not supported", E::unsupportedSurface("side panels are not supported"),
            "side panels are not supported"},
        {"Popups Are Not Supported", E::operationFailed("Popups Are Not Supported"), "Popups Are Not Supported"},
        {"The extension could not be loaded.", E::operationFailed("The extension could not be loaded."),
            "The extension could not be loaded."},
    };
    for (const auto& c : cases) {
        const auto mapped = E::fromFramework(c.text);
        EXPECT_EQ(mapped, c.expected) << c.text;
        EXPECT_EQ(mapped.description(), c.description) << c.text;
    }
}

// The source can overrule the record's own userManageable flag. A component or unrecognised source
// ends up not manageable even when the record says true, while store and unpacked keep the flag
// they were sent: "sideloaded" with true decodes as other with false.
TEST(ExtensionRecords, DecodeWithTheirSourceRules)
{
    struct Case {
        std::string json;
        std::optional<ChromiumExtensionSource> source; // nothing: does not decode
        bool manageable;
    };
    const std::vector<Case> cases {
        {extensionJSON("component", true), ChromiumExtensionSource::component, false},
        {extensionJSON("store", true), ChromiumExtensionSource::store, true},
        {extensionJSON("unpacked", false), ChromiumExtensionSource::unpacked, false},
        {extensionJSON("sideloaded", true), ChromiumExtensionSource::other, false},
        {extensionJSON("store", true, "deniedPermissions"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The decoder expects an array, so the single record is wrapped in brackets. A record
        // without one of its keys gives no value at all, rather than an empty list.
        const auto decoded = decodeExtensions("[" + c.json + "]");
        // Stops the test on a mismatch, because the checks below dereference both optionals.
        ASSERT_EQ(decoded.has_value(), c.source.has_value()) << c.json;
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->at(0).source, *c.source) << c.json;
        EXPECT_EQ(decoded->at(0).userManageable, c.manageable) << c.json;
    }
    // The lookup does not know this name, so the value other in the table above comes from the
    // decoder and not from the lookup.
    EXPECT_EQ(chromiumExtensionSource("sideloaded"), std::nullopt);
    const auto store = decodeExtensions("[" + extensionJSON("store", true) + "]");
    EXPECT_EQ(encodeExtension(store->at(0)), extensionJSON("store", true)) << "the keys in field order";
}

// Each row expects either the id of the first extension or a failure text. The second row shows
// that an error wins over a valid value sent with it, and the third that a reply with neither
// still finishes the operation, as a failure.
TEST_F(SdkExtensions, RepliesFinishTheOperation)
{
    struct Case {
        const char* value;
        const char* error;
        std::string expected;
    };
    const std::string list = "[" + extensionJSON("unpacked", true) + "]";
    // The table holds pointers: the texts they point into live as long as it.
    const std::string denied = "[" + extensionJSON("store", true, "deniedPermissions") + "]";
    const std::vector<Case> cases {
        {list.c_str(), nullptr, "abc"},
        {list.c_str(), "Extension popups are not supported.", "Extension popups are not supported."},
        {nullptr, nullptr, "Chromium returned an empty extension response."},
        {"[{}]", nullptr, "Chromium returned invalid extension data."},
        {denied.c_str(), nullptr, "Chromium returned invalid extension data."},
    };
    for (const auto& c : cases) {
        Outcome<std::vector<ChromiumExtension>> outcome;
        installedExtensions(*runtime, *context, outcome.completion());
        answer<Export::QVKExtensionList>(c.value, c.error);
        mainQueue.runUntilIdle();
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(*outcome.result ? (*outcome.result)->at(0).id : outcome.failure(), c.expected);
    }
    extensionReplyCallback(nullptr, "[]", nullptr); // no request: nothing happens
}

// The two lambdas read their Outcome straight after the call and then destroy it. That works only
// because a rejected argument completes before the call returns; a completion that came later
// would write into a dead object.
TEST_F(SdkExtensions, ArgumentsAreCheckedBeforeAnyCall)
{
    auto page = makePage(*context);
    // Taken after the page exists, so that calls made while setting up do not count.
    const std::size_t calls = qvk_fake::callLog().size();
    const auto install = [&](const std::string& url) {
        Outcome<std::string> outcome;
        installUnpackedExtension(*runtime, url, *context, outcome.completion());
        return outcome.failure();
    };
    const std::string directoryMessage = "The extension source directory must be an absolute file URL.";
    // This URL has the right scheme but no absolute path, while the next one fails by its scheme.
    EXPECT_EQ(install("file:relative/dir"), directoryMessage);
    EXPECT_EQ(install("https://example.com/dir"), directoryMessage);
    const auto siteAccess = [&](const std::string& url, const std::string& id = "abc") {
        Outcome<void> outcome;
        setExtension(*runtime, id, url, true, *context, outcome.completion());
        return outcome.failure();
    };
    EXPECT_EQ(siteAccess("ftp://example.com/"), "Site access requires an HTTP(S) URL.");
    EXPECT_EQ(siteAccess("example.com"), "Site access requires an HTTP(S) URL.");
    // The explicit length of 3 keeps the embedded null character. Built from the literal alone the
    // string would end after "a", and the check would have nothing to find.
    EXPECT_EQ(siteAccess("https://example.com/", std::string("a\0b", 3)),
        "An extension identifier cannot contain a null character.");
    EXPECT_EQ(qvk_fake::callLog().size(), calls);

    // A request the framework takes is answered: it owns the request until it replies.
    Outcome<void> waiting;
    // The scheme is accepted in any case, and the URL is passed on as written instead of being
    // lower-cased.
    setExtension(*runtime, "abc", "HTTPS://example.com/", true, *context, waiting.completion());
    EXPECT_EQ(waiting.failure(), "<none>") << "waits for the framework";
    EXPECT_EQ(std::get<2>(qvk_fake::slot<Export::QVKExtensionSetSiteAccess>().calls.back()), "HTTPS://example.com/");
    answer<Export::QVKExtensionSetSiteAccess>("", nullptr);
    mainQueue.runUntilIdle();
    ASSERT_TRUE(waiting.result);
    EXPECT_TRUE(waiting.result->has_value());
    Outcome<std::string> installed;
    // The framework is given a plain path, not a URL, so %20 has to arrive as a space. On the way
    // back the result is the id taken out of the JSON object in the reply.
    installUnpackedExtension(*runtime, "file:///tmp/my%20extension", *context, installed.completion());
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKExtensionInstallUnpacked>().calls.back()), "/tmp/my extension");
    answer<Export::QVKExtensionInstallUnpacked>(R"({"id":"newid"})", nullptr);
    mainQueue.runUntilIdle();
    EXPECT_EQ(installed.result->value(), "newid");

    // The page was made in the fixture's context but is passed together with another one. The
    // mismatch is reported without waiting for the framework.
    auto other = openContext();
    Outcome<void> foreignPage;
    performExtensionAction(*runtime, "abc", *page, *other, foreignPage.completion());
    EXPECT_EQ(foreignPage.failure(), "The extension action page does not belong to this context.");
}

TEST_F(SdkExtensions, PrivateAndForeignContextsAreRefused)
{
    auto privateContext = openContext(std::string("window-1"));
    Outcome<std::vector<ChromiumExtension>> refused;
    installedExtensions(*runtime, *privateContext, refused.completion());
    EXPECT_EQ(std::get<ChromiumExtensionError>(refused.result->error()), ChromiumExtensionError::privateContext());

    // A context of another runtime, private too, is refused for its runtime first.
    auto otherRuntime = ChromiumRuntime::createWithTable(runtime->api(), mainQueue);
    auto foreign = ChromiumContext::create(otherRuntime, qvk_fake::mint<QVKContext>(), "Default", "window-2");
    Outcome<std::vector<ChromiumExtension>> foreignList;
    installedExtensions(*runtime, *foreign, foreignList.completion());
    EXPECT_EQ(foreignList.failure(), "The extension context belongs to another runtime.");
    EXPECT_EQ(qvk_fake::callCount<Export::QVKExtensionList>(), 0u);
    foreign->release();
}

// Both operations are open at the same time and are answered separately, one with an error and one
// with a success, so a reply that reached the wrong completion would show.
TEST_F(SdkExtensions, SurfacesGoToTheirOwnCallAndAClosedPageFails)
{
    auto page = makePage(*context);
    // Only its address matters: the test checks that the same pointer reaches the framework.
    int anchor = 0;
    Outcome<void> action, options;
    performExtensionAction(*runtime, "abc", *page, &anchor, ChromiumExtensionSurface::action, action.completion());
    performExtensionAction(*runtime, "abc", *page, &anchor, ChromiumExtensionSurface::options, options.completion());
    EXPECT_EQ(std::get<3>(qvk_fake::slot<Export::QVKPlenixExtensionAction>().calls.at(0)), &anchor);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPlenixExtensionOptions>(), 1u);
    answer<Export::QVKPlenixExtensionAction>(nullptr, "Extension action popups are not supported by this engine.");
    answer<Export::QVKPlenixExtensionOptions>("", nullptr);
    mainQueue.runUntilIdle();
    EXPECT_TRUE(std::holds_alternative<ChromiumExtensionError::UnsupportedSurface>(
        std::get<ChromiumExtensionError>(action.result->error()).value()));
    EXPECT_TRUE(options.result->has_value());

    page->close();
    // Plays the framework's notice that the page has closed. The test still holds the page object,
    // so the calls below meet a page that exists but can no longer be used.
    frameworkClosed(page);
    Outcome<void> closed;
    performExtensionAction(*runtime, "abc", *page, &anchor, ChromiumExtensionSurface::action, closed.completion());
    EXPECT_EQ(std::get<ChromiumError>(closed.result->error()), ChromiumError::closed());
    // This call has no completion to report through, so the unchanged call count is the only sign
    // that it did nothing.
    dismissExtensionPopup(*runtime, *page);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPlenixDismissExtensionPopup>(), 0u);
}

} // namespace
} // namespace plenix::sdk::testing
