/*
 * Tests tooltips from the inside out: where a bubble goes, how its label measures and paints, and
 * when it shows. Placement is plain arithmetic on rectangles and needs no widgets. In the last
 * part a trigger on the owner widget follows hover, keys, focus of the window and time, and
 * publishes an anchor; the host on the window turns that anchor into a bubble. Time there moves
 * only when a test advances the clock, so the limits can be checked to the millisecond.
 */
#include "app/uikit/ChromeClock.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/uikit/ViewEnvironment.h"
#include "UikitTestSupport.h"

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/qt/MainQueue.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

namespace plenix::uikit {
namespace {

using namespace std::chrono_literals;
using Format = ChromeTooltipLabel::Format;

// ---- placement

QSizeF fixedBubble(std::optional<double>)
{
    // Ignores the width it is offered, so the expected positions depend on the placement alone.
    return QSizeF(120, 24);
}

// The inset to the bounds is 8 and the gap to the anchor 6. In the first row the anchor's centre
// is 120, so the left edge is 120 - 60 = 60 and the top is 120 + 6 = 126. In the second, below
// would end at 796 + 24 = 820, past 800, so the bubble goes above at 770 - 6 - 24 = 740. At the
// right edge it stops at 1000 - 8 - 120 = 872.
TEST(UikitTooltipPlacement, placesBesideTheAnchorInsideTheBounds)
{
    const struct {
        const char* name;
        QRectF anchor;
        QPointF expected;
    } rows[] = {
        {"below, centred", {100, 100, 40, 20}, {60, 126}},
        {"no room below: above", {500, 770, 40, 20}, {460, 740}},
        {"left edge keeps the inset", {0, 100, 20, 20}, {8, 126}},
        {"right edge keeps the inset", {980, 100, 20, 20}, {872, 126}},
    };
    const ChromeTooltipPlacement::Subview subviews[] = {fixedBubble};
    for (const auto& row : rows) {
        const auto placed = ChromeTooltipPlacement {row.anchor, 8, 6}.placeSubviews(QRectF(0, 0, 1000, 800), subviews);
        ASSERT_TRUE(placed) << row.name;
        EXPECT_EQ(placed->topLeft(), row.expected) << row.name;
        EXPECT_EQ(placed->size(), QSizeF(120, 24)) << row.name;
    }
}

// The offer is the host width less 8 on both sides, at most 320 and at least 0. So 336 still gives
// the full 320, 100 gives 84, and 10 gives 0 instead of -6.
TEST(UikitTooltipPlacement, offersTheWidthLeftInsideTheInsetUpTo320)
{
    const struct {
        double hostWidth;
        double offered;
    } rows[] = {{1000, 320}, {336, 320}, {100, 84}, {16, 0}, {10, 0}};
    for (const auto& row : rows) {
        std::optional<double> offered;
        const ChromeTooltipPlacement::Subview subviews[] = {[&](std::optional<double> width) {
            offered = width;
            return QSizeF(50, 20);
        }};
        ChromeTooltipPlacement {{10, 10, 10, 10}, 8, 6}.placeSubviews(QRectF(0, 0, row.hostWidth, 800), subviews);
        // Still empty if the placement did not ask the bubble for its size.
        ASSERT_TRUE(offered) << row.hostWidth;
        EXPECT_EQ(*offered, row.offered) << row.hostWidth;
    }
}

TEST(UikitTooltipPlacement, edgeCases)
{
    const ChromeTooltipPlacement placement {{100, 100, 40, 20}, 8, 6};
    // Too tall for either side: the top edge sits at the inset and may cover the anchor.
    const ChromeTooltipPlacement::Subview tall[] = {[](std::optional<double>) { return QSizeF(120, 500); }};
    EXPECT_EQ(placement.placeSubviews(QRectF(0, 0, 1000, 300), tall)->topLeft(), QPointF(60, 8));
    // A bubble wider than a narrow host keeps its right edge at the inset.
    const ChromeTooltipPlacement::Subview wide[] = {fixedBubble};
    const ChromeTooltipPlacement corner {{10, 10, 10, 10}, 8, 6};
    // The right edge stays at 100 - 8 = 92, and 92 - 120 = -28 puts the left edge outside the
    // host.
    EXPECT_EQ(corner.placeSubviews(QRectF(0, 0, 100, 800), wide)->left(), -28);
    // Bounds away from the origin offset the result.
    EXPECT_EQ(placement.placeSubviews(QRectF(5, 7, 1000, 800), wide)->topLeft(), QPointF(65, 133));

    // With no bubble to place there is no result; with several, only the first is measured and
    // placed, and the second is not even asked.
    EXPECT_FALSE(placement.placeSubviews(QRectF(0, 0, 1000, 800), {}));
    int secondAsked = 0;
    const ChromeTooltipPlacement::Subview two[] = {fixedBubble, [&](std::optional<double>) {
                                                       ++secondAsked;
                                                       return QSizeF(1, 1);
                                                   }};
    EXPECT_EQ(placement.placeSubviews(QRectF(0, 0, 1000, 800), two)->size(), QSizeF(120, 24));
    EXPECT_EQ(secondAsked, 0);

    // A dimension without a proposal falls back to 10; a proposed one is taken as it is.
    EXPECT_EQ(ChromeTooltipPlacement::sizeThatFits(std::nullopt, std::nullopt), QSizeF(10, 10));
    EXPECT_EQ(ChromeTooltipPlacement::sizeThatFits(300, std::nullopt), QSizeF(300, 10));
}

// ---- label

themes::ResolvedTheme tooltipTheme()
{
    themes::ResolvedTheme theme = testing::presetTheme(themes::ThemeMode::dark);
    // The values fill the tooltip roles by position, so their order has to follow the declaration
    // of the members.
    theme.tooltip = {
        {0.12, 0.12, 0.13, 0.92},
        {1, 1, 1, 0.08},
        {1, 1, 1, 0},
        {0.96, 0.96, 0.97, 1},
        {1, 1, 1, 0.14},
        {0, 0, 0, 0.18},
        {0, 0, 0, 0.30},
    };
    return theme;
}

// Leaves the last two members empty; tests that need an icon or an action set them by name
// afterwards.
ChromeTooltipLabel::Content labelContent(QString text, ChromeTooltipSize size, Format format)
{
    return {std::move(text), size, tooltipTheme(), format, {}, {}};
}

TEST(UikitTooltipLabel, oneLineBubblesTakeTheMinimumRowHeight)
{
    testing::testApplication();
    // The size sets the row height, 24 or 32, and the format sets only the corner radius.
    const struct {
        ChromeTooltipSize size;
        Format format;
        double height;
        double radius;
    } rows[] = {
        {ChromeTooltipSize::small, Format::message, 24, 6},
        {ChromeTooltipSize::regular, Format::message, 32, 10},
        {ChromeTooltipSize::small, Format::capsule, 24, 12},
        {ChromeTooltipSize::regular, Format::capsule, 32, 16},
    };
    for (const auto& row : rows) {
        const ChromeTooltipLabel label(labelContent(QStringLiteral("Reload"), row.size, row.format));
        const QSizeF ideal = label.bubbleSizeThatFits(std::nullopt);
        EXPECT_EQ(ideal.height(), row.height);
        EXPECT_EQ(ChromeTooltipLabel::cornerRadius(row.size, row.format), row.radius);
        // A capsule's radius is half its one-line height: semicircular ends.
        if (row.format == Format::capsule) {
            // 12 is half of 24 and 16 half of 32. A change to a row height therefore needs the
            // capsule radius changed with it.
            EXPECT_EQ(row.radius * 2, row.height);
        }
        // Offered more than it needs, the bubble stays as wide as its text.
        EXPECT_EQ(label.bubbleSizeThatFits(320), ideal);
    }
}

// The sixty words are far too long for six lines of 320, so the message must be cut. The capsule
// gets the same text and the same offer but keeps to a single line.
TEST(UikitTooltipLabel, longTextWrapsToSixLinesAndEndsInAnEllipsis)
{
    testing::testApplication();
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    text = text.trimmed();

    ChromeTooltipLabel message(labelContent(text, ChromeTooltipSize::small, Format::message));
    const QSizeF size = message.bubbleSizeThatFits(320);
    EXPECT_LE(size.width(), 320);
    EXPECT_GT(size.height(), 24);
    // The lines are laid out for a given bubble rectangle, so it is set before they are read.
    message.setBubbleGeometry(QRectF(QPointF(0, 0), size));
    const QStringList lines = message.shownLines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    EXPECT_FALSE(lines.front().endsWith(QChar(0x2026)));
    // Six lines of the tooltip font with 2 of extra spacing between them, plus the paddings.
    const QFontMetricsF metrics(*ChromeTooltipLabel::metrics(ChromeTooltipSize::small).font);
    // The first line counts with its font height, and the five after it with the line spacing plus
    // 2. The 8 is the upper and lower padding together, and the tolerance of 1 leaves room for
    // rounding.
    EXPECT_NEAR(size.height(), std::ceil(metrics.height() + 5 * (metrics.lineSpacing() + 2)) + 8, 1);

    ChromeTooltipLabel capsule(labelContent(text, ChromeTooltipSize::small, Format::capsule));
    const QSizeF pill = capsule.bubbleSizeThatFits(320);
    EXPECT_EQ(pill.height(), 24);
    capsule.setBubbleGeometry(QRectF(QPointF(0, 0), pill));
    ASSERT_EQ(capsule.shownLines().size(), 1);
    EXPECT_TRUE(capsule.shownLines().front().endsWith(QChar(0x2026)));

    // Offered no limit, the label is as wide as its text on one line.
    ChromeTooltipLabel unlimited(labelContent(text, ChromeTooltipSize::small, Format::message));
    // With no width limit nothing wraps, so even this text stays at the one-line height of 24.
    EXPECT_GT(unlimited.bubbleSizeThatFits(std::nullopt).width(), 1000);
    EXPECT_EQ(unlimited.bubbleSizeThatFits(std::nullopt).height(), 24);
}

TEST(UikitTooltipLabel, iconIsTintedWithTheTextColourInItsSquare)
{
    testing::testApplication();
    // Red does not occur in the tooltip theme, so an icon painted without the tint would show.
    QPixmap red(40, 40);
    red.fill(Qt::red);
    for (const auto& [size, side, spacing] :
        {std::tuple {ChromeTooltipSize::small, 16.0, 8.0}, std::tuple {ChromeTooltipSize::regular, 20.0, 10.0}}) {
        auto content = labelContent(QStringLiteral("Private"), size, Format::capsule);
        // Measured before the icon is set, as the base for the comparison. The icon may add only
        // its side and the spacing, 16 + 8 = 24 for small and 20 + 10 = 30 for regular, and no
        // height.
        const QSizeF plain = ChromeTooltipLabel(content).bubbleSizeThatFits(std::nullopt);
        content.leadingIcon = QIcon(red);
        ChromeTooltipLabel label(content);
        const QSizeF withIcon = label.bubbleSizeThatFits(std::nullopt);
        EXPECT_EQ(withIcon.width(), plain.width() + side + spacing);
        EXPECT_EQ(withIcon.height(), plain.height());
        label.setBubbleGeometry(QRectF(QPointF(0, 0), withIcon));
        const QImage image = label.grab().toImage();
        const QRectF bubble = label.bubbleRect();
        // The icon starts after the left padding, so its middle is half a side further on. The
        // label is larger than the bubble it draws, which is why the position is taken from
        // bubbleRect().
        const QPointF iconCentre(bubble.left() + ChromeTooltipLabel::metrics(size).horizontalPadding + side / 2,
            bubble.center().y());
        EXPECT_EQ(image.pixelColor(iconCentre.toPoint()).rgb(), toQColor(tooltipTheme().tooltip.text).rgb());
    }
}

// Linux has no blur of what lies behind a widget, so the material is left out either way.
TEST(UikitFloatingSurface, looksTheSameWithOrWithoutReducedTransparency)
{
    testing::testApplication();
    themes::ResolvedTheme clear = testing::presetTheme();
    clear.tooltip = {}; // every tooltip role clear: only the material can show
    // Paints the surface on a clear image, so whatever alpha is found there comes from the surface
    // itself.
    const auto paint = [&](bool reduceTransparency) {
        QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ChromeFloatingSurface {clear, 6, reduceTransparency}.paint(painter, QRectF(10, 10, 40, 20));
        // The painter has to let go of the image before it is returned.
        painter.end();
        return image;
    };
    // The middle of the surface, which spans 10 to 50 across and 10 to 30 down.
    EXPECT_EQ(qAlpha(paint(true).pixel(30, 20)), 0);
    EXPECT_EQ(paint(false), paint(true));
    // The shadows reach past the surface, by at most the extent.
    const QMarginsF extent = ChromeFloatingSurface::shadowExtent();
    EXPECT_GE(extent.bottom(), 10);
    // The shadow falls downwards, so the margin for it is larger below than above.
    EXPECT_GT(extent.bottom(), extent.top());
}

// Presses Space in several ways and counts the actions, then moves the focus away, then disables
// the action on the same label. The button must survive setContent(), as the test goes on using
// the pointer it got first.
TEST(UikitTooltipLabel, actionButtonPerformsOnSpaceDownAndReportsFocus)
{
    testing::testApplication();
    QWidget window;
    int performed = 0;
    std::vector<bool> focus;
    auto content = labelContent(QStringLiteral("Page closed"), ChromeTooltipSize::regular, Format::message);
    content.leadingIcon = QIcon();
    content.action = ChromeTooltipLabel::Action {QStringLiteral("Undo"), true, [&](bool f) { focus.push_back(f); },
        [&] { ++performed; }};
    auto* label = new ChromeTooltipLabel(content, &window);
    // Gives the focus somewhere to go, so that losing it can be reported.
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    other->move(0, 100);
    window.show();
    window.activateWindow();
    // Focus changes reach a widget only in the active window, so the test cannot go on without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QPushButton* button = label->actionButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Undo"));
    // The text leaves room for the button beside it.
    EXPECT_GT(label->bubbleSizeThatFits(std::nullopt).width(), button->sizeHint().width() + 10 + 20);

    button->setFocus();
    QTest::keyPress(button, Qt::Key_Space);
    // There is no release between the two presses, so both can count only if the button acts on
    // the press itself.
    QTest::keyPress(button, Qt::Key_Space, Qt::NoModifier, -1); // not a repeat: a second press
    // The last argument marks an automatic repeat, as from a held key. Neither this nor the
    // release that follows may perform the action, so the count is 2.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(button, &repeat);
    QTest::keyRelease(button, Qt::Key_Space);
    EXPECT_EQ(performed, 2);
    other->setFocus();
    EXPECT_EQ(focus, (std::vector<bool> {true, false}));

    // Disabled: dimmed, no focus, no perform.
    content.action->enabled = false;
    // Content is handed over anew; changing the local copy alone has no effect on the label.
    label->setContent(content);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(performed, 2);
}

// ---- trigger and host

class TooltipTriggerTest : public testing::KitWindowTest {
protected:
    // The owner has the same rectangle as the first placement row, so its bubble belongs at the
    // same place. The host has to be on the window for a bubble to appear at all.
    void SetUp() override
    {
        window.resize(1000, 800);
        setBrowserTheme(&window, tooltipTheme());
        host = ChromeTooltipHost::apply(&window);
        owner = new QWidget(&window);
        owner->setGeometry(100, 100, 40, 20);
        trigger = chromeTooltip(owner, QStringLiteral("Reload"), QStringLiteral("island.reload"), true,
            ChromeTooltipSize::small);
        KitWindowTest::SetUp();
    }

