/*
 * Checks what each page operation asks of the framework and how the answer becomes a result. A
 * test scripts the fake's slot, runs the operation, then compares the outcome text and the
 * recorded arguments. Some operations return their result directly; others take a callback, and
 * the framework answers those through a reply function and a context pointer. Such a reply is
 * delivered on mainQueue, so the queue has to be run before the result is visible, whereas a
 * refusal made before the framework is called reaches the callback at once.
 */
#include "ClientFixture.h"

#include <cmath>
#include <limits>

namespace plenix::sdk::testing {
namespace {

// Gives each test a fresh open page in a ready runtime; a test that needs the framework to agree
// has to script that answer itself.
class SdkPageOperations : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        context = openContext();
        page = makePage(*context);
    }

    // What an operation ended with, as the test reads it: "ok" or the error's text.
    template <class T>
    static std::string outcome(const std::expected<T, ChromiumError>& result)
    {
        // Drops the success value, so one helper serves results of any type, void included. Tests
        // that care about the value read the result directly.
        return result ? "ok" : result.error().description();
    }

    std::shared_ptr<ChromiumContext> context;
    std::shared_ptr<ChromiumPage> page;
};

// Shared by the refusals of a page that is closing and of a page whose context is closing, not
// only of one that has finished closing.
const std::string closedText = "This Chromium page is closed.";

