// Drawable sizes, refusals, presentation cells, the pointer mapping, page resizes and
// scissors: the pure parts of the presentation cycle.
#include "renderer/capi/plenix.h"
#include "renderer/gpu/Presentation.h"
#include "renderer/gpu/Renderer.h"
#include "renderer/gpu/Shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

using plenix::renderer::Extent;
using plenix::renderer::Output;
using plenix::renderer::PageGeometry;
using plenix::renderer::Resize;
using plenix::renderer::unlimitedBudget;

// The fit first scales both sides so that the longer one meets the axis limit, keeping the ratio:
// 4000 x 1000 at 2000 gives 2000 x 500. It then shrinks further if three drawables cost more than
// the budget. A zero side or axis gives an empty extent, while a side that only scales down to 0
// is raised to 1.
TEST(ExtentFit, FitsTheAxisLimitAndTheBudget)
{
    // The cost of three drawables at the smallest charge, one 64 KiB unit each. One byte less
    // cannot pay for even a 1 x 1 output.
    const std::uint64_t oneByOne = 3 * 65536;
    struct Row {
        const char* name;
        std::uint32_t width, height, maxAxis;
        std::uint64_t budget;
        Extent expected;
    } rows[] = {
        {"fits as it is", 4000, 1000, 8192, unlimitedBudget, {4000, 1000}},
        {"axis limit", 4000, 1000, 2000, unlimitedBudget, {2000, 500}},
        {"no axis", 4000, 1000, 0, unlimitedBudget, {0, 0}},
        {"zero width", 0, 1000, 8192, unlimitedBudget, {0, 0}},
        {"side scaling to 0 becomes 1", 100, 1, 50, unlimitedBudget, {50, 1}},
        {"capped at 16384", 20000, 10000, 0xFFFFFFFFu, unlimitedBudget, {16384, 8192}},
        {"budget below one pixel", 100, 100, 8192, oneByOne - 1, {0, 0}},
        {"one 64 KiB unit per drawable holds 100 x 100", 100, 100, 8192, oneByOne, {100, 100}},
        // 128 rows of 512 bytes fill one 64 KiB unit exactly.
        {"budget bisected to one unit", 1000, 1000, 8192, oneByOne, {128, 128}},
        {"budget bisected", 1024, 1024, 8192, 3 * Extent::drawableBytes(512, 512), {512, 512}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Extent::fit(row.width, row.height, row.maxAxis, row.budget), row.expected) << row.name;
    }
}

TEST(ExtentFit, BisectionFindsTheLargestAffordableLength)
{
    // The request is within the axis limit, so only the budget shrinks it. Storage is charged in
    // whole units and a length a little above 700 may cost the same, so the test checks the
    // property instead of a fixed size: the result is affordable and one pixel longer is not.
    const std::uint64_t budget = 3 * Extent::drawableBytes(700, 350) + 1;
    const Extent fitted = Extent::fit(1400, 700, 8192, budget);
    EXPECT_LE(3 * Extent::drawableBytes(fitted.width, fitted.height), budget);
    const Extent larger {fitted.width + 1, static_cast<std::uint32_t>((fitted.width + 1) / 2)};
    EXPECT_GT(3 * Extent::drawableBytes(larger.width, larger.height), budget);
}

TEST(OutputRefusal, HalvesThenStops)
{
    Output output;
    output.fitted = {1000, 600};
    // The first refusal halves both sides and sets the refused flag; a refusal that finds the flag
    // set empties the extent, which stops the output.
    output.refuse();
    EXPECT_EQ(output.fitted, (Extent {500, 300}));
    EXPECT_TRUE(output.refused);
    EXPECT_TRUE(output.limited);
    output.refuse();
    EXPECT_EQ(output.fitted, (Extent {0, 0})) << "a second refusal at the halved size stops the output";

    Output single;
    // Nothing smaller than one pixel can be tried, so the first refusal already stops this output.
    single.fitted = {1, 1};
    single.refuse();
    EXPECT_EQ(single.fitted, (Extent {0, 0}));

    Output thin;
    thin.fitted = {800, 1};
    // A side of 1 stays 1 while the other side can still be halved.
    thin.refuse();
    EXPECT_EQ(thin.fitted, (Extent {400, 1}));
}

