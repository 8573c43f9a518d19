// The link preview session over pages of the recording framework: opening and its failures,
// what it publishes for the pages it shows, closing (with the preview's own leave answers),
// keeping, retiring, Escape and the editing keys.

#include "app/host/QuickLookBrowsing.h"
#include "app/host/QuickLookPreview.h"
#include "app/bookmarks/BookmarkAddition.h"
#include "app/bookmarks/WindowFeedback.h"
#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ViewEnvironment.h"
#include "app/frames/zoom/WebFrameSurface.h"

#include "sdk/core/ClientFixture.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "AdapterFixture.h"
#include "RegularWindowFakes.h"
#include "support/EventLoopWait.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plenix::host {
namespace {

using namespace std::chrono_literals;
using library::FrameTarget;
using qvk_fake::Export;

// The fake keeper later hands a page over to {3, 9}. The second number differs from the one here,
// so a page adopted into the source frame by mistake would show in the recorded text.
constexpr FrameTarget sourceFrame {3, 4};
constexpr std::uint64_t sourcePageID = 11;

// Plays the browser side of a preview: it hands out page ids from 100 upwards and records which
// ids come back or are adopted. A session must end with its id either released or adopted, and the
// tests read both lists to see which.
struct FakeBridge final : QuickLookBridge {
    std::shared_ptr<PlenixChromiumPage> activePage(const FrameTarget& target) const override
    {
        return target == sourceFrame ? source : nullptr;
    }
    // The page id is ignored. Raising the document value makes the source look as if it had moved
    // on to another document since the preview was opened.
    std::uint64_t documentGeneration(std::uint64_t) const override { return document; }
    std::int64_t reservePreview(std::uint64_t& id) override
    {
        // Counted before the refusal is checked, so a refused opening shows one reservation. No id
        // was handed out then, so there must be nothing to release.
        ++reservations;
        if (refusal != 0)
            return refusal;
        id = nextID++;
        return 0;
    }
    void releasePreview(std::uint64_t id) override { released.push_back(id); }
    bool adoptPreview(const std::shared_ptr<PlenixChromiumPage>&, std::uint64_t previewID, std::uint64_t, std::uint64_t,
        const FrameTarget& into) override
    {
        // Kept as text such as "100 into 9": the preview's page id, then the frame that takes it
        // over.
        adopted.push_back(std::to_string(previewID) + " into " + std::to_string(into.frame));
        return true;
    }
    std::shared_ptr<PlenixChromiumPage> source;
    std::uint64_t document = 1;
    std::int64_t refusal = 0;
    std::uint64_t nextID = 100;
    int reservations = 0;
    std::vector<std::uint64_t> released;
    std::vector<std::string> adopted;
};

// A leave question that records its answer.
struct LeaveQuestion final : ChromiumJavaScriptDialogRequest {
    // Keeps a reference, not a copy, so the caller's vector must outlive the question. Several
    // questions can then write to one list in the order of their answers.
    explicit LeaveQuestion(std::vector<bool>& answers)
        : m_answers(answers)
    {
    }
    std::shared_ptr<sdk::ChromiumPage> page() const override { return nullptr; }
    Kind kind() const override { return Kind::beforeUnload; }
    bool accept(const std::optional<std::string>&) override
    {
        m_answers.push_back(true);
        return true;
    }
    bool cancel() override
    {
        m_answers.push_back(false);
        return true;
    }

private:
    std::vector<bool>& m_answers;
};

// Plays the library side of keeping. Every path of keepPreview calls the completion exactly once
// and before returning, so a test can check the outcome right after the call.
struct FakeKeeper final : QuickLookKeeper {
    std::optional<FrameTarget> focusedWebpage() const override { return focused; }
    bool hasLibrary() const override { return true; }
    void keepPreview(const FrameTarget&, const std::string& address, Transfer transfer, Kept completion) override
    {
        // Recorded before the outcome is decided, so a failed attempt leaves its address too.
        addresses.push_back(address);
        if (failWith) {
            completion(std::unexpected(library::LibraryFailure {*failWith}));
            return;
        }
        // The transfer is the session's own step that moves the page into the new frame. It comes
        // after the failure check, so a failed save never touches the page, and a refused transfer
        // is reported as a failure as well.
        if (!transfer(FrameTarget {3, 9})) {
            completion(std::unexpected(library::LibraryFailure {"not transferred"}));
            return;
        }
        completion(library::Identity<library::FrameTag> {});
    }
    void inputNotice(const std::string& text) override { notices.push_back(text); }
    std::optional<FrameTarget> focused = sourceFrame;
    std::optional<std::string> failWith;
    std::vector<std::string> addresses;
    std::vector<std::string> notices;
};

// Runs a real preview session on fake pages, a fake clock and a hand-driven queue. Nothing that is
// queued or timed happens until a test drains the queue or advances the clock, which lets the
// tests check the states in between.
class QuickLook : public testing::AdapterFixture {
public:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        // Cases of a table start afresh here too.
        bridge = FakeBridge {};
        keeper = FakeKeeper {};
        captures = std::make_shared<ChromiumPreviewCaptures>();
        makerFailure.reset();
        dismissals.clear();
        PlenixPageParts parts;
        // The source page wraps the base fixture's page, so the tests can compare its handle with
        // the one from which a link is loaded.
        bridge.source = PlenixChromiumPage::create(page, parts, false, nullptr);
        bridge.source->bindPage(sourcePageID, false, {});
        browsing = QuickLookBrowsing::make(uikit::ChromeClock {&timers, &mainQueue});
        // Makes the preview's page in the context of the source page, which is how a private
        // page's preview stays in its own profile. A set failure returns before any page exists,
        // and each page made is remembered so that a test can report it closed.
        browsing->setPageMaker([this](const std::shared_ptr<sdk::ChromiumContext>& from)
                                   -> std::expected<std::shared_ptr<PlenixChromiumPage>, std::string> {
            EXPECT_EQ(from, context);
            if (makerFailure)
                return std::unexpected(*makerFailure);
            auto runtime = makePage(*context);
            previews.push_back(runtime);
            PlenixPageParts previewParts;
            // Read when the page is made, not when the maker is set, so a test that clears this
            // pointer before opening gets a preview without captures.
            previewParts.captures = captures;
            return PlenixChromiumPage::create(runtime, previewParts, true, nullptr);
        });
        // One means that the link was found and is loading. A row sets zero to act as if the link
        // had gone.
        qvk_fake::slot<Export::QVKPlenixLoadLink>().result = 1;
    }
    void TearDown() override
    {
        // The session goes first because it may still hold a page. The source and the preview
        // pages follow, and the base fixture is torn down last.
        browsing.reset();
        bridge.source.reset();
        previews.clear();
        AdapterFixture::TearDown();
    }

