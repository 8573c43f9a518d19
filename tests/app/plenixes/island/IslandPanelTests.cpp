// The island's selector panel in a real window: the pill that grows into the panel on hover,
// the identity band with its emoji button, name field and delete button, the emoji picker under
// the button, the preview strip during a swipe and no island without a theme.

#include "app/plenixes/emoji/EmojiPicker.h"
#include "app/plenixes/sheets/PlenixCreationSheet.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/island/PlenixIsland.h"
#include "app/plenixes/island/PlenixIslandIdentity.h"
#include "app/plenixes/themes/picker/ThemePickerButton.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTextField.h"

#include "tests/app/library/session/SessionTesting.h"
#include "tests/app/uikit/UikitTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <set>

#include <gtest/gtest.h>

namespace plenix::island {
namespace {

// Puts a real island on a host widget, backed by a library session, a swipe and a theme
// presentation that tests change directly. The order of the members matters: the application
// exists before the first widget, and the island, declared last, is destroyed first, before the
// host, theme, swipe and motion it was given. Work queued on `main` runs when a test pumps it with
// runUntilIdle().
class IslandPanelTest : public ::testing::Test {
protected:
    // The second name is the library's own, which the island shows as "Home"; several tests rely
    // on it standing at index 1.
    void SetUp() override { build({"Work", "Untitled Plenix", "Trips"}); }

    // Fills the session with a catalogue of the given names, selects the first and shows a new
    // island for it. A test may call it again for another catalogue: session, host and swipe are
    // kept, but the island is replaced, so references into the old one are dead afterwards.
    void build(const std::vector<const char*>& names)
    {
        // The old island goes first, so it does not react while catalogue, handles and selection
        // are replaced one after another.
        island.reset();
        auto& session = *window.session;
        std::vector<library::PlenixRecord> catalogue;
        for (const char* name : names)
            catalogue.push_back(library::testing::plenix(name, "🌊"));
        session.setCatalog(windows.attach(window.session, catalogue));
        plenixes.clear();
        for (const library::PlenixRecord& record : catalogue) {
            // Handles are consecutive from 3 in catalogue order: three plenixes get 3, 4 and 5.
            // `plenixes` was cleared above, so each build starts at 3 again.
            const std::uint64_t handle = 3 + plenixes.size();
            session.plenixHandles().bind(record.id, handle);
            library::PlenixLibrarySessionTestAccess::residentScenes(session).admit(record.id);
            plenixes.push_back(record.id);
        }
        // Set once catalogue and handles are in place, and before the selection and the island
        // that depend on them.
        session.ready.set(true);
        session.selected.set(plenixes[0]);
        host.resize(400, 420);
        uikit::setBrowserTheme(&host, uikit::testing::presetTheme());
        // Reduced motion is passed as a function, not a value, so a test can change `reduceMotion`
        // after the island has been built.
        island = std::make_unique<PlenixIsland>(
            session, swipe, motion, [this] { return reduceMotion; }, &host, &theme);
        // The first plenix has no stored theme. The resolved result is delivered through `main`,
        // hence the run that follows.
        theme.select(plenixes[0], themes::StoredThemePreference {themes::StoredThemePreference::Missing {}}, false);
        main.runUntilIdle();
        island->setWindowWidth(400);
        // Expanded to 320 by 96, the island covers 40 to 360 across and 14 to 110 down, which fits
        // the host of 400 by 420 and leaves its lower right corner free for presses outside.
        island->move(40, 14);
        host.show();
        island->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // In the window the board holds focus, not the island's create button.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        main.runUntilIdle();
        QApplication::processEvents();
    }