TEST_F(SdkPageOperations, ThrowingOperationsReportTheirFailuresByText)
{
    // One operation with the means to script its framework answer and the error text expected when
    // that answer is not a yes.
    struct Row {
        const char* name;
        std::function<std::expected<void, ChromiumError>(ChromiumPage&)> run;
        std::function<void(std::uint8_t)> script; // the framework's yes/no answer
        std::string failure;
    };
    const Row rows[] =
        {
            {"reloadFromOrigin", [](ChromiumPage& p) { return p.reloadFromOrigin(); },
                [](std::uint8_t r) { qvk_fake::slot<Export::QVKPageReloadFromOrigin>().result = r; },
                "Reload from origin is unavailable for this Chromium page."},
            {"printPage", [](ChromiumPage& p) { return p.printPage(); },
                [](std::uint8_t r) { qvk_fake::slot<Export::QVKPagePrint>().result = r; },
                "Printing is unavailable for this Chromium page."},
            {"setZoomFactor", [](ChromiumPage& p) { return p.setZoomFactor(1.25); },
                [](std::uint8_t r) { qvk_fake::slot<Export::QVKPageSetZoomFactor>().result = r; },
                "Zoom is unavailable for this Chromium page."},
            {"move", [](ChromiumPage& p) { return p.move(hostWindowA()); },
                [](std::uint8_t r) { qvk_fake::slot<Export::QVKPageMoveToHost>().result = r; },
                "The Chromium page could not move to that window."},
            {"go",
                [](ChromiumPage& p) {
        // The entry has a non-zero id and is marked navigable, so it passes the checks made before
        // the call, and the failure in this row can come only from the framework's answer.
        return p.go({3, "https://a.test/", "A", true});
             },
                [](std::uint8_t r) { qvk_fake::slot<Export::QVKPageGoToHistoryEntry>().result = r; },
                "This navigation history entry is no longer available."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The value 2 is there to catch a test for non-zero: an answer byte means yes only when it
        // is exactly 1.
        for (const std::uint8_t answer : {0, 2}) {
            row.script(answer);
            EXPECT_EQ(outcome(row.run(*page)), row.failure) << "only 1 counts, not " << int(answer);
        }
        // The same page is used again after two failures, which shows that a refused operation
        // does not leave it unusable.
        row.script(1);
        EXPECT_EQ(outcome(row.run(*page)), "ok");
    }
}

TEST_F(SdkPageOperations, APageThatIsNotLiveRefusesEveryOperation)
{
    // Nothing reports the page closed, so it stays in the closing state; that alone is enough for
    // the refusals below.
    page->close();
    // Taken after close(), which makes a framework call of its own and would otherwise upset the
    // comparison at the end.
    const std::size_t calls = qvk_fake::callLog().size();
    EXPECT_EQ(outcome(page->load("https://a.test/")), closedText);
    EXPECT_EQ(outcome(page->reloadFromOrigin()), closedText);
    EXPECT_EQ(outcome(page->move(hostWindowA())), closedText);
    EXPECT_EQ(outcome(page->find("x", false, false, false)), closedText);
    EXPECT_EQ(outcome(page->go({1, "https://a.test/", "", true})), closedText);
    EXPECT_EQ(outcome(page->setZoomFactor(1)), closedText);
    EXPECT_EQ(outcome(page->printPage()), closedText);
    EXPECT_EQ(outcome(page->setAudioMuted(true)), closedText);
    page->goBack();
    page->goForward();
    page->stop();
    page->focus();
    page->setVisible(true);
    // Scripts a yes, so the false below must come from the page's own check and not from the
    // fake's answer.
    qvk_fake::slot<Export::QVKPageReload>().result = 1;
    EXPECT_FALSE(page->reload());
    EXPECT_FALSE(page->stopMediaCapture());
    EXPECT_FALSE(page->stopDisplayCapture());
    EXPECT_EQ(page->zoomFactor(), std::nullopt);
    std::vector<std::string> awaited;
    page->snapshotPNG([&](auto result) { awaited.push_back(outcome(result)); });
    page->currentDOM([&](auto result) { awaited.push_back(outcome(result)); });
    page->openLocalFile("file:///tmp/a.html", [&](auto result) { awaited.push_back(outcome(result)); });
    // The queue was not run, so each callback was invoked before its operation returned.
    EXPECT_EQ(awaited, (std::vector<std::string>(3, closedText)));
    EXPECT_EQ(qvk_fake::callLog().size(), calls) << "a refused operation makes no framework call";
}

TEST_F(SdkPageOperations, SilentOperationsCallTheFrameworkWhileLive)
{
    page->load("https://a.test/?q=1");
    page->goBack();
    page->goForward();
    page->stop();
    page->focus();
    page->setVisible(false);
    // A recorded call is a tuple with the page at index 0 and the arguments after it, so index 1
    // is the URL here and the visibility flag, passed as 0 for false, in the next line.
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPageLoadURL>().calls.at(0)), "https://a.test/?q=1");
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPageSetVisible>().calls.at(0)), 0);
    // callCount takes the function as a template argument, which a loop variable cannot supply, so
    // the call log is searched instead.
    for (const auto which :
        {Export::QVKPageGoBack, Export::QVKPageGoForward, Export::QVKPageStop, Export::QVKPageFocus})
        EXPECT_EQ(std::count(qvk_fake::callLog().begin(), qvk_fake::callLog().end(), which), 1);

    // These three return a plain bool with no error text, but keep the same rule: 2 reads as false
    // and 1 as true.
    for (const std::uint8_t answer : {2, 1}) {
        qvk_fake::slot<Export::QVKPageReload>().result = answer;
        qvk_fake::slot<Export::QVKPageStopMediaCapture>().result = answer;
        qvk_fake::slot<Export::QVKPageStopDisplayCapture>().result = answer;
        EXPECT_EQ(page->reload(), answer == 1);
        EXPECT_EQ(page->stopMediaCapture(), answer == 1);
        EXPECT_EQ(page->stopDisplayCapture(), answer == 1);
    }
}

TEST_F(SdkPageOperations, MoveChangesTheHostWindowOnlyOnSuccess)
{
    const auto other = *ChromiumUUID::parse("00000000-0000-0000-0000-0000000000AB");
    // No yes has been scripted yet, so the move fails and the page must keep its old window. The
    // new ID is stored only after the framework has agreed.
    EXPECT_EQ(outcome(page->move(other)), "The Chromium page could not move to that window.");
    EXPECT_EQ(page->hostWindowID(), hostWindowA());
    qvk_fake::slot<Export::QVKPageMoveToHost>().result = 1;
    EXPECT_EQ(outcome(page->move(other)), "ok");
    EXPECT_EQ(page->hostWindowID(), other);
    // The framework receives the window ID as text, not as raw bytes.
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPageMoveToHost>().calls.back()),
        "00000000-0000-0000-0000-0000000000AB");

    auto second = makePage(*context);
    context->close([](bool) {}); // closing: its pages refuse to move
    // The test never closes the page itself; the closing context is what makes it refuse. The
    // framework would still answer yes, as scripted above, so the refusal is the page's own, and
    // the window stays at the last successful move.
    EXPECT_EQ(outcome(page->move(hostWindowA())), closedText);
    EXPECT_EQ(page->hostWindowID(), other);
}

