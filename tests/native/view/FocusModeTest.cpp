// Focus mode on the view with a recording renderer: the focused page's viewport, the travel
// and its landing, a visited page prepared for focus and the held focus surface.

#include "native/view/PlenixHostView.h"

#include "FakeRenderTime.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// Drives the host view's focus mode on a fake clock, with a renderer that draws nothing and
// records each travel it is asked for as one of these. presentFocusFrame() selects the focused
// frame, or none with 0, and animateFocusFrame() asks the renderer for the travel. The test lands
// a travel by clearing the renderer's flag and calling maintain(), where the view notices it. What
// is checked is mostly the logical size of a page and whether its layout waits for the landing.
struct Travel {
    std::uint64_t frame;
    bool entering;
    bool direct;
    std::uint64_t sequence;
    std::uint32_t fps;
    double header;
};

// The travels asked of it and a travel flag the test lands; the pages it configures.
class TravellingRenderer final : public ViewRenderer, public PageRenderer {
public:
    std::vector<Travel> travels;
    int cancels = 0;
    // The view reads this through focusTravelling(). Tests set it to false to land a travel, which
    // takes effect at the view's next maintain().
    bool travelling = false;
    std::vector<std::uint64_t> heldSurfaces;

    bool draw() override { return true; }
    bool needsService() override { return false; }
    PlenixStatistics statistics() override { return {}; }
    void configure(const PlenixConfiguration&) override { }
    void outputCapacityChanged(std::uint8_t) override { }
    void paint() override { }
    PlenixSceneStatus submitScene(PlenixScene* scene, PlenixConfiguration&) override
    {
        return plenix_scene_status(scene);
    }
    void focusSubmit(PlenixScene*, std::uint64_t, std::uint64_t, const PlenixConfiguration&) override { }
    void setHeaderSkin(std::uint32_t, std::uint32_t, const PlenixSkinMetrics&, std::span<const std::uint8_t>,
        double) override
    {
    }
    void setCaption(std::uint64_t, std::uint64_t, std::uint32_t, std::uint32_t, const PlenixCaptionMetrics&,
        std::span<const std::uint8_t>, std::span<const float>, double) override
    {
    }
    void setHeaderState(std::uint64_t, std::uint64_t, const PlenixHeaderState&) override { }
    bool focusTravelling() override { return travelling; }
    void focusTravel(PlenixScene*, std::uint64_t frame, bool entering, bool direct, std::uint64_t sequence,
        std::uint32_t fps, std::uint64_t, double header, double, double) override
    {
        travels.push_back({frame, entering, direct, sequence, fps, header});
        // A direct travel lands in the same call.
        travelling = !direct;
    }
    void cancelFocusTravel() override
    {
        ++cancels;
        travelling = false;
    }
    void focusNativeSurface(std::uint64_t page) override { heldSurfaces.push_back(page); }
    // One object plays both renderer roles, so the page calls below reach the same instance.
    PageRenderer* pages() override { return this; }

    // PageRenderer
    bool configurePage(std::uint64_t, const PlenixConfiguration&, bool) override { return true; }
    void retirePage(std::uint64_t) override { }
    void invalidatePage(std::uint64_t, bool) override { }
    void beginDocument(std::uint64_t, std::uint64_t, bool) override { }
    bool pageProgress(std::uint64_t, std::uint64_t, double) override { return false; }
    bool hasPreview(const PlenixScene*, std::uint64_t) override { return false; }
    bool pageComposed(std::uint64_t) override { return false; }
};

// Frame and page ids differ on purpose: a call that mixes them up finds no page 10 and no frame 7.
constexpr std::uint64_t pageFrame = 10;
constexpr std::uint64_t otherFrame = 11;
constexpr std::uint64_t pageID = 7;
constexpr std::uint64_t otherPage = 8;

// The clock, timers and queue come from a base class, so they outlive the view member, which is
// given pointers to them.
class FocusModeTest : public ::testing::Test, protected testing::FakeRenderTime {
protected:
    void SetUp() override
    {
        if (!testing::onDisplay())
            GTEST_SKIP() << "needs an X display";
    }

