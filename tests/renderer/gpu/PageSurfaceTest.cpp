// Page surface records, surface slots and the paint intake over the recording GPU.
#include "PageFixture.h"

#include <cmath>
#include <limits>

namespace {

using namespace plenix::renderer;
using PageSurfaceTest = plenix::renderer::testing::PageFixture;

// Drives the C functions the way a host does and checks their return values, the statistics and
// the renderer's locked state. A page is configured first, which makes its record, then promoted
// to a surface slot, given storage textures, and painted by acquiring a lease and finishing it;
// leaving out a step is how several tests provoke a refusal. Sizes, sequences and document
// generations decide whether a paint is taken and whether it is shown. The later tests share eight
// slots among pages, and cover the main output, staging, capacity and reclaim.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST_F(PageSurfaceTest, LargePagesPaintAtAPowerOfTwoFraction)
{
    // The divisor is the smallest power of two that brings both sides to 4096 or less, and sides
    // round up. 10000 / 2 is still 5000, so it takes 4, giving 2500 × 750 and a scale of 2 / 4 =
    // 0.5. 16385 / 4 is just over 4096, so it takes 8, giving 2049, while the side of 1 stays 1.
    struct Row {
        const char* name;
        std::uint32_t width, height;
        double scale;
        bool accepted;
        std::uint32_t appliedWidth, appliedHeight;
        double appliedScale;
    } rows[] = {
        {"factor 4", 10000, 3000, 2, true, 2500, 750, 0.5},
        {"the largest side", 4096, 4096, 1, true, 4096, 4096, 1},
        {"just above", 4097, 10, 1, true, 2049, 5, 0.5},
        {"factor 8 for a quotient of 5", 16385, 1, 1, true, 2049, 1, 0.125},
        {"no width", 0, 100, 1, false, 0, 0, 0},
        {"scale 0", 800, 600, 0, false, 0, 0, 0},
        {"negative scale", 800, 600, -1, false, 0, 0, 0},
        {"NaN scale", 800, 600, nan, false, 0, 0, 0},
        {"infinite scale", 800, 600, std::numeric_limits<double>::infinity(), false, 0, 0, 0},
    };
    std::uint64_t id = 0;
    for (const Row& row : rows) {
        // Every row uses a fresh page id, so a refused row has no earlier record to fall back on
        // and the totals after the loop can be counted from the table: four accepted, five
        // refused.
        ++id;
        EXPECT_EQ(configure(id, page(row.width, row.height, row.scale, 7)), row.accepted) << row.name;
        const PlenixConfiguration viewport = plenix_page_viewport(handle, id);
        EXPECT_EQ(viewport.page_pixels[0], row.appliedWidth) << row.name;
        EXPECT_EQ(viewport.page_pixels[1], row.appliedHeight) << row.name;
        if (row.accepted) {
            EXPECT_EQ(viewport.backing_scale, row.appliedScale) << row.name;
            EXPECT_EQ(viewport.viewport_generation, 7u) << row.name;
        } else {
            EXPECT_EQ(viewport.placement[2], 1.0) << "an unknown page's default viewport";
        }
    }
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.registered_pages, 4u) << "a refused first configuration makes no record";
    EXPECT_EQ(statistics.refused_outputs, 5u);
    EXPECT_FALSE(configure(0, page(800, 600))) << "page 0 names no page";
}

