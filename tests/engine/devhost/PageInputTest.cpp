// A windowless page's pointer: view points to page pixels, the engine's flags, which page hears a
// release, and the leave a page hears before another page gets the pointer.

#include "engine/devhost/PageInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::engine::devhost::testing {
namespace {

// A 400 by 300 page in a 1000 by 800 view. At scale 2 placed at (100, 50) it covers the view
// points from (100, 50) up to (900, 650), which leaves room on every side for points that miss it.
PageGeometry page(QPointF placement, double scale)
{
    PageGeometry geometry;
    geometry.viewSize = QSizeF(1000, 800);
    geometry.pageSize = QSizeF(400, 300);
    geometry.placement = placement;
    geometry.scale = scale;
    return geometry;
}

// Makes the page 800 by 600, so that both places of the popup lie inside it: where it is drawn,
// (200, 300), and where the engine believes it to be, (400, 500). A point on the drawn popup must
// therefore move by (200, 200).
PageGeometry withPopup(PageGeometry geometry)
{
    geometry.pageSize = QSizeF(800, 600);
    geometry.popupVisible = true;
    geometry.popupOrigin = QPointF(200, 300);
    geometry.popupSize = QSizeF(100, 60);
    geometry.popupOriginalOrigin = QPointF(400, 500);
    return geometry;
}

TEST(PageInput, ViewPointsMapToPagePixels)
{
    // No pixel means the point must map to nothing; the inside value of such a row is not
    // compared.
    struct Case {
        const char* name;
        PageGeometry geometry;
        QPointF point;
        bool allowOutside;
        std::optional<QPoint> pixel;
        bool inside;
    };
    const PageGeometry scaled = page({100, 50}, 2);
    // 100 by 60 device pixels at backing scale 2 are 50 by 30 points, so this popup ends at (250,
    // 330): (249, 329) is still on it and (251, 305) is not.
    PageGeometry retina = withPopup(page({0, 0}, 1));
    retina.backingScale = 2;
    // A pixel is the view point less the placement, divided by the scale and floored: (301.9 -
    // 100) / 2 = 100.95 gives 100. Outside points go through the same sum when allowed, so (98 -
    // 100) / 2 gives -1 and (1100, 900) gives (500, 425), past the page's 400 by 300.
    const std::vector<Case> cases {
        {"scale 2 at (100, 50)", scaled, {300, 250}, false, QPoint(100, 100), true},
        {"fractions floor", scaled, {301.9, 251.9}, false, QPoint(100, 100), true},
        {"left of the page", scaled, {99, 250}, false, std::nullopt, false},
        {"left of the page, allowed", scaled, {98, 250}, true, QPoint(-1, 100), false},
        {"past the page's end", scaled, {100 + 800, 60}, false, std::nullopt, false},
        {"past the view's end, allowed, unclamped", scaled, {1100, 900}, true, QPoint(500, 425), false},
        {"on the popup", withPopup(page({0, 0}, 1)), {210, 305}, false, QPoint(410, 505), true},
        {"beside the popup", withPopup(page({0, 0}, 1)), {199, 305}, false, QPoint(199, 305), true},
        {"past the popup's width", withPopup(page({0, 0}, 1)), {300, 305}, false, QPoint(300, 305), true},
        // The popup's size is in device pixels: at backing scale 2 it covers half as many points.
        {"popup at backing scale 2", retina, {249, 329}, false, QPoint(449, 529), true},
        {"beyond a scale-2 popup", retina, {251, 305}, false, QPoint(251, 305), true},
    };
    for (const auto& c : cases) {
        const auto mapped = mapToPage(c.geometry, c.point, c.allowOutside);
        // An assertion that ends the test, because the comparisons below open both optionals.
        ASSERT_EQ(mapped.has_value(), c.pixel.has_value()) << c.name;
        if (!mapped)
            continue;
        EXPECT_EQ(mapped->pixel, *c.pixel) << c.name;
        EXPECT_EQ(mapped->inside, c.inside) << c.name;
    }
}

TEST(PageInput, FlagsFollowTheEnginesBits)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons buttons;
        bool repeat;
        std::uint32_t flags;
    };
    // Each flag stands alone in one row, so two swapped bits would show. The last row joins four:
    // 2 + 128 + 16 + 64 = 210.
    const std::vector<Case> cases {
        {Qt::NoModifier, Qt::NoButton, false, 0},
        {Qt::ShiftModifier, Qt::NoButton, false, 1u << 1},
        {Qt::ControlModifier, Qt::NoButton, false, 1u << 2},
        {Qt::AltModifier, Qt::NoButton, false, 1u << 3},
        {Qt::NoModifier, Qt::LeftButton, false, 1u << 4},
        {Qt::NoModifier, Qt::MiddleButton, false, 1u << 5},
        {Qt::NoModifier, Qt::RightButton, false, 1u << 6},
        {Qt::MetaModifier, Qt::NoButton, false, 1u << 7},
        {Qt::KeypadModifier, Qt::NoButton, false, 1u << 9},
        {Qt::NoModifier, Qt::NoButton, true, 1u << 13},
        {Qt::ShiftModifier | Qt::MetaModifier, Qt::LeftButton | Qt::RightButton, false,
            (1u << 1) | (1u << 7) | (1u << 4) | (1u << 6)},
    };
    for (const auto& c : cases) {
        const std::uint32_t flags = engineModifiers(c.modifiers, c.buttons, c.repeat);
        EXPECT_EQ(flags, c.flags) << std::hex << c.flags;
        // Caps Lock is never reported.
        EXPECT_EQ(flags & engine_flag::capsLock, 0u);
        // The way back must restore what went in. In the repeat row bit 13 is set, yet neither a
        // modifier nor a button may come out of it.
        EXPECT_EQ(qtModifiers(flags), c.modifiers);
        EXPECT_EQ(qtButtons(flags), c.buttons);
    }
}