    // A view of 1000 × 700 points with two frames of 400 × 300.5 and 300 × 200 points, each with
    // a page state.
    void make(double scale = 1, bool embedded = true)
    {
        HostViewServices services;
        services.settings = ViewSettings::read(testing::environment({}), true);
        services.timers = &timers;
        services.renderQueue = &queue;
        // Both queues are the same hand-pumped executor, so queued work runs on the test's thread
        // and only when run() is called.
        services.mainQueue = &queue;
        auto owned = std::make_unique<TravellingRenderer>();
        // Kept as a plain pointer because the view takes ownership below. It is valid only as long
        // as the view lives.
        renderer = owned.get();
        services.renderer = std::move(owned);
        services.scale = scale;
        view = std::make_unique<PlenixHostView>(QRectF(0, 0, 1000, 700), false, std::move(services));
        view->setHostsEmbeddedPages(embedded);
        view->show();
        ASSERT_TRUE(view->start());
        run(1s);
        PlenixScene* scene = view->scenes().scene();
        plenix_scene_remove(scene, 1);
        // The half point in the height shows where sizes are rounded: a new page keeps 300.5,
        // while a page returning from focus gets 300.
        const PlenixRestoredFrame first {pageFrame, 1, 100, 100, 400, 300.5};
        const PlenixRestoredFrame second {otherFrame, 2, 600, 100, 300, 200};
        ASSERT_TRUE(plenix_scene_restore(scene, &first, PlenixFrameKindWebpage, 36));
        ASSERT_TRUE(plenix_scene_restore(scene, &second, PlenixFrameKindWebpage, 36));
        const std::uint64_t plenix = view->plenixHandle();
        // Creates the page's record. state() looks it up with at(), which throws for a page that
        // was not prepared.
        ASSERT_TRUE(view->preparePage(pageID, plenix, pageFrame));
        ASSERT_TRUE(view->preparePage(otherPage, plenix, otherFrame));
    }
    // Returns a reference, so tests can write generations into the record and make a page count as
    // showing pixels without a real page behind it.
    NativePageState& state(std::uint64_t page = pageID) { return view->livePages().table().pages().at(page); }
    QSizeF logical(std::uint64_t page = pageID) { return {state(page).logicalWidth, state(page).logicalHeight}; }
    std::uint64_t generation(std::uint64_t page = pageID) { return state(page).viewportGeneration(); }

    TravellingRenderer* renderer = nullptr;
    std::unique_ptr<PlenixHostView> view;
};

TEST(FocusViewport, TheFocusedPageFillsTheViewBelowTheHeaderInWholePoints)
{
    struct Row {
        const char* name;
        double width, height, header;
        QSizeF size;
    } rows[] = {
        {"1000 × 700 below 44", 1000, 700, 44, {1000, 656}},
        {"fractions drop", 1000.7, 700.2, 36, {1000, 664}},
        {"narrower than a point", 0.5, 700, 44, {1, 656}},
        {"header taller than the view", 800, 30, 36, {800, 1}},
    };
    // The header is taken off the height, fractions are dropped and each side is at least 1: 700.2
    // − 36 = 664.2 gives 664, and 30 − 36 = −6 gives 1.
    for (const Row& row : rows)
        EXPECT_EQ(focusViewportSize(row.width, row.height, row.header), row.size) << row.name;
    EXPECT_EQ(pagePixels({1000, 656}, 2), (PagePixels {2000, 1312}));
    // Pixels do not drop the fraction as points do: 100.5 points at scale 1 become 101 pixels.
    EXPECT_EQ(pagePixels({100.5, 10}, 1), (PagePixels {101, 10}));
    // A rate of 0 falls back to 60 frames per second.
    EXPECT_EQ(travelFrameRate(0), 60u);
    EXPECT_EQ(travelFrameRate(120), 120u);
}

TEST_F(FocusModeTest, FocusingSizesThePageBelowTheHeaderAndLeavingGivesItsFrameSizeBack)
{
    make(2, false);
    EXPECT_EQ(logical(), QSizeF(400, 300.5)) << "a new page is its frame's size";
    view->presentFocusFrame(pageFrame, 44);
    EXPECT_EQ(view->focusFrame(), pageFrame);
    // 700 − 44 = 656 points, which at scale 2 are 1312 pixels. No travel was asked for, so the
    // size applies at once.
    EXPECT_EQ(logical(), QSizeF(1000, 656));
    EXPECT_EQ(state().configuration.page_pixels[0], 2000u);
    EXPECT_EQ(state().configuration.page_pixels[1], 1312u);
    EXPECT_EQ(logical(otherPage), QSizeF(300, 200)) << "the other page is not focused";

    // The same frame again changes nothing; syncing again adds no generation.
    const std::uint64_t focused = generation();
    view->presentFocusFrame(pageFrame, 44);
    view->syncViewportForFrame(pageFrame, view->plenixHandle(), false);
    EXPECT_EQ(generation(), focused);

    view->presentFocusFrame(0, 0);
    EXPECT_EQ(logical(), QSizeF(400, 300)) << "the frame's size, rounded down";
    // Pixels follow from the rounded height: 300 × 2 = 600, where 300.5 × 2 would give 601.
    EXPECT_EQ(state().configuration.page_pixels[1], 600u);
}