TEST_F(PageSurfaceTest, PopupMemoryIsChargedWithThePage)
{
    // The charge is three page textures and two popup textures at 4 bytes a pixel: 3 × 67,108,864
    // + 2 × 16,777,216 = 234,881,024. With a popup of 3000 × 3000 it is 201,326,592 + 72,000,000 =
    // 273,326,592, which is over the limit although the page itself has not changed.
    PlenixConfiguration large = page(4096, 4096, 1, 1);
    large.popup_pixels[0] = 2048;
    large.popup_pixels[1] = 2048;
    large.popup_generation = 3;
    ASSERT_TRUE(configure(5, large, true)) << "234,881,024 bytes";
    {
        auto state = renderer->lockState();
        EXPECT_EQ(state->popup_page, 5u);
        EXPECT_EQ(state->pool.desired(OwnerKind::Popup, 0), (OwnerSize {2048, 2048, 3}));
    }

    PlenixConfiguration tooLarge = large;
    tooLarge.popup_pixels[0] = 3000;
    tooLarge.popup_pixels[1] = 3000;
    tooLarge.viewport_generation = 2;
    EXPECT_FALSE(configure(5, tooLarge, true)) << "273,326,592 bytes";
    // A refusal must change nothing that was accepted before: the page keeps generation 1 and the
    // popup owner keeps its size, so what is on screen still matches its record.
    EXPECT_EQ(plenix_page_viewport(handle, 5).viewport_generation, 1u) << "the old record stays";
    EXPECT_EQ(renderer->lockState()->pool.desired(OwnerKind::Popup, 0), (OwnerSize {2048, 2048, 3}));
    EXPECT_EQ(plenix_statistics(handle).refused_outputs, 1u);
    ASSERT_TRUE(configure(5, large, true));
    // The statistic tells how many outputs are refused now, not how many refusals there have been,
    // so accepting the page brings it back to 0.
    EXPECT_EQ(plenix_statistics(handle).refused_outputs, 0u) << "accepted again";

    // The popup is sized at the page's own reduction; taking it over hides page 5's.
    PlenixConfiguration reduced = page(10000, 3000, 2, 4);
    // 10000 × 3000 is reduced by 4, so the popup of 400 × 300 becomes 100 × 75. Its generation, 6,
    // passes through unchanged.
    reduced.popup_pixels[0] = 400;
    reduced.popup_pixels[1] = 300;
    reduced.popup_generation = 6;
    ASSERT_TRUE(configure(7, reduced, true));
    EXPECT_EQ(renderer->lockState()->popup_page, 7u);
    EXPECT_EQ(renderer->lockState()->pool.desired(OwnerKind::Popup, 0), (OwnerSize {100, 75, 6}));

    // Another page without the popup leaves it alone; one that takes it over hides the old one.
    ASSERT_TRUE(configure(6, page(800, 600), false));
    EXPECT_EQ(renderer->lockState()->popup_page, 7u);
    EXPECT_EQ(renderer->lockState()->pool.desired(OwnerKind::Popup, 0), (OwnerSize {100, 75, 6}));
    // The page claims the popup while its popup size is zero. Ownership moves to page 6 all the
    // same, and the size wanted for page 7's popup is dropped.
    ASSERT_TRUE(configure(6, page(800, 600), true));
    EXPECT_EQ(renderer->lockState()->popup_page, 6u);
    EXPECT_FALSE(renderer->lockState()->pool.desired(OwnerKind::Popup, 0).has_value()) << "page 6 shows no popup";
}

TEST_F(PageSurfaceTest, SizeChangesDuringAResizeWaitForThePaint)
{
    ASSERT_TRUE(configure(1, page(800, 600)));
    // A resize is settled by a paint, and a paint needs a slot and textures of the size. The test
    // goes through the whole sequence once, so that the next configuration starts from a settled
    // page.
    plenix_promote_surface(handle, 1);
    giveStorage(ownerOfPage(1));
    ASSERT_TRUE(paintPage(1, 800, 600, 1));
    EXPECT_FALSE(renderer->lockState()->pages.at(1).resize.awaiting) << "settled by the first paint";

    // With nothing in flight, 1000 × 700 is applied at once and starts waiting for its paint. 1200
    // × 800 arrives during that wait and is kept aside, so the page is not asked for a new size
    // before it has painted the last one.
    ASSERT_TRUE(configure(1, page(1000, 700)));
    ASSERT_TRUE(configure(1, page(1200, 800)));
    EXPECT_EQ(plenix_page_viewport(handle, 1).page_pixels[0], 1000u) << "the second size only waits";
    EXPECT_FALSE(plenix_advance_page(handle, 1)) << "the first resize is still in flight";

    // The textures from before are 800 × 600. Without new ones at 1000 × 700 the acquire below
    // would find nothing to copy into.
    giveStorage(ownerOfPage(1));
    const PlenixPagePaint grab = paint(1000, 700, 2);
    PlenixPageAcquired acquired {};
    ASSERT_TRUE(plenix_acquire_page(handle, 1, false, &grab, &acquired));
    // True tells the host to call plenix_advance_page. Finishing does not apply the waiting size
    // itself, which is why the viewport changes after the next call and not here.
    EXPECT_TRUE(plenix_finish(handle, acquired.lease, true)) << "the host is asked for the waiting size";
    ASSERT_TRUE(plenix_advance_page(handle, 1));
    EXPECT_EQ(plenix_page_viewport(handle, 1).page_pixels[0], 1200u);
    // The waiting size has been used up, so a second advance has nothing to apply.
    EXPECT_FALSE(plenix_advance_page(handle, 1));
}

