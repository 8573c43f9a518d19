// The window's capture coordinator over fake requests and page adapters and a real rules store
// in memory: which requests are refused at intake, which decision each granted request gets, and
// the user's answers to the question.

#include "CaptureFakes.h"
#include "CaptureFixture.h"
#include "app/capture/CapturePermission.h"

namespace plenix::capture::testing {
namespace {

// Each test builds its coordinator with make, hands it requests through receive and reads the
// outcome from the request's decisions, the prompt, the recovery notice or the site panel. The
// store is opened without a file, so rules saved by one step steer later steps of the same test
// but never reach the disk unless a test opens another store.
class Coordinator : public CaptureStore {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because open waits on the main queue and needs the
        // application it creates.
        CaptureStore::SetUp();
        open(store, context, false);
    }
    CapturePermission& make(std::map<std::string, std::string> environment = {})
    {
        // Taken before the test mode entry is added; afterwards the map is never empty and every
        // coordinator would get the fake device switch. So make() passes the plain name twice,
        // while make({{"PLENIX_TEST_CAMERA_ACCESS", "denied"}}) passes the switch.
        const bool fake = !environment.empty();
        environment["PLENIX_TEST_MODE"] = "1";
        // Replaces the previous coordinator, so its prompt, notice, shell setting and settings
        // opener are gone and a test must set up again what it needs. The new one uses whatever
        // store holds at this moment; assigning store later does not reach it.
        permission = std::make_unique<CapturePermission>(store,
            CaptureSystemAccess({"Chromium", fake ? "--use-fake-device-for-media-stream" : "Chromium"}, environment));
        return *permission;
    }
    // Returns as soon as the request is decided or a question is up, so an empty list means that
    // the user is being asked. It hides the base class's settle for save tasks, which therefore
    // has to be called as CaptureStore::settle.
    std::vector<std::string> settle(FakeRequest& request)
    {
        EXPECT_TRUE(plenix::testing::waitFor([&] { return !request.decisions.empty() || permission->prompt(); }, 5000));
        return request.decisions;
    }
    // For use after an answer has been given: it waits for the decision alone, where settle could
    // return early because a question is still shown.
    static std::vector<std::string> decided(FakeRequest& request)
    {
        EXPECT_TRUE(plenix::testing::waitFor([&] { return !request.decisions.empty(); }, 5000));
        return request.decisions;
    }
    // The initializer needs files, which is ready because base class members are built before
    // those of the derived class.
    std::shared_ptr<CaptureSiteRules> store = makeStore();
    std::unique_ptr<CapturePermission> permission;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    bool eligible = true;
    // Reads the field on each call instead of fixing its value, so a test can make the window
    // ineligible after the coordinator has taken the request.
    std::function<bool()> check = [this] { return eligible; };
};

TEST_F(Coordinator, RefusesAtIntakeWhatItMayNotAsk)
{
    // Each case spoils one condition of a request that would otherwise be acceptable, so a refusal
    // can be traced to that condition.
    struct Row {
        const char* name;
        std::function<void(FakeRequest&, FakeSource&, bool&)> arrange;
    };
    const Row rows[] =
        {
            {"not pending", [](FakeRequest& r, FakeSource&, bool&) { r.pending = false; }},
            {"not a site device request", [](FakeRequest& r, FakeSource&, bool&) { r.siteDevice = false; }},
            {"the display kind", [](FakeRequest& r, FakeSource&, bool&) { r.kindsAsked = 4; }},
            {"camera and display", [](FakeRequest& r, FakeSource&, bool&) { r.kindsAsked = cameraKind | 4; }},
            {"an embedded frame of another site",
                [](FakeRequest& r, FakeSource&, bool&) { r.embedding = "https://other.test"; }},
            {"not http", [](FakeRequest& r, FakeSource&, bool&) { r.requesting = r.embedding = "file:///tmp"; }},
            {"the page stops its capture", [](FakeRequest&, FakeSource& s, bool&) { s.stopping = true; }},
            {"a retry without a gesture",
                [](FakeRequest& r, FakeSource&, bool&) {
        // The retry covers the same kind the request asks for, which leaves the absent gesture as
        // the reason to refuse.
        r.retryKinds = cameraKind;
        r.gesture = false;
             }},
            {"a rejoin while the page waits for input",
                [](FakeRequest&, FakeSource& s, bool&) {
        s.rejoin = true;
        s.monitor = true;
             }},
              {"not eligible", [](FakeRequest&, FakeSource&, bool& e) { e = false; }},
              {"dismissed frame without a gesture",
                  [](FakeRequest& r, FakeSource& s, bool&) {
        r.gesture = false;
        // Matches the fixed token that FakeRequest::frameToken returns, so the dismissed frame is
        // the very one asking.
        s.dismissed = "11";
               }},
        };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make();
        FakeRequest request;
        auto page = std::make_shared<FakeSource>();
        // The "not eligible" case clears this shared field, so it is set again before each case is
        // arranged.
        eligible = true;
        row.arrange(request, *page, eligible);
        // The request lives on the stack, so the pointer gets a deleter that does nothing; the
        // default one would delete an object that was never allocated with new.
        auto shared = std::shared_ptr<FakeRequest>(&request, [](FakeRequest*) {});
        permission->receive(shared, page, "3:4", false, check);
        // No wait here: a refusal at intake has to be made before receive returns, and it must
        // leave neither a question nor a request in hand.
        EXPECT_EQ(request.decisions, std::vector<std::string> {"deny"});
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
    // A case either lists a decision or names the devices in the question, never both. Port 9090
    // has no rule although port 8080 does, so the question there shows that rules belong to the
    // whole origin, port included.
    const Row rows[] = {
        {"saved Allow", cameraKind, "http://127.0.0.1:8080", {}, {"reuseVisit"}, std::nullopt},
        {"saved Block", microphoneKind, "http://127.0.0.1:8080", {}, {"deny"}, std::nullopt},
        {"a Block among the kinds", cameraKind | microphoneKind, "http://127.0.0.1:8080", {}, {"deny"}, std::nullopt},
        {"no rule prompts", cameraKind, "http://127.0.0.1:9090", {}, {}, CaptureDevices::camera},
        {"camera allowed, microphone asked", cameraKind | microphoneKind, "https://[::1]", {}, {},
            CaptureDevices::cameraAndMicrophone},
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
        // Waits for whichever outcome comes, then the next check tells a question from a decision.
        // An unexpected prompt shows up as an empty list here and as a value there.
        EXPECT_EQ(settle(*request), row.decisions);
        EXPECT_EQ(permission->prompt() ? std::optional(permission->prompt()->devices) : std::nullopt, row.prompted);
        // The site's Allow still stands when the system refuses, so the page gets its own decision
        // instead of a plain deny, and the user gets an opened notice naming the camera.
        if (row.decisions == std::vector<std::string> {"siteAllowedSystemFailed"}) {
            ASSERT_TRUE(permission->recovery());
            EXPECT_EQ(permission->recovery()->cause, CaptureRecoveryCause::denied(CaptureInput::camera));
            EXPECT_TRUE(permission->recovery()->expanded);
        }
        permission->cancel();
    }
    // All cases share one source, so its list grows over the loop and the front entry comes from
    // the first case. It joins the target, the origin and the site text, which is the origin
    // without its scheme.
    EXPECT_EQ(source->prepared.front(), "3:4 http://127.0.0.1:8080 127.0.0.1:8080")
        << "the approved capture comes first";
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
    // The second request is refused at once and the first question stays up, as the answers to it
    // below show.
    auto second = std::make_shared<FakeRequest>();
    permission->receive(second, source, "3:5", false, check);
    EXPECT_EQ(second->decisions, std::vector<std::string> {"deny"}) << "one request at a time";
    // Answers carry the id of the prompt they were meant for. One that does not match is dropped,
    // so a late click cannot grant a question that has since replaced the one the user saw.
    permission->allow(permission->prompt()->id + 1);
    EXPECT_TRUE(first->decisions.empty()) << "another prompt's id";
    permission->allow(permission->prompt()->id);
    EXPECT_EQ(decided(*first), std::vector<std::string> {"allowThisVisit"});

    // "Not now": a notice, then the frame asks again only with a gesture.
    auto dismissed = std::make_shared<FakeRequest>();
    // Without a gesture the question is still raised but stays collapsed, unlike the first one in
    // this test.
    dismissed->gesture = false;
    permission->receive(dismissed, source, "3:4", false, check);
    ASSERT_TRUE(permission->prompt());
    EXPECT_FALSE(permission->prompt()->expanded);
    permission->dismiss(permission->prompt()->id, true);
    EXPECT_EQ(dismissed->decisions, std::vector<std::string> {"deny"});
    ASSERT_TRUE(permission->recovery());
    EXPECT_EQ(permission->recovery()->cause, CaptureRecoveryCause::siteDismissed());
    // Copied now because the notice is cleared further down, when another request is taken.
    const auto firstNotice = permission->recovery()->id;
    // The same source and the same frame token as the request just dismissed. With no gesture it
    // is refused without a question.
    auto again = std::make_shared<FakeRequest>();
    again->gesture = false;
    permission->receive(again, source, "3:4", false, check);
    EXPECT_EQ(again->decisions, std::vector<std::string> {"deny"});

    // "Allow on every visit" saves, then grants.
    auto remembered = std::make_shared<FakeRequest>();
    // A new FakeRequest has a gesture by default, which is enough for the dismissed frame to be
    // asked about again.
    permission->receive(remembered, source, "3:4", false, check);
    EXPECT_FALSE(permission->recovery()) << "taking a request clears the notice";
    permission->remember(permission->prompt()->id, CaptureRule::allow);
    // The lasting choice reaches the engine as a grant for this visit; what lasts is the rule in
    // the store, checked next.
    EXPECT_EQ(decided(*remembered), std::vector<std::string> {"allowThisVisit"});
    EXPECT_EQ(store->rules("http://127.0.0.1:8080").camera, CaptureRule::allow);

    // The engine withdraws a request: the question goes without a decision.
    auto withdrawn = std::make_shared<FakeRequest>();
    // Another origin is needed from here on, because the first one now has a saved camera Allow
    // and would be decided without a question.
    withdrawn->requesting = withdrawn->embedding = "https://meet.example";
    permission->receive(withdrawn, source, "3:4", false, check);
    // The coordinator must have installed its handler while taking the request; calling an empty
    // std::function would throw.
    ASSERT_TRUE(withdrawn->onCancel);
    withdrawn->onCancel();
    EXPECT_FALSE(permission->prompt());
    EXPECT_TRUE(withdrawn->decisions.empty());

    // The window closing refuses what is pending, and so does an ineligible expand.
    auto closing = std::make_shared<FakeRequest>();
    closing->requesting = closing->embedding = "https://meet.example";
    permission->receive(closing, source, "3:4", false, check);
    // Eligibility is asked again when the user acts, not only at intake: the question was raised
    // while this was true, and expanding it now refuses the request.
    eligible = false;
    permission->expand(permission->prompt()->id);
    EXPECT_EQ(closing->decisions, std::vector<std::string> {"deny"});
    EXPECT_GT(firstNotice, 0u);
}

// A port is kept whenever it is written, even the scheme's default, and is normalized as a number:
// 0443 becomes 443. IPv6 hosts keep their brackets. An origin that is neither http nor https has
// no site text.
TEST_F(Coordinator, SiteTextIsTheHostAndAnyPort)
{
    EXPECT_EQ(CapturePermission::siteOf("http://127.0.0.1:8080"), "127.0.0.1:8080");
    EXPECT_EQ(CapturePermission::siteOf("https://meet.example"), "meet.example");
    EXPECT_EQ(CapturePermission::siteOf("https://[::1]:0443"), "[::1]:443");
    EXPECT_EQ(CapturePermission::siteOf("file:///tmp"), std::nullopt);
    EXPECT_EQ(CapturePermission::siteOf("ftp://meet.example"), std::nullopt);
}

// The engine's failure report as the window hands it over.
CaptureFailureReport failure(CaptureRecoveryCause cause, std::uint32_t kinds = cameraKind, std::string origin = site,
    std::shared_ptr<bool> current = std::make_shared<bool>(true))
{
    // The chosen device is the microphone in every report, even one about the camera alone, so the
    // test can tell that the notice copies this field and does not derive it from the kinds. The
    // closure shares the flag, which lets a caller end the document after the report has been
    // handed over.
    return {std::move(origin), kinds, microphoneKind, cause, [current] { return *current; }};
}

// A failure becomes a notice only if the window is eligible, the document is current and its
// origin is a web one, the kinds are capture devices, and the cause is one the engine can report.
// Each refused case breaks one of these.
TEST_F(Coordinator, EngineFailuresRaiseAnExpandedNoticeOnlyForACurrentWebDocument)
{
    struct Row {
        const char* name;
        CaptureFailureReport report;
        bool eligible;
        bool noticed;
        bool watchesInput;
    };
    // The last column is separate from the one before it: a blocked site raises a notice but does
    // not make the page watch for input, as the other two raised causes do.
    const Row rows[] = {
        {"camera no match", failure(CaptureRecoveryCause::noMatch()), true, true, true},
        {"both start failed", failure(CaptureRecoveryCause::startFailed(), cameraKind | microphoneKind), true, true,
            true},
        {"site blocked", failure(CaptureRecoveryCause::siteBlocked(), microphoneKind), true, true, false},
        {"not eligible", failure(CaptureRecoveryCause::noMatch()), false, false, false},
        {"document gone", failure(CaptureRecoveryCause::noMatch(), cameraKind, site, std::make_shared<bool>(false)),
            true, false, false},
        {"display", failure(CaptureRecoveryCause::noMatch(), 4), true, false, false},
        {"file page", failure(CaptureRecoveryCause::noMatch(), cameraKind, "file:///tmp/a.html"), true, false, false},
        {"not a failure cause", failure(CaptureRecoveryCause::siteDismissed()), true, false, false},
    };
    make();
    std::uint64_t last = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto page = std::make_shared<FakeSource>();
        // Closes what the previous case left, since an old notice would make a refused report look
        // accepted. With no notice shown it passes 0.
        permission->closeRecovery(permission->recovery() ? permission->recovery()->id : 0, false);
        eligible = row.eligible;
        permission->captureFailed(page, "3:4", false, check, row.report);
        // Stops the test on a mismatch, because the checks below dereference the notice.
        ASSERT_EQ(permission->recovery().has_value(), row.noticed);
        EXPECT_EQ(page->monitor, row.watchesInput);
        if (!row.noticed)
            continue;
        const auto& notice = *permission->recovery();
        EXPECT_EQ(notice.cause, row.report.cause);
        EXPECT_EQ(notice.devices, *devicesOf(row.report.kinds));
        EXPECT_EQ(notice.chosen, microphoneKind);
        EXPECT_TRUE(notice.expanded);
        EXPECT_EQ(notice.target, "3:4");
        // The first notice has nothing to compare with. After that ids run without gaps, so
        // closing a notice between cases uses up none.
        if (last) {
            EXPECT_EQ(notice.id, last + 1) << "every raised notice takes the next id";
        }
        last = notice.id;
    }

