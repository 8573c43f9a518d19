// The theme selector and the button that opens it, in a real window over a theme model whose
// resolutions the test completes with the real resolver.

#include "app/plenixes/themes/picker/ThemePickerButton.h"
#include "app/plenixes/themes/picker/ThemeSelector.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include "tests/app/uikit/UikitTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include "platform/Executor.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace plenix::themes {
namespace {

using library::PlenixIdentity;

// Throws for an unknown id instead of falling back to some preset, so a mistyped id fails its test
// and is not compared as a different theme.
const ThemePreset& preset(std::string_view id)
{
    for (const ThemePreset& candidate : ThemePreset::all())
        if (candidate.id == id)
            return candidate;
    throw std::runtime_error("no such preset");
}

// Takes seed, id and background from the preset and only the appearance from the caller. That is
// what a click on a swatch should leave behind, so the tests compare previews and saves with the
// result directly.
ThemePreference preferenceOf(std::string_view id, ThemeAppearance appearance = ThemeAppearance::system)
{
    const ThemePreset& chosen = preset(id);
    return ThemePreference(chosen.seed, chosen.id, appearance, chosen.background);
}

// The model's resolver only queues work in calls, so a test decides when and how each resolution
// ends. main and calls are declared before model because members are destroyed in reverse order,
// and the model is built with main and with a lambda that writes to calls.
class ThemePickerTest : public uikit::testing::KitWindowTest {
protected:
    void SetUp() override
    {
        KitWindowTest::SetUp();
        window.resize(500, 520);
        // Nothing is resolved here. The input and its completion are parked, and completeAll or
        // the test itself calls the completion later, with a theme or with a failure.
        model = std::make_unique<ThemePresentation>(
            [this](const ThemeInput& input, ThemePresentation::Completion completion) {
            calls.push_back({input, std::move(completion)});
            },
            main);
    }

    // Shows `plenix` with a stored preference and lets its theme land.
    void show(const ThemePreference& stored, ThemeMode system = ThemeMode::light)
    {
        // The environment is set before select so that the resolution started for this plenix
        // already sees the wanted system mode, which decides the result when the appearance is
        // system.
        model->updateEnvironment(system, ThemeContrast::normal, ThemeTransparency::standard);
        model->select(plenix, StoredThemePreference {StoredThemePreference::Valid {stored}}, false);
        completeAll();
        // A fatal assertion leaves only this helper. The calling test carries on after a failure
        // here.
        ASSERT_TRUE(model->applied().has_value());
    }

    // The model runs one resolution at a time: each finished one may start the next.
    void completeAll()
    {
        // Looks again after each round, since running main can append a new call once the earlier
        // one has finished.
        while (pendingCalls() > 0) {
            // Goes by index because a completion may add to calls while the loop runs, which would
            // invalidate iterators. The exchange empties the stored completion before calling it,
            // so each is answered once and no longer counts as pending.
            for (std::size_t index = 0; index < calls.size(); ++index)
                if (calls[index].completion)
                    std::exchange(calls[index].completion, nullptr)(ThemeResolver::resolve(calls[index].input));
            main.runUntilIdle();
        }
    }

    // Answered calls stay in the vector with an empty completion. This counts the open ones, while
    // calls.size() counts the resolutions asked for since the test began.
    std::size_t pendingCalls() const
    {
        std::size_t count = 0;
        for (const auto& call : calls)
            count += call.completion ? 1 : 0;
        return count;
    }

    // The window becomes the parent and so the owner of the selector. Calling this twice puts two
    // selectors over the same model, which some tests do on purpose.
    ThemeSelector* selector(bool canSelect = true)
    {
        ThemeSelector::Configuration configuration;
        configuration.owner = model.get();
        configuration.canSelect = canSelect;
        configuration.save = [this](const ThemePreference& saved) {
            saves.push_back(saved);
            return true;
        };
        // Both callbacks write to one list, so a test can check their order and not just that they
        // ran. Nothing is actually closed here.
        configuration.willDismiss = [this] { events.push_back("willDismiss"); };
        configuration.dismiss = [this] { events.push_back("dismiss"); };
        auto* made = new ThemeSelector(std::move(configuration), &window);
        made->show();
        return made;
    }