TEST_F(PageSurfaceTest, AResizeStallsAfterFiveSecondsOfAReadyTexture)
{
    EXPECT_FALSE(plenix_page_resize_stalled(handle, 1, 0)) << "no record";
    ASSERT_TRUE(configure(1, page(800, 600)));
    EXPECT_FALSE(plenix_page_resize_stalled(handle, 1, 100)) << "not enabled";
    plenix_promote_surface(handle, 1);
    // The time until a texture exists is not held against the page: stall_since stays empty, and
    // the five seconds count from the first query that finds a texture of the size.
    EXPECT_FALSE(plenix_page_resize_stalled(handle, 1, 200)) << "no texture of the size yet";
    EXPECT_FALSE(renderer->lockState()->pages.at(1).resize.stall_since.has_value());

    giveStorage(ownerOfPage(1));
    EXPECT_FALSE(plenix_page_resize_stalled(handle, 1, 1000)) << "the wait begins";
    // Times are milliseconds passed in by the caller. The wait began at 1000, so 5999 is 4,999 ms
    // in and 6000 is the full 5,000.
    EXPECT_FALSE(plenix_page_resize_stalled(handle, 1, 5999));
    EXPECT_TRUE(plenix_page_resize_stalled(handle, 1, 6000));
    EXPECT_FALSE(plenix_advance_page(handle, 1)) << "still waiting for the paint";

    // Once stalled, a new size applies at once.
    ASSERT_TRUE(configure(1, page(1024, 768)));
    EXPECT_EQ(plenix_page_viewport(handle, 1).page_pixels[0], 1024u);
    EXPECT_FALSE(renderer->lockState()->pages.at(1).resize.stalled);
}