TEST_F(SdkPageOperations, FindPassesOptionsAndClearsResultsForAnEmptyText)
{
    // Gives the page a find result to start with, so the steps below can tell a result that was
    // kept from one that was cleared.
    QVKFindResultV1 record {20, 1, 2, 1, 1};
    client.page_find_result(client.user_data, page->handle(), &record);
    ASSERT_TRUE(page->findResult().has_value());

    qvk_fake::slot<Export::QVKPageFindWithOptions>().result = 9;
    EXPECT_EQ(page->find("needle", true, false, true).value(), 9);
    // The three flags travel as bits of one number. The first and third together give 5, which is
    // 4 + 1, and the second alone gives 2 in the next call.
    EXPECT_EQ(std::get<2>(qvk_fake::slot<Export::QVKPageFindWithOptions>().calls.back()), 5u);
    page->find("needle", false, true, false);
    EXPECT_EQ(std::get<2>(qvk_fake::slot<Export::QVKPageFindWithOptions>().calls.back()), 2u);
    EXPECT_TRUE(page->findResult().has_value()) << "a non-empty text keeps the result";

    // A negative answer means the find was refused. The empty text still goes to the framework
    // first, and the stored result is cleared only once that call is accepted.
    qvk_fake::slot<Export::QVKPageFindWithOptions>().result = -1;
    EXPECT_EQ(outcome(page->find("", false, false, false)), "Find is unavailable for this Chromium page.");
    EXPECT_TRUE(page->findResult().has_value()) << "a refused find changes nothing";

    qvk_fake::slot<Export::QVKPageFindWithOptions>().result = 0;
    const auto cleared = page->find("", false, false, false);
    ASSERT_TRUE(cleared.has_value());
    // Success with an empty optional: the find was accepted but there is no number to hand back,
    // unlike the 9 above.
    EXPECT_EQ(*cleared, std::nullopt);
    EXPECT_FALSE(page->findResult().has_value());

    const std::size_t calls = qvk_fake::callCount<Export::QVKPageFindWithOptions>();
    // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
    // end after "a". The text is refused before the call, so the count does not move.
    EXPECT_EQ(outcome(page->find(std::string("a\0b", 3), false, false, false)), "Find text cannot contain NUL bytes.");
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageFindWithOptions>(), calls);
}

TEST_F(SdkPageOperations, GoRefusesEntriesThatCannotBeNavigatedBeforeTheCall)
{
    // The framework would say yes to anything here, so the two refusals can come only from the
    // entry itself: the first is not marked navigable, the second has id 0.
    qvk_fake::slot<Export::QVKPageGoToHistoryEntry>().result = 1;
    const std::string gone = "This navigation history entry is no longer available.";
    EXPECT_EQ(outcome(page->go({3, "https://a.test/", "", false})), gone);
    EXPECT_EQ(outcome(page->go({0, "https://a.test/", "", true})), gone);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageGoToHistoryEntry>(), 0u);
    EXPECT_EQ(outcome(page->go({3, "https://a.test/", "", true})), "ok");
    // Only the id of the entry is checked here, and it is the first argument after the page.
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPageGoToHistoryEntry>().calls.at(0)), 3);
}