    // Ignored while a question or the site's controls are shown.
    eligible = true;
    auto asking = std::make_shared<FakeRequest>();
    permission->receive(asking, source, "3:4", false, check);
    ASSERT_TRUE(permission->prompt());
    // The user's pending question takes precedence: the report is dropped, not kept for later.
    permission->captureFailed(source, "3:4", false, check, failure(CaptureRecoveryCause::noMatch()));
    EXPECT_FALSE(permission->recovery());
    permission->cancel();
    // The site's controls are opened with the shell available and with an origin on the source;
    // without an origin FakeSource reports no capture site.
    permission->setShellAvailable(true);
    source->origin = site;
    ASSERT_TRUE(permission->openSite(source, "3:4", false));
    permission->captureFailed(source, "3:4", false, check, failure(CaptureRecoveryCause::noMatch()));
    EXPECT_FALSE(permission->recovery());
    // The controls have to go before the next report, which would be ignored just like the one
    // above.
    permission->closeSite(permission->sitePanel()->id);

    // The notice goes once its document has; an ineligible review clears it.
    const auto current = std::make_shared<bool>(true);
    permission->captureFailed(source, "3:4", false, check,
        failure(CaptureRecoveryCause::noMatch(), cameraKind, site, current));
    // The document still lives, so this check must leave the notice alone.
    permission->checkRecoveryDocument();
    EXPECT_TRUE(permission->recovery());
    *current = false;
    // The report's closure shares the flag that was just cleared, so the same check now finds the
    // document gone and drops the notice.
    permission->checkRecoveryDocument();
    EXPECT_FALSE(permission->recovery());
    auto dismissed = std::make_shared<FakeRequest>();
    dismissed->gesture = false;
    permission->receive(dismissed, source, "3:4", false, check);
    permission->dismiss(permission->prompt()->id, false);
    ASSERT_TRUE(permission->recovery());
    EXPECT_FALSE(permission->recovery()->expanded);
    // Expanding a notice asks the eligibility check again, just as expanding a question does, and
    // here it clears the notice instead of opening it.
    eligible = false;
    permission->expandRecovery(permission->recovery()->id);
    EXPECT_FALSE(permission->recovery());
}