    // Sends the event straight to the island instead of moving the pointer, so the result does not
    // depend on where the pointer is. sendEvent() delivers before it returns, and the state can be
    // checked at once.
    void hover(bool in)
    {
        QEvent event(in ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(island.get(), &event);
    }

    // Grabs the host rather than the island, because the pickers are children of the host and
    // would be missing otherwise.
    QImage grab() { return host.grab().toImage(); }

    // The application comes before the window.
    bool started = (uikit::testing::testApplication(), true);
    platform::ManualExecutor main;
    // Declared before `window`, which is given its address.
    library::RegularWindowLibrary windows {main};
    // Every symbol is in this window's catalogue.
    library::testing::Window window {&windows, {}, "/library/root",
        [](library::PlenixLibrarySessionParameters& parameters) {
        parameters.emojiCatalogue = [](std::string_view) { return true; };
                                     }};
    std::vector<PlenixIdentity> plenixes;
    // On by default, so a creation's sheet does not wait for an animation. The test of a cancelled
    // creation turns it off.
    bool reduceMotion = true;
    // Declared before `swipe`, which is constructed with it.
    PlenixSwipeSettleAnimation motion;
    PlenixSwipePresentation swipe {motion, uptime};
    // Resolves at once; the result arrives through `main`.
    themes::ThemePresentation theme {[](const themes::ThemeInput& input,
                                         themes::ThemePresentation::Completion completion) {
        completion(themes::ThemeResolver::resolve(input));
                                     },
        main};
    QWidget host;
    std::unique_ptr<PlenixIsland> island;
};

TEST_F(IslandPanelTest, ThePillGrowsIntoThePanelOnHoverAndShrinksBack)
{
    EXPECT_EQ(island->size(), QSize(131, 43));
    EXPECT_EQ(island->region(), (PlenixIslandWindowRegion {131, 43, 14}));
    EXPECT_EQ(island->accessibleName(), "Plenixes");
    EXPECT_EQ(island->objectName(), "plenix.island");
    uikit::ChromeButton* create = island->createButton();
    EXPECT_EQ(create->objectName(), "plenix.create");
    EXPECT_EQ(create->accessibleName(), "Create new plenix");
    // The library may create a plenix now.
    EXPECT_TRUE(create->isEnabled());
    // Collapsed the band is neither shown nor exposed; the strip sits 8 in from the pill's edge.
    EXPECT_FALSE(island->band()->isVisible());
    EXPECT_EQ(island->strip()->mapTo(island.get(), QPoint(0, 0)), QPoint(8, 0));
    EXPECT_EQ(create->mapTo(island.get(), QPoint(0, 0)), QPoint(99, 10));
    grab().save(PLENIX_ARTIFACTS_DIR "/island-panel-collapsed.png");

    hover(true);
    EXPECT_TRUE(island->state().isExpanded());
    // Size and region change at once, while the band comes in over time. Tests that need the
    // finished panel therefore wait for shownBand() to reach 1.
    EXPECT_EQ(island->size(), QSize(320, 96));
    EXPECT_EQ(island->region(), (PlenixIslandWindowRegion {320, 96, 14}));
    EXPECT_TRUE(plenix::testing::waitFor([&] { return island->shownBand() == 1; }, 3000));
    EXPECT_TRUE(island->band()->isVisible());
    // The width is the panel's 320 less a margin of 12 on both sides.
    EXPECT_EQ(island->identity()->size(), QSize(296, 49));
    EXPECT_EQ(island->band()->mapTo(island.get(), QPoint(0, 0)), QPoint(12, 39));
    EXPECT_TRUE(island->identity()->emojiButton()->isEnabled());
    grab().save(PLENIX_ARTIFACTS_DIR "/island-panel-expanded.png");

    hover(false);
    EXPECT_EQ(island->size(), QSize(131, 43));
    // On the way back, too, the size is checked at once and the band is waited for.
    EXPECT_TRUE(plenix::testing::waitFor([&] { return !island->band()->isVisible(); }, 3000));
    EXPECT_FALSE(island->identity()->emojiButton()->isEnabled());
}

// The names of the exposed controls under `node`, depth first.
void exposedControls(QAccessibleInterface* node, std::vector<QString>& names)
{
    // A null node ends the loop at once and adds no names.
    for (int index = 0; node && index < node->childCount(); ++index) {
        QAccessibleInterface* child = node->child(index);
        // Skips a hidden child together with everything below it, so controls inside the collapsed
        // band are not listed even if they do not report themselves as hidden.
        if (!child || child->state().invisible)
            continue;
        if (child->role() == QAccessible::Button || child->role() == QAccessible::EditableText)
            names.push_back(child->text(QAccessible::Name));
        // Goes on below a control that was just listed, so a button nested in another one would
        // show up as an extra name.
        exposedControls(child, names);
    }
}

TEST_F(IslandPanelTest, CollapsedAccessibilityListsTheStripAndTheCreateButtonOnly)
{
    std::vector<QString> names;
    exposedControls(QAccessible::queryAccessibleInterface(island.get()), names);
    // Compares the whole list, so an extra or repeated control fails as well as a missing one.
    // "Untitled Plenix" is listed under its shown name, "Home".
    EXPECT_EQ(names, (std::vector<QString> {"Work", "Home", "Trips", "Create new plenix"}));
    hover(true);
    names.clear();
    exposedControls(QAccessible::queryAccessibleInterface(island.get()), names);
    // Counts the names instead of comparing the list, as the expanded panel exposes more controls.
    // Exactly one means the button is neither hidden nor exposed twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("Change plenix emoji")), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("Delete plenix")), 1);
}

TEST_F(IslandPanelTest, WithoutAThemeOrPlenixesThereIsNoIslandAndNoRegion)
{
    // Taking the theme away, and giving it back below, has to reach the existing island
    // immediately; nothing is rebuilt or waited for.
    uikit::setBrowserTheme(&host, std::nullopt);
    EXPECT_EQ(island->region(), std::nullopt);
    EXPECT_EQ(island->size(), QSize(0, 0));
    uikit::setBrowserTheme(&host, uikit::testing::presetTheme());
    EXPECT_EQ(island->region(), (PlenixIslandWindowRegion {131, 43, 14}));
    // The theme is still set here, so the empty catalogue alone has to remove the region.
    window.session->setCatalog(windows.attach(window.session, {}));
    EXPECT_EQ(island->region(), std::nullopt);
}

TEST_F(IslandPanelTest, TheLiveRowHasTheDeleteButtonOnlyWithTwoOrMorePlenixes)
{
    hover(true);
    PlenixIslandIdentity& identity = *island->identity();
    EXPECT_EQ(identity.emojiButton()->objectName(), "plenix.identity.emoji");
    EXPECT_EQ(identity.emojiButton()->accessibleName(), "Change plenix emoji");
    EXPECT_EQ(identity.nameField()->configuration().identifier, "plenix.identity.name");
    EXPECT_EQ(identity.nameField()->text(), "Work");
    EXPECT_EQ(identity.deleteButton()->objectName(), "plenix.delete");
    EXPECT_TRUE(identity.deleteButton()->isVisible());
    // Three plenixes, one selected: it may be deleted.
    EXPECT_TRUE(identity.deleteButton()->isEnabled());

    // This destroys the island that `identity` refers to, so from here on the identity is fetched
    // from the new island.
    build({"Only"});
    hover(true);
    EXPECT_EQ(island->size(), QSize(320, 96));
    EXPECT_FALSE(island->identity()->deleteButton()->isVisible());
    EXPECT_TRUE(island->identity()->emojiButton()->isVisible());

    // No selection: the divider alone, the band still 49 tall.
    window.session->selected.set(std::nullopt);
    // Hiding the row must not change the height, or the panel around it would change size with the
    // selection.
    EXPECT_FALSE(island->identity()->emojiButton()->isVisible());
    EXPECT_EQ(island->identity()->height(), 49);
}

TEST_F(IslandPanelTest, TheSwipePreviewShowsAtMostThreeRowsAtTheSwipePosition)
{
    hover(true);
    // The swipe starts at index 1 of three although the first plenix is selected; the preview has
    // to follow the swipe, not the selection.
    swipe.begin(1, 3, 1);
    // Moving 74 to the left on a width of 296 is a quarter of a page, so the position goes from 1
    // to 1.25.
    swipe.move(-74, 296, 1.01);
    ASSERT_TRUE(swipe.showsPreview.peek());
    const auto& rows = island->identity()->previewRows();
    ASSERT_EQ(rows.size(), 3u);
    const double p = swipe.position.peek().value();
    EXPECT_DOUBLE_EQ(p, 1.25);
    for (std::size_t n = 0; n < 3; ++n)
        EXPECT_DOUBLE_EQ(rows[n].offset, 296 * (double(n) - p));
    // The library's own name shows as "Home".
    EXPECT_EQ(rows[1].name, "Home");
    EXPECT_FALSE(island->identity()->emojiButton()->isVisible());
    grab().save(PLENIX_ARTIFACTS_DIR "/island-panel-preview.png");
    // The preview replaces the live row, so ending the swipe has to bring the emoji button back.
    swipe.reset();
    EXPECT_TRUE(island->identity()->emojiButton()->isVisible());
}

TEST_F(IslandPanelTest, TheEmojiButtonTogglesThePickerAndAnOutsidePressClosesItWithoutReturningFocus)
{
    hover(true);
    PlenixIslandIdentity& identity = *island->identity();
    QTest::mouseClick(identity.emojiButton(), Qt::LeftButton);
    ASSERT_TRUE(island->state().emojiTarget.has_value());
    // The target is the plenix that was selected when the picker opened, which ties the choice to
    // that plenix.
    EXPECT_EQ(island->state().emojiTarget->id, plenixes[0]);
    emoji::EmojiPicker* picker = identity.picker();
    ASSERT_NE(picker, nullptr);
    // A child of the window, under the button.
    EXPECT_EQ(picker->parentWidget(), &host);
    EXPECT_FALSE(picker->isWindow());
    EXPECT_GT(picker->y(), identity.emojiButton()->mapTo(&host, QPoint(0, 0)).y());
    EXPECT_EQ(picker->configuration().selected, "🌊");
    EXPECT_TRUE(identity.emojiButton()->configuration().isPresented);
    // Waits for the band to be fully shown, so the picture does not catch it halfway.
    EXPECT_TRUE(plenix::testing::waitFor([&] { return island->shownBand() == 1; }, 3000));
    grab().save(PLENIX_ARTIFACTS_DIR "/island-panel-picker.png");

    QTest::mouseClick(identity.emojiButton(), Qt::LeftButton);
    // The state clears at once, but the widget goes away later, hence the separate wait.
    EXPECT_FALSE(island->state().emojiTarget.has_value());
    EXPECT_TRUE(plenix::testing::waitFor([&] { return identity.picker() == nullptr; }, 3000));

    QTest::mouseClick(identity.emojiButton(), Qt::LeftButton);
    ASSERT_NE(identity.picker(), nullptr);
    // A point near the host's lower right corner, well outside the island. The press has to close
    // the picker although it does not land on the emoji button.
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(390, 410));
    EXPECT_FALSE(island->state().emojiTarget.has_value());
    // The user has turned to something else, so focus must not be pulled back to the button.
    EXPECT_FALSE(island->state().returnsEmojiFocus);
}

TEST_F(IslandPanelTest, AStoredChoiceChangesTheEmojiAndAsksForFocusBack)
{
    hover(true);
    PlenixIslandIdentity& identity = *island->identity();
    QTest::mouseClick(identity.emojiButton(), Qt::LeftButton);
    emoji::EmojiPicker* picker = identity.picker();
    ASSERT_NE(picker, nullptr);
    QTest::keyClicks(picker->searchField()->lineEdit(), "wales");
    // Return takes the first result and stores it on the selected plenix, which is item 0 of the
    // navigation.
    QTest::keyClick(picker->searchField()->lineEdit(), Qt::Key_Return);
    const std::string wales = "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F";
    EXPECT_EQ(window.session->navigationItems().peek()[0].emoji, wales);
    // Asked for as soon as the choice is stored. The request is used up once the picker is gone,
    // which the checks below wait for.
    EXPECT_TRUE(island->state().returnsEmojiFocus);
    EXPECT_TRUE(plenix::testing::waitFor([&] { return identity.picker() == nullptr; }, 3000));
    EXPECT_FALSE(island->state().emojiTarget.has_value());
    // Focus is back on the button, and the request is spent.
    EXPECT_TRUE(identity.emojiButton()->hasFocus());
    EXPECT_FALSE(island->state().returnsEmojiFocus);
    // The session was checked above; this checks that the button was redrawn with the new symbol.
    auto* glyph = qobject_cast<uikit::ChromeEmoji*>(island->identity()->emojiButton()->label());
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->symbol().toStdString(), wales);
}

TEST_F(IslandPanelTest, ARefusedPendingRenameKeepsThePickerShut)
{
    hover(true);
    // The library refuses to rename a plenix it does not hold, so the draft stays and the picker does not open.
    island->state().renameDraft = PlenixRenameDraft {library::testing::plenix("Gone", "🌊").id, "Gone", "New"};
    QTest::mouseClick(island->identity()->emojiButton(), Qt::LeftButton);
    EXPECT_FALSE(island->state().emojiTarget.has_value());
    EXPECT_EQ(island->identity()->picker(), nullptr);
    EXPECT_TRUE(island->state().renameDraft.has_value());
}

} // namespace
} // namespace plenix::island