TEST_F(FocusModeTest, LeavingDuringATravelKeepsTheFocusSizeUntilTheTravelLands)
{
    make();
    view->presentFocusFrame(pageFrame, 36);
    view->animateFocusFrame(pageFrame, 36, true);
    ASSERT_TRUE(view->focusTravelPending());
    ASSERT_EQ(renderer->travels.size(), 1u);
    EXPECT_EQ(renderer->travels[0].sequence, 0u) << "no page-layer camera: the travel starts at once";
    EXPECT_FALSE(view->startFocusLayerCamera(1, pageID, 0, false));
    // A page without pixels yet is sized at once.
    EXPECT_EQ(logical(), QSizeF(1000, 664));

    // Landing the entry: the view notices in its maintenance.
    renderer->travelling = false;
    view->maintain();
    EXPECT_FALSE(view->focusTravelPending());

    // Leaving mid-travel: the page keeps the focus size until the travel lands.
    view->animateFocusFrame(pageFrame, 36, false);
    view->presentFocusFrame(0, 0);
    ASSERT_TRUE(view->focusTravelPending());
    EXPECT_EQ(view->focusTravelState().pendingLayoutPage, pageID);
    EXPECT_EQ(logical(), QSizeF(1000, 664));
    // Maintenance alone must not release the layout while the renderer still reports a travel.
    view->maintain();
    EXPECT_EQ(logical(), QSizeF(1000, 664)) << "still travelling";
    renderer->travelling = false;
    view->maintain();
    EXPECT_EQ(view->focusTravelState().pendingLayoutPage, 0u);
    EXPECT_EQ(logical(), QSizeF(400, 300));
}

TEST_F(FocusModeTest, AShowingPageWaitsForTheLandingAndALiveResizeAtTheSameScaleKeepsItsPixels)
{
    make();
    // Equal nonzero generations make the page count as showing pixels. Resizing it during the
    // travel would change what is on screen, so its layout waits, unlike that of the page without
    // pixels in the test before.
    state().placedGeneration = 5;
    state().acceptedGeneration = 5;
    view->presentFocusFrame(pageFrame, 36);
    EXPECT_EQ(view->focusTravelState().pendingLayoutPage, pageID);
    EXPECT_EQ(logical(), QSizeF(400, 300.5)) << "the showing page keeps its size during the travel";
    view->animateFocusFrame(pageFrame, 36, true);
    renderer->travelling = false;
    view->maintain();
    EXPECT_EQ(logical(), QSizeF(1000, 664));
    EXPECT_EQ(state().acceptedGeneration, 5u) << "a live resize at the same scale waits for no pixels";

    // No travel is asked for this time, so the frame's size comes back at once, again without
    // giving up the accepted pixels.
    view->presentFocusFrame(0, 0);
    EXPECT_EQ(logical(), QSizeF(400, 300));
    EXPECT_EQ(state().acceptedGeneration, 5u);

    // Switching focus syncs without live resize, which waits for the page's new pixels.
    state(otherPage).placedGeneration = 3;
    state(otherPage).acceptedGeneration = 3;
    // With reduced motion there is no travel to wait for, so the switch below sizes the showing
    // page right away.
    view->setReducedMotion(true);
    view->presentFocusFrame(pageFrame, 36);
    view->presentFocusFrame(otherFrame, 36);
    EXPECT_EQ(logical(otherPage), QSizeF(1000, 664));
    // The reset to 0 means the old pixels no longer count at the new size.
    EXPECT_EQ(state(otherPage).acceptedGeneration, 0u);
}