TEST(OutputFit, AChangedRequestIsFittedAgain)
{
    const std::uint64_t budget = 3 * Extent::drawableBytes(1000, 500);
    Output output;
    // Leftovers of an earlier refused fit, which the new request must overwrite.
    output.fitted = {5, 5};
    output.refused = true;
    output.fitRequest({4000, 2000}, 8192, budget);
    EXPECT_EQ(output.configured, 1u);
    EXPECT_EQ(output.requested, (Extent {4000, 2000}));
    EXPECT_EQ(output.fitted, Extent::fit(4000, 2000, 8192, budget));
    EXPECT_LT(output.fitted.width, 4000u);
    EXPECT_TRUE(output.limited) << "the budget, not the axis, decided";
    EXPECT_FALSE(output.refused) << "a new fit clears the refusal";

    // With the surface already at the size the axis limit gives, the budget is not applied,
    // although it would have shrunk the same request a moment ago.
    output.surface_size = {4000, 2000};
    output.fitRequest({4000, 2000}, 8192, budget);
    EXPECT_EQ(output.fitted, (Extent {4000, 2000})) << "a surface already at the axis size keeps it";
    EXPECT_FALSE(output.limited);

    // The surface size no longer equals the axis result of 2000 x 1000, so the request is fitted
    // anew. The limited flag compares with what the axis allows, not with what was requested.
    output.fitRequest({4000, 2000}, 2000, unlimitedBudget);
    EXPECT_EQ(output.fitted, (Extent {2000, 1000}));
    EXPECT_FALSE(output.limited) << "the axis limit alone is not a reduction";
}

TEST(ConfigurationComparison, ComparesFloatsByValue)
{
    // The empty braces zero the fields, so backing_scale is +0 in both copies when it is set to -0
    // below.
    PlenixConfiguration a {};
    a.drawable_pixels[0] = 800;
    a.web_frame_colors.grip.alpha = 0.5f;
    PlenixConfiguration b = a;
    EXPECT_TRUE(plenix::renderer::sameConfiguration(a, b));
    b.backing_scale = -0.0;
    EXPECT_TRUE(plenix::renderer::sameConfiguration(a, b)) << "-0 equals 0 although the bytes differ";
    b.web_frame_colors.loading_edge.red = 0.25f;
    EXPECT_FALSE(plenix::renderer::sameConfiguration(a, b));
    // Starting again from a keeps each difference alone; otherwise the loading edge colour would
    // already make the pair unequal.
    b = a;
    b.output_generation = 2;
    EXPECT_FALSE(plenix::renderer::sameConfiguration(a, b));
    b = a;
    b.connector_width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(plenix::renderer::sameConfiguration(b, b)) << "NaN equals nothing";
}

// A point maps to (point − origin) / scale with the origin at 10, 10: 209 gives 199 / 2 = 99.5,
// inside a width of 100. 210 gives exactly 100, which is outside because the range is half open.
TEST(PlenixMap, MapsIntoPagePixels)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        std::uint32_t width, height;
        double scale, x, y;
        bool mapped;
        double outX, outY;
    } rows[] = {
        {"inside", 100, 100, 2, 209, 20, true, 99.5, 5},
        {"right edge is outside", 100, 100, 2, 210, 20, false, 0, 0},
        {"origin", 100, 100, 2, 10, 10, true, 0, 0},
        {"left of the page", 100, 100, 2, 9, 20, false, 0, 0},
        {"NaN point", 100, 100, 2, nan, 20, false, 0, 0},
        {"zero scale", 100, 100, 0, 20, 20, false, 0, 0},
        {"infinite scale", 100, 100, infinity, 20, 20, false, 0, 0},
        {"width 0", 0, 100, 2, 20, 20, false, 0, 0},
        {"width above 4096", 4097, 100, 2, 20, 20, false, 0, 0},
    };
    for (const Row& row : rows) {
        // No mapped point can be negative, so −1 shows whether a refused call wrote to its
        // outputs.
        double x = -1;
        double y = -1;
        EXPECT_EQ(plenix_map(row.width, row.height, &x, &y, 10, 10, row.scale, row.x, row.y), row.mapped) << row.name;
        if (row.mapped) {
            EXPECT_DOUBLE_EQ(x, row.outX) << row.name;
            EXPECT_DOUBLE_EQ(y, row.outY) << row.name;
        } else {
            EXPECT_EQ(x, -1) << row.name << ": nothing written";
        }
    }
    double y = 0;
    EXPECT_FALSE(plenix_map(100, 100, nullptr, &y, 10, 10, 2, 20, 20));
}

using plenix::renderer::Presentation;
using plenix::renderer::PresentationCell;