    void open(std::optional<QRectF> origin = QRectF(0.1, 0.2, 0.3, 0.1))
    {
        // Each end of a session adds one word: "none" if nothing was kept, otherwise how the tab
        // was kept. An empty list therefore means that the callback has not run.
        browsing->open(sourceFrame, origin, bridge, [this](std::optional<KeptTab> kept) {
            dismissals.push_back(
                kept ? (kept->disposition == KeepDisposition::fullScreen ? "full screen" : "background") : "none");
        });
    }
    // The page answers the exit snapshot it was asked for with a small red picture.
    void deliverSnapshot()
    {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Takes the first request recorded, so a test must make sure that the session has asked
        // for a snapshot before it calls this.
        const auto& asked = qvk_fake::slot<Export::QVKPlenixPagePreview>().calls.front();
        // The request carries its own callback and user data. The picture's bytes live in a local
        // buffer, so they are valid only during this call.
        std::get<2>(asked)(std::get<1>(asked), reinterpret_cast<const uint8_t*>(png.constData()), png.size(), nullptr);
        // The picture takes effect through the main queue, so the queue is drained before the test
        // looks at the result.
        mainQueue.runUntilIdle();
    }
    // Gives null once the session has let its page go, so a test can use it before and after the
    // end.
    QVKPage* previewHandle() const { return browsing->adapter() ? browsing->adapter()->page()->handle() : nullptr; }

    // The preview page shows `url` with `title`, painted.
    void show(const std::string& url, const std::string& title, bool crashed = false)
    {
        QVKPlenixPageStatus painted {};
        // A single matching pixel is enough for the page to count as painted. Without it the
        // readiness poll would not see a painted page.
        painted.matching_pixels = 1;
        qvk_fake::slot<Export::QVKPlenixPageInspect>().result = painted;
        QVKPage* handle = previewHandle();
        ASSERT_NE(handle, nullptr);
        // The order is that of a real navigation: first the commit of the new address, then the
        // state with title and readiness. Both must name the preview's page, since the source page
        // shares this client.
        client.page_primary_main_frame_committed(client.user_data, handle, url.c_str());
        QVKPageStateV5 record {};
        // The size tells the receiver which fields the record has, so it must be set before the
        // record is handed over.
        record.struct_size = sizeof record;
        // The record only points into the caller's strings, which live until this function
        // returns.
        record.url_utf8 = url.c_str();
        record.title_utf8 = title.c_str();
        record.document_ready = 1;
        record.primary_dom_ready = 1;
        record.crashed = crashed;
        record.renderer_termination_status = crashed ? 2 : -1;
        client.page_state_changed(client.user_data, handle, &record);
        mainQueue.runUntilIdle();
        // The commit came before its state: the readiness poll's next step publishes.
        clock.advance(64ms);
    }

    // The timers use the clock, so the clock is declared first and destroyed after them.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    FakeBridge bridge;
    FakeKeeper keeper;
    std::shared_ptr<ChromiumPreviewCaptures> captures = std::make_shared<ChromiumPreviewCaptures>();
    std::shared_ptr<QuickLookBrowsing> browsing;
    std::vector<std::shared_ptr<sdk::ChromiumPage>> previews;
    std::optional<std::string> makerFailure;
    std::vector<std::string> dismissals;
};

// ------------------------------------------------------------------------------ opening

