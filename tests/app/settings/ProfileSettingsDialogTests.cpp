// The settings window in a real window on the test display: its metrics, colours, sidebar and
// sheet.

#include "app/settings/CookieSettingsSheet.h"
#include "app/settings/PasswordImportPane.h"
#include "app/settings/ProfileSettingsLayout.h"
#include "app/settings/ProfileSettingsSheet.h"
#include "app/uikit/ViewEnvironment.h"

#include "SettingsFakes.h"
#include "app/uikit/UikitTestSupport.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::settings {
namespace {

using plenix::testing::waitFor;
using Section = ProfileSettings::Section;

// The width is the window's less 24, up to 944, and the height is the window's less 32, up to 608:
// 744 gives 720, and 500 gives 468. The pairs of rows one pixel apart mark the two limits. Below a
// dialog width of 720 the layout turns compact and the sidebar shrinks to 148, and below 620 the
// fields are stacked as well.
TEST(ProfileSettingsMetricsTable, TheDialogFollowsTheWindowContent)
{
    const struct {
        QSizeF window;
        double width, height;
        bool compact, compactFields;
        int sidebar;
    } rows[] = {
        {{1000, 700}, 944, 608, false, false, 224},
        {{1400, 1000}, 944, 608, false, false, 224},
        {{744, 700}, 720, 608, false, false, 224},
        {{743, 700}, 719, 608, true, false, 148},
        {{700, 700}, 676, 608, true, false, 148},
        {{644, 700}, 620, 608, true, false, 148},
        {{643, 700}, 619, 608, true, true, 148},
        {{600, 700}, 576, 608, true, true, 148},
        {{1000, 500}, 944, 468, false, false, 224},
    };
    for (const auto& row : rows) {
        const auto metrics = ProfileSettingsMetrics::of(row.window);
        SCOPED_TRACE(::testing::Message() << row.window.width() << "x" << row.window.height());
        EXPECT_EQ(metrics.width, row.width);
        EXPECT_EQ(metrics.height, row.height);
        EXPECT_EQ(metrics.compact, row.compact);
        EXPECT_EQ(metrics.compactFields, row.compactFields);
        EXPECT_EQ(metrics.sidebarWidth, row.sidebar);
    }
}

TEST(ProfileSettingsMetricsTable, EachLayoutValueOfBothColumns)
{
    // A window width of 700 makes a dialog 676 wide, below the 720 where compact begins. At 1000
    // the dialog has its full 944.
    const auto compact = ProfileSettingsMetrics::of({700, 700});
    const auto regular = ProfileSettingsMetrics::of({1000, 700});
    const struct {
        const char* name;
        // A pointer to member lets one loop read the same field from both metrics. A new layout
        // value needs just a row here.
        int ProfileSettingsMetrics::*value;
        int compact, regular;
    } rows[] = {
        {"sidebar width", &ProfileSettingsMetrics::sidebarWidth, 148, 224},
        {"sidebar horizontal padding", &ProfileSettingsMetrics::sidebarHorizontalPadding, 6, 14},
        {"sidebar top padding", &ProfileSettingsMetrics::sidebarTopPadding, 16, 32},
        {"row title padding", &ProfileSettingsMetrics::rowTitlePadding, 8, 12},
        {"detail horizontal padding", &ProfileSettingsMetrics::detailHorizontalPadding, 16, 40},
        {"detail top padding", &ProfileSettingsMetrics::detailTopPadding, 16, 32},
        {"detail bottom padding", &ProfileSettingsMetrics::detailBottomPadding, 12, 24},
        {"space below the header", &ProfileSettingsMetrics::spaceBelowHeader, 12, 22},
        {"space above the pane", &ProfileSettingsMetrics::spaceAbovePane, 12, 24},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(compact.*row.value, row.compact) << row.name;
        EXPECT_EQ(regular.*row.value, row.regular) << row.name;
    }
}

// Stands in for both the usage and the updates service. Its pane passes the dismiss action on, as
// a real one would, around a plain label.
struct PaneSource final : SettingsSectionSource {
    QWidget* makePane(std::function<void()> dismiss) override
    {
        auto* pane = new SettingsPane(false, std::move(dismiss), new QLabel(QStringLiteral("source pane")));
        return pane;
    }
};

// Builds the settings over fake engines and shows the dialog in a plain window. The settings are a
// child of `window`, which deletes them, and they in turn own the cookie engine that
// `cookieEngine` points at.
class SettingsDialogTest : public ::testing::Test {
protected:
    SettingsDialogTest()
    {
        auto cookieFake = std::make_unique<testing::HeldCookieSites>();
        cookieEngine = cookieFake.get();
        settings = new ProfileSettings(std::move(cookieFake), std::make_unique<testing::HeldPasswordImport>(), &window);
    }
    // The dialog alone in the window, as a sheet's content at a window content of `size`.
    ProfileSettingsDialog* showDialog(QSizeF size = {1000, 700}, SitePermissionsPane sitePermissions = nullptr)
    {
        auto* dialog = new ProfileSettingsDialog(settings, std::move(sitePermissions), size, &window);
        window.resize(dialog->size());
        window.show();
        window.activateWindow();
        // The list can take the keyboard focus only in an active window, and several tests check
        // that focus or the ring drawn for it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return dialog;
    }
    // Reads the titles from the model and not from the painted list, so rows scrolled out of view
    // count too.
    std::vector<QString> rows(const ProfileSettingsDialog& dialog)
    {
        std::vector<QString> titles;
        const auto* model = dialog.sectionList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            titles.push_back(model->index(row, 0).data().toString());
        return titles;
    }
    // Pixels of the list that have the colour, give or take a shade.
    static int pixelsOf(QWidget* widget, QColor colour)
    {
        // Paints the widget into an image instead of reading the screen, so other windows on top
        // can't disturb the count.
        const QImage image = widget->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // A pixel matches when red, green and blue each differ by 5 or less: 200 accepts
                // 195 to 205. This lets slightly blended edges count. Alpha is not compared.
                count += std::abs(pixel.red() - colour.red()) < 6 && std::abs(pixel.green() - colour.green()) < 6
                        && std::abs(pixel.blue() - colour.blue()) < 6
                    ? 1
                    : 0;
            }
        return count;
    }