    // The open or closed state lives in the fixture and reaches the button through the two
    // presentation callbacks. A test can therefore act as the owner by changing presentation
    // itself.
    ThemePickerButton* button(bool canSelect = true)
    {
        ThemePickerButton::Configuration configuration;
        configuration.theme = model.get();
        configuration.canSelectTheme = canSelect;
        configuration.saveTheme = [this](const ThemePreference& saved) {
            saves.push_back(saved);
            return true;
        };
        configuration.presentation = [this] { return presentation; };
        configuration.setPresentation = [this](ThemePickerPresentation next) { presentation = next; };
        configuration.identifier = QStringLiteral("plenix.identity.theme");
        configuration.tooltip = QStringLiteral("Theme");
        configuration.focus = [this](bool focused) { focus = focused; };
        auto* made = new ThemePickerButton(std::move(configuration), &window);
        // Fixed geometry the popover checks build on: the button covers x 200 to 231 and y 20 to
        // 51.
        made->setGeometry(200, 20, 32, 32);
        made->show();
        return made;
    }

    // An empty string means either no accessible interface or no value, so a comparison with ""
    // cannot tell the two apart.
    static QString accessibleValue(QWidget* widget)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Value) : QString();
    }

    // One resolution the model asked for. The completion is null once it has been answered.
    struct Call {
        ThemeInput input;
        ThemePresentation::Completion completion;
    };
    platform::ManualExecutor main;
    std::vector<Call> calls;
    std::unique_ptr<ThemePresentation> model;
    PlenixIdentity plenix;
    // Filled by the save callbacks of both the selector and the button, in the order of saving.
    std::vector<ThemePreference> saves;
    std::vector<std::string> events;
    // The button reads a copy of this and writes it back whole, so it always shows the latest
    // state the button or the test has set.
    ThemePickerPresentation presentation;
    // Holds the last focus change the button reported, which need not match hasFocus() if the
    // button fails to report one.
    bool focus = false;
};

TEST_F(ThemePickerTest, TheGridHoldsNineRowsOfSixSwatchesInCatalogueOrderWithTheirIdentifiers)
{
    show(ThemePreset::defaultPlenixPreference());
    ThemeSelector* shown = selector();
    EXPECT_EQ(shown->objectName(), "theme.selector");
    EXPECT_EQ(shown->width(), 232);
    EXPECT_EQ(shown->appearanceView()->objectName(), "theme.appearance");
    // Five steps of 35.6 between six columns make 178, and 10 on each side of the outer centres
    // gives 198.
    EXPECT_DOUBLE_EQ(ThemeSelectorLayout::gridWidth, 198);
    // 54 swatches in rows of six give the 9 rows below. A change in the size of the catalogue
    // changes both numbers, and also the last row of the table.
    ASSERT_EQ(shown->swatches().size(), 54u);
    EXPECT_EQ(ThemeSelectorLayout::rows(shown->swatches().size()), 9u);
    // Columns 35.6 apart, rows 30, the grid centred inside the 12-point insets.
    const QPointF origin = ThemeSelectorLayout::gridOrigin();
    // Insets of 12 leave 232 - 24 = 208 for a grid of 198, so half of the spare 10 is added to the
    // inset: 12 + 5 = 17.
    EXPECT_DOUBLE_EQ(origin.x(), 17);
    struct Row {
        std::size_t index;
        double x;
        double y;
    };
    // Index 5 ends the first row at 10 + 5 * 35.6 = 188, and index 6 wraps to the first column one
    // row down, at 10 + 30 = 40. Index 53 is column 5 of row 8, so its y is 10 + 8 * 30 = 250.
    for (const Row& row : {Row {0, 10, 10}, Row {5, 188, 10}, Row {6, 10, 40}, Row {53, 188, 250}}) {
        EXPECT_NEAR(ThemeSelectorLayout::centre(row.index).x(), row.x, 1e-9) << row.index;
        EXPECT_NEAR(ThemeSelectorLayout::centre(row.index).y(), row.y, 1e-9) << row.index;
        const QRect frame = shown->swatches()[row.index]->geometry();
        // QRect::center() works on whole pixels and rounds down. For instance, a rect 20 wide at x
        // 17 ends at 36 and reports 26, although its middle is 27. The added half and the
        // tolerance of 1 absorb this and the rounding of 35.6.
        EXPECT_NEAR(frame.center().x() + 0.5, origin.x() + row.x, 1) << row.index;
        EXPECT_NEAR(frame.center().y() + 0.5, origin.y() + row.y, 1) << row.index;
    }
    for (std::size_t index = 0; index < ThemePreset::all().size(); ++index)
        EXPECT_EQ(shown->swatches()[index]->objectName().toStdString(), "theme.preset." + ThemePreset::all()[index].id);
    // The last row's bottom plus the 24-point bottom inset.
    EXPECT_EQ(shown->height(), int(origin.y() + ThemeSelectorLayout::gridHeight(54) + 24));
}

