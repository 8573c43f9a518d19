// Where focus goes back after a panel, and Escape during a composition, with real widgets in
// real windows, synthetic input-method events and a bridge that records what it is asked.

#include "app/commandbar/panel/CommandBarFocusOrigin.h"

#include "app/uikit/ChromeFieldComposition.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace plenix::commandbar {
namespace {

// Takes the place of the bridge that create and restore are handed. A test sets the public fields
// to choose what the getters answer, then reads restored and plenixFocused to see which way
// restore went. No method here moves focus, so when restore goes through the bridge,
// window.focusWidget() stays on the widget focused before.
class FakeBridge final : public CommandBarFocusBridge {
public:
    QWidget* hostView() const override { return host; }
    std::uint64_t selectedFrame() const override { return frame; }
    std::uint64_t keyboardPage() const override { return page; }
    // The page argument is ignored: one generation answers for every page, so a test plays a
    // navigation by changing that single field.
    std::uint64_t documentGenerationForPage(std::uint64_t) const override { return generation; }
    // Records the pair without checking it against the current generation, so a test sees exactly
    // which document restore asked for.
    void restoreKeyboardPage(std::uint64_t p, std::uint64_t g) override { restored.emplace_back(p, g); }
    bool pageInputFocused() const override { return false; }
    void focusPlenix() override { ++plenixFocused; }

    QWidget* host = nullptr;
    std::uint64_t frame = 0;
    std::uint64_t page = 0;
    std::uint64_t generation = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> restored;
    int plenixFocused = 0;
};

// Counts the Escape presses that reach a widget.
class EscapeCounter final : public QObject {
public:
    // Of the filters on one object, Qt runs the last installed first. A counter made after
    // observeComposition therefore sees Escape before any filter already on the widget, and a
    // count that stays put means the key was stopped before it got this far.
    explicit EscapeCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ++count;
        // Returning false lets the event travel on, so counting does not change what the widget
        // does with the key.
        return false;
    }
};

class FocusOrigin : public ::testing::Test {
protected:
    // Builds one window with three places for focus: page inside host, and field and other beside
    // host. Moving the two fields apart keeps them from overlapping. The window must be shown and
    // active before a test can rely on focus.
    void SetUp() override
    {
        window.resize(400, 300);
        host = new QWidget(&window);
        host->setFocusPolicy(Qt::StrongFocus);
        page = new QLineEdit(host);
        field = new QLineEdit(&window);
        field->move(0, 200);
        other = new QLineEdit(&window);
        other->move(200, 200);
        // Only field is tracked for compositions, so the tests compose there and not in page or
        // other.
        uikit::trackFieldComposition(field);
        bridge.host = host;
        activate(&window);
    }
    // Activation is answered by the window system later, hence the wait. ASSERT_TRUE returns only
    // from this helper: a failure is recorded, but the calling test runs on.
    static void activate(QWidget* target)
    {
        target->show();
        target->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target));
    }
    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        // Asks the widget's own window for its focus widget, not the application, so the check
        // concerns this window alone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->window()->focusWidget() == widget; }, 2000));
    }
    // Sends preedit text without a commit string, so the characters stay marked and field->text()
    // does not change.
    static void compose(QWidget* editor, const QString& preedit)
    {
        QInputMethodEvent event(preedit, {});
        QCoreApplication::sendEvent(editor, &event);
    }

    // Owns its children through Qt's parent links, so the fixture deletes none of the raw pointers
    // below. A test may still delete one early, because a destroyed child removes itself from its
    // parent.
    QWidget window;
    QWidget* host = nullptr;
    QLineEdit* page = nullptr;
    QLineEdit* field = nullptr;
    QLineEdit* other = nullptr;
    FakeBridge bridge;
    // Passing this same value to restore means that nothing changed. Another default-built
    // identity is expected to count as a different one.
    const library::PlenixIdentity plenix;
};