// What a page was sent, one line each.
class RecordingSink final : public PageInputSink {
public:
    // All kinds of event share one list, so a single comparison checks their content and their
    // order.
    std::vector<std::string> sent;

    void sendMouseClick(const EngineMouseEvent& event, EngineButton button, bool up, int clickCount) override
    {
        sent.push_back(std::string(up ? "up " : "down ") + std::to_string(int(button)) + " " + at(event) + " x"
            + std::to_string(clickCount));
    }
    void sendMouseMove(const EngineMouseEvent& event, bool leave) override
    {
        sent.push_back(std::string(leave ? "leave " : "move ") + at(event));
    }
    void sendMouseWheel(const EngineMouseEvent& event, int deltaX, int deltaY) override
    {
        sent.push_back("wheel " + at(event) + " " + std::to_string(deltaX) + "," + std::to_string(deltaY));
    }
    void sendCaptureLost() override { sent.push_back("capture lost"); }

private:
    // The part common to the lines: x, y and the flags in decimal. Shift with the left button held
    // reads 18, which is 2 + 16.
    static std::string at(const EngineMouseEvent& event)
    {
        return std::to_string(event.x) + "," + std::to_string(event.y) + " " + std::to_string(event.modifiers);
    }
};

// Follows one pointer over a page that covers (100, 50) to (900, 650) of the view. A press inside
// makes the page the receiver of its release, wherever that happens, until the release arrives or
// capture is lost.
TEST(PageInput, APageThatSawThePressGetsTheReleaseBeyondItsEdge)
{
    RecordingSink sink;
    // The geometry comes through a function, not as a value. The sink is declared first and so
    // outlives the pointer that sends to it.
    PagePointer pointer([] { return page({100, 50}, 2); }, sink);

    // A release the page never saw pressed, and a press outside the page, reach nobody.
    EXPECT_FALSE(pointer.click({300, 250}, Qt::LeftButton, true, 1, Qt::NoModifier, Qt::NoButton));
    // (50, 20) lies left of and above the page's corner at (100, 50).
    EXPECT_FALSE(pointer.click({50, 20}, Qt::LeftButton, false, 1, Qt::NoModifier, Qt::LeftButton));
    EXPECT_FALSE(pointer.anyPressed());
    // The point is on the page, but the back button is not passed on: the answer is false and no
    // line for it appears in the expected list.
    EXPECT_FALSE(pointer.click({300, 250}, Qt::BackButton, false, 1, Qt::NoModifier, Qt::BackButton));

    EXPECT_TRUE(pointer.click({300, 250}, Qt::LeftButton, false, 1, Qt::ShiftModifier, Qt::LeftButton));
    EXPECT_TRUE(pointer.anyPressed());
    // Off the page with the button still held: the page hears a leave, at ((20 - 100) / 2, (10 -
    // 50) / 2) = (-40, -20), with flag 16 for the left button.
    pointer.move({20, 10}, Qt::NoModifier, Qt::LeftButton);
    // The same spot as the move, outside the page, and still delivered, because the page saw the
    // press.
    EXPECT_TRUE(pointer.click({20, 10}, Qt::LeftButton, true, 1, Qt::NoModifier, Qt::NoButton));
    EXPECT_FALSE(pointer.anyPressed());
    // The right button, pressed twice over: a double click, then capture goes.
    EXPECT_TRUE(pointer.click({302, 252}, Qt::RightButton, false, 2, Qt::NoModifier, Qt::RightButton));
    // Forgets the pressed button, which is why the release after it, though on the page, is
    // answered with false and not sent.
    pointer.captureLost();
    EXPECT_FALSE(pointer.click({302, 252}, Qt::RightButton, true, 1, Qt::NoModifier, Qt::NoButton));
    pointer.wheel({300, 250}, {0, -120}, Qt::NoModifier, Qt::NoButton);
    // A wheel turn beside the page is dropped; only the one before it appears below.
    pointer.wheel({20, 10}, {0, -120}, Qt::NoModifier, Qt::NoButton);
    // The leave carries the exit point in page pixels even though it is outside: (1200 - 100) / 2
    // = 550 and (10 - 50) / 2 = -20.
    pointer.exited({1200, 10}, Qt::NoModifier, Qt::NoButton);

    const std::vector<std::string> expected {
        "down 0 100,100 18 x1",
        "leave -40,-20 16",
        "up 0 -40,-20 0 x1",
        "down 2 101,101 64 x2",
        "capture lost",
        "wheel 100,100 0 0,-120",
        "leave 550,-20 0",
    };
    EXPECT_EQ(sink.sent, expected);
}

