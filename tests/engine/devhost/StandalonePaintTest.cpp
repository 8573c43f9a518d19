// The plenix view's answers to a standalone page's paints over a recording renderer: which paints
// are refused, skipped or copied, what each copy leaves in the copy stream, and the popup's place.

#include "engine/devhost/StandalonePaint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::engine::devhost::testing {
namespace {

// Stands in for the renderer. The test sets the answers through the public fields, and the calls
// are kept in lists and counters to be compared afterwards.
class RecordingTarget final : public StandaloneTarget {
public:
    // The two ways to get no usable target: refuse gives no lease at all, while noTexture gives a
    // lease whose texture is null.
    bool refuse = false;
    bool noTexture = false;
    // A copy that was set up and completed. The later numbers are all different, so a test can
    // tell which one ended up in which field of the record.
    PaintCopy result {true, true, 11, 12, 13, 1.5, 1.75};
    std::vector<std::uint32_t> failures;
    // One entry for each finished lease, holding its completed flag; an empty list means no lease
    // was finished.
    std::vector<bool> finished;
    std::vector<bool> acquiredPopups;
    std::vector<PlenixPagePaint> acquiredPaints;
    int copies = 0;
    int skips = 0;
    PlenixConfiguration last {};

    bool acquire(bool popup, const PlenixPagePaint& paint, PlenixPageAcquired& out) override
    {
        // Noted before the refusal, so these lists hold every request and not just the granted
        // ones.
        acquiredPopups.push_back(popup);
        acquiredPaints.push_back(paint);
        if (refuse)
            return false;
        // The 41 comes back as the generation of the copy's record; the size is the one that was
        // asked for.
        out.lease = {popup ? 3u : 0u, 41, 7, paint.width, paint.height};
        // Only null or not null matters here: the copy below ignores its arguments, so this
        // address is never read.
        out.texture = noTexture ? nullptr : reinterpret_cast<void*>(std::uintptr_t(9));
        return true;
    }
    // The answer finish gives; true asks for the viewport to be advanced to the waiting size.
    bool asksAdvance = false;
    bool finish(const PlenixSurfaceLease&, bool completed) override
    {
        finished.push_back(completed);
        return asksAdvance;
    }
    void skip() override { ++skips; }
    void fail(std::uint32_t code) override { failures.push_back(code); }
    void configure(const PlenixConfiguration& page) override { last = page; }
    void requestRender() override { }
    PlenixConfiguration viewport {};
    PlenixConfiguration pageViewport() override { return viewport; }
    // Only counted. Nothing reports back that the advance ran, so the test has to call
    // viewportAdvanced itself.
    int advances = 0;
    void advanceViewport() override { ++advances; }
    PaintCopy copy(const AcceleratedPaint&, void*) override
    {
        ++copies;
        return result;
    }
};

// A valid paint in which the texture, the surface, the visible part, the content and the source
// all agree on one size. The tests start from it and spoil one thing at a time, so a failure
// points at that one rule.
AcceleratedPaint whole(int width, int height)
{
    AcceleratedPaint paint;
    paint.texture = 5;
    paint.rgba8 = true;
    paint.coded = paint.surface = QSize(width, height);
    paint.visible = paint.content = QRect(0, 0, width, height);
    paint.source = QSize(width, height);
    paint.captureCounter = 1;
    return paint;
}

// The change is applied to a valid paint; a plain function pointer is enough because the lambdas
// capture nothing.
struct ValidationRow {
    const char* name;
    void (*change)(AcceleratedPaint&);
    bool accepted;
};

TEST(StandalonePaint, AMalformedPaintFailsWithTwoAndDrawsNothing)
{
    // The visible part must fit inside the coded size, offset included: 1 + 800 is more than 800,
    // and 10 + 600 is more than 600, although both parts have the right size in themselves.
    const ValidationRow rows[] = {
        {"whole", [](AcceleratedPaint&) {}, true},
        {"a part inside", [](AcceleratedPaint& p) { p.visible = p.content = QRect(100, 50, 200, 100); }, true},
        {"past the coded width", [](AcceleratedPaint& p) { p.visible = QRect(1, 0, 800, 600); }, false},
        {"past the coded height", [](AcceleratedPaint& p) { p.visible = QRect(0, 10, 800, 600); }, false},
        {"negative origin", [](AcceleratedPaint& p) { p.visible = QRect(-1, 0, 10, 10); }, false},
        {"empty", [](AcceleratedPaint& p) { p.visible = QRect(0, 0, 0, 10); }, false},
        {"no texture", [](AcceleratedPaint& p) { p.texture = 0; }, false},
        {"not RGBA8", [](AcceleratedPaint& p) { p.rgba8 = false; }, false},
        {"surface of another size", [](AcceleratedPaint& p) { p.surface = QSize(800, 599); }, false},
        {"no coded size", [](AcceleratedPaint& p) { p.coded = p.surface = QSize(0, 0); }, false},
    };
    for (const ValidationRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new target and a new painter for each row, so no failure or copy carries over from the
        // row before.
        RecordingTarget target;
        StandalonePaint paints(target);
        paints.setPage(QSizeF(800, 600), 1);
        AcceleratedPaint paint = whole(800, 600);
        row.change(paint);
        paints.paint(paint, native::PaintElement::view);
        EXPECT_EQ(target.copies, row.accepted ? 1 : 0);
        // A refused paint reports code 2 exactly once; an accepted one reports nothing.
        EXPECT_EQ(target.failures, row.accepted ? std::vector<std::uint32_t> {} : std::vector<std::uint32_t> {2});
        if (row.accepted) {
            ASSERT_EQ(target.acquiredPaints.size(), 1u);
            // The target is asked for at the size of the visible part, not of the whole texture:
            // 200 by 100 in the second row.
            EXPECT_EQ(target.acquiredPaints[0].width, std::uint32_t(paint.visible.width()));
            EXPECT_EQ(target.acquiredPaints[0].height, std::uint32_t(paint.visible.height()));
            EXPECT_EQ(target.finished, std::vector<bool> {true});
        }
    }
}

// Walks through the ways a valid paint can end once a target is asked for: what is reported,
// whether the lease is given back, and whether a copy is recorded.
TEST(StandalonePaint, CopyOutcomesFinishTheLeaseAndRecordTheCopy)
{
    struct Row {
        const char* name;
        bool refuse;
        bool noTexture;
        bool setUp;
        bool completed;
        std::vector<std::uint32_t> failures;
        std::vector<bool> finished;
        bool recorded;
        bool repaint;
    };
    // A lease that was handed out is finished in each case, with false when the copy did not
    // succeed. A refused target leaves no lease to finish and is no failure, but the page has to
    // paint again. A copy that was set up is recorded even if the GPU then failed it.
    const Row rows[] = {
        {"completed", false, false, true, true, {}, {true}, true, false},
        {"the GPU copy failed", false, false, true, false, {3}, {false}, true, false},
        {"the copy could not be set up", false, false, false, false, {2}, {false}, false, false},
        {"a lease without texture", false, true, true, true, {2}, {false}, false, false},
        {"the renderer refused a target", true, false, true, true, {}, {}, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingTarget target;
        target.refuse = row.refuse;
        target.noTexture = row.noTexture;
        target.result.setUp = row.setUp;
        target.result.completed = row.completed;
        StandalonePaint paints(target);
        std::vector<view::TelemetryRecord> records;
        paints.setTelemetry([&](const view::TelemetryRecord& record) { records.push_back(record); });
        // 400 by 300 at scale 2 is the 800 by 600 pixels of the paint below.
        paints.setPage(QSizeF(400, 300), 2);
        AcceleratedPaint paint = whole(800, 600);
        paint.captureCounter = 17;
        paints.paint(paint, native::PaintElement::view);
        EXPECT_EQ(target.failures, row.failures);
        EXPECT_EQ(target.finished, row.finished);
        EXPECT_EQ(paints.takeNeedsPaint(), row.repaint);
        EXPECT_FALSE(paints.takeNeedsPaint()) << "taken once";
        // The arrival always comes first; the copy's own record follows only in the rows that were
        // set up with a texture.
        ASSERT_EQ(records.size(), row.recorded ? 2u : 1u);
        EXPECT_EQ(records[0].kind, 5u) << "every valid view paint's arrival is recorded first";
        if (!row.recorded)
            continue;
        const view::TelemetryRecord& record = records[1];
        EXPECT_EQ(record.kind, 0u);
        EXPECT_EQ(record.outcome, row.completed ? 0u : 1u);
        // Four bytes for each pixel of the visible part, 1,920,000 in all.
        EXPECT_EQ(record.bytes, 800u * 600u * 4u);
        // The paint's own capture counter, so a record can be matched with its frame.
        EXPECT_EQ(record.sequence, 17u);
        // The value the target put in the lease, which ties the record to the target it was copied
        // into.
        EXPECT_EQ(record.generation, 41u);
        EXPECT_EQ(record.encoded, 11u);
        EXPECT_EQ(record.committed, 12u);
        EXPECT_EQ(record.completed, 13u);
        EXPECT_GE(record.published, record.start);
        EXPECT_EQ(record.gpuStartSeconds, 1.5);
        EXPECT_EQ(record.gpuEndSeconds, 1.75);
    }
}

// The arrival record is made before any copy. It sets the sizes that should agree side by side,
// and its outcome names what was out of line.
TEST(StandalonePaint, AnArrivalRecordSetsThePaintBesideTheRenderersViewport)
{
    struct Row {
        const char* name;
        void (*change)(AcceleratedPaint&);
        std::uint32_t outcome;
    };
    // Outcome 0 is a paint with nothing out of line, 1 lacks a counter, 2 has content that differs
    // from the visible part, and 3 has a source that is missing or of another size. None of these
    // stops the paint from being recorded.
    const Row rows[] = {
        {"as expected", [](AcceleratedPaint&) {}, 0},
        {"no capture counter", [](AcceleratedPaint& p) { p.captureCounter.reset(); }, 1},
        {"content beside the visible part", [](AcceleratedPaint& p) { p.content = QRect(0, 0, 10, 10); }, 2},
        {"source of another size", [](AcceleratedPaint& p) { p.source = QSize(640, 480); }, 3},
        {"no source", [](AcceleratedPaint& p) { p.source.reset(); }, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingTarget target;
        // What the renderer says it has, separate from the page size given to the painter below,
        // so the record can show both.
        target.viewport.page_pixels[0] = 800;
        target.viewport.page_pixels[1] = 600;
        target.viewport.viewport_generation = 6;
        StandalonePaint paints(target);
        std::vector<view::TelemetryRecord> records;
        paints.setTelemetry([&](const view::TelemetryRecord& record) { records.push_back(record); });
        paints.setPage(QSizeF(400, 300), 2);
        AcceleratedPaint paint = whole(800, 600);
        // Put in before the row's change, so that the row without a counter can still take it
        // away.
        paint.captureCounter = paint.captureCounter ? std::optional<std::uint64_t>(23) : std::nullopt;
        row.change(paint);
        paints.paint(paint, native::PaintElement::view);
        ASSERT_FALSE(records.empty());
        const view::TelemetryRecord& arrived = records[0];
        EXPECT_EQ(arrived.kind, 5u);
        EXPECT_EQ(arrived.outcome, row.outcome);
        // Sizes are packed into one number, width in the upper 32 bits and height in the lower. An
        // arrival uses the encoded, committed, completed and published fields for sizes, where a
        // copy's record keeps its progress and time in them.
        EXPECT_EQ(arrived.encoded, (800ull << 32) | 600u) << "the configured page pixels";
        EXPECT_EQ(arrived.committed, (800ull << 32) | 600u) << "the renderer's viewport";
        EXPECT_EQ(arrived.completed, (800ull << 32) | 600u) << "the visible size";
        // A missing source is written as 0 by 0, and a missing counter below as 0.
        const QSize source = paint.source.value_or(QSize(0, 0));
        EXPECT_EQ(arrived.published, (std::uint64_t(source.width()) << 32) | std::uint64_t(source.height()));
        EXPECT_EQ(arrived.sequence, paint.captureCounter.value_or(0));
        // Taken from the renderer's viewport, not from a lease, since none has been acquired yet.
        EXPECT_EQ(arrived.generation, 6u);
        EXPECT_EQ(arrived.bytes, 0u);
    }
}

TEST(StandalonePaint, APopupIsPlacedInsideThePageAndPaintedOnlyWhileShown)
{
    RecordingTarget target;
    StandalonePaint paints(target);
    // At scale 2 the popup's place stays in page units while its size is configured in pixels,
    // twice as large.
    paints.setPage(QSizeF(800, 600), 2);
    std::vector<view::TelemetryRecord> records;
    paints.setTelemetry([&](const view::TelemetryRecord& record) { records.push_back(record); });

    // Not shown: its paint is ignored, without a failure and without counting.
    paints.paint(whole(300, 120), native::PaintElement::popup);
    EXPECT_EQ(paints.paintCount(), 0u);
    EXPECT_TRUE(target.failures.empty());
    EXPECT_TRUE(target.acquiredPopups.empty());

    // The rectangle as the engine gives it, and the corner where the popup must be drawn so that
    // it stays on the page.
    struct Row {
        QRect rectangle;
        double x;
        double y;
    };
    // The corner is pulled back by what sticks out: 800 - 300 = 500, and 600 - 120 = 480. Negative
    // corners become 0. At 900 wide the sum would be -100, so the lower limit of 0 has to win over
    // the right edge.
    const Row rows[] = {
        {{700, 100, 300, 120}, 500, 100},
        {{-5, -3, 300, 120}, 0, 0},
        {{200, 550, 300, 120}, 200, 480},
        // Wider than the page: the left edge wins.
        {{100, 0, 900, 120}, 0, 0},
    };
    // Read after setPage, so the loop can demand exactly one step for each sizing, hidden popup or
    // not.
    std::uint64_t generation = target.last.popup_generation;
    for (const Row& row : rows) {
        paints.sizePopup(row.rectangle);
        EXPECT_EQ(target.last.popup_origin[0], row.x) << row.rectangle.x();
        EXPECT_EQ(target.last.popup_origin[1], row.y) << row.rectangle.y();
        EXPECT_EQ(target.last.popup_pixels[0], std::uint32_t(row.rectangle.width() * 2));
        EXPECT_EQ(target.last.popup_pixels[1], 240u);
        // The engine's own corner is kept unmoved beside the drawn one, because a click on the
        // popup has to be sent back to where the engine placed it.
        EXPECT_EQ(paints.popupOriginalOrigin(), row.rectangle.topLeft());
        EXPECT_EQ(target.last.popup_generation, ++generation);
    }
    // The loop left the popup 900 wide, so it is sized again before it is shown.
    paints.sizePopup({700, 100, 300, 120});
    paints.showPopup(true);
    EXPECT_EQ(target.last.popup_pixels[0], 600u) << "shown at its size";
    paints.paint(whole(600, 240), native::PaintElement::popup);
    EXPECT_EQ(target.acquiredPopups, std::vector<bool> {true});
    ASSERT_EQ(records.size(), 1u) << "a popup paint has no arrival record";
    // A popup's copy is recorded with kind 1, a view's with kind 0.
    EXPECT_EQ(records[0].kind, 1u);

    paints.showPopup(false);
    // Hiding is told to the renderer as a size of zero by zero.
    EXPECT_EQ(target.last.popup_pixels[0], 0u);
    EXPECT_EQ(target.last.popup_pixels[1], 0u);
    paints.paint(whole(600, 240), native::PaintElement::popup);
    EXPECT_EQ(target.acquiredPopups.size(), 1u) << "hidden again";
}

TEST(StandalonePaint, AFinishedCopyThatAsksForTheWaitingSizeAdvancesTheViewportOnceAtATime)
{
    RecordingTarget target;
    target.asksAdvance = true;
    StandalonePaint paints(target);
    paints.setPage(QSizeF(100, 100), 1);
    paints.paint(whole(100, 100), native::PaintElement::view);
    paints.paint(whole(100, 100), native::PaintElement::view);
    // Both copies were finished with a request to advance, but the second came while the first
    // advance was still open.
    EXPECT_EQ(target.advances, 1) << "one advance until it ran";
    // Reports the advance as done, which lets the next finished copy ask for another.
    paints.viewportAdvanced();
    paints.paint(whole(100, 100), native::PaintElement::view);
    EXPECT_EQ(target.advances, 2);
    paints.viewportAdvanced();
    // The target still answers finish with true here; the failed copy alone has to hold the
    // advance back.
    target.result.completed = false;
    paints.paint(whole(100, 100), native::PaintElement::view);
    EXPECT_EQ(target.advances, 2) << "not after a failed copy";
}

TEST(StandalonePaint, InjectedFaultsAndSoftwarePaints)
{
    struct Row {
        const char* fault;
        std::vector<std::uint32_t> failures;
        int copies;
    };
    // A fault strikes one paint out of the three and the others go through, so two copies remain.
    // The code tells the faults apart: 2 for the import, 4 for the submission.
    const Row rows[] = {
        {"import", {2}, 2},
        {"submission", {4}, 2},
        {"none", {}, 3},
        {"", {}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        RecordingTarget target;
        StandalonePaint paints(target);
        paints.setFault(row.fault);
        paints.setPage(QSizeF(100, 100), 1);
        // Three paints, to show that the fault does not come back after it has struck.
        for (int i = 0; i < 3; ++i)
            paints.paint(whole(100, 100), native::PaintElement::view);
        EXPECT_EQ(target.failures, row.failures);
        EXPECT_EQ(target.copies, row.copies);
    }
    RecordingTarget target;
    StandalonePaint paints(target);
    // Needs neither a page nor a paint: the rejection alone is reported, as code 7.
    paints.rejectSoftwarePaint();
    EXPECT_EQ(target.failures, std::vector<std::uint32_t> {7});
}

// The skip fault waits for a press, then drops eight paints while still counting them, and leaves
// a request to paint again because the page on show is out of date.
TEST(StandalonePaint, TheSkipFaultSkipsEightPaintsOnceAndAsksForARepaint)
{
    RecordingTarget target;
    StandalonePaint paints(target);
    paints.setFault("skip");
    paints.setPage(QSizeF(100, 100), 1);
    // Arms the fault; setting it alone skips nothing.
    paints.pressed();
    for (int i = 0; i < 10; ++i)
        paints.paint(whole(100, 100), native::PaintElement::view);
    // Of the ten paints the first eight are skipped and the last two are copied.
    EXPECT_EQ(target.skips, 8);
    EXPECT_EQ(paints.controlledSkips(), 8u);
    EXPECT_EQ(target.copies, 2);
    EXPECT_TRUE(paints.takeNeedsPaint());
    paints.pressed();
    paints.paint(whole(100, 100), native::PaintElement::view);
    EXPECT_EQ(target.copies, 3) << "armed once only";
    // Ten paints and one more: the skipped ones are in the count, unlike those of a hidden popup
    // or of a closing page.
    EXPECT_EQ(paints.paintCount(), 11u);
    paints.setClosing();
    paints.paint(whole(100, 100), native::PaintElement::view);
    EXPECT_EQ(paints.paintCount(), 11u) << "nothing while closing";
}

} // namespace
} // namespace plenix::engine::devhost::testing
