/*
 * Checks when a browser window may create, activate, adopt or prepare a page. Each test builds one
 * or more bridges over fakes for the host view, the embedded pages and the memory-pressure
 * sampler, on a manual clock and queue. Nothing happens by itself: a test advances the clock, runs
 * the queue until it is idle, and then reads the recorded view calls and delegate events. Windows
 * made on one budget share its limits, so some tests act in one window and check the effect in
 * another.
 */
#include "native/bridge/BridgeTestAccess.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserPage.h"
#include "native/bridge/FakeEmbeddedPage.h"
#include "native/bridge/FakeHostView.h"
#include "native/bridge/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;
using testing::FakeEmbeddedPage;
using testing::FakeFactory;
using testing::FakeHostView;
using testing::FakePressureSampler;
using testing::RecordingDelegate;
using testing::TestEnvironment;

// Recorded events hold their kind as a plain integer, so the enumerator has to be converted before
// the two can be compared.
std::int64_t k(BrowserEventKind kind)
{
    return static_cast<std::int64_t>(kind);
}

// Windows over the real registry that may share one budget; pressure is normal once observed.
class BridgeAdmissionTest : public ::testing::Test {
protected:
    // The fake host view itself belongs to the bridge. The test keeps its shared record, through
    // which it sets what the view answers and reads what the view was told.
    struct Window {
        std::unique_ptr<BrowserBridge> bridge;
        std::shared_ptr<FakeHostView::Record> view;
        std::uint64_t plenix = 0;
        BrowserBridge* operator->() const { return bridge.get(); }
    };

    void SetUp() override { clock.advance(100s); }

    // Makes a window with its own budget, or one that joins the budget of the bridge passed in.
    // The services point at members of this fixture, which outlive the windows because those are
    // locals of the test body.
    Window make(BrowserBridge* budget = nullptr)
    {
        auto view = std::make_shared<FakeHostView::Record>();
        const std::uint64_t plenix = ++nextPlenix;
        BrowserBridgeServices services;
        services.clock = &clock;
        services.mainQueue = &queue;
        services.timers = &timers;
        services.settings = BridgeSettings::read(environment.lookup());
        services.makeHostView = [view, plenix](QRectF, bool) { return std::make_unique<FakeHostView>(view, plenix); };
        // Keeps each sampler's record so that a test can report pressure through its callbacks.
        // The bridge itself decides when a sampler is made.
        services.makePressureSampler = [this](PagePressureCallbacks callbacks) {
            auto record = std::make_shared<FakePressureSampler::Record>();
            record->callbacks = std::move(callbacks);
            samplers.push_back(record);
            return std::make_unique<FakePressureSampler>(record);
        };
        auto made = BrowserBridge::create("about:blank", nullptr, budget, false, std::move(services));
        EXPECT_TRUE(made.has_value());
        // All windows of a test report to the same delegate and get pages from the same factory,
        // so event lists and request counts cover every window together.
        Window window {std::move(*made), view, plenix};
        window->setDelegate(&delegate);
        window->setEmbeddedPages(&factory);
        return window;
    }

    // Reports through the first sampler, so a window must exist already. Running the queue lets
    // the bridge act on the level before the test goes on.
    void observe(PagePressureLevel level)
    {
        samplers.at(0)->callbacks.observation(level);
        queue.runUntilIdle();
    }

    // A loaded frame that is the window's target, with its page made.
    std::shared_ptr<BrowserPage> targetPage(Window& window, std::uint64_t frame)
    {
        // Without an address the frame has nothing to load, and activatePlenix would refuse it.
        BrowserBridgeTestAccess::setAddress(*window.bridge, frameKey(window.plenix, frame), "https://a.test/");
        EXPECT_TRUE(window->activatePlenix(window.plenix, frame));
        queue.runUntilIdle();
        // The page is looked up after the queue has run. Reporting its surface then completes the
        // focus change, which takes a second run of the queue.
        auto page = window->boundPage(window.plenix, frame);
        EXPECT_NE(page, nullptr);
        if (page)
            window.view->focusCallbacks.surface(page->pageID);
        queue.runUntilIdle();
        // Drops everything the preparation recorded, so what a test finds later was caused by its
        // own steps.
        delegate.events.clear();
        window.view->calls.clear();
        return page;
    }

    // timers is built on clock, so clock must be declared before it.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
    TestEnvironment environment;
    std::vector<std::shared_ptr<FakePressureSampler::Record>> samplers;
    FakeFactory factory;
    RecordingDelegate delegate;
    std::uint64_t nextPlenix = 0;
};