// Walks one field through the cases in order, with reached.count running on: it stays 0 for the
// Escape that ends the composition, becomes 1 for the plain Escape after it, stays 1 for the
// keypad one and becomes 2 after endEditing.
TEST_F(FocusOrigin, EscapeWhileComposingOnlyEndsTheComposition)
{
    focus(field);
    const auto origin = CommandBarFocusOrigin::create(&window, plenix, bridge);
    origin->observeComposition();
    EscapeCounter reached(field);
    EXPECT_FALSE(origin->hasMarkedText());
    compose(field, QStringLiteral("にほ"));
    EXPECT_TRUE(origin->hasMarkedText());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(reached.count, 0);
    EXPECT_FALSE(origin->hasMarkedText());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(reached.count, 1);
    // The keypad flag is no modifier the user holds.
    compose(field, QStringLiteral("に"));
    QTest::keyClick(field, Qt::Key_Escape, Qt::KeypadModifier);
    EXPECT_EQ(reached.count, 1);

    // Once editing ends nothing is watched.
    origin->endEditing();
    compose(field, QStringLiteral("に"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(reached.count, 2);
}

// Each Escape here is sent while field has marked text, yet each must reach its target, because
// one condition for swallowing it is missing.
TEST_F(FocusOrigin, EscapeWithAModifierInAnotherWindowOrAnInactiveOnePasses)
{
    focus(field);
    const auto origin = CommandBarFocusOrigin::create(&window, plenix, bridge);
    origin->observeComposition();
    EscapeCounter reached(field);
    int expected = 0;
    // Composes anew in each round, so that the modifier is the only reason for the key to pass.
    // The four rounds bring the count to 4.
    for (const auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        compose(field, QStringLiteral("に"));
        QTest::keyClick(field, Qt::Key_Escape, modifier);
        EXPECT_EQ(reached.count, ++expected) << modifier;
    }

    QWidget second;
    auto* elsewhere = new QLineEdit(&second);
    EscapeCounter reachedElsewhere(elsewhere);
    compose(field, QStringLiteral("に"));
    QTest::keyClick(elsewhere, Qt::Key_Escape);
    EXPECT_EQ(reachedElsewhere.count, 1);

    activate(&second);
    // The composition in field is still open, so the inactive window alone must let this Escape
    // through as the fifth.
    ASSERT_FALSE(window.isActiveWindow());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(reached.count, ++expected);
}

TEST_F(FocusOrigin, TheFieldGetsItsSelectionBackClampedToItsText)
{
    // The recorded selection is start 6, length 5. With the 9 characters of "hello wor" only 3
    // remain after position 6. With the 4 of "hell" the start itself drops to 4 and the length to
    // 0.
    const struct {
        QString now;
        int location, length;
    } cases[] = {
        {"hello world", 6, 5},
        {"hello wor", 6, 3},
        {"hell", 4, 0},
    };
    for (const auto& c : cases) {
        field->setText("hello world");
        focus(field);
        field->setSelection(6, 5);
        const auto origin = CommandBarFocusOrigin::create(&window, plenix, bridge);
        ASSERT_EQ(origin->selection(), (CommandBarFocusOrigin::Selection {6, 5}));
        focus(other);
        field->setText(c.now);
        origin->restore(plenix, bridge);
        EXPECT_EQ(window.focusWidget(), field);
        // QLineEdit::selectionStart returns -1 when nothing is selected, so the cursor position
        // stands for the location of an empty selection.
        const int location = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
        EXPECT_EQ(std::pair(location, field->selectionLength()), std::pair(c.location, c.length))
            << c.now.toStdString();
    }
    EXPECT_EQ(bridge.plenixFocused, 0);
}

TEST_F(FocusOrigin, AChangedPlenixFocusesThePlenix)
{
    focus(field);
    const auto origin = CommandBarFocusOrigin::create(&window, plenix, bridge);
    focus(other);
    origin->restore(library::PlenixIdentity {}, bridge);
    EXPECT_EQ(bridge.plenixFocused, 1);
    EXPECT_EQ(window.focusWidget(), other);
    // No current plenix at all counts as a changed one, so the same fallback runs again.
    origin->restore(std::nullopt, bridge);
    EXPECT_EQ(bridge.plenixFocused, 2);
}

TEST_F(FocusOrigin, APageGetsTheKeyboardBackOnlyForItsOwnDocument)
{
    bridge.page = 7;
    bridge.generation = 3;
    focus(page);
    const auto origin = CommandBarFocusOrigin::create(&window, plenix, bridge);
    ASSERT_EQ(origin->document(), (CommandBarFocusOrigin::Document {7, 3}));
    bridge.generation = 4; // the page navigated meanwhile; the bridge refuses the old one
    focus(other);
    origin->restore(plenix, bridge);
    // The generation passed on is the 3 recorded at creation, not the current 4. Sending the
    // current one would give the keyboard to a document that never had it.
    EXPECT_EQ(bridge.restored, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{7, 3}}));
    EXPECT_EQ(bridge.plenixFocused, 0);
    EXPECT_EQ(window.focusWidget(), other) << "nothing else is focused in its place";
}

// One bridge serves all the steps, so plenixFocused accumulates: 1 after the changed frame, 2
// after the hidden field, 3 after the deleted one.
TEST_F(FocusOrigin, AGoneHiddenOrMovedOnTargetFallsBackToThePlenix)
{
    // The plenix view itself, and the selected frame changed meanwhile.
    bridge.frame = 5;
    focus(host);
    auto origin = CommandBarFocusOrigin::create(&window, plenix, bridge);
    bridge.frame = 6;
    focus(other);
    origin->restore(plenix, bridge);
    EXPECT_EQ(bridge.plenixFocused, 1);
    // With the recorded frame selected again the same origin succeeds, which shows that restore
    // compares at the time of the call and that a failed restore does not use the origin up.
    bridge.frame = 5;
    origin->restore(plenix, bridge);
    EXPECT_EQ(window.focusWidget(), host);
    EXPECT_EQ(bridge.plenixFocused, 1);

    focus(field);
    origin = CommandBarFocusOrigin::create(&window, plenix, bridge);
    focus(other);
    field->hide();
    origin->restore(plenix, bridge);
    EXPECT_EQ(bridge.plenixFocused, 2);

    field->show();
    focus(field);
    origin = CommandBarFocusOrigin::create(&window, plenix, bridge);
    focus(other);
    // The origin outlives its target here, so it has to notice the deletion and not follow a stale
    // pointer.
    delete field;
    field = nullptr;
    origin->restore(plenix, bridge);
    EXPECT_EQ(bridge.plenixFocused, 3);

    // No window left: nothing happens.
    origin = CommandBarFocusOrigin::create(nullptr, plenix, bridge);
    origin->restore(plenix, bridge);
    EXPECT_EQ(bridge.plenixFocused, 3);
}

} // namespace
} // namespace plenix::commandbar