TEST_F(ThemePickerTest, TheSelectionFollowsThePreviewThenTheCommittedPreferenceAndACustomSeedSelectsNone)
{
    show(preferenceOf("carbon", ThemeAppearance::dark));
    ThemeSelector* shown = selector();
    // Returns every selected id, not the first one, so two swatches selected at once would fail
    // the comparison. It reads the swatches anew on each call and sees the state after each
    // preview.
    const auto selectedIDs = [&] {
        std::vector<std::string> ids;
        for (ThemeSwatch* swatch : shown->swatches())
            if (swatch->configuration().selected)
                ids.push_back(swatch->configuration().preset->id);
        return ids;
    };
    EXPECT_EQ(selectedIDs(), std::vector<std::string> {"carbon"});
    // The button ids in this test are 0 for light, 1 for dark and 2 for system, which is not the
    // order of allCases.
    EXPECT_EQ(shown->appearanceChoice()->checkedId(), 1);
    EXPECT_EQ(accessibleValue(shown->swatch("carbon")), "Selected");
    EXPECT_EQ(accessibleValue(shown->swatch("mist")), "");

    // No completeAll follows, so the selection has to move as soon as the preview is set, before
    // its theme is resolved.
    model->preview(preferenceOf("rich-leaf", ThemeAppearance::light));
    EXPECT_EQ(selectedIDs(), std::vector<std::string> {"rich-leaf"});
    EXPECT_EQ(shown->appearanceChoice()->checkedId(), 0);

    // A seed without a preset id has no swatch of its own. The appearance is still part of the
    // preference, so its choice must keep following.
    ThemePreference custom(ThemeSeed::create(0.6, 0.1, 42).value(), std::nullopt, ThemeAppearance::system,
        ThemeBackground::solid);
    model->preview(custom);
    EXPECT_TRUE(selectedIDs().empty());
    EXPECT_EQ(shown->appearanceChoice()->checkedId(), 2);
}

TEST_F(ThemePickerTest, AppearanceKeepsThePresetAndAPresetKeepsTheAppearance)
{
    show(preferenceOf("carbon", ThemeAppearance::dark));
    ThemeSelector* shown = selector();
    QTest::mouseClick(shown->appearanceChoice()->button(2), Qt::LeftButton);
    ASSERT_TRUE(model->preview().has_value());
    // Differs from the stored preference in the appearance alone. Carbon's seed, id and background
    // must survive the click.
    ThemePreference expected = preferenceOf("carbon", ThemeAppearance::system);
    EXPECT_EQ(*model->preview(), expected);
    EXPECT_EQ(shown->appearanceChoice()->checkedId(), 2);

    ThemeSwatch* rose = shown->swatch("rich-rose-gradient");
    ASSERT_NE(rose, nullptr);
    QTest::mouseClick(rose, Qt::LeftButton, {}, rose->rect().center());
    // The system appearance comes from the first click, whose preview is not resolved yet.
    // Starting from the stored preference instead would bring dark back.
    EXPECT_EQ(*model->preview(), preferenceOf("rich-rose-gradient", ThemeAppearance::system));
    // Once resolved and applied, the owner's save stores it, and it is the committed preference.
    completeAll();
    // Two clicks lead to one save: the carbon preview was replaced before it was resolved and must
    // not be stored.
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], preferenceOf("rich-rose-gradient", ThemeAppearance::system));
    EXPECT_EQ(model->committed(), saves[0]);
    EXPECT_TRUE(rose->configuration().selected);
}