// One pointer shared by several pages: the page that had it must hear a leave, in its own pixels,
// when the pointer goes to another page or away.
TEST(PageInput, MovingBetweenTwoPagesOfAPlenixLeavesTheFirstBeforeTheMove)
{
    RecordingSink first;
    RecordingSink second;
    // Page 1 has its body at (0, 0), page 2 at (500, 0); page 3 has no engine browser.
    PlenixPointer pointer(
        [](std::uint64_t pageID, QPointF point) -> std::optional<QPoint> {
            if (pageID == 3)
                return std::nullopt;
            // The same view point differs for each page: (510, 10) is (510, 10) for page 1 and
            // (10, 10) for page 2.
            const double originX = pageID == 1 ? 0 : 500;
            return QPoint(int(point.x() - originX), int(point.y()));
        },
        [&](std::uint64_t pageID) -> PageInputSink* { return pageID == 1 ? &first
                                                          : pageID == 2  ? &second
                                                                         : nullptr; });

    pointer.move(1, {10, 10}, 0);
    pointer.move(1, {20, 10}, 0);
    pointer.move(2, {510, 10}, 0);
    EXPECT_EQ(pointer.pointerPageID(), 2u);
    // Page 3 has neither a pixel nor a sink, so nobody hears the move; page 2 still gets its
    // leave, at 900 - 500 = 400.
    pointer.move(3, {900, 10}, 0);
    // Page 2 already heard its leave, so coming back to page 1 must not send it a second one.
    pointer.move(1, {30, 10}, 0);
    pointer.leave({30, 900}, 0);
    // Zero stands for no page holding the pointer.
    EXPECT_EQ(pointer.pointerPageID(), 0u);

    EXPECT_EQ(first.sent,
        (std::vector<std::string> {"move 10,10 0", "move 20,10 0", "leave 510,10 0", "move 30,10 0",
            "leave 30,900 0"}));
    EXPECT_EQ(second.sent, (std::vector<std::string> {"move 10,10 0", "leave 400,10 0"}));
}

} // namespace
} // namespace plenix::engine::devhost::testing
