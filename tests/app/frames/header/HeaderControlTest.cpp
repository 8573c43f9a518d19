// The header controls' names, state record and hit targets.
#include "app/frames/header/HeaderButton.h"
#include "app/frames/header/HeaderControl.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <unordered_set>

namespace plenix::frames {
namespace {

using Tool = HeaderControl::Tool;

// The first number is the plenix, the second the frame: the button test further down expects the
// same target spelled as "3.17" in an object name.
const FrameTarget F {3, 17};
const FrameTarget G {4, 17}; // differs from F in its plenix alone

// Two controls are the same only when kind, tool, plenix and frame agree. Each row checks equality
// and the hash together, because an unordered container needs equal values to hash alike.
TEST(HeaderControlTest, ControlsDifferByCaseToolPlenixAndFrame)
{
    struct Case {
        const char* name;
        HeaderControl a, b;
        bool equal;
    };
    for (const Case& c : {Case {"back vs forward", HeaderControl::toolControl(Tool::back, F),
                              HeaderControl::toolControl(Tool::forward, F), false},
             Case {"copy vs identity", HeaderControl::copyURL(F), HeaderControl::identity(F), false},
             Case {"copy of another plenix", HeaderControl::copyURL(F), HeaderControl::copyURL(G), false},
             Case {"same focus", HeaderControl::toolControl(Tool::focus, F), HeaderControl::toolControl(Tool::focus, F),
                 true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        const std::hash<HeaderControl> hash;
        // This asks more than std::hash promises: unequal controls could legally share a hash. If
        // a change to the hash makes one of these fixed pairs collide, this line fails although
        // sets and maps would still work.
        EXPECT_EQ(hash(c.a) == hash(c.b), c.equal);
    }
    // Three inserts leave two entries: the second copyURL(F) equals the first and is dropped,
    // while copyURL(G) stays because its plenix is 4 instead of 3.
    std::unordered_set<HeaderControl> set {HeaderControl::copyURL(F), HeaderControl::copyURL(G),
        HeaderControl::copyURL(F)};
    EXPECT_EQ(set.size(), 2u);
    // Two empty optionals compare equal and an empty one differs from one that holds a control, so
    // code may compare hover or press slots directly without testing them for a value first.
    EXPECT_TRUE(std::optional<HeaderControl>() == std::optional<HeaderControl>());
    EXPECT_FALSE(std::optional<HeaderControl>() == std::optional(HeaderControl::copyURL(F)));
}

TEST(HeaderControlTest, BitsAndPressedState)
{
    // Each control owns one bit, so a set of controls fits in one word. The seven add up to 1 + 2
    // + 4 + 8 + 16 + 32 + 64 = 127, the 0x7f used below as the mask with all of them enabled.
    const std::array<std::pair<HeaderControl, std::uint32_t>, 7> bits {{{HeaderControl::copyURL(F), 1},
        {HeaderControl::identity(F), 2}, {HeaderControl::toolControl(Tool::back, F), 4},
        {HeaderControl::toolControl(Tool::forward, F), 8}, {HeaderControl::toolControl(Tool::load, F), 16},
        {HeaderControl::toolControl(Tool::actions, F), 32}, {HeaderControl::toolControl(Tool::focus, F), 64}}};
    for (const auto& [control, bit] : bits)
        EXPECT_EQ(control.bit(), bit);
    // A true second argument adds bit 32, which is the actions control's, whatever is pressed.
    // With copy URL pressed as well the result is 32 + 1 = 33; with neither it is 0.
    EXPECT_EQ(HeaderPresentation::pressedBits(std::nullopt, true), 32u);
    EXPECT_EQ(HeaderPresentation::pressedBits(HeaderControl::copyURL(F), true), 33u);
    EXPECT_EQ(HeaderPresentation::pressedBits(std::nullopt, false), 0u);
    // No control maps to no bits, so an empty slot can be combined into a mask without a special
    // case.
    EXPECT_EQ(headerBit(std::nullopt), 0u);
}

// The record is checked byte by byte because its layout is the contract: three 32-bit words at
// offsets 0, 4 and 8, then eight single-byte flags at offsets 12 to 19. Reordering or widening a
// field breaks this test even when the values stay right.
TEST(HeaderControlTest, StateRecordBytes)
{
    struct Case {
        WebFrameDetail detail;
        // The expected bytes 13 and 14. They are steps of one scale: overview sets neither,
        // identity sets the first, full sets both.
        std::uint8_t detailed, full;
    };
    for (const Case& c : {Case {WebFrameDetail::overview, 0, 0}, Case {WebFrameDetail::identity, 1, 0},
             Case {WebFrameDetail::full, 1, 1}}) {
        HeaderPresentation p;
        p.arrangement = {c.detail, true, false};
        p.revealed = true;
        p.loading = true;
        p.acceptsInput = true;
        // The three masks get different values, so two swapped words would show: 0x7f for all
        // seven controls, 4 for back, and 33 for actions plus copy URL.
        p.enabled = 0x7f;
        p.hovered = 4;
        p.pressed = 33;
        const HeaderControlState state = headerControlState(p);
        std::array<std::uint8_t, 20> bytes;
        // Copying the bytes out avoids reading the record through a pointer of another type. The
        // words are then compared in the machine's own byte order.
        std::memcpy(bytes.data(), &state, bytes.size());
        std::uint32_t words[3];
        std::memcpy(words, bytes.data(), sizeof words);
        EXPECT_EQ(words[0], 0x7fu);
        EXPECT_EQ(words[1], 4u);
        EXPECT_EQ(words[2], 33u);
        // Only the second and third flags depend on the row; the other six stay the same because
        // the rest of the presentation is fixed.
        const std::array<std::uint8_t, 8> flags {1, c.detailed, c.full, 1, 0, 1, 1, 0};
        for (std::size_t i = 0; i < flags.size(); ++i)
            EXPECT_EQ(bytes[12 + i], flags[i]) << "byte " << 12 + i;
    }
}

TEST(HeaderControlTest, VisibleRegionsFollowTheExposedFrameInsideTheHeader)
{
    const QRectF header(0, 0, 300, 36);
    const QRectF control(200, 2, 32, 32);
    struct Case {
        const char* name;
        std::vector<QRectF> exposed;
        bool offered, acceptsInput;
        std::vector<QRectF> regions;
    };
    // The control covers x 200 to 232 and y 2 to 34. A region is what remains of it after cutting
    // it to the exposed rectangles and the header: exposed up to x 216, it keeps 216 - 200 = 16
    // points of width. A frame exposed from y 100 down leaves nothing of it. Either flag being
    // false gives an empty list, even when the control is in full view.
    for (const Case& c : {
             Case {"uncovered", {QRectF(0, 0, 300, 400)}, true, true, {QRectF(200, 2, 32, 32)}},
             // Another frame covers x 216 onwards: only the left half takes hits.
             Case {"half covered", {QRectF(0, 0, 216, 400)}, true, true, {QRectF(200, 2, 16, 32)}},
             Case {"wholly covered", {QRectF(0, 100, 300, 300)}, true, true, {}},
             // Exposed beyond the header's width does not count.
             Case {"outside the header", {QRectF(300, 0, 100, 40)}, true, true, {}},
             Case {"no input", {QRectF(0, 0, 300, 400)}, true, false, {}},
             Case {"not offered", {QRectF(0, 0, 300, 400)}, false, true, {}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visibleRegions(control, header, c.exposed, c.offered, c.acceptsInput), c.regions);
    }
}

TEST(HeaderControlTest, SpaceActivatesOnlyAUsableFocusedControlWithoutPageInput)
{
    struct Case {
        const char* name;
        // The flags in order: it has an activation, it fits, it is enabled, it has the keyboard
        // focus, the page holds the input. The first four must be true and the last false.
        SpaceActivation c;
        bool activates;
    };
    // Each refusing row differs from the usable row in a single flag, so a failure names the
    // condition that was lost.
    for (const Case& c : {Case {"usable", {true, true, true, true, false}, true},
             Case {"page holds input", {true, true, true, true, true}, false},
             Case {"disabled", {true, true, false, true, false}, false},
             Case {"does not fit", {true, false, true, true, false}, false},
             Case {"not the keyboard focus", {true, true, true, false, false}, false},
             Case {"no activation (actions menu)", {false, true, true, true, false}, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spaceActivates(c.c), c.activates);
    }
}

TEST(HeaderControlTest, ALateLeaveKeepsTheOtherControl)
{
    const HeaderControl back = HeaderControl::toolControl(Tool::back, F);
    const HeaderControl forward = HeaderControl::toolControl(Tool::forward, F);
    std::optional<HeaderControl> slot;
    // One slot is shared by several controls, and the enter of the next can arrive before the
    // leave of the last. Entering overwrites the slot without a check.
    enterControl(slot, back);
    enterControl(slot, forward);
    // The slot already holds forward, so the leave of back must not touch it. Clearing without
    // this comparison would lose the hover while the pointer is still on a control.
    leaveControl(slot, back);
    EXPECT_EQ(slot, forward);
    leaveControl(slot, forward);
    EXPECT_EQ(slot, std::nullopt);
}

// The recipe on a real widget: identifier, shape, keyboard and hover reporting.
TEST(HeaderButtonTest, TheRecipeMasksNamesAndReports)
{
    // The header is declared before the buttons it parents, so the buttons are destroyed first and
    // take themselves off its child list. Declared after them, it would try to delete objects that
    // live on the stack.
    QWidget header;
    header.resize(300, 36);
    // The buttons write through pointers to these slots, so the slots have to outlive them.
    std::optional<HeaderControl> hovered, pressed;
    std::optional<FrameTarget> hoveredActions;
    bool pageInput = false;
    int activations = 0;
    const HeaderControl actions = HeaderControl::toolControl(Tool::actions, F);
    const HeaderControl load = HeaderControl::toolControl(Tool::load, F);
    HeaderButtonContext context;
    context.hovered = &hovered;
    context.pressed = &pressed;
    context.hoveredActions = &hoveredActions;
    // Focus comes from this callback and not from Qt's focus widget, so the test needs no active
    // window. It names the reload control throughout.
    context.keyboardFocus = [&] { return std::optional(load); };
    context.pageInputFocused = [&] { return pageInput; };
    context.revealed = true;

    HeaderButtonSpec spec;
    spec.control = load;
    spec.bounds = QRectF(200, 2, 32, 32);
    spec.headerBounds = QRectF(0, 0, 300, 36);
    spec.exposed = {QRectF(0, 0, 216, 400)};
    spec.name = QStringLiteral("Reload");
    spec.identifierPrefix = QStringLiteral("webpage.reload");
    spec.activate = [&] { ++activations; };
    HeaderButton button(spec, context, &header);
    EXPECT_EQ(button.objectName(), QStringLiteral("webpage.reload.3.17"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Reload"));
    // The mask is in the button's own coordinates. Exposure ends at x 216 and the button starts at
    // 200, so its left 16 points remain, at full height.
    EXPECT_EQ(button.mask().boundingRect(), QRect(0, 0, 16, 32));

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&button, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(activations, 1);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&button, &release);
    EXPECT_EQ(activations, 1) << "space acts on key press only";
    pageInput = true;
    QKeyEvent passed(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&button, &passed);
    // A key event starts out accepted, so a press the button does not use has to be ignored
    // explicitly. Only then does Qt offer it to the parent widget.
    EXPECT_FALSE(passed.isAccepted());
    EXPECT_EQ(activations, 1);

    spec.control = actions;
    // An actions button carries no activation of its own. The same spec is changed and used again,
    // and the hover check below relies on the first button still reporting the reload control.
    spec.activate = nullptr;
    spec.identifierPrefix = QStringLiteral("webpage.actions");
    HeaderButton menu(spec, context, &header);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&menu, &enter);
    // Entering the actions control fills two slots: the general hover and the frame whose actions
    // are hovered.
    EXPECT_EQ(hoveredActions, F);
    EXPECT_EQ(hovered, actions);
    // The reload control is entered before the menu's leave arrives: it keeps the hover.
    QEnterEvent enterLoad(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&button, &enterLoad);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&menu, &leave);
    // The late leave clears hoveredActions, which belongs to the menu, but leaves the general
    // hover to the control entered since.
    EXPECT_EQ(hovered, load);
    EXPECT_EQ(hoveredActions, std::nullopt);

    // Child widgets made before their parent is shown appear with it, so the menu needs no show()
    // of its own.
    header.show();
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&menu);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->state().invisible);
    spec.fits = false;
    HeaderButton unfit(spec, context, &header);
    // The header is already visible, so this new child has to be shown explicitly. Without that it
    // would be invisible anyway and the next check would prove nothing about fitting.
    unfit.show();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&unfit)->state().invisible) << "not announced unless it fits";
    EXPECT_FALSE(unfit.isEnabled());
    // Restored so that the last button differs by its refusal of input alone.
    spec.fits = true;

    spec.acceptsInput = false;
    HeaderButton blind(spec, context, &header);
    // Without input the button has no hit regions and lets mouse events through to what lies
    // beneath it.
    EXPECT_TRUE(blind.regions().empty());
    EXPECT_TRUE(blind.testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace plenix::frames
