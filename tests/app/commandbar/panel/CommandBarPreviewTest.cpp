// The preview card beside the rows: which card a row gets, its identifiers, the cover requests
// and their late answers, and the two shadows.

#include "app/commandbar/panel/CommandBarCovers.h"
#include "app/commandbar/panel/CommandBarPreview.h"

#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include "app/uikit/ThemeQt.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace plenix::commandbar::testing {
namespace {

// Resolves the default preset for the given mode with normal contrast and standard transparency,
// so that the mode is the only thing that differs between the themes compared here.
themes::ResolvedTheme theme(themes::ThemeMode mode)
{
    const themes::ThemeInput input = themes::ThemePreset::defaultPlenixPreference().input(mode,
        themes::ThemeContrast::normal, themes::ThemeTransparency::standard);
    return *themes::ThemeResolver::resolve(input);
}

// Every placement made here has the same frame id, title and owner, so two of them differ in
// address alone. That is what makes their cover requests differ in the late-answer test.
CommandBarResult placement(std::string address)
{
    CommandBarFrame frame;
    frame.id = library::FrameIdentity(*library::Uuid::parse("f1000000-0000-4000-8000-00000000000a"));
    frame.title = "Harbour";
    frame.address = std::move(address);
    return {CommandBarResult::Placement {frame, "Home"}};
}

TEST(CommandBarPreviewCard, PagesGetTheContentCardAndActionsTheActionCard)
{
    // The two empty optionals leave the tab without a favicon and without a fixture cover name,
    // which is why no cover is requested for it below.
    const CommandBarResult tab {
        CommandBarResult::Tab {CommandBarPage {"t7", "Tab", "a.org", std::nullopt, std::nullopt}}};
    EXPECT_TRUE(CommandBarPreview::usesContentCard(tab));
    EXPECT_EQ(CommandBarPreview::identifier(tab), QStringLiteral("commandBar.preview.t7"));
    EXPECT_FALSE(CommandBarPreview::coverRequest(tab)) << "a tab's cover comes only from a fixture name";
    const CommandBarResult frame = placement("");
    EXPECT_TRUE(CommandBarPreview::usesContentCard(frame)) << "a frame without address still gets the content card";
    // The id was parsed from lower-case letters but appears in upper case in the identifier, so
    // code that looks up this object name must match that case.
    EXPECT_EQ(CommandBarPreview::identifier(frame),
        QStringLiteral("commandBar.preview.F1000000-0000-4000-8000-00000000000A"));
    EXPECT_TRUE(CommandBarPreview::coverRequest(frame));
    // These four kinds share one identifier, so an action card's name does not tell which action
    // it shows.
    for (const CommandBarResult& action : {CommandBarResult {CommandBarResult::Google {"w", false}},
             CommandBarResult {CommandBarResult::ChangeTheme {}}, CommandBarResult {CommandBarResult::SendFeedback {}},
             CommandBarResult {CommandBarResult::Direct {"a.org", "https://a.org/"}}}) {
        EXPECT_FALSE(CommandBarPreview::usesContentCard(action));
        EXPECT_EQ(CommandBarPreview::identifier(action), QStringLiteral("commandBar.preview.action"));
        EXPECT_FALSE(CommandBarPreview::coverRequest(action));
    }
}

TEST(CommandBarPreviewCard, DarkAndLightThemesGiveTheTwoShadows)
{
    const themes::ResolvedTheme dark = theme(themes::ThemeMode::dark);
    EXPECT_EQ(CommandBarPreview::shadowColor(dark), uikit::toQColor(dark.contentSurface.shadowSoft.display));
    // The light shadow is a fixed near-black with an alpha of 10 out of 255, while the dark one is
    // read from the theme.
    EXPECT_EQ(CommandBarPreview::shadowColor(theme(themes::ThemeMode::light)), QColor(10, 10, 10, 10));
}

// The loader only stores its answer callbacks, which lets the test decide when and in what order
// they arrive. The preview has to tie each answer to the request that was current when it was
// asked, and drop it if another row has been set since.
TEST(CommandBarPreviewCard, ALoadForAnOldRequestIsNeverShown)
{
    CommandBarPreview preview(theme(themes::ThemeMode::light));
    preview.resize(400, 300);
    std::vector<std::function<void(QImage)>> answers;
    preview.setLoader([&](const CommandBarPreview::CoverRequest&, std::function<void(QImage)> answer) {
        answers.push_back(std::move(answer));
    });
    QImage red(382, 211, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // The copy has pixel data of its own, so filling it blue leaves red alone and gives the two
    // images different cache keys.
    QImage blue = red.copy();
    blue.fill(Qt::blue);
    const CommandBarResult b = placement("b.org");
    preview.setRow(placement("a.org"));
    preview.setRow(b);
    // Both rows ask at once, although the preview was never shown and the first answer is still
    // due.
    ASSERT_EQ(answers.size(), 2u);
    answers[0](red);
    EXPECT_TRUE(preview.shownCover().isNull()) << "the first request's answer came late";
    answers[1](blue);
    // Equal cache keys mean that the shown cover shares the loader's pixels, which is stricter
    // than looking alike: the image was not scaled or converted on the way.
    EXPECT_EQ(preview.shownCover().cacheKey(), blue.cacheKey());
    // Another row with the same request keeps its picture; a row without one shows none.
    CommandBarResult sameFrame = b;
    // The owner is not part of the cover request, so this row differs from b but asks for the same
    // picture. The number of answers must stay at 2 and the cover must not blink out.
    std::get<CommandBarResult::Placement>(sameFrame.value).owner = "Elsewhere";
    preview.setRow(sameFrame);
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(preview.shownCover().cacheKey(), blue.cacheKey());
    preview.setRow(CommandBarResult {CommandBarResult::Google {"w", false}});
    EXPECT_TRUE(preview.shownCover().isNull());
    EXPECT_EQ(preview.card()->objectName(), QStringLiteral("commandBar.preview.action"));
}

// Compares a rendered pixel with the theme's elevated colour, so it catches a backing that is
// missing or drawn under something else, which the card's geometry alone would not show.
TEST(CommandBarPreviewCard, TheCardIsDrawnOnItsElevatedBacking)
{
    const themes::ResolvedTheme light = theme(themes::ThemeMode::light);
    CommandBarPreview preview(light);
    preview.resize(400, 300);
    preview.setRow(placement("http://a.org/"));
    preview.show();
    ASSERT_TRUE(preview.card()->isVisible());
    const QRectF card = preview.cardFrame();
    EXPECT_EQ(card.left(), CommandBarPreview::padding);
    EXPECT_GT(card.height(), 40);
    const QImage shown = preview.grab().toImage();
    // Samples the middle column 3 points above the card's lower edge, inside the card but close to
    // its border.
    EXPECT_EQ(QColor(shown.pixel(card.center().toPoint().x(), static_cast<int>(card.bottom()) - 3)).rgb(),
        uikit::toQColor(light.shell[themes::ThemeRole::elevated].display).rgb());
}

TEST(CommandBarCovers, TheDelayNeedsBothVariablesToBeOne)
{
    // Only the exact text 1 counts, so "true" does not switch the delay on, and a missing variable
    // is the same as one that is off.
    struct Case {
        std::map<std::string, std::string> environment;
        bool delayed;
    };
    const Case cases[] = {
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_DELAY_COMMAND_COVERS", "1"}}, true},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_DELAY_COMMAND_COVERS", "0"}}, false},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_DELAY_COMMAND_COVERS", "true"}}, false},
        {{{"PLENIX_TEST_MODE", "1"}}, false},
        {{{"PLENIX_TEST_MODE", "0"}, {"PLENIX_TEST_DELAY_COMMAND_COVERS", "1"}}, false},
        {{{"PLENIX_TEST_DELAY_COMMAND_COVERS", "1"}}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandBarCovers::delayed(c.environment), c.delayed);
}