TEST_F(FocusModeTest, ReducedMotionTravelsDirectlyAndLandsAtOnce)
{
    make();
    view->setReducedMotion(true);
    // The page shows pixels, which would make its layout wait for a landing if motion were not
    // reduced.
    state().placedGeneration = 5;
    view->presentFocusFrame(pageFrame, 36);
    EXPECT_EQ(view->focusTravelState().pendingLayoutPage, 0u) << "no travel to wait for";
    EXPECT_EQ(logical(), QSizeF(1000, 664));
    view->animateFocusFrame(pageFrame, 36, true);
    ASSERT_EQ(renderer->travels.size(), 1u);
    EXPECT_TRUE(renderer->travels[0].direct);
    EXPECT_FALSE(view->focusTravelPending());
}

TEST_F(FocusModeTest, SwitchingFocusDuringATravelCancelsItAndTheReturningChromeFinishesOnce)
{
    make();
    view->presentFocusFrame(pageFrame, 36);
    view->animateFocusFrame(pageFrame, 36, true);
    ASSERT_TRUE(view->focusTravelPending());
    // The running travel was heading for the first frame, so it is cancelled before the other
    // frame takes the focus. That page has no pixels yet and gets the focus size at once.
    view->presentFocusFrame(otherFrame, 36);
    EXPECT_EQ(renderer->cancels, 1);
    EXPECT_FALSE(view->focusTravelPending());
    EXPECT_EQ(logical(otherPage), QSizeF(1000, 664));

    // The chrome is kept only for a return whose layout waits.
    EXPECT_FALSE(view->observeFocusReturnDeparture([] {}, [] {})) << "a frame is focused";
    state(otherPage).placedGeneration = 3;
    view->animateFocusFrame(otherFrame, 36, false);
    view->presentFocusFrame(0, 0);
    int departures = 0;
    int landings = 0;
    ASSERT_TRUE(view->observeFocusReturnDeparture([&] { ++departures; }, [&] { ++landings; }));
    renderer->travelling = false;
    view->maintain();
    // Both maintain() and this call come after the landing. Together they must run each callback
    // exactly once.
    view->finishReturningControls();
    EXPECT_EQ(departures, 1);
    EXPECT_EQ(landings, 1);
}

TEST_F(FocusModeTest, APagePreparedForFocusTakesTheFocusViewportUntilThePreparationEnds)
{
    make();
    EXPECT_FALSE(view->prepareFocusViewport(otherPage, [] {})) << "no frame is focused";
    view->presentFocusFrame(pageFrame, 36);
    // The page is focused already and has the right size, so the call succeeds without keeping the
    // callback or marking a page as being prepared.
    EXPECT_TRUE(view->prepareFocusViewport(pageID, [] { FAIL() << "nothing to prepare"; }));
    EXPECT_EQ(view->focusTravelState().preparingPage, 0u);

    EXPECT_TRUE(view->prepareFocusViewport(otherPage, [] {})) << "a page without a view is ready at once";
    // The page gets the focus size while the other frame stays focused. Ending the preparation has
    // to give the frame's 300 × 200 back.
    EXPECT_EQ(logical(otherPage), QSizeF(1000, 664));
    view->endFocusViewportPreparation(otherPage);
    EXPECT_EQ(view->focusTravelState().preparingPage, 0u);
    EXPECT_EQ(logical(otherPage), QSizeF(300, 200));
}

TEST_F(FocusModeTest, AHoldForAForeignViewCallsBackZeroOnce)
{
    make();
    std::vector<double> released;
    QLabel foreign;
    view->holdFocusedView(&foreign, [&](double delay) { released.push_back(delay); });
    EXPECT_EQ(released, std::vector<double> {0}) << "no frame is focused";
    view->presentFocusFrame(pageFrame, 36);
    // Makes the focused page count as showing pixels, so this refusal is about the label lying
    // outside the page, not about a page with nothing to show.
    state().placedGeneration = 2;
    view->holdFocusedView(&foreign, [&](double delay) { released.push_back(delay); });
    EXPECT_EQ(released, (std::vector<double> {0, 0})) << "not inside the focused page";
    // A hold that had wrongly been kept would be released here and add a third entry.
    view->finishFocusedSurface(0.12);
    EXPECT_EQ(released.size(), 2u) << "nothing held, nothing released";
    EXPECT_TRUE(renderer->heldSurfaces.empty());
}

} // namespace
} // namespace plenix::view