TEST_F(SdkPageOperations, ZoomTakesAndGivesOnlyFinitePositiveFactors)
{
    qvk_fake::slot<Export::QVKPageSetZoomFactor>().result = 1;
    // Each value defeats a different careless check. Negative zero equals zero, infinity is
    // positive but not finite, and NaN makes every ordered comparison false, so a test for "factor
    // <= 0" would let it through.
    for (const double bad : {0.0, -0.0, -1.0, double(INFINITY), double(NAN)}) {
        EXPECT_EQ(outcome(page->setZoomFactor(bad)), "Zoom must be a finite, positive factor.") << bad;
    }
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageSetZoomFactor>(), 0u);
    // The smallest positive double: there is no lower limit beyond being positive, and the value
    // must arrive unchanged, which is why it is compared exactly.
    const double tiny = std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(outcome(page->setZoomFactor(tiny)), "ok");
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPageSetZoomFactor>().calls.at(0)), tiny);

    // The same rule holds for what the framework reports: a factor that is not finite and positive
    // is given out as no value.
    for (const double answer : {0.0, -1.0, double(INFINITY), double(NAN)}) {
        qvk_fake::slot<Export::QVKPageGetZoomFactor>().result = answer;
        EXPECT_EQ(page->zoomFactor(), std::nullopt) << answer;
    }
    qvk_fake::slot<Export::QVKPageGetZoomFactor>().result = 1.5;
    EXPECT_EQ(page->zoomFactor(), 1.5);
}

TEST_F(SdkPageOperations, AudioMuteChecksTheFrameworksState)
{
    // Muting takes two answers: whether the request was accepted, and the state read back
    // afterwards, which is compared with the requested one.
    struct Row {
        std::uint8_t set;
        std::uint8_t state;
        bool muted;
        std::string outcome;
    };
    // The first row fails on the request alone, although the state read back would match. In the
    // second the request is accepted but the state is still 0, so nothing was applied. The state 7
    // reads as muted: it satisfies a request for true and contradicts one for false, so this byte,
    // unlike the yes/no answers, is not held to exactly 1.
    const Row rows[] = {
        {0, 1, true, "Audio mute is unavailable for this Chromium page."},
        {1, 0, true, "Chromium did not apply the requested audio mute state."},
        {1, 7, true, "ok"},
        {1, 7, false, "Chromium did not apply the requested audio mute state."},
        {1, 0, false, "ok"},
    };
    for (const Row& row : rows) {
        qvk_fake::slot<Export::QVKPageSetAudioMuted>().result = row.set;
        qvk_fake::slot<Export::QVKPageIsAudioMuted>().result = row.state;
        EXPECT_EQ(outcome(page->setAudioMuted(row.muted)), row.outcome);
    }
    EXPECT_FALSE(page->isAudioMuted()) << "follows the next state record, not the operation";
}