    // Members are constructed in the order they are declared, so this one creates the application
    // before `window`, a widget, is built. Moving it below `window` would break each test of the
    // fixture.
    struct ApplicationFirst {
        ApplicationFirst() { uikit::testing::testApplication(); }
    } application;
    QWidget window;
    testing::HeldCookieSites* cookieEngine;
    ProfileSettings* settings;
};

TEST_F(SettingsDialogTest, TheSidebarListsOnlyTheSectionsWhosePanesExistInOrder)
{
    settings->select(Section::cookies);
    auto* dialog = showDialog();
    EXPECT_EQ(rows(*dialog), (std::vector<QString> {"Cookies", "Passwords"}));
    // The open dialog gains the row at once and needn't be built again.
    settings->setUpdates(std::make_shared<PaneSource>());
    EXPECT_EQ(rows(*dialog), (std::vector<QString> {"Cookies", "Passwords", "Updates"}));
    // The next dialog goes into the same window, so the old one is removed first. The first dialog
    // got no maker for the permissions pane, which is why it listed no such section.
    delete dialog;
    settings->setUsage(std::make_shared<PaneSource>());
    dialog =
        showDialog({1000, 700}, [](const std::function<void()>&) { return new QLabel(QStringLiteral("permissions")); });
    // Usage was added after updates but stands before it: the order of the sections is fixed and
    // doesn't follow the order in which services arrive.
    EXPECT_EQ(rows(*dialog),
        (std::vector<QString> {"Cookies", "Passwords", "Site Permissions", "Usage Stats", "Updates"}));
}