TEST_F(ThemePickerTest, WithoutSelectingNoClickSpaceOrAppearanceReachesTheModel)
{
    show(preferenceOf("carbon"));
    ThemeSelector* shown = selector(false);
    // The size includes answered calls, so an unchanged size proves that no resolution was
    // started, not merely that none is open.
    const std::size_t before = calls.size();
    ThemeSwatch* leaf = shown->swatch("rich-leaf");
    EXPECT_FALSE(leaf->isEnabled());
    EXPECT_FALSE(shown->appearanceView()->isEnabled());
    QTest::mouseClick(leaf, Qt::LeftButton, {}, leaf->rect().center());
    QTest::keyClick(leaf, Qt::Key_Space);
    QTest::mouseClick(shown->appearanceChoice()->button(1), Qt::LeftButton);
    EXPECT_EQ(calls.size(), before);
    EXPECT_FALSE(model->preview().has_value());
    EXPECT_EQ(shown->appearanceChoice()->checkedId(), 2);

    // Enabled, Space on key-down picks once.
    ThemeSelector* enabled = selector(true);
    // This selector shares the model with the disabled one above, which still exists.
    ThemeSwatch* mint = enabled->swatch("rich-mint");
    QTest::keyPress(mint, Qt::Key_Space);
    // Checked between press and release, which shows that the key-down makes the pick.
    EXPECT_EQ(*model->preview(), preferenceOf("rich-mint"));
    QTest::keyRelease(mint, Qt::Key_Space);
    EXPECT_EQ(pendingCalls(), 1u);
}

TEST_F(ThemePickerTest, TheModelsErrorWinsOverTheRecoveryNotice)
{
    // A stored theme that cannot be used brings the recovery notice.
    model->select(plenix,
        StoredThemePreference {StoredThemePreference::Unavailable {{}, "The saved theme is unreadable."}}, false);
    completeAll();
    ThemeSelector* shown = selector();
    ASSERT_TRUE(model->recoveryNotice().has_value());
    EXPECT_EQ(shown->errorLabel()->objectName(), "theme.selection.error");
    EXPECT_FALSE(shown->errorLabel()->isHidden());
    EXPECT_EQ(shown->errorLabel()->text().toStdString(), *model->recoveryNotice());
    // Kept as a yardstick: the error must not make the selector shorter, and a selector without
    // any message must be shorter.
    const int withNotice = shown->height();

    // A resolution that fails sets the error, which replaces the notice.
    QTest::mouseClick(shown->swatch("rich-sky"), Qt::LeftButton, {}, shown->swatch("rich-sky")->rect().center());
    // completeAll would answer with the real resolver, so the open calls are answered by hand here
    // with a failure.
    for (auto& call : calls)
        if (call.completion)
            std::exchange(call.completion, nullptr)(std::unexpected(ThemeFailure::contrastFailure()));
    main.runUntilIdle();
    ASSERT_TRUE(model->error().has_value());
    EXPECT_EQ(shown->errorLabel()->text(), QString::fromUtf8(ThemePresentation::resolveFailedMessage));
    EXPECT_GE(shown->height(), withNotice);

    ThemeSelector* clean = nullptr;
    // Selecting the same plenix with a valid preference must clear both the error and the notice,
    // or the new selector would still show a label.
    show(preferenceOf("mist"));
    clean = selector();
    EXPECT_TRUE(clean->errorLabel()->isHidden());
    EXPECT_LT(clean->height(), withNotice);
}

TEST_F(ThemePickerTest, NeutralPresetsHaveTheBoundaryRimAndOthersAFaintInkRim)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        // The stored appearance and the system mode are set to the same mode, so both agree with
        // the mode the selector is expected to show.
        show(preferenceOf("carbon", mode == ThemeMode::dark ? ThemeAppearance::dark : ThemeAppearance::light), mode);
        ThemeSelector* shown = selector();
        EXPECT_EQ(shown->shownMode(), mode);
        // The reference points into the model's applied theme, so it is used only until the next
        // pass applies another.
        const ResolvedTheme& theme = model->applied()->theme;
        const QColor ink = uikit::toQColor(uikit::roleColor(theme.shell, ThemeRole::textPrimary));
        const QColor boundary = uikit::toQColor(uikit::roleColor(theme.shell, ThemeRole::boundary));
        int neutral = 0;
        for (ThemeSwatch* swatch : shown->swatches()) {
            const QColor rim = swatch->rimColor();
            if (swatch->configuration().preset->isNeutral()) {
                ++neutral;
                EXPECT_EQ(rim, boundary) << swatch->configuration().preset->id;
            } else {
                // rgb() leaves out the alpha, so colour and opacity are checked apart.
                EXPECT_EQ(rim.rgb(), ink.rgb()) << swatch->configuration().preset->id;
                // With opaque ink the rim has alpha 0.16 in dark and 0.06 in light mode. The
                // tolerance leaves room for 8-bit alpha, where 0.06 becomes 15/255, about 0.0588.
                EXPECT_NEAR(rim.alphaF(), ink.alphaF() * (mode == ThemeMode::dark ? 0.16 : 0.06), 0.005);
            }
        }
        // Makes sure the neutral branch really ran. Without the count, a catalogue with no neutral
        // presets would pass.
        EXPECT_EQ(neutral, 6);
        // Removes the child from the window now, so the next pass has just its own selector.
        delete shown;
    }
}