TEST_F(SdkClient, OperationsWithoutTheirFrameworkFunction)
{
    ready();
    // A copy of the table, so clearing entries does not affect the fixture's own runtime.
    QVKAPI api = runtime->api();
    api.page_reload_from_origin = nullptr;
    api.page_move_to_host = nullptr;
    api.page_find_with_options = nullptr;
    api.page_set_zoom_factor = nullptr;
    api.page_print = nullptr;
    api.page_is_audio_muted = nullptr;
    api.page_copy_initial_find_text = nullptr;
    api.page_copy_navigation_history_json = nullptr;
    api.page_capture_viewport_png = nullptr;
    api.page_current_dom = nullptr;
    api.page_create_mhtml_archive = nullptr;
    api.page_copy_connection_details_json = nullptr;
    api.page_open_local_file = nullptr;
    api.page_load_url = nullptr;
    // A second runtime on the fixture's queue, built from the reduced table. It has to be given
    // its own context and page, since the fixture's are tied to the full one.
    auto bare = ChromiumRuntime::createWithTable(api, mainQueue);
    bare->markReady();
    auto* contextHandle = qvk_fake::mint<QVKContext>();
    auto context = ChromiumContext::create(bare, contextHandle, "Default", std::nullopt);
    auto page = *bare->wrap(qvk_fake::mint<QVKPage>(), context, hostWindowA());
    // Lets the mute request itself succeed, so that the missing state function is what makes
    // setAudioMuted fail.
    qvk_fake::slot<Export::QVKPageSetAudioMuted>().result = 1;

    auto text = [](const auto& result) { return result ? std::string("ok") : result.error().description(); };
    // Loading has no error for a missing function: it reports success even though the entry is
    // null. The operations after it each name what is unavailable.
    EXPECT_EQ(text(page->load("https://a.test/")), "ok");
    EXPECT_EQ(text(page->reloadFromOrigin()), "Reload from origin is unavailable for this Chromium page.");
    EXPECT_EQ(text(page->move(hostWindowA())), "The Chromium page could not move to that window.");
    EXPECT_EQ(text(page->find("x", false, false, false)), "Find is unavailable for this Chromium page.");
    EXPECT_EQ(text(page->setZoomFactor(2)), "Zoom is unavailable for this Chromium page.");
    EXPECT_EQ(text(page->printPage()), "Printing is unavailable for this Chromium page.");
    EXPECT_EQ(text(page->setAudioMuted(true)), "Audio mute state is unavailable for this Chromium page.");

    std::vector<std::string> awaited;
    // Collects the results in call order. The queue is not run before they are compared, so with
    // its function missing each operation must answer before it returns.
    auto keep = [&](const auto& result) { awaited.push_back(text(result)); };
    page->initialFindText(keep);
    page->navigationHistory(keep);
    page->snapshotPNG(keep);
    page->currentDOM(keep);
    page->webArchive(keep);
    page->connectionDetails(keep);
    page->openLocalFile("file:///tmp/a.html", keep);
    EXPECT_EQ(awaited,
        (std::vector<std::string> {"Initial find text is unavailable.", "Navigation history is unavailable.",
            "Viewport capture is unavailable for this Chromium page.", "Reading the current DOM is unavailable.",
            "Creating an MHTML archive is unavailable.", "Connection details are unavailable.",
            "Opening local files is unavailable."}));
    // The fixture knows nothing of this runtime, so the test has to stop it itself.
    bare->runtimeWillStop();
}

// Answers the last call of a page data export as the framework would.
template <Export E>
void answer(const std::uint8_t* bytes, std::ptrdiff_t length, const char* error)
{
    // Replays the reply of the most recent call, so the operation must have been started first. It
    // fits exports that take the page, then the context, then the reply; opening a local file has
    // a URL in between and is answered by hand in its own test.
    const auto& call = qvk_fake::slot<E>().calls.back();
    std::get<2>(call)(std::get<1>(call), bytes, length, error);
}