// The notice moves through fixed steps: openSettings marks it as waiting, appResignedActive
// records that the user really left, and only then does returnedFromSettings read the system
// again. The test also tries the return too early and sees no change.
TEST_F(Coordinator, TheSettingsRoundTripReadsTheSystemAgainOnlyAfterTheUserLeft)
{
    // The camera is denied at first and authorized after the settings visit, while the microphone
    // stays restricted. The two differ so that the notice can show one as its cause and the other
    // as the second device's status.
    make({{"PLENIX_TEST_CAMERA_ACCESS", "denied"}, {"PLENIX_TEST_CAMERA_ACCESS_AFTER_SETTINGS", "authorized"},
        {"PLENIX_TEST_MICROPHONE_ACCESS", "restricted"}});
    std::vector<CaptureInput> opened;
    bool opens = true;
    // Captures by reference, so the calls can be counted and the result switched later without
    // installing a new opener.
    permission->setSettingsOpener([&](CaptureInput input) {
        opened.push_back(input);
        return opens;
    });
    auto request = std::make_shared<FakeRequest>();
    request->kindsAsked = cameraKind | microphoneKind;
    permission->receive(request, source, "3:4", false, check);
    permission->allow(permission->prompt()->id);
    // The user allowed the site but the system does not allow the camera, so the answer is the
    // system failure and not a grant.
    EXPECT_EQ(decided(*request), std::vector<std::string> {"siteAllowedSystemFailed"});
    ASSERT_TRUE(permission->recovery());
    // The id must survive the whole trip, since every later call names the notice by it.
    const auto id = permission->recovery()->id;
    EXPECT_EQ(permission->recovery()->cause, CaptureRecoveryCause::denied(CaptureInput::camera));
    EXPECT_TRUE(permission->recovery()->expanded);
    ASSERT_TRUE(permission->recovery()->otherAuthorization);
    EXPECT_EQ(permission->recovery()->otherAuthorization->status, CaptureAuthorization::restricted);

    permission->openSettings(id + 1);
    EXPECT_TRUE(opened.empty()) << "another notice's id";
    permission->openSettings(id);
    EXPECT_EQ(opened, std::vector {CaptureInput::camera});
    EXPECT_TRUE(permission->recovery()->waitingForSettings);
    EXPECT_FALSE(permission->recovery()->expanded);
    // Opening the settings takes focus away and can close the popover. If that dropped the notice,
    // nothing would be left to update on return.
    permission->closeRecovery(id, false);
    ASSERT_TRUE(permission->recovery()) << "the popover closing while the user is away keeps the notice";
    // The app has not resigned yet, so this return does not count and the old cause stays.
    permission->returnedFromSettings();
    EXPECT_TRUE(permission->recovery()->waitingForSettings) << "never left: nothing is read again";
    EXPECT_EQ(permission->recovery()->cause, CaptureRecoveryCause::denied(CaptureInput::camera));

    permission->appResignedActive();
    EXPECT_TRUE(permission->recovery()->leftForSettings);
    permission->returnedFromSettings();
    const auto& back = *permission->recovery();
    EXPECT_EQ(back.id, id);
    EXPECT_EQ(back.cause, CaptureRecoveryCause::settingsChanged(CaptureInput::camera));
    EXPECT_EQ(back.title(), "Camera access is enabled in the system");
    EXPECT_TRUE(back.expanded);
    EXPECT_FALSE(back.waitingForSettings);
    EXPECT_TRUE(permission->system().returned());
    // The cause is now settingsChanged, so the id is right but the opener is not called and the
    // count stays at 1.
    permission->openSettings(id);
    EXPECT_EQ(opened.size(), 1u) << "only a denied device sends the user to the settings";

    // Settings that cannot be opened keep the notice open with the hint.
    make({{"PLENIX_TEST_CAMERA_ACCESS", "denied"}});
    // The opener belonged to the coordinator that make just replaced, so the new one needs its
    // own.
    permission->setSettingsOpener([&](CaptureInput) { return opens; });
    opens = false;
    auto refused = std::make_shared<FakeRequest>();
    permission->receive(refused, source, "3:4", false, check);
    permission->allow(permission->prompt()->id);
    // Waits for the system failure to be decided, because the notice used next is raised along
    // with it.
    decided(*refused);
    permission->openSettings(permission->recovery()->id);
    // A failed opening must not leave the notice waiting: the user never left, so no return would
    // come to end the wait.
    EXPECT_TRUE(permission->recovery()->settingsOpenFailed);
    EXPECT_TRUE(permission->recovery()->expanded);
    EXPECT_FALSE(permission->recovery()->waitingForSettings);
}