TEST_F(ThemePickerTest, TheRingShowsFocusColourUnderThePointerInkWhenOnlySelectedAndNothingOtherwise)
{
    show(preferenceOf("rich-amber"));
    // Set before the pointer moves, so the first hovers need no waiting and the opacity can be
    // read directly.
    uikit::setAccessibilityReduceMotion(&window, true);
    ThemeSelector* shown = selector();
    const ResolvedTheme& theme = model->applied()->theme;
    const QColor ink = uikit::toQColor(uikit::roleColor(theme.shell, ThemeRole::textPrimary));
    const QColor focusColour = uikit::toQColor(uikit::roleColor(theme.shell, ThemeRole::focus));
    ThemeSwatch* amber = shown->swatch("rich-amber");
    ThemeSwatch* leaf = shown->swatch("rich-leaf");
    EXPECT_EQ(amber->ringColor(), ink);
    EXPECT_EQ(leaf->ringColor(), std::nullopt);
    hover(amber);
    // Amber is both selected and hovered here, and the focus colour wins over the ink.
    EXPECT_EQ(amber->ringColor(), focusColour);
    // Reduced motion: the ring is there at once.
    hover(leaf);
    EXPECT_EQ(leaf->ringColor(), focusColour);
    EXPECT_DOUBLE_EQ(leaf->ringOpacity(), 1);
    QEvent leave(QEvent::Leave);
    // sendEvent delivers at once, so the next line already sees the swatch without the pointer.
    QApplication::sendEvent(leaf, &leave);
    EXPECT_EQ(leaf->ringColor(), std::nullopt);

    // With motion, the ring fades in on the chrome's emphasis.
    uikit::setAccessibilityReduceMotion(&window, false);
    // A swatch not hovered before, so its ring starts from nothing.
    ThemeSwatch* mint = shown->swatch("rich-mint");
    hover(mint);
    // Read before the event loop runs again. A wait before this line could let the fade finish.
    EXPECT_LT(mint->ringOpacity(), 1);
    EXPECT_TRUE(testing::waitFor([&] { return mint->ringOpacity() == 1; }));
    // The pointer counts inside the circle only: a corner of the swatch's box is outside.
    ThemeSwatch* sky = shown->swatch("rich-sky");
    // The point is inside the box but outside its circle. In a box 20 wide, for example, it lies 9
    // across and 9 down from the centre, about 12.7 away against a radius of 10.
    hover(sky, QPointF(1, 1));
    EXPECT_FALSE(sky->isHovered());
}

TEST_F(ThemePickerTest, EscapeInTheSelectorCallsWillDismissThenDismissAndGoesNoFurther)
{
    show(preferenceOf("rich-cyan"));
    ThemeSelector* shown = selector();
    // Qt passes a key press that nobody accepts on to the parent widget. A count of zero at the
    // window shows that the selector kept Escape to itself.
    uikit::testing::EventRecorder above(&window, QEvent::KeyPress);
    // The key goes to a swatch, not to the selector, because that is where focus is when a user
    // presses it.
    QTest::keyClick(shown->swatch("rich-leaf"), Qt::Key_Escape);
    EXPECT_EQ(events, (std::vector<std::string> {"willDismiss", "dismiss"}));
    EXPECT_EQ(above.count(), 0);
    // Other keys are the swatch's or pass on; they dismiss nothing.
    QTest::keyClick(shown->swatch("rich-leaf"), Qt::Key_A);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ThemePickerTest, EscapeTellsTheOwnerThenDismissesAndFocusReturnsToTheButton)
{
    show(preferenceOf("rich-cyan"));
    ThemePickerButton* picker = button();
    EXPECT_EQ(picker->objectName(), "plenix.identity.theme");
    EXPECT_EQ(accessibleValue(picker), "Closed");
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(presentation.isPresented);
    // Opening leaves focus on the button at first. It moves into the selector only when the event
    // loop runs, hence the wait further down.
    EXPECT_TRUE(focus);
    ASSERT_NE(picker->selector(), nullptr);
    ThemeSelector* shown = picker->selector();
    EXPECT_EQ(shown->parentWidget(), &window);
    EXPECT_EQ(accessibleValue(picker), "Open");
    // Under the button, centred on it.
    EXPECT_EQ(shown->geometry().top(), picker->geometry().bottom() + 1 + 6);
    // With the button at 200 and 32 wide, a selector 232 wide starts at 100, and both report 215
    // as their centre.
    EXPECT_NEAR(shown->geometry().center().x(), picker->geometry().center().x(), 1);
    // The selector takes keyboard focus once shown; focus moves into it.
    ASSERT_TRUE(testing::waitFor([&] { return shown->hasFocus(); }));
    EXPECT_FALSE(focus);
    ThemeSwatch* leaf = shown->swatch("rich-leaf");
    leaf->setFocus();
    EXPECT_EQ(leaf->ringColor(), uikit::toQColor(uikit::roleColor(model->applied()->theme.shell, ThemeRole::focus)));
    QTest::keyClick(leaf, Qt::Key_Escape);
    // Still set right after the key, because focus goes back later through the event loop. Once
    // that has happened the flag is cleared, which the next line waits for.
    EXPECT_TRUE(presentation.returnsFocus);
    ASSERT_TRUE(testing::waitFor([&] { return !presentation.isPresented && !presentation.returnsFocus; }));
    EXPECT_TRUE(picker->hasFocus());
    EXPECT_TRUE(focus);
    // The button has let go of its selector, so shown and leaf must not be used from here on.
    EXPECT_EQ(picker->selector(), nullptr);
}