    // Sends the event directly, so the tests do not depend on where the real pointer is.
    static void leave(QWidget* widget)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &event);
    }

    void advance(platform::Duration by) { clock.advance(by); }

    // Gives an empty string both for no bubble and for a bubble without text; tests that care
    // about the difference look at the host.
    QString shownText() const
    {
        const ChromeTooltipLabel* bubble = host->bubble();
        return bubble != nullptr ? bubble->content().text : QString();
    }

    ChromeTooltipHost* host = nullptr;
    // Owned by the window. A test that deletes it sets the pointer to null.
    QWidget* owner = nullptr;
    ChromeTooltipTrigger* trigger = nullptr;
};

// Steps to one millisecond before each limit and then over it: 650 ms until the bubble shows and 6
// s until it goes. A minute more of hovering brings nothing; only leaving and entering again
// starts a new round.
TEST_F(TooltipTriggerTest, showsAfterTheDelayForSixSecondsOncePerHover)
{
    hover(owner);
    EXPECT_EQ(trigger->request(), QStringLiteral("Reload"));
    advance(649ms);
    EXPECT_FALSE(trigger->isVisible());
    EXPECT_EQ(host->bubble(), nullptr);
    advance(1ms);
    EXPECT_TRUE(trigger->isVisible());
    ASSERT_NE(host->bubble(), nullptr);
    EXPECT_EQ(host->bubble()->objectName(), QStringLiteral("tooltip.island.reload"));
    // Otherwise a bubble under the pointer could take the hover from what lies beneath it.
    EXPECT_TRUE(host->bubble()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Placed below the owner, centred on it, 6 below its bottom edge.
    const QRectF bubble = host->bubble()->geometry().marginsRemoved(host->bubble()->contentsMargins());
    // The owner ends at 100 + 20, and the gap adds 6. Its centre is 100 + 40 / 2 = 120. The
    // label's margins were taken off first, as they are not part of the visible bubble.
    EXPECT_EQ(bubble.top(), 126);
    EXPECT_NEAR(bubble.center().x(), 120, 1);

    advance(5999ms);
    EXPECT_TRUE(trigger->isVisible());
    advance(1ms);
    EXPECT_FALSE(trigger->isVisible());
    EXPECT_EQ(host->bubble(), nullptr);
    advance(60s);
    EXPECT_FALSE(trigger->isVisible());

    leave(owner);
    hover(owner);
    advance(650ms);
    EXPECT_TRUE(trigger->isVisible());
}

TEST_F(TooltipTriggerTest, leavingCancelsTheWaitAndHidesAtOnce)
{
    hover(owner);
    advance(400ms);
    leave(owner);
    // Much longer than the rest of the wait, so a timer left running would show here.
    advance(10s);
    EXPECT_FALSE(trigger->isVisible());

    hover(owner);
    advance(650ms);
    ASSERT_TRUE(trigger->isVisible());
    leave(owner);
    EXPECT_FALSE(trigger->isVisible());
    EXPECT_EQ(host->bubble(), nullptr);
    hover(owner);
    // The 400 ms waited before do not count; each hover needs its full 650 ms.
    advance(649ms);
    EXPECT_FALSE(trigger->isVisible());
    advance(1ms);
    EXPECT_TRUE(trigger->isVisible());
}

TEST_F(TooltipTriggerTest, escapeDismissesForTheHoverAndStillReachesTheParent)
{
    // Records key presses at the window, to show that the trigger acts on Escape without keeping
    // it from the parent.
    testing::EventRecorder parentKeys(&window, QEvent::KeyPress);
    owner->setFocusPolicy(Qt::StrongFocus);
    owner->setFocus();
    hover(owner);
    advance(650ms);
    ASSERT_TRUE(trigger->isVisible());
    QTest::keyPress(owner, Qt::Key_Escape);
    EXPECT_FALSE(trigger->isVisible());
    EXPECT_TRUE(trigger->isDismissed());
    EXPECT_EQ(parentKeys.count(), 1);
    // Neither time nor a new text brings it back during this hover.
    trigger->update(QStringLiteral("Reload page"), QStringLiteral("island.reload"), true, ChromeTooltipSize::small);
    advance(10s);
    EXPECT_FALSE(trigger->isVisible());

    // Escape during the wait: no bubble for that hover.
    leave(owner);
    hover(owner);
    advance(300ms);
    QTest::keyPress(owner, Qt::Key_Escape);
    advance(10s);
    EXPECT_FALSE(trigger->isVisible());
    leave(owner);
    // Leaving ends the dismissal, so the next hover starts fresh.
    EXPECT_FALSE(trigger->isDismissed());
}

// Each change that affects the request, be it the text, the caller's switch or the enabled state,
// hides the bubble at once and starts a new wait. The pointer stays on the owner throughout, so no
// new hover is needed.
TEST_F(TooltipTriggerTest, requestChangesRestartTheWait)
{
    hover(owner);
    advance(650ms);
    ASSERT_EQ(shownText(), QStringLiteral("Reload"));

    // A new text hides at once and shows 0.65 s later, for 6 s.
    trigger->update(QStringLiteral("Stop"), QStringLiteral("island.reload"), true, ChromeTooltipSize::small);
    EXPECT_FALSE(trigger->isVisible());
    advance(650ms);
    EXPECT_EQ(shownText(), QStringLiteral("Stop"));
    // The 6 s count from when the new text shows; what the old bubble had left plays no part.
    advance(5999ms);
    EXPECT_TRUE(trigger->isVisible());

    // The caller's switch and Qt's enabled state.
    trigger->update(QStringLiteral("Stop"), QStringLiteral("island.reload"), false, ChromeTooltipSize::small);
    EXPECT_FALSE(trigger->isVisible());
    advance(10s);
    EXPECT_FALSE(trigger->isVisible());
    trigger->update(QStringLiteral("Stop"), QStringLiteral("island.reload"), true, ChromeTooltipSize::small);
    advance(650ms);
    ASSERT_TRUE(trigger->isVisible());
    // The disabled state reaches the owner from the window, and the trigger then has no request at
    // all, whatever update() was given last.
    window.setEnabled(false);
    EXPECT_FALSE(trigger->isVisible());
    EXPECT_FALSE(trigger->request());
    advance(10s);
    EXPECT_FALSE(trigger->isVisible());
    window.setEnabled(true);
    advance(650ms);
    EXPECT_TRUE(trigger->isVisible());
}

TEST_F(TooltipTriggerTest, anInactiveWindowHidesTheBubbleUntilItIsActiveAgain)
{
    hover(owner);
    advance(650ms);
    ASSERT_TRUE(trigger->isVisible());
    QWidget other;
    other.resize(200, 200);
    activate(&other);
    EXPECT_EQ(controlActiveState(owner), ControlActiveState::inactive);
    EXPECT_FALSE(trigger->isVisible());
    advance(10s);
    EXPECT_FALSE(trigger->isVisible());
    activate(&window);
    // The hover is still on, but coming back to the window costs the full delay again.
    advance(649ms);
    EXPECT_FALSE(trigger->isVisible());
    advance(1ms);
    EXPECT_TRUE(trigger->isVisible());

    // A subtree's own active state overrides the window's.
    setControlActiveState(&window, ControlActiveState::inactive);
    EXPECT_FALSE(trigger->isVisible());
    // `active` is enough for a tooltip; the window does not have to be `key`.
    setControlActiveState(&window, ControlActiveState::active);
    advance(650ms);
    EXPECT_TRUE(trigger->isVisible());
}

// An empty text is still a request: the trigger runs its delay and counts as visible, but
// publishes no anchor, so the host draws nothing. A missing text is no request, and the timing
// does not run either.
TEST_F(TooltipTriggerTest, emptyOrMissingTextShowsNoBubbleButRunsItsTiming)
{
    trigger->update(QString(), QStringLiteral("island.reload"), true, ChromeTooltipSize::small);
    hover(owner);
    EXPECT_EQ(trigger->request(), QString());
    advance(650ms);
    EXPECT_TRUE(trigger->isVisible());
    EXPECT_FALSE(trigger->anchor());
    EXPECT_EQ(host->bubble(), nullptr);

    trigger->update(std::nullopt, QStringLiteral("island.reload"), true, ChromeTooltipSize::small);
    EXPECT_FALSE(trigger->request());
    advance(650ms);
    EXPECT_FALSE(trigger->isVisible());
}

TEST_F(TooltipTriggerTest, laterSiblingWinsAndTheEarlierShowsWhenItStops)
{
    auto* later = new QWidget(&window);
    later->setGeometry(400, 100, 40, 20);
    later->show();
    auto* laterTrigger =
        chromeTooltip(later, QStringLiteral("Later"), QStringLiteral("later"), true, ChromeTooltipSize::regular);
    hover(owner);
    advance(100ms);
    // The owner gets no leave event, so both triggers stay hovered. After 100 + 650 ms both are
    // visible, and the host has to choose one.
    hover(later);
    advance(650ms);
    ASSERT_TRUE(trigger->isVisible());
    ASSERT_TRUE(laterTrigger->isVisible());
    EXPECT_EQ(shownText(), QStringLiteral("Later"));
    EXPECT_EQ(host->bubble()->content().size, ChromeTooltipSize::regular);
    // A sibling that publishes nothing never hides the other's bubble.
    leave(later);
    EXPECT_EQ(shownText(), QStringLiteral("Reload"));
    EXPECT_EQ(host->bubble()->objectName(), QStringLiteral("tooltip.island.reload"));
}

TEST_F(TooltipTriggerTest, theBubbleTakesTheHostsThemeOrShowsNone)
{
    // The owner's part of the content carries another theme; the host's wins.
    themes::ResolvedTheme other = tooltipTheme();
    other.tooltip.text = {1, 0, 0, 1};
    setBrowserTheme(owner, other);
    hover(owner);
    advance(650ms);
    ASSERT_NE(host->bubble(), nullptr);
    EXPECT_EQ(host->bubble()->foregroundColor(), toQColor(tooltipTheme().tooltip.text));

    setBrowserTheme(&window, std::nullopt);
    EXPECT_EQ(host->bubble(), nullptr);
    // Losing the theme removes only the drawing. The trigger does not know about it, and its
    // timing goes on.
    EXPECT_TRUE(trigger->isVisible());
}

TEST_F(TooltipTriggerTest, withoutAHostTheTimingRunsAndNothingIsDrawn)
{
    QWidget bare;
    // This window is not inside the fixture's, so it needs the clock set on itself for advance()
    // to reach its trigger.
    setChromeClock(&bare, ChromeClock {&timers, &platform::MainQueue::executor()});
    auto* lone = new QWidget(&bare);
    auto* loneTrigger =
        chromeTooltip(lone, QStringLiteral("Alone"), QStringLiteral("alone"), true, ChromeTooltipSize::small);
    activate(&bare);
    hover(lone);
    advance(650ms);
    EXPECT_TRUE(loneTrigger->isVisible());
    // The anchor is published whether or not a host is there to use it.
    EXPECT_TRUE(loneTrigger->anchor());
    EXPECT_EQ(ChromeTooltipHost::nearest(lone), nullptr);
    EXPECT_EQ(bare.findChild<ChromeTooltipLabel*>(), nullptr);
}

TEST_F(TooltipTriggerTest, hidingOrDestroyingTheOwnerTakesItsAnchor)
{
    hover(owner);
    advance(650ms);
    ASSERT_NE(host->bubble(), nullptr);
    owner->hide();
    EXPECT_EQ(host->bubble(), nullptr);
    owner->show();
    // Showing the owner again is not a hover, so a new enter event is sent.
    hover(owner);
    advance(650ms);
    ASSERT_NE(host->bubble(), nullptr);
    delete owner;
    owner = nullptr;
    EXPECT_EQ(host->bubble(), nullptr);
    // Runs past the bubble's 6 s, so a timer that still pointed to the deleted trigger would fire
    // here.
    advance(10s);
}

} // namespace
} // namespace plenix::uikit
