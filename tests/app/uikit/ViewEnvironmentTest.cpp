/*
 * Checks that a theme or a reduce-motion flag set on one widget is read by the widgets below it,
 * and that a change event reaches those whose inherited value really differs afterwards. The
 * fixture builds a chain of four widgets with event recorders on the lowest two. A test sets or
 * resets values higher up, or moves widgets, and then compares what the grandchild reads with how
 * many events it received. Counts add up over a test, so steps that need a count of their own
 * clear the recorders first. The enabled state is checked alongside, with Qt's own event.
 */
#include "app/uikit/ViewEnvironment.h"

#include "UikitTestSupport.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace plenix::uikit {
namespace {

using testing::EventRecorder;

// Starts from the preset theme and replaces one colour, so two results differ in nothing but
// `red`. That lets the tests tell by plain equality which widget's theme was read.
themes::ResolvedTheme themeWithPrimary(double red)
{
    themes::ResolvedTheme theme = testing::presetTheme();
    theme.actionButton.primary = themes::SRGB {red, 0, 0, 1};
    return theme;
}

// A window with a parent, a child and a grandchild, each recording environment changes.
class UikitViewEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first QWidget is constructed, so this call
        // has to stay ahead of the widgets.
        testing::testApplication();
        root = std::make_unique<QWidget>();
        // Qt's parent ownership applies from here down: root deletes parent, parent deletes child,
        // and child deletes grandchild. The raw pointers own nothing.
        parent = new QWidget(root.get());
        child = new QWidget(parent);
        grandchild = new QWidget(child);
        childEvents = std::make_unique<EventRecorder>(child, EnvironmentChangeEvent::eventType());
        grandchildEvents = std::make_unique<EventRecorder>(grandchild, EnvironmentChangeEvent::eventType());
    }

    // Declared before the recorders, so it is destroyed after them and their widgets are still
    // alive while they go.
    std::unique_ptr<QWidget> root;
    QWidget* parent = nullptr;
    QWidget* child = nullptr;
    QWidget* grandchild = nullptr;
    std::unique_ptr<EventRecorder> childEvents;
    std::unique_ptr<EventRecorder> grandchildEvents;
};

TEST_F(UikitViewEnvironment, defaultsApplyWhereNothingIsSet)
{
    EXPECT_EQ(browserTheme(grandchild), std::nullopt);
    EXPECT_FALSE(chromeReduceMotion(grandchild));
    EXPECT_TRUE(isEnabled(grandchild));
    // A null widget reads the default as well, so a caller may ask before it has a widget.
    EXPECT_EQ(browserTheme(nullptr), std::nullopt);
}

TEST_F(UikitViewEnvironment, valueSetOnGrandparentReachesGrandchildAndSoDoesAChange)
{
    setBrowserTheme(parent, themeWithPrimary(0.25));
    EXPECT_EQ(browserTheme(grandchild), themeWithPrimary(0.25));
    EXPECT_EQ(grandchildEvents->count(), 1);
    // Values travel downwards only: root sits above the setter and still reads the default.
    EXPECT_EQ(browserTheme(root.get()), std::nullopt);

    setBrowserTheme(parent, themeWithPrimary(0.75));
    EXPECT_EQ(browserTheme(grandchild), themeWithPrimary(0.75));
    EXPECT_EQ(grandchildEvents->count(), 2);

    setChromeReduceMotion(parent, true);
    EXPECT_TRUE(chromeReduceMotion(grandchild));
    // The count covers all keys together: two theme changes and one motion change make 3.
    EXPECT_EQ(grandchildEvents->count(), 3);
}