TEST_F(ThemePickerTest, TheButtonOrAnOutsidePressClosesWithoutMovingFocus)
{
    show(preferenceOf("rich-cyan"));
    ThemePickerButton* picker = button(false);
    auto* elsewhere = new QWidget(&window);
    // Lies at x 0 to 99 and y 400 to 499, clear of the button and of the popover beneath it, so a
    // press on it counts as outside.
    elsewhere->setGeometry(0, 400, 100, 100);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    elsewhere->show();

    // Without selecting the popover still opens, its controls disabled.
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_NE(picker->selector(), nullptr);
    EXPECT_FALSE(picker->selector()->swatches().front()->isEnabled());
    QTest::mouseClick(picker, Qt::LeftButton);
    EXPECT_FALSE(presentation.isPresented);
    // Focus is already on the button after the click, so there is nothing to give back.
    EXPECT_FALSE(presentation.returnsFocus);
    EXPECT_EQ(picker->selector(), nullptr);
    EXPECT_TRUE(picker->hasFocus());

    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_NE(picker->selector(), nullptr);
    elsewhere->setFocus();
    QTest::mousePress(elsewhere, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(elsewhere, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(presentation.isPresented);
    EXPECT_FALSE(presentation.returnsFocus);
    // Gives a focus return that was wrongly scheduled time to happen. There is no condition to
    // wait for, since nothing should change.
    QTest::qWait(50);
    EXPECT_TRUE(elsewhere->hasFocus());
    EXPECT_FALSE(picker->hasFocus());
}

TEST_F(ThemePickerTest, ReopeningBeforeFocusReturnsCancelsTheReturnUntilTheNextClose)
{
    show(preferenceOf("rich-cyan"));
    ThemePickerButton* picker = button();
    auto* elsewhere = new QWidget(&window);
    elsewhere->setGeometry(0, 400, 100, 100);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    elsewhere->show();
    // The popover closing itself with focus elsewhere, then the owner opening it again at once.
    presentation = {false, true};
    // Handing the button its own settings again makes it read presentation anew, which is how it
    // learns of a change made by the owner.
    picker->setPicker(picker->picker());
    elsewhere->setFocus();
    // Set before the event loop has run, so the focus return asked for above is still waiting when
    // the popover opens again.
    presentation.isPresented = true;
    picker->setPicker(picker->picker());
    QTest::qWait(50);
    EXPECT_FALSE(picker->hasFocus());
    // The return is put off, not dropped: the flag stays set for the close below.
    EXPECT_TRUE(presentation.returnsFocus);
    // The next close gives focus back.
    presentation.isPresented = false;
    picker->setPicker(picker->picker());
    ASSERT_TRUE(testing::waitFor([&] { return picker->hasFocus(); }));
    // Cleared once focus is back, so that a later close does not move focus again by itself.
    EXPECT_FALSE(presentation.returnsFocus);
}

} // namespace
} // namespace plenix::themes