TEST_F(SdkPageOperations, PageDataRepliesFollowTheDecisionTable)
{
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
    const std::string empty = "Chromium returned empty page data.";
    // One reply from the framework and the text it must turn into. Successful data is described by
    // its size alone, so the bytes themselves are not compared here.
    struct Row {
        const char* name;
        const std::uint8_t* bytes;
        std::ptrdiff_t length;
        const char* error;
        bool allowsEmpty; // initialFindText rather than snapshotPNG
        std::string outcome;
    };
    // The error pointer is looked at first: if it is not null the reply fails, even with valid
    // bytes or an empty message. After that the length decides. A negative one always fails, zero
    // passes only where empty data is allowed, and a positive one needs a pointer. So a null
    // pointer with length 0 can give "0 bytes", while a null pointer with length 4 gives the empty
    // data error.
    const Row rows[] = {
        {"bytes", png, 4, nullptr, false, "4 bytes"},
        {"an error wins over valid bytes", png, 4, "Renderer gone.", false, "Renderer gone."},
        {"an empty error text is still an error", png, 4, "", false, ""},
        {"zero bytes where none are allowed", png, 0, nullptr, false, empty},
        {"zero bytes where none are allowed, null pointer", nullptr, 0, nullptr, false, empty},
        {"zero bytes where they are allowed", nullptr, 0, nullptr, true, "0 bytes"},
        {"a negative length", png, -1, nullptr, false, empty},
        {"a negative length where empty is allowed", png, -1, nullptr, true, empty},
        {"a length without bytes", nullptr, 4, nullptr, false, empty},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop, so a callback that never runs leaves it empty and cannot pass
        // on the previous row's result.
        std::optional<std::string> result;
        if (row.allowsEmpty) {
            page->initialFindText([&](std::expected<std::string, ChromiumError> text) {
                result = text ? std::to_string(text->size()) + " bytes" : text.error().description();
            });
            answer<Export::QVKPageCopyInitialFindText>(row.bytes, row.length, row.error);
        } else {
            page->snapshotPNG([&](std::expected<ChromiumPage::Bytes, ChromiumError> bytes) {
                result = bytes ? std::to_string(bytes->size()) + " bytes" : bytes.error().description();
            });
            answer<Export::QVKPageCaptureViewportPNG>(row.bytes, row.length, row.error);
        }
        EXPECT_FALSE(result.has_value()) << "the caller continues on the main queue";
        mainQueue.runUntilIdle();
        EXPECT_EQ(result, row.outcome);
    }

    // A null context changes nothing.
    const auto& call = qvk_fake::slot<Export::QVKPageCaptureViewportPNG>().calls.back();
    // Calls the recorded reply again without a context. It must return without queueing anything,
    // or the pending count would not be 0.
    std::get<2>(call)(nullptr, png, 4, nullptr);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(SdkPageOperations, AReplyBeforeTheCallReturnsStillCompletes)
{
    const std::uint8_t archive[] = {'M', 'I', 'M', 'E'};
    // Replies from inside the framework call, before webArchive has returned. This works only if
    // the context and the callback it leads to are complete before the call is made.
    qvk_fake::slot<Export::QVKPageCreateMHTMLArchive>().handler = [&](QVKPage*, void* context, QVKBytesReply reply) {
        reply(context, archive, 4, nullptr);
    };
    std::optional<ChromiumPage::Bytes> result;
    // value() throws if the result is an error, so a failed archive cannot slip through as an
    // empty one.
    page->webArchive([&](auto bytes) { result = bytes.value(); });
    mainQueue.runUntilIdle();
    EXPECT_EQ(result, (ChromiumPage::Bytes {'M', 'I', 'M', 'E'}));
}

TEST_F(SdkPageOperations, TextRepliesAreStrictUTF8)
{
    // Bytes as the framework would send them, and the text or error they must produce.
    struct Row {
        std::string bytes;
        bool dom; // currentDOM rather than initialFindText
        std::string outcome;
    };
    // C3 A9 is a complete two-byte sequence and is kept as it is. In C3 28 the second byte is not
    // a continuation byte, and FF never occurs in UTF-8, so both are refused with the operation's
    // own message instead of being repaired. Empty input is an error for the DOM but a valid,
    // empty find text.
    const Row rows[] = {
        {"<p>caf\xC3\xA9</p>", true, "<p>caf\xC3\xA9</p>"},
        {"\xC3\x28", true, "Chromium returned invalid UTF-8 for the current DOM."},
        {"", true, "Chromium returned empty page data."},
        {"\xFF", false, "Chromium returned invalid find text."},
        {"", false, ""},
        {"needle", false, "needle"},
    };
    for (const Row& row : rows) {
        std::optional<std::string> result;
        auto keep = [&](std::expected<std::string, ChromiumError> text) {
            result = text ? *text : text.error().description();
        };
        // The string's data pointer is not null even when it is empty, so the empty rows test the
        // length and not a missing pointer.
        const auto* data = reinterpret_cast<const std::uint8_t*>(row.bytes.data());
        const auto length = static_cast<std::ptrdiff_t>(row.bytes.size());
        if (row.dom) {
            page->currentDOM(keep);
            answer<Export::QVKPageCurrentDOM>(data, length, nullptr);
        } else {
            page->initialFindText(keep);
            answer<Export::QVKPageCopyInitialFindText>(data, length, nullptr);
        }
        mainQueue.runUntilIdle();
        EXPECT_EQ(result, row.outcome);
    }
}

TEST_F(SdkPageOperations, DocumentsAreDecodedAfterTheReply)
{
    const std::string historyJSON =
        R"({"schemaVersion":1,"currentIndex":0,"entries":[{"id":4,"url":"https://a.test/","title":"A","canNavigate":true}]})";
    std::optional<ChromiumNavigationHistory> history;
    page->navigationHistory([&](auto result) { history = result.value(); });
    // Each answer directly follows its request, because answer() always takes the latest call. The
    // results stay queued until the single queue run further down.
    answer<Export::QVKPageCopyNavigationHistoryJSON>(reinterpret_cast<const std::uint8_t*>(historyJSON.data()),
        static_cast<std::ptrdiff_t>(historyJSON.size()), nullptr);
    std::optional<std::string> invalid;
    page->navigationHistory([&](auto result) { invalid = result.error().description(); });
    // Well-formed JSON, but without the fields a history needs, so decoding fails and the caller
    // gets the history error and not an empty history.
    answer<Export::QVKPageCopyNavigationHistoryJSON>(reinterpret_cast<const std::uint8_t*>("{}"), 2, nullptr);

    // The document is complete but says available is false, which must come out as a success
    // holding no details.
    const std::string detailsJSON =
        R"({"schemaVersion":1,"available":false,"url":"https://a.test/","connection":"secure",)"
        R"("certificateErrorCodes":[],"mixedContent":{"displayed":false,"ran":false,"containedForm":false,)"
        R"("displayedWithCertificateErrors":false,"ranWithCertificateErrors":false}})";
    // Tells three cases apart: empty if the callback never ran, false for a success without
    // details, true if details were present.
    std::optional<bool> detailsPresent;
    page->connectionDetails([&](auto result) { detailsPresent = result.value().has_value(); });
    answer<Export::QVKPageCopyConnectionDetailsJSON>(reinterpret_cast<const std::uint8_t*>(detailsJSON.data()),
        static_cast<std::ptrdiff_t>(detailsJSON.size()), nullptr);
    mainQueue.runUntilIdle();
    ASSERT_TRUE(history.has_value());
    // The index 0 in the document selects its only entry, whose id is 4.
    EXPECT_EQ(history->currentEntry()->id, 4);
    EXPECT_EQ(invalid, "Chromium returned invalid navigation history.");
    EXPECT_EQ(detailsPresent, false) << "no details, no error";
}

TEST_F(SdkPageOperations, OpenLocalFileTakesOnlyFileURLs)
{
    std::vector<std::string> results;
    auto keep = [&](std::expected<void, ChromiumError> result) { results.push_back(outcome(result)); };
    page->openLocalFile("https://a.test/a.html", keep);
    // The length 15 counts the NUL and the "b" after it; without it the string would end at
    // "/tmp/a" and look like a valid file URL.
    page->openLocalFile(std::string("file:///tmp/a\0b", 15), keep);
    page->openLocalFile("not a url", keep);
    // All three are refused with the text also used when the framework function is missing, and
    // the callbacks have run without the queue.
    EXPECT_EQ(results, (std::vector<std::string>(3, "Opening local files is unavailable.")));
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageOpenLocalFile>(), 0u);

    results.clear();
    // A successful open carries no data, so any bytes in the reply are disregarded and the absence
    // of an error decides.
    const std::uint8_t ignored[] = {1, 2};
    page->openLocalFile("file:///tmp/a.html", keep);
    // Copied, not referenced, because the variable is assigned the second call later on. Here the
    // URL is at index 1, the context at 2 and the reply at 3.
    auto call = qvk_fake::slot<Export::QVKPageOpenLocalFile>().calls.back();
    EXPECT_EQ(std::get<1>(call), "file:///tmp/a.html");
    std::get<3>(call)(std::get<2>(call), ignored, 2, nullptr);
    // The scheme is matched without regard to case, so this URL is accepted and reaches the
    // framework.
    page->openLocalFile("FILE:///tmp/b.html", keep);
    call = qvk_fake::slot<Export::QVKPageOpenLocalFile>().calls.back();
    // The framework's own error text is handed to the caller unchanged.
    std::get<3>(call)(std::get<2>(call), nullptr, 0, "Access denied.");
    mainQueue.runUntilIdle();
    EXPECT_EQ(results, (std::vector<std::string> {"ok", "Access denied."}));
}

} // namespace
} // namespace plenix::sdk::testing