TEST_F(UikitViewEnvironment, themeReadWithoutACopyIsTheStoredValue)
{
    EXPECT_EQ(browserThemeRef(grandchild), std::nullopt);
    EXPECT_EQ(browserThemeRef(nullptr), std::nullopt);

    setBrowserTheme(parent, themeWithPrimary(0.25));
    // Has to be a reference: a copy would have an address of its own and the comparison on the
    // next line would fail.
    const std::optional<themes::ResolvedTheme>& shown = browserThemeRef(grandchild);
    // Equal addresses show that the grandchild reads the very object stored for parent, not an
    // equal one.
    EXPECT_EQ(&shown, &browserThemeRef(parent));
    EXPECT_EQ(shown, themeWithPrimary(0.25));
    EXPECT_EQ(browserTheme(grandchild), shown);

    // An absent theme set here is a stored value and ends the search at child. Resetting removes
    // the entry instead, so the search climbs on to parent and finds 0.25 again.
    setBrowserTheme(child, std::nullopt);
    EXPECT_EQ(browserThemeRef(grandchild), std::nullopt);
    ViewEnvironment::resetValue<ResolvedThemeKey>(child);
    EXPECT_EQ(browserThemeRef(grandchild), themeWithPrimary(0.25));
}

TEST_F(UikitViewEnvironment, equalValueSendsNothing)
{
    setBrowserTheme(parent, themeWithPrimary(0.5));
    // Drops the event of the first set, so the zero below speaks for the two repeated values
    // alone.
    grandchildEvents->clear();
    setBrowserTheme(parent, themeWithPrimary(0.5));
    setChromeReduceMotion(parent, false); // equal to the default it already inherits
    EXPECT_EQ(grandchildEvents->count(), 0);
}

TEST_F(UikitViewEnvironment, nearestSetterWinsAndShieldsItsSubtree)
{
    setBrowserTheme(parent, themeWithPrimary(0.1));
    setBrowserTheme(child, themeWithPrimary(0.9));
    EXPECT_EQ(browserTheme(grandchild), themeWithPrimary(0.9));
    childEvents->clear();
    grandchildEvents->clear();

    // Parent goes from 0.1 to 0.2, but child's 0.9 hides both from the subtree. Neither child nor
    // grandchild sees a new value, so neither may be told of one.
    setBrowserTheme(parent, themeWithPrimary(0.2));
    EXPECT_EQ(browserTheme(grandchild), themeWithPrimary(0.9));
    EXPECT_EQ(childEvents->count(), 0);
    EXPECT_EQ(grandchildEvents->count(), 0);

    // Removing the child's own value lets the parent's through again.
    ViewEnvironment::resetValue<ResolvedThemeKey>(child);
    EXPECT_EQ(browserTheme(grandchild), themeWithPrimary(0.2));
    EXPECT_EQ(grandchildEvents->count(), 1);

    // An explicit absent theme is a value of its own.
    setBrowserTheme(child, std::nullopt);
    EXPECT_EQ(browserTheme(grandchild), std::nullopt);
    EXPECT_EQ(grandchildEvents->count(), 2);
}

TEST_F(UikitViewEnvironment, eventNamesTheKeyThatChanged)
{
    // Notes the key of each environment change that passes. The filter returns false so that the
    // event still goes on to the widget.
    struct KeyRecorder : QObject {
        std::vector<const char*> keys;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == EnvironmentChangeEvent::eventType())
                keys.push_back(static_cast<EnvironmentChangeEvent*>(event)->key());
            return false;
        }
    } recorder;
    grandchild->installEventFilter(&recorder);
    setChromeReduceMotion(root.get(), true);
    ASSERT_EQ(recorder.keys.size(), 1u);
    // Built anew from the recorded key, because the filter keeps the key and not the event that
    // was delivered.
    EnvironmentChangeEvent event(recorder.keys.front());
    EXPECT_TRUE(event.concerns<ChromeReduceMotionKey>());
    EXPECT_FALSE(event.concerns<ResolvedThemeKey>());
    // With a null key the event names no single value, and it still counts as concerning the
    // theme.
    EXPECT_TRUE(EnvironmentChangeEvent(nullptr).concerns<ResolvedThemeKey>());
}