TEST_F(BridgeAdmissionTest, ActivationBranches)
{
    Window window = make();
    const std::uint64_t p = window.plenix;
    std::vector<std::uint64_t> media;
    window->setActivateMedia([&](std::uint64_t, std::uint64_t frame) { media.push_back(frame); });
    // Frame 9 is marked as media before any activation, because the bridge asks the view what kind
    // of frame it has.
    window.view->mediaFrames = {9};

    EXPECT_FALSE(window->activatePlenix(p, 0));
    EXPECT_FALSE(window->activatePlenix(p, 9)); // a media frame goes to the app
    EXPECT_EQ(media, std::vector<std::uint64_t> {9});
    EXPECT_FALSE(window->activatePlenix(p, 3)); // no page and no address
    // Frame 4 has an address, as a loadable frame would, so its refusal comes from the removal
    // mark alone.
    BrowserBridgeTestAccess::markRemoving(*window.bridge, frameKey(p, 4));
    BrowserBridgeTestAccess::setAddress(*window.bridge, frameKey(p, 4), "https://b.test/");
    EXPECT_FALSE(window->activatePlenix(p, 4));
    // None of the four refusals may count as an activation; the next one must bring the count to
    // exactly 1.
    EXPECT_EQ(window->activationCount(), 0u);

    // A frame with an address gets its page made and activated.
    BrowserBridgeTestAccess::setAddress(*window.bridge, frameKey(p, 3), "https://a.test/");
    // Cleared so that positions 0 and 1 below belong to this activation: the selection change with
    // the address comes first, then the focus target.
    delegate.events.clear();
    EXPECT_TRUE(window->activatePlenix(p, 3));
    EXPECT_EQ(window->activationCount(), 1u);
    EXPECT_EQ(window.view->inputClaims, 1);
    ASSERT_GE(delegate.events.size(), 2u);
    EXPECT_EQ(delegate.events[0].kind, k(BrowserEventKind::selectionChanged));
    EXPECT_EQ(delegate.events[0].value, "https://a.test/");
    EXPECT_EQ(delegate.events[1].kind, k(BrowserEventKind::focusTarget));
    EXPECT_EQ(delegate.events[1].value, "page");
    const auto page = window->boundPage(p, 3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(factory.pages.back()->loads, std::vector<std::string> {"https://a.test/"});

    // A frame with a page is activated in the registry at once.
    queue.runUntilIdle();
    window.view->focusCallbacks.surface(page->pageID);
    queue.runUntilIdle();
    // The page now exists and has its surface, so this activation completes directly and leaves
    // none pending, unlike the first one, which had to make the page.
    EXPECT_TRUE(window->activatePlenix(p, 3));
    EXPECT_TRUE(window->pendingActivation().empty());

    // Stays last: once the bridge is quitting, even a frame with a finished page is refused.
    BrowserBridgeTestAccess::setQuitting(*window.bridge);
    EXPECT_FALSE(window->activatePlenix(p, 3));
}

// The registry answers an activation with the page it activated, so a frame whose page is not
// the registry's first is activated too, with no notice of a refusal.
TEST_F(BridgeAdmissionTest, AFrameWithAPageIsActivatedWhicheverPageItHas)
{
    Window window = make();
    // The pages pile up from round to round, so frames 5 and 6 are activated while older pages
    // exist in the registry.
    for (const std::uint64_t frame : {3u, 5u, 6u}) {
        SCOPED_TRACE(frame);
        ASSERT_NE(targetPage(window, frame), nullptr);
        EXPECT_TRUE(window->activatePlenix(window.plenix, frame));
        EXPECT_TRUE(window->pendingActivation().empty());
        // targetPage emptied the list, so these events come from the second activation and no
        // notice may be among them.
        for (const auto& event : delegate.events)
            EXPECT_NE(event.kind, k(BrowserEventKind::notice)) << event.value;
    }
}

TEST_F(BridgeAdmissionTest, NewContextRefusals)
{
    Window window = make();
    const auto opener = targetPage(window, 3);
    std::uint64_t nextFrame = 20;
    const auto lastNotice = [&] { return delegate.events.empty() ? std::string() : delegate.events.back().value; };

    // The third argument says whether the page reported a user action. It is false here, and the
    // request is refused with a notice before a frame maker is even needed.
    EXPECT_EQ(window->reserveNewContext("https://c.test/", *opener, false, true, 0), nullptr);
    EXPECT_EQ(delegate.events.back().kind, k(BrowserEventKind::notice));
    EXPECT_EQ(lastNotice(), "Popup blocked: the page did not report a user action.");

    // With a user action the request gets further, but no frame maker has been set yet, so there
    // is nowhere to put a new tab.
    EXPECT_EQ(window->reserveNewContext("https://c.test/", *opener, true, true, 0), nullptr);
    EXPECT_EQ(delegate.events.back().kind, k(BrowserEventKind::linkNotice)); // the opener has an embedded page
    EXPECT_EQ(lastNotice(), "A new tab is unavailable in this browser view.");

    window->setNewContextFrame([&](std::uint64_t, std::uint64_t, std::uint64_t) { return ++nextFrame; });
    const std::string prefix = "https://c.test/";
    delegate.events.clear();
    // The prefix is 15 characters long, so 16,370 more make 16,385, one over the limit. The
    // accepted request below uses 16,384 in total, which pins the limit to the exact character.
    EXPECT_EQ(window->reserveNewContext(prefix + std::string(16'385 - prefix.size(), 'a'), *opener, true, false, 0),
        nullptr);
    EXPECT_EQ(lastNotice(), "The new tab address is too long.");

    delegate.events.clear();
    const auto child =
        window->reserveNewContext(prefix + std::string(16'384 - prefix.size(), 'a'), *opener, true, false, 0);
    ASSERT_NE(child, nullptr);
    // The new page remembers which page opened it, and that a page rather than the user interface
    // did.
    EXPECT_EQ(child->openerPage, opener->pageID);
    EXPECT_TRUE(child->openedByPage);
    EXPECT_NE(pages_status(window->registry(), window.plenix, child->frameID).protections & (1u << 9), 0u);
    queue.runUntilIdle();

    // The app's frame making leaves effects queued: the registry answers 10.
    window->setNewContextFrame([&](std::uint64_t, std::uint64_t, std::uint64_t) {
        pages_event(window->registry(), PageEventClose, child->pageID, 0, true, window->lifecycleNow());
        return ++nextFrame;
    });
    delegate.events.clear();
    EXPECT_EQ(window->reserveNewContext("https://d.test/", *opener, true, false, 0), nullptr);
    EXPECT_EQ(lastNotice(),
        "New tab blocked: the browser is processing another page operation. Wait a moment and retry.");
    // The maker raised nextFrame before the refusal, so it names the frame just handed out. No
    // page may stay bound to that frame.
    EXPECT_EQ(window->boundPage(window.plenix, nextFrame), nullptr);
}

TEST_F(BridgeAdmissionTest, PreviewReservationsAndAdoption)
{
    Window window = make();
    std::uint64_t first = 0;
    ASSERT_EQ(window->reservePreview(first), 0);
    EXPECT_NE(first, 0u);
    // Starts at 99 to show that a refusal writes 0, so a caller can't go on with an old id.
    std::uint64_t second = 99;
    EXPECT_EQ(window->reservePreview(second), 3); // one preview slot
    EXPECT_EQ(second, 0u);
    // Parking gives up the slot and not the reservation, which is why the next reservePreview
    // succeeds while first still has to be released below.
    EXPECT_TRUE(window->parkPreview(first)); // frees the slot, keeps the id
    EXPECT_EQ(window->reservePreview(second), 0);
    // Releases both reservations, so that the adoption part starts with the slot free.
    window->releasePreview(second);
    window->releasePreview(first);

    const auto source = targetPage(window, 3);
    window.view->focusFrame = 3;
    // Each attempt builds a new embedded page, because ownership passes to adoptPreview even when
    // the answer is a refusal.
    const auto adopt = [&](std::uint64_t preview, std::uint64_t document, std::uint64_t frame, bool forDrop) {
        auto record = std::make_shared<FakeEmbeddedPage::Record>();
        record->address = "https://preview.test/";
        return window->adoptPreview(std::make_unique<FakeEmbeddedPage>(record), preview, source->pageID, document,
            window.plenix, frame, forDrop);
    };
    std::uint64_t preview = 0;
    ASSERT_EQ(window->reservePreview(preview), 0);
    // Two refusals come first, and the third attempt then succeeds with the same preview id, so a
    // refused adoption does not use up the reservation.
    EXPECT_FALSE(adopt(preview, source->documentGeneration() + 1, 5, false)); // the source moved on
    EXPECT_FALSE(adopt(preview, source->documentGeneration(), 3, false));     // the frame has a page
    EXPECT_EQ(window->boundPage(window.plenix, 5), nullptr);
    ASSERT_TRUE(adopt(preview, source->documentGeneration(), 5, false));
    const auto adopted = window->boundPage(window.plenix, 5);
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(adopted->pageID, preview); // the reserved id stays
    EXPECT_NE(adopted->embeddedPage(), nullptr);
    // The address comes from the adopted page itself, as no address was set for frame 5.
    EXPECT_EQ(window->addresses().at(frameKey(window.plenix, 5)), "https://preview.test/");
    queue.runUntilIdle();

    // Keeping as a tab needs the source in focus; a drop does not.
    window.view->focusFrame = 8;
    std::uint64_t another = 0;
    // Succeeds although the earlier preview lives on in frame 5: adopting a preview frees its
    // slot.
    ASSERT_EQ(window->reservePreview(another), 0);
    EXPECT_FALSE(adopt(another, source->documentGeneration(), 6, false));
    EXPECT_TRUE(adopt(another, source->documentGeneration(), 6, true));
}

TEST_F(BridgeAdmissionTest, PrivateReservationsOnAQuittingOwner)
{
    Window owner = make();
    // No call is made on this window, but it has to stay alive: sharing the owner's budget is what
    // keeps private reservations open.
    Window joined = make(owner.bridge.get());
    BrowserBridgeTestAccess::setQuitting(*owner.bridge);
    std::uint64_t id = 0;
    EXPECT_EQ(owner->reservePrivatePage(id, false), 0); // other windows still share its budget
    EXPECT_NE(id, 0u);
    // The exception covers private pages alone; a preview on the quitting owner is refused with 7.
    EXPECT_EQ(owner->reservePreview(id), 7);

    // The same steps without a joined window. The private reservation is now refused too, and its
    // id is set to 0.
    Window alone = make();
    BrowserBridgeTestAccess::setQuitting(*alone.bridge);
    EXPECT_EQ(alone->reservePrivatePage(id, false), 7);
    EXPECT_EQ(id, 0u);
}

TEST_F(BridgeAdmissionTest, AutomaticStartsAreLimitedAcrossTheBudget)
{
    Window first = make();
    Window second = make(first.bridge.get());
    // Gives both windows three loadable frames, so a refusal below can't be due to a missing
    // address.
    for (std::uint64_t frame = 1; frame <= 3; ++frame) {
        BrowserBridgeTestAccess::setAddress(*first.bridge, frameKey(first.plenix, frame), "https://a.test/");
        BrowserBridgeTestAccess::setAddress(*second.bridge, frameKey(second.plenix, frame), "https://b.test/");
    }
    // Nothing starts until the pressure is known to be normal.
    EXPECT_EQ(first->prepareVisibleFrame(1, first.plenix), 0);
    observe(PagePressureLevel::normal);

    EXPECT_EQ(first->prepareVisibleFrame(1, first.plenix), 1);
    EXPECT_EQ(first->prepareVisibleFrame(2, first.plenix), 1);
    EXPECT_EQ(first->automaticStartCount(), 2u);
    // The limit of two counts starts in all windows of the budget. The first window holds both, so
    // the second is refused although it has started none, and no page is left behind.
    EXPECT_EQ(second->prepareVisibleFrame(1, second.plenix), 0); // two outstanding in the other window
    EXPECT_EQ(second->boundPage(second.plenix, 1), nullptr);
    EXPECT_TRUE(first->automaticPreparationPending(1, first.plenix));

    // A start ends with its document; then the other window may begin one.
    first->boundPage(first.plenix, 1)->emitEvent(BrowserEventKind::documentAvailable, std::string());
    // The document of frame 1 brings the shared count from 2 down to 1. The second window's start
    // then brings it back to 2, and either window reports the same number.
    EXPECT_EQ(first->automaticStartCount(), 1u);
    EXPECT_EQ(second->prepareVisibleFrame(1, second.plenix), 1);
    EXPECT_EQ(second->automaticStartCount(), 2u);

    // A prepared surface ends a start too.
    first.view->visiblePrepared = true;
    EXPECT_EQ(first->prepareVisibleFrame(2, first.plenix), 2);
    EXPECT_EQ(first->automaticStartCount(), 1u);
}

TEST_F(BridgeAdmissionTest, SuppressedFramesAnswerThreeAndPressureStopsStarts)
{
    Window window = make();
    observe(PagePressureLevel::normal);
    BrowserBridgeTestAccess::setAddress(*window.bridge, frameKey(window.plenix, 4), "https://a.test/");
    BrowserBridgeTestAccess::suppressForPolicy(*window.bridge, frameKey(window.plenix, 4));
    EXPECT_EQ(window->prepareVisibleFrame(4, window.plenix), 3);
    // Lifts the suppression even though no automatic start exists for the frame. Otherwise the
    // frame would go on answering 3, and the pressure check below could not be reached.
    window->cancelAutomaticPreparation(4, window.plenix); // not prepared automatically: only unsuppressed
    EXPECT_TRUE(window->policySuppressed().empty());

    // Frame 4 has an address and is no longer suppressed, so the pressure level alone explains why
    // it is not started.
    observe(PagePressureLevel::warning);
    EXPECT_EQ(window->prepareVisibleFrame(4, window.plenix), 0);
    EXPECT_EQ(window->boundPage(window.plenix, 4), nullptr);
}

TEST_F(BridgeAdmissionTest, Resting150MsOnAParkedFramePromotesItOnce)
{
    Window window = make();
    observe(PagePressureLevel::normal);
    targetPage(window, 3);
    targetPage(window, 4); // frame 3 is parked now
    // A parked page keeps its frame and shows as retained in the registry. The test stops here if
    // parking did not happen, because the hover promotion applies to such pages.
    ASSERT_EQ(pages_status(window->registry(), window.plenix, 3).state, PageStateRetained);
    const PlenixHostViewCallbacks& view = window.view->callbacks;

    // The callback answers with the id of the frame's page and starts the wait.
    EXPECT_EQ(view.pointerPage(3, true), window->boundPage(window.plenix, 3)->pageID);
    // Stops one millisecond short of the limit. The queue must run as well, since a timer that has
    // come due acts through it.
    clock.advance(149ms);
    queue.runUntilIdle();
    EXPECT_TRUE(window.view->calls.empty());
    clock.advance(1ms);
    queue.runUntilIdle();
    const std::string promoted = "promote " + std::to_string(window->boundPage(window.plenix, 3)->pageID);
    EXPECT_EQ(std::count(window.view->calls.begin(), window.view->calls.end(), promoted), 1);
    // The candidate is cleared once it has been promoted, so the further second below brings no
    // repeat.
    EXPECT_EQ(window->hoverCandidate(), 0u);
    clock.advance(1s);
    queue.runUntilIdle();
    EXPECT_EQ(std::count(window.view->calls.begin(), window.view->calls.end(), promoted), 1);
}

TEST_F(BridgeAdmissionTest, MovingToAnotherFrameRestartsTheHoverWait)
{
    Window window = make();
    observe(PagePressureLevel::normal);
    targetPage(window, 3);
    targetPage(window, 4);
    targetPage(window, 5); // frames 3 and 4 are parked
    const PlenixHostViewCallbacks& view = window.view->callbacks;

    view.pointerPage(3, true);
    clock.advance(100ms);
    view.pointerPage(4, true); // within 149 ms: the wait starts again for frame 4
    // 150 ms have now passed since the pointer reached frame 3 but only 50 since it reached frame
    // 4. A wait that was not restarted would promote a page here.
    clock.advance(50ms);
    queue.runUntilIdle();
    EXPECT_TRUE(window.view->calls.empty());
    EXPECT_EQ(window->hoverCandidate(), 4u);
    clock.advance(150ms);
    queue.runUntilIdle();
    // Compares the whole list, so it also proves that frame 3, which the pointer left, was not
    // promoted.
    EXPECT_EQ(window.view->calls,
        std::vector<std::string> {"promote " + std::to_string(window->boundPage(window.plenix, 4)->pageID)});

    // A frame without a page is no candidate; the callback names no page.
    EXPECT_EQ(view.pointerPage(30, true), 0u);
    EXPECT_EQ(window->hoverCandidate(), 0u);
}

TEST_F(BridgeAdmissionTest, AtWarningPressureNoHoverPromotion)
{
    Window window = make();
    observe(PagePressureLevel::normal);
    targetPage(window, 3);
    targetPage(window, 4);
    observe(PagePressureLevel::warning);
    // Cleared after the pressure change, so whatever the warning itself made the view do is not
    // taken for a promotion.
    window.view->calls.clear();
    window.view->callbacks.pointerPage(3, true);
    // A full second is far beyond the 150 ms wait, so the missing promotion is not a matter of
    // timing.
    clock.advance(1s);
    queue.runUntilIdle();
    EXPECT_TRUE(window.view->calls.empty());
}

TEST_F(BridgeAdmissionTest, EngineOpenedPagesAreAdoptedIntoNewFrames)
{
    Window window = make();
    const auto opener = targetPage(window, 3);
    std::uint64_t nextFrame = 40;
    window->setNewContextFrame([&](std::uint64_t, std::uint64_t, std::uint64_t) { return ++nextFrame; });
    // Returns the record along with the page, so that the test can still inspect the page after
    // handing it over.
    const auto embedded = [] {
        auto record = std::make_shared<FakeEmbeddedPage::Record>();
        record->address = "https://popup.test/";
        return std::make_pair(record, std::make_unique<FakeEmbeddedPage>(record));
    };

    auto [record, page] = embedded();
    std::vector<std::uint64_t> revealed;
    // The reveal callback receives frame 41, the first number from a counter that stood at 40. It
    // answers false, and the adoption succeeds all the same.
    ASSERT_TRUE(window->adoptEmbeddedPage(std::move(page), opener->pageID, 0, [&](std::uint64_t, std::uint64_t frame) {
        revealed.push_back(frame);
        return false;
    }));
    EXPECT_EQ(revealed, std::vector<std::uint64_t> {41});
    const auto adopted = window->boundPage(window.plenix, 41);
    ASSERT_NE(adopted, nullptr);
    // The embedded page was told which page it now belongs to, and its id is the one bound to the
    // frame.
    EXPECT_EQ(record->boundPage, adopted->pageID);
    EXPECT_TRUE(record->adopted);
    // An adopted page already exists, so asking the factory for another would load the popup
    // twice.
    EXPECT_EQ(factory.requests, 1); // only the opener's page came from the factory
    EXPECT_EQ(delegate.events.back().kind, k(BrowserEventKind::embeddedPageAdopted));
    EXPECT_EQ(delegate.events.back().value, "https://popup.test/");

    // The page it owns names its frame; another page object's id does not.
    const auto info = window->frameForEmbeddedPage(*adopted->embeddedPage(), adopted->pageID);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->frameID, 41u);
    // Object and id must belong together: the page object is right here, but the id is the
    // opener's.
    EXPECT_FALSE(window->frameForEmbeddedPage(*adopted->embeddedPage(), opener->pageID).has_value());

    auto [unused, orphan] = embedded();
    EXPECT_FALSE(window->adoptEmbeddedPage(std::move(orphan), 999, 0, nullptr)); // no such opener
}

TEST_F(BridgeAdmissionTest, FrameNamesFallBackToTheirKind)
{
    Window window = make();
    // Decides the fallback: a media frame without a name is an untitled tab, any other a webpage.
    window.view->mediaFrames = {9};
    EXPECT_EQ(window->frameInfo(3, window.plenix).name, "Webpage");
    EXPECT_EQ(window->frameInfo(9, window.plenix).name, "Untitled tab");
    // The fallback is for display alone; pageTitle stays empty until the page has a title.
    EXPECT_FALSE(window->frameInfo(3, window.plenix).pageTitle.has_value());
    const auto page = targetPage(window, 3);
    // A caption published by the page takes the place of the fallback name.
    page->emitEvent(BrowserEventKind::captionPublished, "Published");
    EXPECT_EQ(window->frameInfo(3, window.plenix).name, "Published");
    EXPECT_EQ(window->selectedFrame().frameID, 3u);
}

TEST_F(BridgeAdmissionTest, AnAutomaticStartEndsASecondAfterCreation)
{
    Window window = make();
    observe(PagePressureLevel::normal);
    BrowserBridgeTestAccess::setAddress(*window.bridge, frameKey(window.plenix, 1), "https://a.test/");
    ASSERT_EQ(window->prepareVisibleFrame(1, window.plenix), 1);
    EXPECT_EQ(window->automaticStartCount(), 1u);
    // No document and no surface arrive in this test, so time alone has to end the start: it still
    // counts at 999 ms and is gone at 1000 ms. Without that limit a page that hangs would hold one
    // of the two shared places for good.
    clock.advance(999ms);
    queue.runUntilIdle();
    EXPECT_EQ(window->automaticStartCount(), 1u);
    clock.advance(1ms);
    queue.runUntilIdle();
    EXPECT_EQ(window->automaticStartCount(), 0u);
    // Ending the start does not make the frame eligible again, so a slow page is not started over
    // and over.
    EXPECT_EQ(window->prepareVisibleFrame(1, window.plenix), 0); // started and no longer pending
}

} // namespace
} // namespace plenix::native
