// The window's link destination on a fake clock: the 0.35 s dwell, which pill shows a link,
// when the Alt hint comes and goes, and where the hint is placed.

#include "app/host/WindowLinkDestination.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "AdapterFixture.h"

#include <chrono>
#include <map>
#include <set>
#include <string>

namespace plenix::host {
namespace {

using namespace std::chrono_literals;

// The fields from hovered to buttons stand for the outside world. The link destination reads them
// through the Readings callbacks, so a test sets a field first and then reports a change or sends
// an event.
class LinkDestination : public testing::AdapterFixture {
public:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        PlenixPageParts parts;
        adapter = PlenixChromiumPage::create(page, parts, false, nullptr);
        // A second page lets the tests check that reports from a page not owning the display are
        // ignored.
        other = PlenixChromiumPage::create(makePage(*context), parts, false, nullptr);
        WindowLinkDestination::Readings readings;
        readings.pointerOver = [this](const PlenixChromiumPage& at) -> std::optional<QPointF> {
            // Null means the pointer is not over that page; otherwise both pages report the same
            // point.
            return pointerOff.contains(&at) ? std::nullopt : std::optional<QPointF>(pointer);
        };
        readings.hoveredLink = [this](const PlenixChromiumPage& at) -> std::optional<std::string> {
            const auto found = hovered.find(&at);
            return found == hovered.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        readings.modifiers = [this] { return modifiers; };
        readings.buttons = [this] { return buttons; };
        // Timers run on the fake clock, so a dwell passes when a test calls clock.advance().
        links = WindowLinkDestination::make(uikit::ChromeClock {&timers, &mainQueue}, readings);
    }
    void TearDown() override
    {
        // Released before the pages and the base fixture, because its readings and reports refer
        // to them.
        links.reset();
        other.reset();
        AdapterFixture::TearDown();
    }

    // The page reports `address` under the pointer.
    void hover(const std::shared_ptr<PlenixChromiumPage>& at, const std::string& address, bool preview = false)
    {
        // Recorded before the report, because the link is read back through hoveredLink when the
        // dwell ends and must still match.
        hovered[at.get()] = address;
        links->changed(address, *at, preview);
    }
    // As Qt reports it, `before` holds the modifiers from before the key took effect: a press of
    // Alt comes with none, a release of Alt still with Alt. The modifiers field is left alone, so
    // what changes comes from the event.
    void modifierKey(QEvent::Type type, int key, Qt::KeyboardModifiers before)
    {
        QKeyEvent event(type, key, before);
        // The target widget is not handed to the link destination, which therefore has to notice
        // its events by watching the application.
        QCoreApplication::sendEvent(&target, &event);
    }
    std::string shown() const { return links->visible() ? links->visible()->address : "none"; }