namespace plenix::island {
namespace {

TEST_F(IslandPanelTest, TheThemeButtonOpensTheSelectorWhosePickIsStoredOnTheSelectedPlenix)
{
    themes::ThemePickerButton* button = island->themeButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), "plenix.identity.theme");
    EXPECT_EQ(button->parentWidget(), island->identity()->themeSlot());
    EXPECT_EQ(button->accessibleName(), "Theme");
    // Collapsed the button is disabled; expanded it may change the selected plenix's theme.
    EXPECT_FALSE(button->isEnabled());
    hover(true);
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(island->state().themePicker.isPresented);
    themes::ThemeSelector* selector = button->selector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->parentWidget(), &host);
    EXPECT_TRUE(selector->isVisible());
    // The pointer leaving for the popover keeps the panel open.
    hover(false);
    EXPECT_TRUE(island->state().isExpanded());
    EXPECT_EQ(island->size(), QSize(320, 96));
    EXPECT_TRUE(plenix::testing::waitFor([&] { return island->shownBand() == 1; }, 3000));
    grab().save(PLENIX_ARTIFACTS_DIR "/island-panel-theme.png");

    themes::ThemeSwatch* carbon = selector->swatch("carbon");
    QTest::mouseClick(carbon, Qt::LeftButton, {}, carbon->rect().center());
    // The resolved theme is delivered through `main`; until that has run, committed() is still the
    // theme from before the click.
    main.runUntilIdle();
    const auto stored = window.session->selectedTheme.peek();
    // Asserted before std::get, which throws if the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<themes::StoredThemePreference::Valid>(stored.value));
    EXPECT_EQ(std::get<themes::StoredThemePreference::Valid>(stored.value).preference.preset, "carbon");
    EXPECT_EQ(theme.committed().preset, "carbon");
    EXPECT_TRUE(carbon->configuration().selected);

    // Another plenix shown closes the picker; the old plenix's save stores nothing any more.
    const auto saveOnFirst = button->picker().saveTheme;
    window.session->selected.set(plenixes[1]);
    EXPECT_FALSE(island->state().themePicker.isPresented);
    EXPECT_EQ(button->selector(), nullptr);
    const themes::ThemePreset& mist = themes::ThemePreset::all().back();
    // The late save has to report failure instead of writing the first plenix's pick to the one
    // now selected.
    EXPECT_FALSE(saveOnFirst(mist.applying(themes::ThemePreset::defaultPlenixPreference())));
}

} // namespace
} // namespace plenix::island