TEST(CommandBarCovers, AFolderWithOnePictureYieldsOneEntryAndTheProcessHasBoth)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Deliberately small and without alpha: the later checks show that loading converts the format
    // to premultiplied ARGB but keeps the 38 × 21 size.
    QImage picture(38, 21, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(folder.filePath(CommandBarCovers::chat + QStringLiteral(".png"))));
    // The folder is passed with its closing slash, as in the call for the missing folder below.
    const auto covers = CommandBarCovers::load(folder.path() + QLatin1Char('/'));
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers.begin()->first, CommandBarCovers::chat);
    EXPECT_EQ(covers.begin()->second.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(covers.begin()->second.size(), QSize(38, 21));
    // A folder that does not exist gives an empty map and not an error, so callers need no check
    // of their own.
    EXPECT_TRUE(CommandBarCovers::load(QDir::tempPath() + QStringLiteral("/no-such-folder/")).empty());
    // This load uses no folder of the test's. Its result must hold both covers, unlike the single
    // entry above.
    auto loaded = CommandBarCovers::loaded(false);
    loaded.waitForFinished();
    EXPECT_EQ(loaded.result().size(), 2u);
    EXPECT_EQ(loaded.result().at(CommandBarCovers::roadmap).size(), QSize(382, 211));
    // The second call blocks in result() until it is ready. Equal cache keys show that it hands
    // out the same pixels and did not decode the picture again.
    EXPECT_EQ(CommandBarCovers::loaded(false).result().at(CommandBarCovers::roadmap).cacheKey(),
        loaded.result().at(CommandBarCovers::roadmap).cacheKey())
        << "loaded once per process";
}

} // namespace
} // namespace plenix::commandbar::testing