TEST_F(SettingsDialogTest, TheSitePermissionsPanesDismissSelectsNoSection)
{
    std::function<void()> dismiss;
    // Selected before the dialog is built, so that the permissions pane is the one made first and
    // the maker is called with its dismiss action.
    settings->select(Section::sitePermissions);
    showDialog({1000, 700}, [&](std::function<void()> given) {
        dismiss = std::move(given);
        return new QLabel(QStringLiteral("permissions"));
    });
    ASSERT_TRUE(dismiss) << "the pane is made with its dismiss";
    dismiss();
    EXPECT_EQ(settings->section(), std::nullopt);
}

TEST_F(SettingsDialogTest, TheHeaderShowsTheTitleAndDescriptionOfEachSectionVerbatim)
{
    settings->setUsage(std::make_shared<PaneSource>());
    settings->setUpdates(std::make_shared<PaneSource>());
    auto* dialog =
        showDialog({1000, 700}, [](const std::function<void()>&) { return new QLabel(QStringLiteral("permissions")); });
    const struct {
        Section section;
        const char* title;
        const char* description;
    } rows[] = {
        {Section::cookies, "Cookies", "Review and remove cookies stored by sites in this profile."},
        {Section::passwords, "Passwords", "Bring saved logins from another browser into this profile."},
        {Section::sitePermissions, "Site Permissions", "Manage camera and microphone access for individual sites."},
        {Section::usageStats, "Usage Stats", "Choose whether to share basic usage information with Plenix."},
        {Section::updates, "Updates", "Choose when Plenix checks for and installs browser updates."},
    };
    // The same dialog is used throughout, so this also checks that a change of section updates the
    // labels in place.
    for (const auto& row : rows) {
        settings->select(row.section);
        EXPECT_EQ(dialog->titleLabel()->text(), row.title);
        EXPECT_EQ(dialog->descriptionLabel()->text(), row.description);
    }
    settings->select(Section::cookies);
    // The type of the pane shows that the content changed along with the header.
    EXPECT_NE(qobject_cast<CookieSettingsSheet*>(dialog->pane()), nullptr);
    settings->select(Section::passwords);
    EXPECT_NE(qobject_cast<PasswordImportPane*>(dialog->pane()), nullptr);
}

TEST_F(SettingsDialogTest, ArrowKeysStepWithoutWrapAndPassOnWhenTheSectionIsMissing)
{
    // With both services and a permissions maker all five sections are listed, so the steps below
    // can cross each of them.
    settings->setUsage(std::make_shared<PaneSource>());
    settings->setUpdates(std::make_shared<PaneSource>());
    settings->select(Section::cookies);
    auto* dialog =
        showDialog({1000, 700}, [](const std::function<void()>&) { return new QLabel(QStringLiteral("permissions")); });
    auto* list = dialog->sectionList();
    ASSERT_TRUE(waitFor([&] { return list->hasFocus(); })) << "the list takes the focus on screen";
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // The event starts as not accepted, so the answer is true only if a widget on its way
        // takes the key.
        event.setAccepted(false);
        QApplication::sendEvent(list, &event);
        return event.isAccepted();
    };
    // Left acts like Up and Right like Down. At either end the section stays the same, but the key
    // is still consumed.
    const struct {
        Section from;
        Qt::Key key;
        Section to;
    } rows[] = {
        {Section::cookies, Qt::Key_Up, Section::cookies},
        {Section::cookies, Qt::Key_Left, Section::cookies},
        {Section::cookies, Qt::Key_Down, Section::passwords},
        {Section::passwords, Qt::Key_Right, Section::sitePermissions},
        {Section::usageStats, Qt::Key_Up, Section::sitePermissions},
        {Section::updates, Qt::Key_Down, Section::updates},
        {Section::updates, Qt::Key_Right, Section::updates},
        {Section::updates, Qt::Key_Left, Section::usageStats},
    };
    for (const auto& row : rows) {
        // Each row sets its own start, so no row depends on where the one before it ended.
        settings->select(row.from);
        EXPECT_TRUE(press(row.key)) << int(row.from) << " " << row.key << " is consumed";
        EXPECT_EQ(settings->section(), row.to) << int(row.from) << " " << row.key;
    }
    // Updates selected, then its service goes: the key passes on and nothing changes.
    settings->select(Section::updates);
    // The row leaves the list while its section stays selected. The arrows then have no position
    // to step from, so the key is left to the widgets around.
    settings->setUpdates(nullptr);
    EXPECT_FALSE(press(Qt::Key_Up));
    EXPECT_EQ(settings->section(), Section::updates);
}