    platform::FakeClock clock;
    platform::TimerService timers {clock};
    std::shared_ptr<PlenixChromiumPage> other;
    std::shared_ptr<WindowLinkDestination> links;
    std::map<const PlenixChromiumPage*, std::string> hovered;
    std::set<const PlenixChromiumPage*> pointerOff;
    QPointF pointer {200, 120};
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    Qt::MouseButtons buttons = Qt::NoButton;
    QWidget target;
};

TEST_F(LinkDestination, TheDwellShowsTheLinkStillUnderThePointerAfterItHasRested)
{
    hover(adapter, "http://a.test/one");
    clock.advance(300ms);
    hover(adapter, "http://a.test/two");
    // This is 600 ms after the first link but 300 ms after the second, so the 350 ms dwell has 50
    // ms left to run.
    clock.advance(300ms);
    EXPECT_EQ(shown(), "none") << "another link restarts the dwell";
    clock.advance(50ms);
    EXPECT_EQ(shown(), "http://a.test/two");

    // A page that does not own the display reporting no link changes nothing; the owner does.
    links->changed(std::nullopt, *other, false);
    EXPECT_EQ(shown(), "http://a.test/two");
    // An empty address means no link, as null does, and from the owning page it takes the pill
    // down without a dwell.
    links->changed(std::string(), *adapter, false);
    EXPECT_EQ(shown(), "none");

    // The link changed during the dwell, or the pointer left the page: nothing shows.
    hover(adapter, "http://a.test/three");
    // Changed without a report, so no new dwell starts. The running one ends, finds a different
    // link under the pointer and shows nothing.
    hovered[adapter.get()] = "http://a.test/four";
    clock.advance(350ms);
    EXPECT_EQ(shown(), "none");
    hover(adapter, "http://a.test/five");
    pointerOff.insert(adapter.get());
    clock.advance(350ms);
    EXPECT_EQ(shown(), "none");
    links->changed("http://a.test/six", *adapter, false);
    clock.advance(350ms);
    EXPECT_EQ(shown(), "none") << "no dwell starts without the pointer over the page";
}

TEST_F(LinkDestination, TheHintNeedsAltAloneOverAWebLinkOutsideThePreview)
{
    struct Case {
        const char* name;
        std::string address;
        bool preview;
        Qt::KeyboardModifiers held;
        bool pill;
        bool hint;
    };
    const std::string longest = "http://a.test/" + std::string(WindowLinkDestination::longestHintAddress - 14, 'x');
    // Shift or Ctrl beside Alt rules the hint out, while GroupSwitchModifier does not. The pill
    // appears in all these cases, since modifiers, scheme, length and preview decide about the
    // hint alone.
    const std::vector<Case> cases {
        {"Alt over a web link", "https://a.test/", false, Qt::AltModifier, true, true},
        {"Alt with Caps Lock", "http://a.test/", false, Qt::AltModifier | Qt::GroupSwitchModifier, true, true},
        {"Alt with Shift", "http://a.test/", false, Qt::AltModifier | Qt::ShiftModifier, true, false},
        {"Alt with Ctrl", "http://a.test/", false, Qt::AltModifier | Qt::ControlModifier, true, false},
        {"no Alt", "http://a.test/", false, Qt::NoModifier, true, false},
        {"a mail link", "mailto:ada@a.test", false, Qt::AltModifier, true, false},
        {"16,384 bytes", longest, false, Qt::AltModifier, true, true},
        {"16,385 bytes", longest + "y", false, Qt::AltModifier, true, false},
        {"a link in the preview", "http://a.test/", true, Qt::AltModifier, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share one address, so the display is cleared to make each case go through
        // a dwell of its own.
        links->dismiss();
        // No key event is sent here. The hint must come from the modifiers as read when the pill
        // appears, so they are set before the hover.
        modifiers = c.held;
        hover(adapter, c.address, c.preview);
        clock.advance(350ms);
        EXPECT_EQ(links->visible().has_value(), c.pill);
        if (links->visible()) {
            EXPECT_EQ(links->visible()->inPreview, c.preview);
        }
        EXPECT_EQ(links->optionHintPoint().has_value(), c.hint);
        // Watching for events depends on the link and not on the keys held: it also runs in the
        // case without Alt, so that a later press can bring the hint.
        EXPECT_EQ(links->monitoring(),
            !c.preview && c.address.starts_with("http")
                && c.address.size() <= WindowLinkDestination::longestHintAddress);
    }
}

TEST_F(LinkDestination, TheHintFollowsAltAndThePointerAndAPressHidesOnlyTheHint)
{
    hover(adapter, "http://a.test/");
    clock.advance(350ms);
    ASSERT_TRUE(links->monitoring());
    EXPECT_FALSE(links->optionHintPoint());

    // The pointer has not moved and the modifiers field still says none, so the key of this event
    // is what brings the hint.
    modifierKey(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    ASSERT_TRUE(links->optionHintPoint());
    EXPECT_EQ(*links->optionHintPoint(), pointer);

    // The event below carries the point (1, 1), so the hint can follow to (240, 130) only by
    // asking pointerOver again.
    pointer = QPointF(240, 130);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::AltModifier);
    QCoreApplication::sendEvent(&target, &move);
    EXPECT_EQ(links->optionHintPoint(), pointer) << "the hint follows the pointer";

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
        Qt::AltModifier);
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_FALSE(links->optionHintPoint()) << "a press hides the hint";
    EXPECT_EQ(shown(), "http://a.test/") << "and keeps the pill";

    // The press has already hidden the hint, and a second modifier must not bring it back.
    modifierKey(QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier);
    EXPECT_FALSE(links->optionHintPoint());
    // Alt and Shift less the released Shift leaves Alt alone, so the hint returns, even after the
    // mouse press that hid it.
    modifierKey(QEvent::KeyRelease, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(links->optionHintPoint());
    modifierKey(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(links->optionHintPoint());

    links->dismiss(*other);
    EXPECT_EQ(shown(), "http://a.test/") << "another page's dismissal leaves the display";
    links->dismiss(*adapter);
    EXPECT_EQ(shown(), "none");
    // Taking the pill down also ends the watching, so a later Alt press has nothing to show a hint
    // for.
    EXPECT_FALSE(links->monitoring());
}

TEST(LinkHintPlacement, TheHintSitsBelowThePointerInsideTheArea)
{
    struct Case {
        const char* name;
        QPointF pointer;
        QSizeF area;
        QRectF placed;
    };
    const QSizeF label(150, 24);
    // Below the pointer the label is centred and 22 down: 300 - 75 = 225 and 100 + 22 = 122. At y
    // 580 it would end at 626, past 600, so it goes above, ending 6 over the pointer. An 8 point
    // margin holds at the sides: the right edge gives 800 - 8 - 150 = 642, and an area 100 wide
    // narrows the label to 84.
    const std::vector<Case> cases {
        {"below, centred", QPointF(300, 100), QSizeF(800, 600), QRectF(225, 122, 150, 24)},
        {"above near the bottom", QPointF(300, 580), QSizeF(800, 600), QRectF(225, 550, 150, 24)},
        {"kept off the left edge", QPointF(10, 100), QSizeF(800, 600), QRectF(8, 122, 150, 24)},
        {"kept off the right edge", QPointF(795, 100), QSizeF(800, 600), QRectF(642, 122, 150, 24)},
        {"narrower than the label", QPointF(50, 100), QSizeF(100, 600), QRectF(8, 122, 84, 24)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowLinkDestination::hintPlacement(c.pointer, label, c.area), c.placed) << c.name;
}

} // namespace
} // namespace plenix::host
