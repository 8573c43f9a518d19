// The command bar host over a real window: the panel's size, how it answers while opening, and
// the keys of its input with their guards.

#include "app/commandbar/panel/CommandBarHost.h"

#include "PanelFakes.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTextField.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace plenix::commandbar::testing {
namespace {

using Phase = BrowserPanelPresentation::Phase;

// Each side loses 16 points, 8 per edge, and is then limited. 700 × 900 gives 684 × 884, cut to a
// height of 450. 1000 × 300 gives 984 × 284, cut to a width of 720. 60 × 80 gives 44 × 64, raised
// to a height of 104. For 10 × 10 the width would be -6 and becomes 0.
TEST(CommandBarHostGeometry, ThePanelKeepsEightPointsFromEachEdgeUpToItsLargestAndNeverLowerThanItsBars)
{
    struct Row {
        QSize window;
        QSize panel;
    };
    for (const Row& row : {Row {{700, 900}, {684, 450}}, Row {{1000, 300}, {720, 284}}, Row {{60, 80}, {44, 104}},
             Row {{10, 10}, {0, 104}}}) {
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(row.window.width()).arg(row.window.height()).toStdString());
        EXPECT_EQ(CommandBarHost::panelSize(row.window), row.panel);
    }
}

themes::ResolvedTheme lightTheme()
{
    const themes::ThemeInput input = themes::ThemePreset::defaultPlenixPreference().input(themes::ThemeMode::light,
        themes::ThemeContrast::normal, themes::ThemeTransparency::standard);
    return *themes::ThemeResolver::resolve(input);
}

// Puts a real host over the presentation that PanelFixture opens, and turns the host's callbacks
// into counters and a list of submitted intents that the tests compare.
class Host : public PanelFixture {
protected:
    // The presentation has to be open first, since the host is built on it. The scroll callback
    // and the announcer's listener are set before show, so they are in place for whatever showing
    // the host starts.
    void mount(const BrowserPanelPresentation::Invocation& invocation)
    {
        open(invocation);
        made = std::make_unique<CommandBarHost>(
            *presentation, lightTheme(), false, [this] { ++dismissed; },
            [this](const CommandBarIntent& intent, std::int64_t) { submitted.push_back(intent); }, &window);
        made->setGeometry(window.rect());
        made->setScrollTo([this](const CommandBarResult::ID&) { ++scrolled; });
        made->announcer().setListening([] { return true; });
        made->show();
    }
    // Makes the panel visible directly instead of waiting for the host to do it, then focuses the
    // input so that keys can be sent to it.
    void reveal()
    {
        presentation->reveal(false);
        ASSERT_EQ(presentation->phase(), Phase::visible);
        focus(made->input()->lineEdit());
    }
    // Sends a key to the input; whether the input took it.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // A new event counts as accepted. Clearing the flag first makes isAccepted tell whether a
        // receiver really took the key.
        event.setAccepted(false);
        QCoreApplication::sendEvent(made->input()->lineEdit(), &event);
        return event.isAccepted();
    }

    // The host also has window as its Qt parent. Members of this class are destroyed before those
    // of PanelFixture, so the host leaves the window first and is not deleted twice.
    std::unique_ptr<CommandBarHost> made;
    int dismissed = 0;
    int scrolled = 0;
    std::vector<CommandBarIntent> submitted;
};

// Follows one panel through opening, visible and closing. Opacity and hits are checked apart
// because they disagree while opening: the panel shows at opacity 0 but already takes clicks.
TEST_F(Host, WhileOpeningThePanelIsInvisibleButTakesClicks)
{
    mount(newTab);
    ASSERT_EQ(presentation->phase(), Phase::opening);
    EXPECT_EQ(made->shownOpacity(), 0);
    EXPECT_TRUE(made->takesHits());
    EXPECT_DOUBLE_EQ(made->shownScale(), CommandBarHost::closedScale);
    EXPECT_EQ(made->panel()->objectName(), "commandBar.panel");
    EXPECT_EQ(made->panel()->accessibleName(), "Command bar");
    EXPECT_EQ(made->input()->lineEdit()->objectName(), "commandBar.input");
    EXPECT_EQ(made->input()->configuration().placeholder, QStringLiteral("Search or enter URL…"));
    // The host reveals the panel once it is on screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return presentation->phase() == Phase::visible; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return made->shownOpacity() == 1; }, 2000));
    EXPECT_DOUBLE_EQ(made->shownScale(), 1);
    // Closing, the panel takes no more hits; the layer beside it still closes the bar.
    dismiss();
    EXPECT_FALSE(made->takesHits());
    // The point (2, 2) lies within the 8 points the panel keeps free at the edges, so the click
    // lands on the host beside it.
    QTest::mouseClick(made.get(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(Host, ArrowsMoveTheHighlightOnlyWithoutHeldModifiersAndStopQuietlyAtTheEnd)
{
    mount(BrowserPanelPresentation::Preview {});
    reveal();
    CommandBarSession& session = presentation->session();
    const auto first = session.highlighted();
    ASSERT_TRUE(first);
    EXPECT_FALSE(press(Qt::Key_Down, Qt::ShiftModifier)) << "Shift+Down goes on to the field";
    EXPECT_EQ(session.highlighted(), first);
    // The keypad flag comes with the key itself and is not a held modifier, so this press must
    // move the highlight as a plain Down does.
    EXPECT_TRUE(press(Qt::Key_Down, Qt::KeypadModifier));
    EXPECT_NE(session.highlighted(), first);
    EXPECT_EQ(scrolled, 1);
    EXPECT_EQ(made->announcer().announced().size(), 1u);
    // At the last row a further press is taken but neither scrolls nor speaks.
    for (std::size_t i = 0; i < session.list().rows.size(); ++i)
        press(Qt::Key_Down);
    // The counts are taken only once the end is reached, so the next press is measured alone.
    const int scrolls = scrolled;
    const std::size_t spoken = made->announcer().announced().size();
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(scrolled, scrolls);
    EXPECT_EQ(made->announcer().announced().size(), spoken);
}

TEST_F(Host, ReturnWithoutAHighlightedRowDoesNothing)
{
    mount(newTab);
    reveal();
    ASSERT_FALSE(presentation->session().highlighted());
    EXPECT_FALSE(made->enterButton()->isEnabled());
    EXPECT_EQ(made->enterButton()->text(), "Enter");
    // Whether the key was accepted is left open; only its effects matter, which are no submission
    // and no change of phase.
    press(Qt::Key_Return);
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(presentation->phase(), Phase::visible);
    // The empty recents say what will show there.
    EXPECT_TRUE(made->emptyState()->isVisible());
    EXPECT_EQ(made->emptyState()->text(), "Tabs you open and searches you submit appear here.");
}

// The test never calls observeComposition itself, so this also shows that opening the bar through
// the host is enough for the origin to watch the input.
TEST_F(Host, EscapeWhileComposingEndsOnlyTheCompositionAndTheNextEscapeCloses)
{
    mount(newTab);
    reveal();
    QInputMethodEvent composing(QStringLiteral("に"), {});
    QCoreApplication::sendEvent(made->input()->lineEdit(), &composing);
    // Without marked text the first Escape would close the bar at once and the test would prove
    // nothing about compositions.
    ASSERT_TRUE(presentation->origin()->hasMarkedText());
    QTest::keyClick(made->input()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(dismissed, 0);
    EXPECT_FALSE(presentation->origin()->hasMarkedText());
    QTest::keyClick(made->input()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace plenix::commandbar::testing