TEST_F(PageSurfaceTest, LoadingProgressFollowsTheDocument)
{
    EXPECT_FALSE(plenix_page_progress(handle, 1, 1, 0.5)) << "no record";
    ASSERT_TRUE(configure(1, page(800, 600, 1, 4)));
    EXPECT_FALSE(plenix_page_progress(handle, 1, 1, 0.5)) << "no load began";
    // Set by hand so that the generation of the load can be told from its base: the load gets 9 +
    // 1 = 10, while base_generation is the 4 of the page's viewport.
    renderer->lockState()->preview_sequence = 9;
    plenix_page_begin_document(handle, 1, 3, true);
    {
        auto state = renderer->lockState();
        const PageLoading& loading = state->pages.at(1).loading;
        EXPECT_TRUE(loading.active);
        EXPECT_EQ(loading.base_generation, 4u);
        EXPECT_EQ(loading.generation, 10u);
        EXPECT_EQ(state->preview_sequence, 9u) << "the sequence itself stays";
    }
    struct Row {
        const char* name;
        std::uint64_t document;
        double progress;
        // Rows build on each other. 1.7 is stored as 1, so the following 1.0 is no change; NaN and
        // document 2 leave that 1 in place; 0.5 replaces it; -1 clears it, and after that even the
        // right document can no longer report progress.
        bool changed;
    } rows[] = {
        {"beyond 1 stores 1", 3, 1.7, true},
        {"unchanged", 3, 1.0, false},
        {"NaN", 3, nan, false},
        {"another document", 2, 0.3, false},
        {"half", 3, 0.5, true},
        {"a negative value ends the load", 3, -1, true},
        {"after the end", 3, 0.7, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(plenix_page_progress(handle, 1, row.document, row.progress), row.changed) << row.name;
    EXPECT_FALSE(renderer->lockState()->pages.at(1).loading.progress.has_value());

    plenix_page_begin_document(handle, 1, 5, false);
    EXPECT_EQ(renderer->lockState()->pages.at(1).loading.generation, 10u) << "the old generation stays";
    // The load that ended with -1 does not block the page for good: beginning document 5 accepts
    // progress again, limited to 1 as before.
    ASSERT_TRUE(plenix_page_progress(handle, 1, 5, 1.7));
    EXPECT_EQ(renderer->lockState()->pages.at(1).loading.progress, 1.0f);
}

TEST_F(PageSurfaceTest, RetirementForgetsEverythingOfThePage)
{
    PlenixConfiguration withPopup = page(800, 600);
    withPopup.popup_pixels[0] = 200;
    withPopup.popup_pixels[1] = 100;
    ASSERT_TRUE(configure(4, withPopup, true));
    // Staging also promotes the page. As the first page promoted it gets slot 0, whose owner is of
    // kind Main, and that is why the checks below look there for a leftover size.
    EXPECT_TRUE(plenix_stage_page(handle, 4, true));
    plenix_focus_native_surface(handle, 4);
    PresentationCell* cell = PresentationCell::create();
    {
        auto state = renderer->lockState();
        // Entries that presenting the page on screen would leave behind are written directly, so
        // that retirement has something to remove in every one of these places.
        state->composed[4] = 1;
        state->presenting[4] = PresentingPage {1, cell};
        state->refused.insert(4);
    }
    // Read before the retirement, which must raise it by exactly one to tell that a slot has
    // become free.
    const std::uint64_t epoch = renderer->lockState()->capacity_epoch;
    plenix_retire_page(handle, 4);
    // The lock is kept to the end of the test body, so no C function is called after this line. It
    // is released before TearDown destroys the renderer.
    auto state = renderer->lockState();
    EXPECT_FALSE(state->pages.contains(4));
    EXPECT_TRUE(state->refused.empty());
    EXPECT_FALSE(state->staged_page.has_value());
    EXPECT_FALSE(state->native_surface_page.has_value());
    EXPECT_TRUE(state->composed.empty());
    EXPECT_TRUE(state->presenting.empty());
    EXPECT_EQ(state->popup_page, 0u);
    EXPECT_FALSE(state->pool.desired(OwnerKind::Popup, 0).has_value());
    EXPECT_FALSE(state->pool.desired(OwnerKind::Main, 0).has_value()) << "slot 0 freed with its owner";
    EXPECT_FALSE(state->slots[0].occupied);
    EXPECT_EQ(state->capacity_epoch, epoch + 1);
}

TEST(AdjacentPageSize, IsTheSizeLessItsInset)
{
    // The inset comes off the height and leaves the width alone: 4 of 800 in the first row, 2 of
    // 100 and 2 of 10 in the next two. When a size is too small, too large or not a number, both
    // sides become 0, not just the faulty one.
    struct Row {
        double width, height, expectedWidth, expectedHeight;
    } rows[] = {
        {1000, 800, 1000, 796},
        {8, 100, 8, 98},
        {100, 10, 100, 8},
        {1, 1, 0, 0},
        {0, 800, 0, 0},
        {1000, 2e12, 0, 0},
        {nan, 800, 0, 0},
    };
    for (const Row& row : rows) {
        const PlenixSize size = plenix_adjacent_page_size(row.width, row.height);
        EXPECT_EQ(size.width, row.expectedWidth) << row.width << " × " << row.height;
        EXPECT_EQ(size.height, row.expectedHeight) << row.width << " × " << row.height;
    }
}

using SurfaceSlotTest = plenix::renderer::testing::PageFixture;

TEST_F(SurfaceSlotTest, TheNinthPageEvictsTheOldestRetirablePage)
{
    for (std::uint64_t id = 1; id <= 9; ++id)
        ASSERT_TRUE(configure(id, page(100, 80)));
    // Promotion in id order gives pages 1 to 8 the slots 0 to 7, so page 3 sits in slot 2. Page 9
    // has a record but finds every slot taken.
    for (std::uint64_t id = 1; id <= 8; ++id)
        plenix_promote_surface(handle, id);
    EXPECT_EQ(plenix_statistics(handle).live_surface_pages, 8u);
    // Shields page 1 by being in front and page 2 by being staged. Both have smaller ids than page
    // 3 and would otherwise be chosen before it.
    plenix_foreground(handle, 1);
    ASSERT_TRUE(plenix_stage_page(handle, 2, true));

    plenix_promote_surface(handle, 9);
    {
        auto state = renderer->lockState();
        EXPECT_FALSE(state->pages.at(3).has_slot) << "the smallest id that is neither foreground nor staged";
        EXPECT_FALSE(state->pages.at(3).enabled);
        EXPECT_TRUE(state->pages.at(9).has_slot);
        EXPECT_EQ(state->pages.at(9).slot, 2u) << "page 3's slot";
        EXPECT_EQ(state->slots[2].page, 9u);
    }
    EXPECT_TRUE(plenix_page_enabled(handle, 9));
    EXPECT_FALSE(plenix_page_enabled(handle, 3));

    // Pages whose slot holds the only picture of their content are never evicted.
    for (std::uint64_t id = 1; id <= 9; ++id) {
        // Page 3 lost its slot above, and ownerOfPage expects one.
        if (id == 3)
            continue;
        giveStorage(ownerOfPage(id));
        ASSERT_TRUE(paintPage(id, 100, 80, 1)) << "page " << id;
        EXPECT_TRUE(plenix_page_painted(handle, id));
    }
    plenix_promote_surface(handle, 3);
    // Promotion reports nothing itself, so the refusal shows in the page staying disabled and in
    // the count of live pages staying at 8.
    EXPECT_FALSE(plenix_page_enabled(handle, 3)) << "no page could give way";
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.live_surface_pages, 8u);
    EXPECT_EQ(statistics.peak_live_surface_pages, 8u);
}

TEST_F(SurfaceSlotTest, PaintsArriveInOrderAndAtTheAppliedSize)
{
    ASSERT_TRUE(configure(1, page(100, 80)));
    plenix_promote_surface(handle, 1);
    giveStorage(ownerOfPage(1));

    struct Row {
        const char* name;
        PlenixPagePaint paint;
        bool accepted;
    };
    // The altered grabs carry sequences 6, 8 and 9, each newer than what was seen before it, so a
    // refusal can come from the altered field alone and not from the order.
    PlenixPagePaint unsequenced = paint(100, 80, 6);
    unsequenced.has_sequence = 0;
    PlenixPagePaint noSource = paint(100, 80, 8);
    noSource.source_width = 0;
    PlenixPagePaint partial = paint(100, 80, 9);
    partial.whole_content = 0;
    // The order of the rows is part of the test. After 5 is taken, the grab of the wrong size
    // moves the sequence to 7 although it is refused, and this makes a correct grab numbered 7
    // stale. 10 is newer than everything before it and passes.
    const Row rows[] = {
        {"first", paint(100, 80, 5), true},
        {"the same sequence", paint(100, 80, 5), false},
        {"an older one", paint(100, 80, 4), false},
        {"without a sequence", unsequenced, false},
        {"the wrong size still advances the sequence", paint(90, 80, 7), false},
        {"so the right size at 7 is stale", paint(100, 80, 7), false},
        {"the page's own size differs", noSource, false},
        {"part of the content", partial, false},
        {"the next", paint(100, 80, 10), true},
    };
    std::uint64_t rejected = 0;
    for (const Row& row : rows) {
        PlenixPageAcquired acquired {};
        EXPECT_EQ(plenix_acquire_page(handle, 1, false, &row.paint, &acquired), row.accepted) << row.name;
        if (row.accepted) {
            EXPECT_NE(acquired.texture, nullptr) << row.name;
            EXPECT_EQ(acquired.lease.width, 100u);
            // Finishing each accepted grab gives its lease back before the next row acquires. The
            // result is false because no other size is waiting for this page.
            EXPECT_FALSE(plenix_finish(handle, acquired.lease, true)) << "settled, nothing more to ask";
        } else {
            ++rejected;
        }
        EXPECT_EQ(plenix_statistics(handle).rejected, rejected) << row.name;
    }
    EXPECT_EQ(plenix_statistics(handle).copied, 2u);
    EXPECT_EQ(renderer->lockState()->pages.at(1).last_sequence, 10u);

    // Resetting the sequence lets the page start counting again.
    plenix_invalidate_page(handle, 1, true);
    EXPECT_TRUE(paintPage(1, 100, 80, 1));
}

TEST_F(SurfaceSlotTest, PaintsWithoutASlotOrStorageAreNotCopied)
{
    ASSERT_TRUE(configure(1, page(100, 80)));
    const PlenixPagePaint grab = paint(100, 80, 1);
    PlenixPageAcquired acquired {};
    EXPECT_FALSE(plenix_acquire_page(handle, 1, false, &grab, &acquired)) << "no slot";
    // A page without a slot is an ordinary state, so the grab is dropped without being counted as
    // rejected. With a slot but no texture, the next one counts as skipped instead.
    EXPECT_EQ(plenix_statistics(handle).rejected, 0u) << "not a refusal";

    plenix_promote_surface(handle, 1);
    const PlenixPagePaint next = paint(100, 80, 2);
    EXPECT_FALSE(plenix_acquire_page(handle, 1, false, &next, &acquired)) << "no texture of the size yet";
    EXPECT_EQ(plenix_statistics(handle).skipped, 1u);

    EXPECT_FALSE(plenix_acquire_page(handle, 2, false, &next, &acquired)) << "no record";
    EXPECT_FALSE(plenix_acquire_page(handle, 1, true, &next, &acquired)) << "page 1 owns no popup";
    EXPECT_FALSE(plenix_acquire_page(handle, 1, false, &next, nullptr));
    EXPECT_FALSE(plenix_acquire_page(nullptr, 1, false, &next, &acquired));

    // A refused configuration refuses every paint until a later one is accepted.
    giveStorage(ownerOfPage(1));
    // Scale 0 is invalid. The page keeps its record, slot and textures, so the refused
    // configuration is the one thing standing in the way of the next grab.
    EXPECT_FALSE(configure(1, page(100, 80, 0)));
    const PlenixPagePaint third = paint(100, 80, 3);
    EXPECT_FALSE(plenix_acquire_page(handle, 1, false, &third, &acquired));
    ASSERT_TRUE(configure(1, page(100, 80)));
    // The same grab, still numbered 3, is taken now. Being turned away under a refused
    // configuration therefore must not use up its sequence, or it would count as stale here.
    EXPECT_TRUE(plenix_acquire_page(handle, 1, false, &third, &acquired));

    // A faulted renderer hands out no texture.
    plenix_finish(handle, acquired.lease, false);
    plenix_fail(handle, 3);
    const PlenixPagePaint fourth = paint(100, 80, 4);
    EXPECT_FALSE(plenix_acquire_page(handle, 1, false, &fourth, &acquired));
}

TEST_F(SurfaceSlotTest, APaintOfAnOlderDocumentIsNotShown)
{
    ASSERT_TRUE(configure(1, page(100, 80, 1, 1)));
    plenix_promote_surface(handle, 1);
    giveStorage(ownerOfPage(1));
    ASSERT_TRUE(paintPage(1, 100, 80, 1));
    const PlenixPagePaint grab = paint(100, 80, 2);
    PlenixPageAcquired acquired {};
    ASSERT_TRUE(plenix_acquire_page(handle, 1, false, &grab, &acquired));
    EXPECT_EQ(acquired.lease.document, 1u);

    // The page starts over at the same size while the copy runs.
    ASSERT_TRUE(configure(1, page(100, 80, 1, 2)));
    EXPECT_FALSE(plenix_finish(handle, acquired.lease, true));
    EXPECT_FALSE(plenix_page_painted(handle, 1));
    EXPECT_EQ(plenix_statistics(handle).rejected, 1u);
    EXPECT_FALSE(renderer->lockState()->pool.entry(acquired.lease.index).reserved);

    ASSERT_TRUE(paintPage(1, 100, 80, 3));
    EXPECT_TRUE(plenix_page_painted(handle, 1));
    EXPECT_FALSE(plenix_page_composed(handle, 1)) << "not yet seen on screen";
    // Composed holds the generation last seen on screen. It has to match the page's current
    // document, 2, for the page to count as composed.
    renderer->lockState()->composed[1] = 2;
    EXPECT_TRUE(plenix_page_composed(handle, 1));
}

TEST_F(SurfaceSlotTest, TheMainOutputIsSizedByItsConfigurationUntilPagesTakeOver)
{
    PlenixConfiguration main = page(800, 600, 2, 1);
    plenix_configure(handle, &main);
    EXPECT_EQ(renderer->lockState()->pool.desired(OwnerKind::Main, 0), (OwnerSize {800, 600, 1}));
    // Owner 0 is the main output. No page is configured yet, so its size comes from
    // plenix_configure.
    giveStorage(0);

    PlenixPageAcquired acquired {};
    EXPECT_FALSE(plenix_acquire(handle, 2, 800, 600, &acquired)) << "no such kind";
    EXPECT_FALSE(plenix_acquire(handle, 0, 800, 600, nullptr));
    // The count of 1 after this call shows that the unknown kind and the missing result pointer
    // above were turned away without being counted.
    EXPECT_FALSE(plenix_acquire(handle, 0, 640, 480, &acquired));
    EXPECT_EQ(plenix_statistics(handle).rejected, 1u) << "another size than configured";
    EXPECT_FALSE(plenix_acquire(handle, 1, 200, 100, &acquired)) << "no popup is configured";
    EXPECT_EQ(plenix_statistics(handle).rejected, 2u);
    // Asking for 0 × 0 agrees with a popup that is not configured, so it is skipped, whereas 200 ×
    // 100 contradicts it and is rejected.
    EXPECT_FALSE(plenix_acquire(handle, 1, 0, 0, &acquired));
    EXPECT_EQ(plenix_statistics(handle).skipped, 1u) << "nothing wanted, nothing to copy into";
    ASSERT_TRUE(plenix_acquire(handle, 0, 800, 600, &acquired));
    EXPECT_EQ(renderer->lockState()->images[acquired.lease.index]->scale, 2);
    EXPECT_FALSE(plenix_finish(handle, acquired.lease, true)) << "no page in slot 0";
    EXPECT_EQ(plenix_statistics(handle).copied, 1u);
    EXPECT_TRUE(renderer->lockState()->pool.latest(OwnerKind::Main, 0).has_value());

    // The main output is not reduced the way a page is. 5000 is over the 4096 limit, and where a
    // page would be halved to 2500, this configuration is refused.
    PlenixConfiguration oversized = page(5000, 600, 2, 2);
    plenix_configure(handle, &oversized);
    EXPECT_EQ(plenix_statistics(handle).refused_outputs, 1u);
    EXPECT_FALSE(plenix_acquire(handle, 0, 800, 600, &acquired)) << "the main output was refused";

    // The first page configured switches the renderer to sizing by pages. After that
    // plenix_configure neither sizes the main output nor counts a refusal, even for the same
    // oversized values.
    ASSERT_TRUE(configure(1, page(100, 80)));
    EXPECT_EQ(plenix_statistics(handle).refused_outputs, 0u) << "pages mode forgets the main output's refusal";
    plenix_configure(handle, &oversized);
    EXPECT_EQ(plenix_statistics(handle).refused_outputs, 0u) << "configurations no longer size the main output";
}

TEST_F(SurfaceSlotTest, StagingCapacityAndReclaim)
{
    EXPECT_TRUE(plenix_stage_page(handle, 5, false)) << "unstaging a page that is not staged";
    EXPECT_FALSE(plenix_stage_page(handle, 5, true)) << "no record to stage";
    EXPECT_FALSE(plenix_stage_page(nullptr, 5, false));

    const std::uint64_t epoch = renderer->lockState()->capacity_epoch;
    // 1 marks the output as constrained and 0 lifts that, while 7 leaves the flag as it was. The
    // epoch moves on with all three calls, so it ends 3 higher.
    plenix_output_capacity_changed(handle, 1);
    EXPECT_TRUE(renderer->lockState()->output_constrained);
    plenix_output_capacity_changed(handle, 7);
    EXPECT_TRUE(renderer->lockState()->output_constrained) << "7 only counts";
    plenix_output_capacity_changed(handle, 0);
    EXPECT_FALSE(renderer->lockState()->output_constrained);
    EXPECT_EQ(renderer->lockState()->capacity_epoch, epoch + 3);

    for (std::uint64_t id = 1; id <= 3; ++id) {
        ASSERT_TRUE(configure(id, page(100, 80)));
        plenix_promote_surface(handle, id);
    }
    plenix_foreground(handle, 1);
    giveStorage(ownerOfPage(1));
    giveStorage(ownerOfPage(2));
    // Page 3 has no storage images, page 1 is in front: only page 2 gives way.
    EXPECT_TRUE(renderer->reclaim_background(OwnerKind::Page, 2));
    EXPECT_FALSE(plenix_page_enabled(handle, 2));
    EXPECT_TRUE(plenix_page_enabled(handle, 1));
    EXPECT_TRUE(plenix_page_enabled(handle, 3));
    // With page 2 gone, page 1 is still in front and page 3 still has no images, so there is
    // nothing left to reclaim.
    EXPECT_FALSE(renderer->reclaim_background(OwnerKind::Page, 2));

    // Staging promotes the page again.
    EXPECT_TRUE(plenix_stage_page(handle, 2, true));
    EXPECT_TRUE(plenix_page_enabled(handle, 2));
    EXPECT_EQ(renderer->lockState()->staged_page, 2u);
}

} // namespace