TEST_F(SettingsDialogTest, TheRingShowsOnlyWhileTheListHasTheFocusAndTheFillStays)
{
    settings->select(Section::cookies);
    auto* dialog = showDialog();
    auto* list = dialog->sectionList();
    ASSERT_TRUE(waitFor([&] { return list->hasFocus(); }));
    // Distinct colours for the fill and the ring under a light theme.
    themes::ResolvedTheme theme = uikit::testing::distinctActionTheme();
    // Each colour is changed at the place the dialog takes it from, and the two are far apart, so
    // that the pixel counts can't mix them up or match another part of the list.
    theme.actionButton.secondaryHover = themes::SRGB {0.2, 0.9, 0.3, 1};
    theme.content.colors.at(themes::ThemeRole::focus).display = themes::SRGB {0.9, 0.1, 0.6, 1};
    uikit::setBrowserTheme(&window, theme);
    const auto colors = dialog->colors();
    // Asserted first, because the counts below would mean nothing if the dialog took its colours
    // from elsewhere.
    ASSERT_EQ(colors.selectionFill, uikit::toQColor(theme.actionButton.secondaryHover));
    ASSERT_EQ(colors.focusRing, uikit::toQColor(theme.content.colors.at(themes::ThemeRole::focus).display));
    // The limits are deliberately loose: a thin outline and a filled row need to be there, but
    // their exact size may vary with the style.
    EXPECT_GT(pixelsOf(list->viewport(), colors.focusRing), 100);
    EXPECT_GT(pixelsOf(list->viewport(), colors.selectionFill), 1000);

    auto* elsewhere = dialog->pane()->findChild<QWidget*>(QString(), Qt::FindChildrenRecursively);
    ASSERT_NE(elsewhere, nullptr);
    settings->cookies().dismiss();
    // A label doesn't take the focus by default, so it is given a policy that lets it. It serves
    // as a neutral place outside the list.
    dialog->titleLabel()->setFocusPolicy(Qt::StrongFocus);
    dialog->titleLabel()->setFocus();
    ASSERT_TRUE(waitFor([&] { return !list->hasFocus(); }));
    // Not one pixel of the ring may stay behind, while the fill still marks the selected section.
    EXPECT_EQ(pixelsOf(list->viewport(), colors.focusRing), 0);
    EXPECT_GT(pixelsOf(list->viewport(), colors.selectionFill), 1000);
    // The picture is kept for people to look at and is not compared. The folder is made first,
    // since saving an image doesn't create one.
    QDir().mkpath(PLENIX_ARTIFACTS_DIR);
    dialog->grab().save(PLENIX_ARTIFACTS_DIR "/settings-dialog-unfocused.png");
}

TEST_F(SettingsDialogTest, ClickingARowSelectsItAndGivesTheListTheFocusBack)
{
    settings->select(Section::cookies);
    auto* dialog = showDialog();
    auto* list = dialog->sectionList();
    // Moves the focus off the list first, as otherwise the check after the click would pass
    // without the click doing anything.
    dialog->titleLabel()->setFocusPolicy(Qt::StrongFocus);
    dialog->titleLabel()->setFocus();
    ASSERT_TRUE(waitFor([&] { return !list->hasFocus(); }));
    // Row 1 is Passwords, since without further services the list is Cookies, then Passwords. The
    // rectangle is in the coordinates of the viewport, so the click must go there and not to the
    // list itself.
    const QRect passwords = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, passwords.center());
    EXPECT_EQ(settings->section(), Section::passwords);
    EXPECT_TRUE(waitFor([&] { return list->hasFocus(); }));
    EXPECT_EQ(dialog->titleLabel()->text(), "Passwords");
}