namespace plenix::island {
namespace {

// The command bar's theme command opens the picker from outside: the collapsed island expands
// with its selector shown, without the pointer; a second call while open changes nothing, and
// Escape in the selector closes it.
TEST_F(IslandPanelTest, PresentingThePickerFromOutsideExpandsTheIslandWithTheSelectorShown)
{
    EXPECT_FALSE(island->state().isExpanded());
    island->presentThemePicker();
    EXPECT_TRUE(island->state().themePicker.isPresented);
    // The picker was not opened from the theme button, so closing it must not move focus there.
    EXPECT_FALSE(island->state().themePicker.returnsFocus);
    EXPECT_TRUE(island->state().isExpanded());
    themes::ThemePickerButton* button = island->themeButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    themes::ThemeSelector* selector = button->selector();
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->isVisible());
    island->presentThemePicker();
    // The same pointer shows that the open selector was kept rather than closed and built again.
    EXPECT_EQ(button->selector(), selector);
    EXPECT_TRUE(plenix::testing::waitFor([&] { return island->shownBand() == 1; }, 3000));

    selector->setFocus();
    // Key events are sent to the selector itself, and it is removed later, so the test waits
    // before it reads the state.
    QTest::keyClick(selector, Qt::Key_Escape);
    EXPECT_TRUE(plenix::testing::waitFor([&] { return button->selector() == nullptr; }, 3000));
    EXPECT_FALSE(island->state().themePicker.isPresented);
}

TEST_F(IslandPanelTest, OpenCreationDoesNothingAtAllWhileTheLibraryMayNotEditOrASaveFailed)
{
    // Each row puts the session into one state in which creating is refused; everything else is
    // the same for both.
    struct Row {
        const char* label;
        std::function<void(library::PlenixLibrarySession&)> refuse;
    };
    const Row rows[] = {
        {"not ready", [](library::PlenixLibrarySession& s) { s.ready.set(false); }},
        {"a save failed", [](library::PlenixLibrarySession& s) { s.persistenceError.set("The disk is full."); }},
    };
    for (const Row& row : rows) {
        // Sets `ready` to true again for each row, but does not itself clear persistenceError,
        // which matters to a row added after the second.
        build({"Work", "Trips"});
        hover(true);
        // The running swipe is the witness: it has to be still active afterwards, which shows that
        // openCreation() returned before it touched anything.
        swipe.begin(0, 2, 1);
        row.refuse(*window.session);
        island->openCreation();
        EXPECT_FALSE(window.session->temporaryPlenix.peek().has_value()) << row.label;
        EXPECT_TRUE(swipe.active.peek()) << row.label;
        EXPECT_EQ(island->creationAlert(), nullptr) << row.label;
        // The swipe outlives the island that build() replaces, so it is ended here before the next
        // row begins its own.
        swipe.reset();
    }
}

TEST_F(IslandPanelTest, ARefusedPendingRenameStopsOpenCreationBeforeAnythingElse)
{
    hover(true);
    swipe.begin(0, 3, 1);
    // The library itself would allow a creation here, so what stops it is the rename that cannot
    // be finished, the plenix being unknown. The draft is kept for the user instead of being
    // dropped.
    island->state().renameDraft = PlenixRenameDraft {library::testing::plenix("Gone", "🌊").id, "Gone", "New"};
    island->openCreation();
    EXPECT_TRUE(swipe.active.peek());
    EXPECT_FALSE(window.session->temporaryPlenix.peek().has_value());
    EXPECT_EQ(island->creationAlert(), nullptr);
    EXPECT_TRUE(island->state().renameDraft.has_value());
}

TEST_F(IslandPanelTest, EachDraftHasOneOfTheTwentyNamesACatalogueEmojiAndAPresetInTheGivenAppearance)
{
    const auto& names = PlenixCreationDefaults::names();
    EXPECT_EQ(names.front(), "Tabsolutely fabulous");
    EXPECT_EQ(names.back(), "Definitely important stuff");
    // Lives outside both loops, so an id repeated anywhere among the 120 drafts is caught, also
    // between appearances.
    std::set<std::string> seen;
    for (const auto appearance :
        {themes::ThemeAppearance::system, themes::ThemeAppearance::light, themes::ThemeAppearance::dark}) {
        // The drafts are random, so each appearance is sampled 40 times. A failure may not come
        // back on the next run; the messages therefore print the name or emoji at fault.
        for (int run = 0; run < 40; ++run) {
            const library::PlenixCreation draft = PlenixIsland::randomDraft(appearance);
            EXPECT_NE(std::find(names.begin(), names.end(), draft.name), names.end()) << draft.name;
            EXPECT_NE(emoji::EmojiCatalog::entry(draft.emoji), nullptr) << draft.emoji;
            const auto& presets = themes::ThemePreset::all();
            const auto preset = std::find_if(presets.begin(), presets.end(),
                [&](const themes::ThemePreset& p) { return draft.theme.preset == p.id; });
            // Fatal, because the iterator is dereferenced below.
            ASSERT_NE(preset, presets.end());
            // Seed and background have to belong to the preset the draft names, while the
            // appearance is the one that was passed in.
            EXPECT_EQ(draft.theme.seed, preset->seed);
            EXPECT_EQ(draft.theme.background, preset->background);
            EXPECT_EQ(draft.theme.appearance, appearance);
            EXPECT_EQ(draft.theme.schema, 1);
            EXPECT_EQ(draft.theme.recipe, 1);
            EXPECT_TRUE(seen.insert(draft.id.rawValue.text()).second);
        }
    }
    EXPECT_EQ(themes::ThemePreset::all().size(), 54u);
}

TEST_F(IslandPanelTest, WithReducedMotionTheSheetShowsAtOnceAndItsCancelGoesBackToTheOrigin)
{
    hover(true);
    QTest::mouseClick(island->createButton(), Qt::LeftButton);
    const auto temporary = window.session->temporaryPlenix.peek();
    ASSERT_TRUE(temporary.has_value());
    // The temporary plenix is selected at once, before the sheet exists. That is why cancelling
    // has to restore the earlier selection.
    EXPECT_EQ(window.session->selected.peek(), temporary->draft.id);
    ASSERT_TRUE(plenix::testing::waitFor([&] { return island->creationSheet() != nullptr; }, 3000));
    auto* sheet = qobject_cast<sheets::PlenixCreationSheet*>(island->creationSheet()->dialog());
    ASSERT_NE(sheet, nullptr);
    // The sheet has to edit the very draft that is shown behind it, not a second random one.
    EXPECT_EQ(sheet->draft(), temporary->draft);
    EXPECT_TRUE(island->createButton()->configuration().isPresented);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(plenix::testing::waitFor([&] { return island->creationSheet() == nullptr; }, 3000));
    EXPECT_FALSE(window.session->temporaryPlenix.peek().has_value());
    // Cancelling undoes everything: the temporary plenix is gone, the origin is selected again and
    // focus is asked for on the create button.
    EXPECT_EQ(window.session->selected.peek(), plenixes[0]);
    EXPECT_FALSE(island->state().creation.has_value());
    EXPECT_TRUE(island->state().createFocused);
}

TEST_F(IslandPanelTest, ACreationCancelledWithinItsWaitNeverShowsTheSheet)
{
    // Takes effect without a rebuild, since the island asks for the setting through a function.
    reduceMotion = false;
    hover(true);
    island->openCreation();
    ASSERT_TRUE(window.session->temporaryPlenix.peek().has_value());
    EXPECT_EQ(island->creationSheet(), nullptr);
    EXPECT_TRUE(island->cancelCreation());
    // Keeps the event loop running, so that a wait which was not cancelled would get to open the
    // sheet. This proves something as long as 500 ms is longer than that wait.
    QTest::qWait(500);
    EXPECT_EQ(island->creationSheet(), nullptr);
    EXPECT_FALSE(island->state().creation.has_value());
    // Left alone, the wait ends in the sheet.
    island->openCreation();
    EXPECT_EQ(island->creationSheet(), nullptr);
    // The counterpart of the check above: the same call does lead to a sheet when it is not
    // cancelled.
    EXPECT_TRUE(plenix::testing::waitFor([&] { return island->creationSheet() != nullptr; }, 3000));
}

TEST_F(IslandPanelTest, FocusingTheNameOfTheLibrarysOwnPlenixStartsTheDraftHome)
{
    // Index 1 is stored as "Untitled Plenix". The draft has to start from the shown name, or the
    // field would change its text as soon as it got focus.
    window.session->selected.set(plenixes[1]);
    hover(true);
    QLineEdit* field = island->identity()->nameField()->lineEdit();
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(plenix::testing::waitFor([&] { return island->state().renameDraft.has_value(); }, 3000));
    EXPECT_EQ(island->state().renameDraft->original, "Home");
    EXPECT_EQ(island->state().renameDraft->value, "Home");
    EXPECT_EQ(field->text(), "Home");
    // Typed and submitted, the name is the plenix's.
    field->selectAll();
    QTest::keyClicks(field, "Attic");
    QTest::keyClick(field, Qt::Key_Return);
    // Return stores the draft in the session and clears it, so the new name is read from the
    // catalogue and not from the field.
    EXPECT_EQ(window.session->navigationItems().peek()[1].name, "Attic");
    EXPECT_FALSE(island->state().renameDraft.has_value());
}

TEST_F(IslandPanelTest, ASelectionChangeClosesThePickersFinishesTheRenameAndResetsAnUnexpectedSwipe)
{
    hover(true);
    // The open pickers and the unfinished rename are written straight into the state, so one
    // selection change can be checked against all of them together.
    island->state().renameDraft = PlenixRenameDraft {plenixes[0], "Work", "Office"};
    island->state().emojiTarget = window.session->navigationItems().peek()[0];
    island->state().themePicker.isPresented = true;
    swipe.begin(0, 3, 1);
    // The swipe did not cause this change, so it has to be given up. All checks follow without a
    // wait: the island has to react while the selection is being set.
    window.session->selected.set(plenixes[2]);
    EXPECT_FALSE(island->state().emojiTarget.has_value());
    EXPECT_FALSE(island->state().themePicker.isPresented);
    EXPECT_FALSE(island->state().renameDraft.has_value());
    // The rename is stored on the plenix it was begun for, item 0, not on the one now selected.
    EXPECT_EQ(window.session->navigationItems().peek()[0].name, "Office");
    EXPECT_FALSE(swipe.active.peek());
}

TEST_F(IslandPanelTest, ARefusedCreationShowsItsAlertUntilOk)
{
    hover(true);
    // A library that cannot make another scene refuses the creation.
    window.bridge.refusesScene = true;
    island->openCreation();
    // The refusal is known at once, so the alert has to exist when openCreation() returns.
    ASSERT_NE(island->creationAlert(), nullptr);
    EXPECT_EQ(island->creationAlert()->text(), "Couldn’t create plenix");
    // The text is passed with its length, so the conversion does not depend on a terminating zero.
    EXPECT_EQ(island->creationAlert()->informativeText(),
        QString::fromUtf8(library::PlenixLibrarySession::creationCapacityText.data(),
            qsizetype(library::PlenixLibrarySession::creationCapacityText.size())));
    EXPECT_EQ(island->state().creationError, std::string(library::PlenixLibrarySession::creationCapacityText));
    island->creationAlert()->buttons().front()->click();
    // Pressing the button clears the error at once; the alert widget is removed later and is
    // waited for.
    EXPECT_FALSE(island->state().creationError.has_value());
    EXPECT_TRUE(plenix::testing::waitFor([&] { return island->creationAlert() == nullptr; }, 3000));
}

} // namespace
} // namespace plenix::island