TEST(PresentationCell, IsAnsweredOnceAndFreedWithItsLastReference)
{
    // The creator owns one reference and the view gets a second. Completing only records the
    // answer, while the release call gives the lent reference back, so the creator must still
    // release its own after reading the value.
    PresentationCell* cell = PresentationCell::create();
    cell->retain(); // lent to the view
    plenix_presentation_complete(cell->byte(), true);
    plenix_presentation_release(cell->byte());
    EXPECT_EQ(cell->value(), Presentation::Presented) << "release keeps an answer already given";
    cell->release();

    PresentationCell* unanswered = PresentationCell::create();
    unanswered->retain();
    // Given back without an answer, the cell counts as not presented, so the creator is never left
    // waiting on a view that dropped the frame.
    plenix_presentation_release(unanswered->byte());
    EXPECT_EQ(unanswered->value(), Presentation::NotPresented);
    unanswered->release();

    PresentationCell* refused = PresentationCell::create();
    // No retain comes before this call because completing consumes no reference.
    plenix_presentation_complete(refused->byte(), false);
    EXPECT_EQ(refused->value(), Presentation::NotPresented);
    refused->release();

    plenix_presentation_complete(nullptr, true);
    plenix_presentation_release(nullptr);
}

TEST(PresentationCell, ReleasedFromAnotherThread)
{
    PresentationCell* cell = PresentationCell::create();
    cell->retain();
    std::thread presenter([byte = cell->byte()] {
        plenix_presentation_complete(byte, true);
        plenix_presentation_release(byte);
    });
    // The join makes sure that the answer is written before it is read. The presenter gave back
    // only the lent reference, so the cell is still alive here.
    presenter.join();
    EXPECT_EQ(cell->value(), Presentation::Presented);
    cell->release();
}

TEST(Resize, AwaitsTheFirstCopyAndGivesWayWhenStalled)
{
    Resize resize;
    const PageGeometry first {800, 600, 2, 1};
    const PageGeometry second {1024, 768, 2, 1};
    const PageGeometry third {640, 480, 1, 2};

    EXPECT_TRUE(resize.request(first));
    EXPECT_TRUE(resize.awaiting);
    EXPECT_FALSE(resize.request(second)) << "while awaiting and not stalled only the request changes";
    EXPECT_EQ(resize.requested, second);
    EXPECT_EQ(resize.applied, first);

    // The first query starts the clock at 1000, so the limit falls at 6000.
    EXPECT_FALSE(resize.isStalled(1000));
    EXPECT_FALSE(resize.isStalled(5999));
    EXPECT_TRUE(resize.isStalled(6000)) << "stalled exactly 5,000 ms after the wait began";

    EXPECT_TRUE(resize.request(third)) << "a different request replaces a stalled resize at once";
    EXPECT_EQ(resize.applied, third);
    // Both marks are cleared so that the replacement gets a full wait of its own instead of
    // inheriting the old clock.
    EXPECT_FALSE(resize.stalled);
    EXPECT_FALSE(resize.stall_since.has_value());

    Resize settled;
    // The request equals what is already applied, so nothing is awaited and no amount of time
    // counts as a stall.
    EXPECT_FALSE(settled.request(PageGeometry {}));
    EXPECT_FALSE(settled.isStalled(100000));
}

// Both edges are scaled, clamped to the 100 x 100 target and truncated, and the size is their
// difference. From 0.6 with size 1.9 the edges are 0.6 and 2.5, which become 0 and 2, so the width
// is 2 although 1.9 alone would truncate to 1. An end before the start gives size 0, not a wrapped
// unsigned number.
TEST(ClipRect, ClampsToTheTarget)
{
    using plenix::gpu::PixelRect;
    struct Row {
        const char* name;
        double x, y, width, height, scale;
        PixelRect expected;
    } rows[] = {
        {"inside", 10, 20, 30, 20, 2, {20, 40, 60, 40}},
        {"clamped at the bottom", 10, 20, 30, 40, 2, {20, 40, 60, 60}},
        {"partly left of the view", -10, 0, 30, 10, 1, {0, 0, 20, 10}},
        {"partly below", 0, 90, 10, 20, 1, {0, 90, 10, 10}},
        {"entirely right", 150, 0, 10, 10, 1, {100, 0, 0, 10}},
        {"entirely above", 0, -50, 10, 10, 1, {0, 0, 10, 0}},
        {"fractions truncate", 0.6, 0.6, 1.9, 1.9, 1, {0, 0, 2, 2}},
        {"negative size", 50, 50, -10, -10, 1, {50, 50, 0, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(plenix::gpu::clip_rect(row.x, row.y, row.width, row.height, 100, 100, row.scale), row.expected)
            << row.name;
    }
}

// One leading plus is accepted and the whole text must be digits after it. Zero is refused like a
// malformed number, and overflow is caught both just past 32 bits and past 64 bits, where a wider
// accumulator would itself wrap.
TEST(TestSwitchNumbers, ParseOnlyPlainDecimals)
{
    using plenix::renderer::parseSwitchNumber;
    struct Row {
        const char* text;
        std::optional<std::uint32_t> value;
    } rows[] = {
        {"2048", 2048u},
        {"+2048", 2048u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"word", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"12 ", std::nullopt},
        {"++1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseSwitchNumber(row.text), row.value) << '"' << row.text << '"';
}

} // namespace