TEST_F(SettingsDialogTest, WhileGoingAwayTheHeaderShowsCookies)
{
    settings->select(Section::passwords);
    auto* dialog = showDialog();
    ASSERT_EQ(dialog->titleLabel()->text(), "Passwords");
    // With no section selected the header falls back to the first one, so the dialog still has a
    // title and a description while it is on its way out.
    settings->select(std::nullopt);
    EXPECT_EQ(dialog->titleLabel()->text(), "Cookies");
    EXPECT_EQ(dialog->descriptionLabel()->text(), "Review and remove cookies stored by sites in this profile.");
}

TEST_F(SettingsDialogTest, ColoursWithoutAThemeAndUnderADarkTheme)
{
    settings->select(Section::cookies);
    auto* dialog = showDialog();
    // Without a theme the selection and the ring both take the palette's highlight. The sidebar
    // background and the colour scheme stay unset, which leaves them to the system.
    const QPalette palette = dialog->palette();
    auto colors = dialog->colors();
    EXPECT_EQ(colors.selectionFill, palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(colors.focusRing, palette.color(QPalette::Highlight));
    EXPECT_FALSE(colors.sidebarBackground);
    EXPECT_FALSE(colors.colorScheme);

    themes::ResolvedTheme dark = uikit::testing::presetTheme(themes::ThemeMode::dark);
    uikit::setBrowserTheme(&window, dark);
    // colors() returned a copy, so it is asked again after the theme changed.
    colors = dialog->colors();
    EXPECT_EQ(colors.sidebarBackground, uikit::toQColor(dark.content.colors.at(themes::ThemeRole::chrome).display));
    // A dark theme fills the selection from its `selected` role, whereas the light theme in the
    // test above used the hover colour of the secondary button.
    EXPECT_EQ(colors.selectionFill, uikit::toQColor(dark.content.colors.at(themes::ThemeRole::selected).display));
    EXPECT_EQ(colors.title, uikit::toQColor(dark.dialog.title));
    EXPECT_EQ(colors.description, uikit::toQColor(dark.dialog.description));
    EXPECT_EQ(colors.colorScheme, themes::ThemeMode::dark);
    // These two look at the widgets themselves: the resolved colours must also reach the palettes
    // they paint with.
    EXPECT_EQ(dialog->descriptionLabel()->palette().color(QPalette::WindowText), colors.description);
    EXPECT_EQ(dialog->sidebar()->palette().color(QPalette::Window), *colors.sidebarBackground);
}

TEST_F(SettingsDialogTest, CompactFieldsFollowTheWindowWidth)
{
    settings->select(Section::passwords);
    // At 700 the dialog is 676 wide, which is compact for the sidebar but still above the 620
    // below which the fields stack. The two limits are independent.
    auto* dialog = showDialog({700, 700});
    auto* pane = qobject_cast<PasswordImportPane*>(dialog->pane());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(dialog->width(), 676);
    EXPECT_EQ(dialog->sidebar()->width(), 148);
    EXPECT_FALSE(pane->fileField()->compact()) << "side by side at 700";
    // The resize keeps the same pane, so `pane` stays good and the field switches its layout in
    // place. At 600 the dialog is 576 wide, below 620.
    dialog->setWindowSize({600, 700});
    EXPECT_EQ(dialog->width(), 576);
    EXPECT_TRUE(pane->fileField()->compact()) << "stacked at 600";
    dialog->setWindowSize({1000, 500});
    EXPECT_EQ(dialog->size(), QSize(944, 468));
    EXPECT_EQ(dialog->sidebar()->width(), 224);
    EXPECT_FALSE(pane->fileField()->compact());
}

// For the sheet the window plays the browser window: it is shown empty, at the full content size,
// and the sheet places itself over it.
class SettingsSheetTest : public SettingsDialogTest {
protected:
    void showContent(QSize size)
    {
        window.resize(size);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_F(SettingsSheetTest, TheSheetIsUpExactlyWhileASectionIsSelectedCentredOverTheContent)
{
    showContent({1000, 700});
    int dismissed = 0;
    // The sheet object lives as long as the window that is its parent. The dialog it shows is made
    // when a section is selected and is null otherwise.
    auto* sheet = new ProfileSettingsSheet(
        settings, nullptr, [&] { ++dismissed; }, &window);
    EXPECT_EQ(sheet->sheet(), nullptr);
    settings->select(Section::cookies);
    ASSERT_NE(sheet->sheet(), nullptr);
    QDialog* shown = sheet->sheet();
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(shown->windowFlags() & Qt::FramelessWindowHint);
    // Waits for the focus as well as for the window, so that the picture saved below shows the
    // sheet as the user first meets it.
    ASSERT_TRUE(waitFor([&] { return shown->isVisible() && sheet->dialog()->sectionList()->hasFocus(); }));
    EXPECT_EQ(shown->size(), QSize(944, 608));
    // The two pixels allow for rounding when the difference between the two sizes is odd.
    EXPECT_LE((shown->geometry().center() - window.geometry().center()).manhattanLength(), 2) << "centred";
    QDir().mkpath(PLENIX_ARTIFACTS_DIR);
    shown->grab().save(PLENIX_ARTIFACTS_DIR "/settings-sheet.png");

    // The content shrinking lays the sheet out again.
    window.resize(700, 500);
    // 700 - 24 = 676 and 500 - 32 = 468, the same rule as in the metrics table. The new layout may
    // come after the resize, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return shown->size() == QSize(676, 468); }));
    EXPECT_LE((shown->geometry().center() - window.geometry().center()).manhattanLength(), 2) << "centred";

    // Done closes the window, then the dismiss action runs.
    auto* done = sheet->dialog()->pane()->findChild<SettingsDoneButton*>();
    ASSERT_NE(done, nullptr);
    done->click();
    // Checked without waiting: by the time the click returns, the selection is cleared, the sheet
    // is gone and the dismiss action has run once.
    EXPECT_EQ(settings->section(), std::nullopt);
    EXPECT_EQ(sheet->sheet(), nullptr);
    EXPECT_EQ(dismissed, 1);

    // Closing the sheet any other way selects none.
    settings->select(Section::passwords);
    ASSERT_NE(sheet->sheet(), nullptr);
    // Closing from the dialog's side has to clear the selection too, or the settings would name a
    // section with no sheet up. It counts as a dismissal, so the total goes to 2.
    sheet->sheet()->reject();
    EXPECT_EQ(settings->section(), std::nullopt);
    EXPECT_EQ(sheet->sheet(), nullptr);
    EXPECT_EQ(dismissed, 2);
}

TEST_F(SettingsSheetTest, EscapePressesTheDoneOfTheShownPane)
{
    showContent({1000, 700});
    auto* sheet = new ProfileSettingsSheet(
        settings, nullptr, [] {}, &window);
    settings->select(Section::cookies);
    // The keys below need an active sheet. The pointer is tested first because sheet() is null
    // while no section is selected.
    ASSERT_TRUE(waitFor([&] { return sheet->sheet() && sheet->sheet()->isActiveWindow(); }));
    // Moves to Passwords, so that Escape comes right after the panes have changed places.
    QTest::keyClick(sheet->dialog()->sectionList(), Qt::Key_Down);
    ASSERT_EQ(settings->section(), Section::passwords);
    // Just after a change both panes are up; only the new one's Done answers.
    QTest::keyClick(sheet->dialog()->sectionList(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !settings->section().has_value(); }));
}

} // namespace
} // namespace plenix::settings