TEST_F(UikitViewEnvironment, reparentingNotifiesOnlyWhenInheritedValuesChange)
{
    // While child hangs under one of these windows, that window owns it. The last step moves it
    // back below parent before the two locals are destroyed.
    auto otherRoot = std::make_unique<QWidget>();
    auto themedRoot = std::make_unique<QWidget>();
    setBrowserTheme(root.get(), themeWithPrimary(0.3));
    setBrowserTheme(themedRoot.get(), themeWithPrimary(0.3));
    childEvents->clear();
    grandchildEvents->clear();

    // The setter changes from root to themedRoot but the inherited theme is 0.3 before and after,
    // so the move goes unannounced.
    child->setParent(themedRoot.get());
    EXPECT_EQ(grandchildEvents->count(), 0);
    EXPECT_EQ(browserTheme(grandchild), themeWithPrimary(0.3));

    // Nothing is set above child here, so 0.3 turns into no theme and both recorded widgets get
    // one event.
    child->setParent(otherRoot.get());
    EXPECT_EQ(childEvents->count(), 1);
    EXPECT_EQ(grandchildEvents->count(), 1);
    EXPECT_EQ(browserTheme(grandchild), std::nullopt);

    child->setParent(parent);
    EXPECT_EQ(grandchildEvents->count(), 2);
    EXPECT_EQ(browserTheme(grandchild), themeWithPrimary(0.3));
}

TEST_F(UikitViewEnvironment, destroyedSetterLeavesNothingBehind)
{
    setChromeReduceMotion(parent, true);
    delete parent; // takes child and grandchild with it
    childEvents.reset();
    grandchildEvents.reset();
    EXPECT_FALSE(chromeReduceMotion(root.get()));
    // New widgets, some likely at the addresses just freed, inherit nothing stale.
    std::vector<std::unique_ptr<QWidget>> fresh;
    // All 32 stay alive in `fresh`, so no two share an address and together they cover more of the
    // freed memory than one widget could.
    for (int i = 0; i < 32; ++i) {
        fresh.push_back(std::make_unique<QWidget>(root.get()));
        EXPECT_FALSE(chromeReduceMotion(fresh.back().get()));
    }
}

TEST_F(UikitViewEnvironment, handlerDeletingWidgetsDuringNotificationIsSafe)
{
    auto* sibling = new QWidget(child);
    QPointer<QWidget> siblingGuard(sibling);
    // Deletes another widget of the same subtree from inside the notification, at a moment when
    // that widget may itself still be waiting for its event.
    struct Deleter : QObject {
        // A QPointer becomes null when its widget dies, so a second environment event finds no
        // victim and nothing is deleted twice.
        QPointer<QWidget> victim;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == EnvironmentChangeEvent::eventType() && victim)
                delete victim.data();
            return false;
        }
    } deleter;
    deleter.victim = sibling;
    child->installEventFilter(&deleter);
    setBrowserTheme(root.get(), themeWithPrimary(0.4));
    EXPECT_TRUE(siblingGuard.isNull());
    // The deletion must not cut the round short: grandchild still gets its event, and gets it
    // once.
    EXPECT_EQ(grandchildEvents->count(), 1);
}

TEST_F(UikitViewEnvironment, enabledStateIsQtsOwnAndFlowsDown)
{
    EventRecorder enabledChanges(grandchild, QEvent::EnabledChange);
    parent->setEnabled(false);
    EXPECT_FALSE(isEnabled(grandchild));
    EXPECT_EQ(enabledChanges.count(), 1);
    // A descendant cannot enable itself under a disabled ancestor.
    grandchild->setEnabled(true);
    // Qt keeps a widget disabled as long as an ancestor is. Enabling parent then enables
    // grandchild too, since it was not disabled by a call of its own.
    EXPECT_FALSE(isEnabled(grandchild));
    parent->setEnabled(true);
    EXPECT_TRUE(isEnabled(grandchild));
}

TEST_F(UikitViewEnvironment, systemDefaultChangeReachesWidgetsThatInheritIt)
{
    root->show();
    setAccessibilityReduceMotion(child, true);
    EXPECT_TRUE(accessibilityReduceMotion(grandchild));
    EventRecorder parentEvents(parent, EnvironmentChangeEvent::eventType());
    grandchildEvents->clear();
    // Carries no value; it announces that the default may read differently now. Parent has nothing
    // set on itself or above it, so it is told.
    ViewEnvironment::defaultChanged<AccessibilityReduceMotionKey>();
    EXPECT_EQ(parentEvents.count(), 1);
    // The child's own value shields the grandchild from the system's.
    EXPECT_EQ(grandchildEvents->count(), 0);
}

} // namespace
} // namespace plenix::uikit