TEST_F(QuickLook, OpeningFailsWithTheReasonAndHoldsNothingItCannotUse)
{
    struct Case {
        const char* name;
        std::function<void(QuickLook&)> arrange;
        std::optional<std::string> failure;
        bool page;
        int reservations;
        std::vector<std::uint64_t> released;
    };
    // A failure before the page exists leaves no page. Only the factory row has an id to give
    // back, because it alone failed after the reservation. When the link is gone the page already
    // exists, so it stays with its id until the session is closed.
    const std::vector<Case> cases {
        {"the link loads", [](QuickLook&) {}, std::nullopt, true, 1, {}},
        {"no source page", [](QuickLook& t) { t.bridge.source.reset(); }, QuickLookBrowsing::sourceGoneText, false, 0,
            {}},
        {"refused with code 7", [](QuickLook& t) { t.bridge.refusal = 7; }, "the browser is unavailable.", false, 1,
            {}},
        {"the factory fails", [](QuickLook& t) { t.makerFailure = "No page here."; }, "No page here.", false, 1, {100}},
        {"the link is gone", [](QuickLook&) { qvk_fake::slot<Export::QVKPlenixLoadLink>().result = 0; },
            QuickLookBrowsing::linkGoneText, true, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs counters at zero and ids starting at 100 again; without a new setup the
        // reservations of the rows would add up. The pair also keeps the calls balanced with the
        // ones that the test framework makes around the test.
        TearDown();
        SetUp();
        c.arrange(*this);
        open();
        EXPECT_EQ(browsing->failure(), c.failure);
        EXPECT_EQ(browsing->adapter() != nullptr, c.page);
        EXPECT_EQ(bridge.reservations, c.reservations);
        EXPECT_EQ(bridge.released, c.released);
        // Title and link origin are the same in every row, so a panel can grow from the link even
        // to show a failure.
        EXPECT_EQ(browsing->title(), QuickLookBrowsing::initialTitle);
        EXPECT_EQ(browsing->linkOrigin(), QRectF(0.1, 0.2, 0.3, 0.1));
        if (c.page && !c.failure) {
            const auto& loads = qvk_fake::slot<Export::QVKPlenixLoadLink>().calls;
            ASSERT_EQ(loads.size(), 1u);
            EXPECT_EQ(std::get<0>(loads[0]), page->handle()) << "the source page's link goes into the preview";
            EXPECT_EQ(std::get<1>(loads[0]), previewHandle());
        }
        // A session without a page ends at once on close.
        if (!c.page) {
            browsing->close();
            EXPECT_EQ(dismissals, std::vector<std::string> {"none"});
        }
    }
}

TEST_F(QuickLook, OpeningWhileAPageExistsKeepsTheEarlierSession)
{
    open();
    const auto first = browsing->adapter();
    ASSERT_NE(first, nullptr);
    // The second call passes another origin and another callback. Both must be dropped, or the
    // first session would end by telling the wrong listener.
    browsing->open(sourceFrame, std::nullopt, bridge,
        [this](std::optional<KeptTab>) { dismissals.push_back("second"); });
    EXPECT_EQ(browsing->adapter(), first);
    EXPECT_EQ(browsing->linkOrigin(), QRectF(0.1, 0.2, 0.3, 0.1));
    EXPECT_EQ(bridge.reservations, 1);
    browsing->close();
    // Closing only asks. The session ends, and its id is freed, once the framework reports the
    // page closed and the queue has run.
    frameworkClosed(previews.back());
    mainQueue.runUntilIdle();
    EXPECT_EQ(dismissals, std::vector<std::string> {"none"}) << "the first session's end callback ran";
    EXPECT_EQ(bridge.released, std::vector<std::uint64_t> {100});
}

// ------------------------------------------------------------------------------ publishing

TEST_F(QuickLook, WhatThePreviewPublishesFollowsThePageItShows)
{
    struct Case {
        const char* name;
        std::string url;
        std::string title;
        bool crashed;
        bool ready;
        std::string shownTitle;
        std::string domain;
        std::optional<std::string> failure;
    };
    // An empty title falls back to the address, and a file address has a fixed label in place of a
    // host name. A crash still publishes the domain but replaces the title and makes the page
    // unready.
    const std::vector<Case> cases {
        {"a titled page", "http://a.test/x", "A", false, true, "A", "a.test", std::nullopt},
        {"an untitled page shows its address", "http://b.test/y", "", false, true, "http://b.test/y", "b.test",
            std::nullopt},
        {"a local file", "file:///tmp/page.html", "Local", false, true, "Local", "Local file", std::nullopt},
        {"about:blank is never published", "about:blank", "", false, false, QuickLookBrowsing::initialTitle, "",
            std::nullopt},
        {"the renderer stopped", "http://c.test/", "C", true, false, QuickLookBrowsing::unavailableTitle, "c.test",
            QuickLookBrowsing::rendererStoppedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open();
        show(c.url, c.title, c.crashed);
        EXPECT_EQ(browsing->ready(), c.ready);
        EXPECT_EQ(browsing->title(), c.shownTitle);
        EXPECT_EQ(browsing->domain(), c.domain);
        EXPECT_EQ(browsing->failure(), c.failure);
        // Keeping depends on readiness here: a page that is not published, or has stopped, must
        // not become a tab.
        EXPECT_EQ(browsing->canKeep(), c.ready);
    }
}

// ------------------------------------------------------------------------------ closing

TEST_F(QuickLook, ClosingWaitsAtMostTheSnapshotDeadlineAndALateSnapshotIsIgnored)
{
    open();
    show("http://a.test/x", "A");
    ASSERT_TRUE(browsing->ready());
    browsing->close();
    EXPECT_TRUE(browsing->isClosing());
    // A ready page is asked for a picture first, so that something can be shown while it goes
    // away. The close request waits for that picture or for the deadline.
    EXPECT_EQ(qvk_fake::slot<Export::QVKPageClose>().calls.size(), 0u) << "the page waits for its snapshot";
    ASSERT_EQ(qvk_fake::slot<Export::QVKPlenixPagePreview>().calls.size(), 1u);
    browsing->close();
    EXPECT_EQ(qvk_fake::slot<Export::QVKPlenixPagePreview>().calls.size(), 1u) << "a second close does nothing";
    // The deadline is 120 ms. After 119 ms nothing has been sent, and the next millisecond sends
    // the close: 119 + 1 = 120.
    clock.advance(119ms);
    EXPECT_EQ(qvk_fake::slot<Export::QVKPageClose>().calls.size(), 0u);
    clock.advance(1ms);
    EXPECT_EQ(qvk_fake::slot<Export::QVKPageClose>().calls.size(), 1u);

    // The request is still on record, so its answer can arrive late. The session has already moved
    // on and must not put up a picture now.
    deliverSnapshot();
    EXPECT_TRUE(browsing->exitImage().isNull()) << "the snapshot came after the deadline";

    frameworkClosed(previews.back());
    mainQueue.runUntilIdle();
    EXPECT_EQ(dismissals, std::vector<std::string> {"none"});
    EXPECT_EQ(browsing->adapter(), nullptr);
    // An ordinary close goes back to the link. Ending in place belongs to a preview kept at full
    // screen, as the keeping test shows.
    EXPECT_FALSE(browsing->exitsInPlace());
}

// A page with a leave handler cannot hold its preview open: the preview's own close answers
// "leave", and a close the runtime still cancels is forced, so the id is freed and a new
// preview gets a new page.
TEST_F(QuickLook, APreviewsOwnCloseAlwaysEndsWhileOtherLeaveQuestionsStay)
{
    open();
    auto adapter = browsing->adapter();
    std::vector<bool> answers;
    // Sends a new leave question through the page's own dialog path, so the answer depends on the
    // state of the session at that moment.
    const auto ask = [&] { adapter->confirm(std::make_shared<LeaveQuestion>(answers)); };
    ask();
    // The preview has not asked to close yet, so this refusal is none of its business: the
    // question was cancelled, the page stays and nothing is forced.
    frameworkCancelledClose(previews.back());
    mainQueue.runUntilIdle();
    EXPECT_FALSE(browsing->isClosing()) << "a cancelled close the preview did not start leaves it open";
    EXPECT_EQ(qvk_fake::slot<Export::QVKPageForceClose>().calls.size(), 0u);

    browsing->close();
    ask();
    // The same question now gets the opposite answer, because this time the preview itself is
    // closing.
    EXPECT_EQ(answers, (std::vector<bool> {false, true}));
    frameworkCancelledClose(previews.back());
    mainQueue.runUntilIdle();
    EXPECT_TRUE(browsing->isClosing());
    EXPECT_EQ(qvk_fake::slot<Export::QVKPageForceClose>().calls.size(), 1u) << "the cancelled close is forced";
    frameworkClosed(previews.back());
    mainQueue.runUntilIdle();
    EXPECT_EQ(dismissals, std::vector<std::string> {"none"});
    EXPECT_EQ(bridge.released, std::vector<std::uint64_t> {100});

    // The test's own pointer would keep the first page's adapter alive, so it is dropped before
    // the next opening.
    adapter.reset();
    open();
    ASSERT_NE(browsing->adapter(), nullptr);
    EXPECT_EQ(previews.size(), 2u) << "a new open makes a new page";
    EXPECT_FALSE(browsing->isClosing());
}

TEST_F(QuickLook, RetiringForceClosesWithoutEverCallingTheEndCallback)
{
    open();
    // Retiring skips the snapshot and the polite close. The id must still come back once the page
    // reports closed, but the end callback stays silent, because the window that would hear it may
    // be going away.
    browsing->retire();
    EXPECT_EQ(qvk_fake::slot<Export::QVKPageForceClose>().calls.size(), 1u);
    frameworkClosed(previews.back());
    mainQueue.runUntilIdle();
    EXPECT_TRUE(dismissals.empty());
    EXPECT_EQ(bridge.released, std::vector<std::uint64_t> {100});
}

// ------------------------------------------------------------------------------ dragged links

class QuickLookDrag : public QuickLook {
public:
    void SetUp() override
    {
        // The base setup comes first, since it makes the session and the bridge that a drag uses.
        QuickLook::SetUp();
        told.clear();
        qvk_fake::slot<Export::QVKPlenixLoadDraggedLink>().result = 1;
    }
    // Writes everything that the session tells into one list, so a test checks the order as well
    // as the content. The source is a parameter because a row may pass none.
    void openDrag(std::shared_ptr<PlenixChromiumPage> source)
    {
        QuickLookBrowsing::DragEvents events;
        events.documentChanged = [this] { told.push_back("document"); };
        events.painted = [this](const std::string& title) { told.push_back("painted " + title); };
        events.failed = [this](const std::string& text) { told.push_back("failed " + text); };
        // The 42 is the token of the dragged link and must reach the load call unchanged. The
        // widget and the size say where the staging page is placed.
        browsing->openDrag(source, 42, bridge, &host, QSize(320, 200), std::move(events),
            [this] { told.push_back("closed"); });
    }
    QWidget host;
    std::vector<std::string> told;
};

TEST_F(QuickLookDrag, AStagingPageThatCannotOpenTellsWhyOnceFromTheRunLoop)
{
    struct Case {
        const char* name;
        std::function<void(QuickLookDrag&)> arrange;
        std::string failure;
        bool page;
    };
    // The first three rows fail before a page is made, the last one after. In that row the page
    // stays until the drag is closed.
    const std::vector<Case> cases {
        {"no source page", [](QuickLookDrag& t) { t.bridge.source.reset(); }, QuickLookBrowsing::linkGoneText, false},
        {"refused with code 7", [](QuickLookDrag& t) { t.bridge.refusal = 7; }, "the browser is unavailable.", false},
        {"the factory fails", [](QuickLookDrag& t) { t.makerFailure = "No page here."; }, "No page here.", false},
        {"the token names no link",
            [](QuickLookDrag&) { qvk_fake::slot<Export::QVKPlenixLoadDraggedLink>().result = 0; },
            QuickLookBrowsing::linkGoneText, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        openDrag(bridge.source);
        // The caller is still inside openDrag and may not have stored its state yet, so a failure
        // is told only from the queue, and only once.
        EXPECT_TRUE(told.empty()) << "nothing is told inside the opening";
        mainQueue.runUntilIdle();
        EXPECT_EQ(told, std::vector<std::string> {"failed " + c.failure});
        EXPECT_EQ(browsing->adapter() != nullptr, c.page);
        // Closing ends the session whether or not a page was made.
        browsing->closeDrag();
        // With a page, the end waits for the framework's report. Without one there is nothing to
        // wait for and the queue alone brings the end.
        if (c.page)
            frameworkClosed(previews.back());
        mainQueue.runUntilIdle();
        EXPECT_EQ(told.back(), "closed");
    }
}

TEST_F(QuickLookDrag, TheStagingPageLoadsTheDraggedLinkInItsHostAndIsHandedOverOpen)
{
    openDrag(bridge.source);
    ASSERT_NE(browsing->adapter(), nullptr);
    const auto& loads = qvk_fake::slot<Export::QVKPlenixLoadDraggedLink>().calls;
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(std::get<0>(loads[0]), page->handle()) << "the link is the source page's";
    EXPECT_EQ(std::get<1>(loads[0]), previewHandle());
    EXPECT_EQ(std::get<2>(loads[0]), 42u);
    ASSERT_NE(browsing->adapter()->clip(), nullptr);
    // The page needs a parent widget to be painted, so it sits in the host's top left corner at
    // exactly the size passed to openDrag.
    EXPECT_EQ(browsing->adapter()->clip()->parentWidget(), &host);
    EXPECT_EQ(browsing->adapter()->clip()->geometry(), QRect(0, 0, 320, 200));

    show("http://a.test/x", "A");
    // The document is told before the painting, so a listener can drop the old picture before a
    // new one is announced.
    EXPECT_EQ(told, (std::vector<std::string> {"document", "painted A"}));

    // Handed to a frame: the session ends, the page stays open and its reservation goes with it.
    browsing->releaseDrag();
    EXPECT_EQ(told.back(), "closed");
    EXPECT_EQ(browsing->adapter(), nullptr);
    EXPECT_TRUE(qvk_fake::slot<Export::QVKPageForceClose>().calls.empty());
    EXPECT_FALSE(previews.back()->isClosed());
    EXPECT_TRUE(bridge.released.empty());
}

TEST_F(QuickLookDrag, ClosingTheStagingPageForcesItClosedAndFreesItsSlot)
{
    openDrag(bridge.source);
    show("http://a.test/x", "A");
    browsing->closeDrag();
    // A staging page is forced closed at once, without a snapshot or a leave question. The end is
    // still told only after the framework's report.
    EXPECT_EQ(qvk_fake::slot<Export::QVKPageForceClose>().calls.size(), 1u);
    EXPECT_EQ(told.back(), "painted A") << "closed only once the page reports it";
    frameworkClosed(previews.back());
    mainQueue.runUntilIdle();
    EXPECT_EQ(told.back(), "closed");
    EXPECT_EQ(bridge.released, std::vector<std::uint64_t> {100});
}

// ------------------------------------------------------------------------------ keeping

TEST_F(QuickLook, KeepingNeedsItsSourceAndRecoversFromAFailedKeep)
{
    // Cleared before opening, so the preview's page gets no captures and keeping does not wait for
    // an exit picture. Every check below can therefore follow its call directly.
    captures.reset();
    open();
    show("http://a.test/x", "A");
    ASSERT_TRUE(browsing->canKeep());

    // The source now shows another document than at the opening, so the keep is refused with a
    // notice before the keeper is asked, and no address is recorded.
    bridge.document = 2;
    browsing->keep(KeepDisposition::background, keeper, bridge);
    EXPECT_EQ(keeper.notices, std::vector<std::string> {QuickLookBrowsing::sourceGoneText});
    EXPECT_TRUE(keeper.addresses.empty());
    EXPECT_NE(browsing->adapter(), nullptr) << "the preview stays";
    bridge.document = 1;

    // This time the keeper is asked and fails. The session must return to its open state, with no
    // picture left and no end told, so that the next attempt can succeed.
    keeper.failWith = "The new tab could not be saved.";
    browsing->keep(KeepDisposition::background, keeper, bridge);
    EXPECT_EQ(keeper.notices.back(), "The new tab could not be saved.");
    EXPECT_FALSE(browsing->isClosing());
    EXPECT_TRUE(browsing->exitImage().isNull());
    EXPECT_TRUE(dismissals.empty());

    keeper.failWith.reset();
    browsing->keep(KeepDisposition::fullScreen, keeper, bridge);
    // Two entries: one from the failed attempt and one from the successful one. The refused first
    // attempt added none.
    EXPECT_EQ(keeper.addresses, (std::vector<std::string> {"http://a.test/x", "http://a.test/x"}));
    // The id reserved at the opening moves to the frame that the keeper named. For that reason it
    // is not released and the page is not closed.
    EXPECT_EQ(bridge.adopted, std::vector<std::string> {"100 into 9"});
    EXPECT_EQ(dismissals, std::vector<std::string> {"full screen"});
    EXPECT_TRUE(browsing->exitsInPlace());
    EXPECT_EQ(browsing->adapter(), nullptr);
    EXPECT_TRUE(bridge.released.empty()) << "the kept frame owns the page's id";
    EXPECT_EQ(qvk_fake::slot<Export::QVKPageClose>().calls.size(), 0u);
}

// ------------------------------------------------------------------------------ keys

TEST_F(QuickLook, OnlyAPlainEscapeThePageIgnoredClosesThePreview)
{
    struct Case {
        const char* name;
        bool repeat;
        bool composing;
        bool pageFocused;
        double unhandledAt;
        bool closes;
    };
    // The first row meets all the conditions and each later row breaks one. The key is given to
    // the page with the stamp 5, so an unhandled key with the stamp 6 must be some other press.
    const std::vector<Case> cases {
        {"plain and unhandled", false, false, true, 5, true},
        {"repeated", true, false, true, 5, false},
        {"while composing", false, true, true, 5, false},
        {"another key's stamp", false, false, true, 6, false},
        {"page without the keyboard", false, false, false, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open();
        // The return value says only whether the page took the key, which depends on the keyboard
        // focus. A repeated or composing Escape still goes to the page but does not arm the close.
        EXPECT_EQ(browsing->givePageEscape(5, c.repeat, c.composing, c.pageFocused), c.pageFocused);
        // The page reports back that it did nothing with the key. Only then may the preview use
        // it, so a page that handles Escape itself keeps it.
        EXPECT_EQ(browsing->unhandledEscape(c.unhandledAt, true), c.closes);
        EXPECT_EQ(browsing->isClosing(), c.closes);
    }
    EXPECT_FALSE(browsing->acceptsKey(-1)) << "a key from before the document is never acted on";
}

// ------------------------------------------------------------------------------ panel

// Runs each phase change at once and keeps the completion for the test to run.
struct HeldAnimator final : commandbar::PanelAnimator {
    void animate(Motion motion, std::function<void()> change, std::function<void()> completion) override
    {
        motions.push_back(motion);
        // The change is applied at once, so the panel reaches its new phase without waiting. The
        // completion is kept back, which lets a test look at the state between the two.
        change();
        // Some motions have nothing to do at their end, so only real completions are kept. A test
        // can then take the first one as that of its dismissal.
        if (completion)
            completions.push_back(std::move(completion));
    }
    std::vector<Motion> motions;
    std::vector<std::function<void()>> completions;
};

// A widget behind the panel that counts the presses reaching it.
class Behind final : public QWidget {
public:
    using QWidget::QWidget;
    // Stays at zero as long as the panel covers the window and takes the clicks itself.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class QuickLookPanel : public QuickLook {
public:
    void SetUp() override
    {
        QuickLook::SetUp();
        window = std::make_unique<QWidget>();
        // The tests work out the expected layout and the click position from this size.
        window->resize(1200, 800);
        // The window is the parent of this widget and of the panel and deletes both, so the raw
        // pointers are valid only until the window is reset.
        behind = new Behind(window.get());
        behind->setGeometry(window->rect());
        animator = std::make_shared<HeldAnimator>();
        presentation = std::make_unique<QuickLookPresentation>(animator);
        QuickLookPreview::Actions actions;
        actions.dismiss = [this] { ++dismissed; };
        // Both ways of keeping raise the same counter. A test that needs to tell them apart has to
        // press only one of them.
        actions.openInNewTab = [this] { ++kept; };
        actions.fullScreen = [this] { ++kept; };
        panel = new QuickLookPreview(
            browsing, *presentation, std::move(actions), [](unsigned long) { return std::nullopt; }, window.get());
        // Acts as if a screen reader were listening, so that announcements are recorded.
        panel->announcer()->setListening([] { return true; });
        // Lets the panel follow the session. The callback uses the panel pointer, so it must be
        // removed before the window deletes the panel.
        browsing->changed = [this] { panel->refresh(); };
        window->show();
    }
    void TearDown() override
    {
        // The callback goes first, since the session may still report changes. The window with its
        // panel comes next, then the presentation that the panel refers to, and the session last.
        browsing->changed = nullptr;
        window.reset();
        presentation.reset();
        QuickLook::TearDown();
    }
    // Opens from the link and lets the reveal run until the card rests in the centre.
    void openPanel(std::optional<QRectF> origin = QRectF(0.1, 0.2, 0.05, 0.02))
    {
        // The session must be open before the presentation starts, because the panel's layout is
        // made from the link's origin.
        open(origin);
        presentation->open();
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->appearance(),
            QuickLookAppearance::of(QuickLookPhase::opening, panel->reduced(), panel->layout()));
        // Both conditions are needed: the phase can change to visible while the card is still
        // moving. An assertion in this helper only leaves the helper, so callers check for a fatal
        // failure themselves.
        ASSERT_TRUE(plenix::testing::waitFor(
            [&] { return presentation->phase() == QuickLookPhase::visible && !panel->animating(); }, 5000));
    }
    bool enabled(const char* id) const { return panel->button(QLatin1String(id))->isEnabled(); }
    // The card's centre in the panel, without the room its shadows take.
    QPointF cardCentre() const
    {
        // The card widget is larger than the visible card because its shadows need room, and that
        // room need not be equal on all sides. Without removing it the centre could be off.
        const QRect card = panel->card()->geometry().marginsRemoved(frames::zoom::WebFrameSurface::shadowMargins());
        return QRectF(card).center();
    }

    std::unique_ptr<QWidget> window;
    Behind* behind = nullptr;
    std::shared_ptr<HeldAnimator> animator;
    std::unique_ptr<QuickLookPresentation> presentation;
    QuickLookPreview* panel = nullptr;
    int dismissed = 0;
    int kept = 0;
};

TEST_F(QuickLookPanel, GrowsFromTheLinkToTheCentreAndOffersKeepingOnlyWhileItCanKeep)
{
    openPanel();
    if (HasFatalFailure())
        return;
    // Built from the window's size and the same origin that openPanel uses by default, so both
    // sides of the comparison start from equal input.
    const QuickLookLayout layout(QSizeF(1200, 800), QRectF(0.1, 0.2, 0.05, 0.02));
    EXPECT_EQ(animator->motions,
        std::vector<commandbar::PanelAnimator::Motion> {commandbar::PanelAnimator::Motion::quickLook});
    EXPECT_EQ(panel->appearance().scale, 1);
    EXPECT_TRUE(panel->card()->isVisible()) << "the live card shows once it rests";
    // Widget positions are whole pixels, so the centre may differ from the layout by up to one.
    EXPECT_NEAR(cardCentre().x(), layout.center.x(), 1);
    EXPECT_NEAR(cardCentre().y(), layout.center.y(), 1);
    EXPECT_EQ(panel->host()->size(), layout.page.toSize());
    // Announced before any page is shown, so the place of the domain after the last comma is still
    // empty. Once a page is shown, the name reads "A, a.test".
    EXPECT_EQ(panel->announcer()->announced(), std::vector<QString> {QStringLiteral("Quick Look, Link preview, ")});
    EXPECT_EQ(panel->cover(), QuickLookCover::loading);
    // Nothing can be kept while the page loads, but closing is possible from the start.
    EXPECT_FALSE(enabled("quickLook.open"));
    EXPECT_FALSE(enabled("quickLook.expand"));
    EXPECT_TRUE(enabled("quickLook.close"));

    show("http://a.test/x", "A");
    ASSERT_TRUE(browsing->ready());
    EXPECT_EQ(panel->cover(), QuickLookCover::none);
    EXPECT_TRUE(enabled("quickLook.open"));
    EXPECT_TRUE(enabled("quickLook.expand"));
    EXPECT_EQ(panel->identity()->accessibleName(), QStringLiteral("A, a.test"));

    // The scrim takes the click and closes nothing; "Close" closes.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 780));
    EXPECT_EQ(behind->presses, 0);
    EXPECT_EQ(dismissed, 0);
    panel->button(QStringLiteral("quickLook.close"))->click();
    EXPECT_EQ(dismissed, 1);
    panel->button(QStringLiteral("quickLook.open"))->click();
    EXPECT_EQ(kept, 1);

    // The close reports a change, which refreshes the panel, so the buttons go grey before the
    // page is really gone.
    browsing->close();
    EXPECT_FALSE(enabled("quickLook.open")) << "a closing preview keeps nothing";
    EXPECT_FALSE(enabled("quickLook.expand"));
}

TEST_F(QuickLookPanel, AFailureTakesThePageAreaAndTheKeepActions)
{
    openPanel();
    if (HasFatalFailure())
        return;
    // The address and title are valid here; the crash flag alone turns the page into a failure.
    show("http://c.test/", "C", true);
    ASSERT_TRUE(browsing->failure().has_value());
    EXPECT_EQ(panel->cover(), QuickLookCover::failure);
    EXPECT_FALSE(enabled("quickLook.open"));
    EXPECT_FALSE(enabled("quickLook.expand"));
    EXPECT_TRUE(enabled("quickLook.close"));
    EXPECT_TRUE(panel->host()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a failed page takes no clicks";
}

TEST_F(QuickLookPanel, WithReducedMotionItNeverScalesOrMovesAndClosingEndsAfterItsMotion)
{
    // Set before opening, because the kind of motion is chosen when the panel starts to open.
    uikit::setChromeReduceMotion(window.get(), true);
    openPanel();
    if (HasFatalFailure())
        return;
    // The gentler motion replaces the growing one, and there is just one of them, as in the normal
    // case.
    EXPECT_EQ(animator->motions,
        std::vector<commandbar::PanelAnimator::Motion> {commandbar::PanelAnimator::Motion::emphasis});
    bool ended = false;
    presentation->dismiss(true, [&] { ended = true; });
    EXPECT_EQ(presentation->phase(), QuickLookPhase::closing);
    // The visible motion is over here, yet the end is not told: it hangs on the completion that
    // the animator still holds.
    EXPECT_TRUE(plenix::testing::waitFor([&] { return !panel->animating(); }, 5000));
    EXPECT_EQ(panel->appearance().scale, 1);
    EXPECT_EQ(panel->appearance().center, panel->layout().center);
    EXPECT_EQ(panel->appearance().panelOpacity, 0);
    EXPECT_FALSE(ended) << "the panel ends once its motion is over";
    // The opening left no completion, so the single one here belongs to the dismissal.
    ASSERT_EQ(animator->completions.size(), 1u);
    animator->completions.front()();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(QuickLookPanel, AnEndingOverTakenByANewOpeningLeavesTheNewPanelOpen)
{
    openPanel();
    if (HasFatalFailure())
        return;
    bool ended = false;
    presentation->dismiss(false, [&] { ended = true; });
    presentation->open();
    // This completion belongs to the ending that the new opening has overtaken. It must do
    // nothing, or it would hide a panel that has just been opened again.
    animator->completions.front()();
    EXPECT_FALSE(ended);
    EXPECT_EQ(presentation->phase(), QuickLookPhase::opening);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(QuickLookPanel, TheExitPictureCoversThePageAndLetsTheCloseGoOnBeforeItsDeadline)
{
    openPanel();
    if (HasFatalFailure())
        return;
    show("http://a.test/x", "A");
    // The clock is not advanced after this call, so the deadline cannot be what closes the page.
    // The picture has to do it.
    browsing->close();
    ASSERT_EQ(qvk_fake::slot<Export::QVKPlenixPagePreview>().calls.size(), 1u);
    deliverSnapshot();
    ASSERT_FALSE(browsing->exitImage().isNull());
    EXPECT_EQ(panel->cover(), QuickLookCover::exitImage);
    // Mounted, the picture lets the page close at once, well before the 0.12 s deadline.
    EXPECT_TRUE(plenix::testing::waitFor(
        [&] {
        // The close is sent through the main queue, which nothing else drains here, so each pass
        // of the wait runs it by hand while the panel gets its Qt events.
        mainQueue.runUntilIdle();
        return !qvk_fake::slot<Export::QVKPageClose>().calls.empty();
        },
        5000));
}

TEST_F(QuickLookPanel, TheWindowsNoticesLieAboveTheRestingCardFromThePageAreasTop)
{
    bookmarks::BookmarkAdditionPresentation notices;
    panel->setFeedback(&notices);
    ASSERT_NE(panel->feedback(), nullptr);
    // The notice is posted while the panel is still hidden. It must not be lost: it appears once
    // the panel is shown.
    notices.replace(
        bookmarks::Feedback::inputNotice(library::Uuid::random(), "The source webpage is no longer available."));
    EXPECT_FALSE(panel->feedback()->shownFeedback().has_value()) << "a hidden panel shows no notice";
    openPanel();
    if (HasFatalFailure())
        return;
    const auto children = panel->children();
    // Qt paints child widgets in the order of this list, so a later place means lying on top.
    EXPECT_GT(children.indexOf(panel->feedback()), children.indexOf(panel->card()))
        << "the notices are stacked above the card";
    const QuickLookLayout layout = panel->layout();
    // With a centre at 400 and a page height of 500, for example, the top is 400 - (500 + 8 - 36)
    // / 2 = 164.
    EXPECT_EQ(panel->feedback()->geometry().top(), qRound(layout.center.y() - (layout.page.height() + 8 - 36) / 2));
    EXPECT_TRUE(panel->feedback()->shownFeedback().has_value()) << "the shown panel carries the window's notice";
}

TEST(PreviewKeys, EditingKeysMapToThePagesActions)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int key;
        PreviewKeyAction action;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The keypad flag is ignored, but the other modifiers must match exactly. Shift turns undo
    // into redo, while with V it does nothing unless Alt is held too. The Meta key is no
    // substitute for Ctrl.
    const std::vector<Case> cases {
        {ctrl, Qt::Key_C, PreviewKeyAction::copy},
        {ctrl, Qt::Key_X, PreviewKeyAction::cut},
        {ctrl, Qt::Key_V, PreviewKeyAction::paste},
        {ctrl, Qt::Key_A, PreviewKeyAction::selectAll},
        {ctrl, Qt::Key_Z, PreviewKeyAction::undo},
        {ctrl | Qt::ShiftModifier, Qt::Key_Z, PreviewKeyAction::redo},
        {ctrl | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_V, PreviewKeyAction::pasteAndMatchStyle},
        {ctrl | Qt::KeypadModifier, Qt::Key_C, PreviewKeyAction::copy},
        {Qt::MetaModifier, Qt::Key_C, PreviewKeyAction::none},
        {ctrl | Qt::AltModifier, Qt::Key_C, PreviewKeyAction::none},
        {ctrl | Qt::ShiftModifier, Qt::Key_V, PreviewKeyAction::none},
        {Qt::NoModifier, Qt::Key_C, PreviewKeyAction::none},
    };
    // The modifiers and the key are printed as numbers, because the rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ(previewKeyAction(c.modifiers, c.key), c.action) << c.modifiers.toInt() << " " << c.key;
}

} // namespace
} // namespace plenix::host
