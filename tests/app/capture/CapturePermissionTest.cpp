// The window's capture coordinator over fake requests and page adapters and a real rules store
// in memory: which requests are refused at intake, which decision each granted request gets, and
// the user's answers to the question.

#include "CaptureFakes.h"
#include "CaptureFixture.h"
#include "app/capture/CapturePermission.h"

namespace plenix::capture::testing {
namespace {

class Coordinator : public CaptureStore {
protected:
    void SetUp() override
    {
        CaptureStore::SetUp();
        open(store, context, false);
    }
    CapturePermission& make(std::map<std::string, std::string> environment = {})
    {
        const bool fake = !environment.empty();
        environment["PLENIX_TEST_MODE"] = "1";
        permission = std::make_unique<CapturePermission>(
            store, CaptureSystemAccess({"Chromium", fake ? "--use-fake-device-for-media-stream" : "Chromium"}, environment));
        return *permission;
    }
    std::vector<std::string> settle(FakeRequest& request)
    {
        EXPECT_TRUE(plenix::testing::waitFor([&] { return !request.decisions.empty() || permission->prompt(); }, 5000));
        return request.decisions;
    }
    static std::vector<std::string> decided(FakeRequest& request)
    {
        EXPECT_TRUE(plenix::testing::waitFor([&] { return !request.decisions.empty(); }, 5000));
        return request.decisions;
    }
    std::shared_ptr<CaptureSiteRules> store = makeStore();
    std::unique_ptr<CapturePermission> permission;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    bool eligible = true;
    std::function<bool()> check = [this] { return eligible; };
};

TEST_F(Coordinator, RefusesAtIntakeWhatItMayNotAsk)
{
    struct Row {
        const char* name;
        std::function<void(FakeRequest&, FakeSource&, bool&)> arrange;
    };
    const Row rows[] = {
        {"not pending", [](FakeRequest& r, FakeSource&, bool&) { r.pending = false; }},
        {"not a site device request", [](FakeRequest& r, FakeSource&, bool&) { r.siteDevice = false; }},
        {"the display kind", [](FakeRequest& r, FakeSource&, bool&) { r.kindsAsked = 4; }},
        {"camera and display", [](FakeRequest& r, FakeSource&, bool&) { r.kindsAsked = cameraKind | 4; }},
        {"an embedded frame of another site", [](FakeRequest& r, FakeSource&, bool&) { r.embedding = "https://other.test"; }},
        {"not http", [](FakeRequest& r, FakeSource&, bool&) { r.requesting = r.embedding = "file:///tmp"; }},
        {"the page stops its capture", [](FakeRequest&, FakeSource& s, bool&) { s.stopping = true; }},
        {"a retry without a gesture", [](FakeRequest& r, FakeSource&, bool&) { r.retryKinds = cameraKind; r.gesture = false; }},
        {"a rejoin while the page waits for input", [](FakeRequest&, FakeSource& s, bool&) { s.rejoin = true; s.monitor = true; }},
        {"not eligible", [](FakeRequest&, FakeSource&, bool& e) { e = false; }},
        {"dismissed frame without a gesture", [](FakeRequest& r, FakeSource& s, bool&) { r.gesture = false; s.dismissed = "11"; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make();
        FakeRequest request;
        auto page = std::make_shared<FakeSource>();
        eligible = true;
        row.arrange(request, *page, eligible);
        auto shared = std::shared_ptr<FakeRequest>(&request, [](FakeRequest*) { });
        permission->receive(shared, page, "3:4", false, check);
        EXPECT_EQ(request.decisions, std::vector<std::string>{"deny"});
        EXPECT_FALSE(permission->prompt());
        EXPECT_FALSE(permission->handlesRequest());
    }
}

TEST_F(Coordinator, DecidesFromTheSavedRulesTheVisitAndTheSystem)
{
    ASSERT_TRUE(CaptureStore::settle(store->change({"http://127.0.0.1:8080", cameraKind, CaptureRule::allow})));
    ASSERT_TRUE(CaptureStore::settle(store->change({"http://127.0.0.1:8080", microphoneKind, CaptureRule::block})));
    ASSERT_TRUE(CaptureStore::settle(store->change({"https://meet.example", microphoneKind, CaptureRule::block})));
    struct Row {
        const char* name;
        std::uint32_t kinds;
        std::string origin;
        std::map<std::string, std::string> environment;
        std::vector<std::string> decisions;
        std::optional<CaptureDevices> prompted;
    };
    const Row rows[] = {
        {"saved Allow", cameraKind, "http://127.0.0.1:8080", {}, {"reuseVisit"}, std::nullopt},
        {"saved Block", microphoneKind, "http://127.0.0.1:8080", {}, {"deny"}, std::nullopt},
        {"a Block among the kinds", cameraKind | microphoneKind, "http://127.0.0.1:8080", {}, {"deny"}, std::nullopt},
        {"no rule prompts", cameraKind, "http://127.0.0.1:9090", {}, {}, CaptureDevices::camera},
        {"camera allowed, microphone asked", cameraKind | microphoneKind, "https://[::1]", {}, {}, CaptureDevices::cameraAndMicrophone},
        {"saved Allow, system denies", cameraKind, "http://127.0.0.1:8080", {{"PLENIX_TEST_CAMERA_ACCESS", "denied"}},
         {"siteAllowedSystemFailed"}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make(row.environment);
        auto request = std::make_shared<FakeRequest>();
        request->kindsAsked = row.kinds;
        request->requesting = request->embedding = row.origin;
        permission->receive(request, source, "3:4", false, check);
        EXPECT_EQ(settle(*request), row.decisions);
        EXPECT_EQ(permission->prompt() ? std::optional(permission->prompt()->devices) : std::nullopt, row.prompted);
        if (row.decisions == std::vector<std::string>{"siteAllowedSystemFailed"}) {
            ASSERT_TRUE(permission->recovery());
            EXPECT_EQ(permission->recovery()->cause, CaptureRecoveryCause::denied(CaptureInput::camera));
            EXPECT_TRUE(permission->recovery()->expanded);
        }
        permission->cancel();
    }
    EXPECT_EQ(source->prepared.front(), "3:4 http://127.0.0.1:8080 127.0.0.1:8080") << "the approved capture comes first";
}

TEST_F(Coordinator, TheQuestionsAnswersReachTheEngine)
{
    // "Allow this visit".
    make();
    auto first = std::make_shared<FakeRequest>();
    permission->receive(first, source, "3:4", true, check);
    ASSERT_TRUE(permission->prompt());
    EXPECT_TRUE(permission->prompt()->expanded) << "a gesture opens the question";
    EXPECT_EQ(permission->prompt()->site, "127.0.0.1:8080");
    auto second = std::make_shared<FakeRequest>();
    permission->receive(second, source, "3:5", false, check);
    EXPECT_EQ(second->decisions, std::vector<std::string>{"deny"}) << "one request at a time";
    permission->allow(permission->prompt()->id + 1);
    EXPECT_TRUE(first->decisions.empty()) << "another prompt's id";
    permission->allow(permission->prompt()->id);
    EXPECT_EQ(decided(*first), std::vector<std::string>{"allowThisVisit"});

    // "Not now": a notice, then the frame asks again only with a gesture.
    auto dismissed = std::make_shared<FakeRequest>();
    dismissed->gesture = false;
    permission->receive(dismissed, source, "3:4", false, check);
    ASSERT_TRUE(permission->prompt());
    EXPECT_FALSE(permission->prompt()->expanded);
    permission->dismiss(permission->prompt()->id, true);
    EXPECT_EQ(dismissed->decisions, std::vector<std::string>{"deny"});
    ASSERT_TRUE(permission->recovery());
    EXPECT_EQ(permission->recovery()->cause, CaptureRecoveryCause::siteDismissed());
    const auto firstNotice = permission->recovery()->id;
    auto again = std::make_shared<FakeRequest>();
    again->gesture = false;
    permission->receive(again, source, "3:4", false, check);
    EXPECT_EQ(again->decisions, std::vector<std::string>{"deny"});

    // "Allow on every visit" saves, then grants.
    auto remembered = std::make_shared<FakeRequest>();
    permission->receive(remembered, source, "3:4", false, check);
    EXPECT_FALSE(permission->recovery()) << "taking a request clears the notice";
    permission->remember(permission->prompt()->id, CaptureRule::allow);
    EXPECT_EQ(decided(*remembered), std::vector<std::string>{"allowThisVisit"});
    EXPECT_EQ(store->rules("http://127.0.0.1:8080").camera, CaptureRule::allow);

    // The engine withdraws a request: the question goes without a decision.
    auto withdrawn = std::make_shared<FakeRequest>();
    withdrawn->requesting = withdrawn->embedding = "https://meet.example";
    permission->receive(withdrawn, source, "3:4", false, check);
    ASSERT_TRUE(withdrawn->onCancel);
    withdrawn->onCancel();
    EXPECT_FALSE(permission->prompt());
    EXPECT_TRUE(withdrawn->decisions.empty());

    // The window closing refuses what is pending, and so does an ineligible expand.
    auto closing = std::make_shared<FakeRequest>();
    closing->requesting = closing->embedding = "https://meet.example";
    permission->receive(closing, source, "3:4", false, check);
    eligible = false;
    permission->expand(permission->prompt()->id);
    EXPECT_EQ(closing->decisions, std::vector<std::string>{"deny"});
    EXPECT_GT(firstNotice, 0u);
}

TEST_F(Coordinator, SiteTextIsTheHostAndAnyPort)
{
    EXPECT_EQ(CapturePermission::siteOf("http://127.0.0.1:8080"), "127.0.0.1:8080");
    EXPECT_EQ(CapturePermission::siteOf("https://meet.example"), "meet.example");
    EXPECT_EQ(CapturePermission::siteOf("https://[::1]:0443"), "[::1]:443");
    EXPECT_EQ(CapturePermission::siteOf("file:///tmp"), std::nullopt);
    EXPECT_EQ(CapturePermission::siteOf("ftp://meet.example"), std::nullopt);
}

} // namespace
} // namespace plenix::capture::testing