TEST_F(Coordinator, ABlockedSitesNoticeAndAFailedLastingChoiceOpenTheSitesControls)
{
    make();
    permission->setShellAvailable(true);
    source->origin = site;
    // Starts with a cause other than a block, so that openBlockedSite is given a valid id and
    // still has to do nothing.
    permission->captureFailed(source, "3:4", true, check, failure(CaptureRecoveryCause::noMatch()));
    permission->openBlockedSite(permission->recovery()->id);
    EXPECT_FALSE(permission->sitePanel()) << "only a blocked site's notice has the button";
    // Unlike a question or the site's controls, a notice already on screen does not hold back a
    // new report; this one replaces it.
    permission->captureFailed(source, "3:4", true, check, failure(CaptureRecoveryCause::siteBlocked()));
    permission->openBlockedSite(permission->recovery()->id);
    ASSERT_TRUE(permission->sitePanel());
    EXPECT_EQ(permission->sitePanel()->target, "3:4");
    EXPECT_TRUE(permission->sitePanel()->focused);
    EXPECT_FALSE(permission->recovery());
    permission->closeSite(permission->sitePanel()->id);

    // A lasting choice whose save fails refuses the page and shows the failure in its controls.
    store = makeStore();
    // Opened over the real file this time. The store from SetUp has none, so a failing write would
    // have nothing to act on.
    open(store, context);
    // The coordinator built earlier still uses the old store, so a new one is needed, with the
    // shell made available again.
    make();
    permission->setShellAvailable(true);
    // Set once the store is open, so the failure falls on saving the user's choice.
    files->failWrite = true;
    auto request = std::make_shared<FakeRequest>();
    permission->receive(request, source, "3:5", false, check);
    permission->remember(permission->prompt()->id, CaptureRule::allow);
    // The save finishes later, so the test waits for the controls to appear. By then the page must
    // have been refused: an Allow that could not be stored is not granted even for this visit.
    EXPECT_TRUE(plenix::testing::waitFor([&] { return permission->sitePanel().has_value(); }, 5000));
    EXPECT_EQ(request->decisions, std::vector<std::string> {"deny"});
    ASSERT_TRUE(permission->sitePanel());
    EXPECT_EQ(permission->sitePanel()->target, "3:5");
    // The store still lists the edit that did not reach the disk, which gives the controls
    // something to show.
    EXPECT_FALSE(store->failedEdits(site).empty());

    // Not when the page's document has gone by then.
    permission->closeSite(permission->sitePanel()->id);
    // The site is asked about again, because the Allow that failed to save does not count as a
    // rule.
    auto gone = std::make_shared<FakeRequest>();
    permission->receive(gone, source, "3:5", false, check);
    *gone->current = false;
    permission->remember(permission->prompt()->id, CaptureRule::allow);
    EXPECT_TRUE(gone->decisions.empty()) << "remember needs a current document";
    EXPECT_FALSE(permission->sitePanel());
    // The request was neither granted nor refused, so the test withdraws it before it ends.
    permission->cancel();
}

} // namespace
} // namespace plenix::capture::testing
