/*
 * Builds real dialogs on a 900 by 700 window and reads back their geometry, colours and attachment
 * to that window. The build() helper makes the window, sets a theme if one is given, presents the
 * dialog as a sheet and forces its layout, in that order, so a test can measure at once. Its
 * content asks for more width than the dialog has, which puts the fixed width to the test. Colours
 * are checked by grabbing the dialog and sampling a pixel where only the background shows.
 */
#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ViewEnvironment.h"

#include "UikitTestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace plenix::uikit {
namespace {

// Content that asks for far more width than the dialog has.
class Wide : public QWidget {
public:
    using QWidget::QWidget;
    // Wider than the 408 the dialog offers, so a dialog that followed its content would grow past
    // 440.
    QSize sizeHint() const override { return {800, 50}; }
    // The small minimum lets the layout squeeze the widget below its hint; a minimum of 800 would
    // force the width instead.
    QSize minimumSizeHint() const override { return {10, 50}; }
};

// Only the window is owned here; the rest are plain pointers, read while the window is alive.
struct Built {
    std::unique_ptr<QWidget> window;
    ChromeDialog* dialog;
    QWidget* content;
    QPushButton* cancel;
    QPushButton* confirm;
};

Built build(std::optional<QString> description, std::optional<themes::ResolvedTheme> theme = std::nullopt)
{
    testing::testApplication();
    Built built {std::make_unique<QWidget>(), nullptr, new Wide, new QPushButton(QStringLiteral("Cancel")),
        new QPushButton(QStringLiteral("Create"))};
    built.window->resize(900, 700);
    // A window without a theme is a case of its own, so nothing is set when none is given.
    if (theme)
        setBrowserTheme(built.window.get(), std::move(theme));
    built.dialog = new ChromeDialog(QStringLiteral("New Plenix"), std::move(description), 20, built.content,
        {built.cancel, built.confirm});
    ChromeSheet::present(built.dialog, built.window.get());
    built.window->show();
    // Lays out now. Otherwise Qt may wait for a posted event, and the tests read geometry without
    // running the event loop.
    built.dialog->layout()->activate();
    return built;
}

TEST(UikitDialog, is440WideWith408OfContentWhateverItHolds)
{
    const Built built = build(QStringLiteral("A short note."));
    EXPECT_EQ(built.dialog->width(), 440);
    EXPECT_EQ(built.content->width(), 408);
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(built.dialog->titleLabel());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("New Plenix"));
    // An inset of 16 on each side of 408 makes up the 440.
    EXPECT_EQ(built.content->x(), 16);
    // The actions end at the trailing inset, in the order given.
    EXPECT_EQ(built.confirm->geometry().right() + 1, 440 - 16);
    EXPECT_LT(built.cancel->x(), built.confirm->x());
}

TEST(UikitDialog, keepsTheTwentyPointGapsWithoutADescription)
{
    const Built built = build(std::nullopt);
    EXPECT_EQ(built.dialog->descriptionLabel(), nullptr);
    const QRect title = built.dialog->titleLabel()->geometry();
    EXPECT_EQ(title.top(), 16);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge that
    // the gap is measured from.
    EXPECT_EQ(built.content->y() - (title.bottom() + 1), 20);
    const int rowTop = std::min(built.cancel->y(), built.confirm->y());
    EXPECT_EQ(rowTop - (built.content->geometry().bottom() + 1), 20);
    EXPECT_EQ(built.dialog->height() - (built.confirm->geometry().bottom() + 1), 16);

    const Built described = build(QStringLiteral("A short note."));
    const QRect header = described.dialog->titleLabel()->geometry();
    const QRect note = described.dialog->descriptionLabel()->geometry();
    EXPECT_EQ(note.top() - (header.bottom() + 1), 8);
    EXPECT_EQ(described.content->y() - (note.bottom() + 1), 20);
}

TEST(UikitDialog, aLongDescriptionWrapsAndMakesItTaller)
{
    const Built shortNote = build(QStringLiteral("One line."));
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("Every word of this description comes from its caller. ");
    const Built longNote = build(text);
    QLabel* label = longNote.dialog->descriptionLabel();
    EXPECT_LE(label->width(), 408);
    EXPECT_GT(label->height(), 4 * shortNote.dialog->descriptionLabel()->height());
    // The label is at least as tall as its wrapped text needs at this width, so no line is cut
    // off.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GT(longNote.dialog->height(), shortNote.dialog->height());
    EXPECT_EQ(longNote.dialog->width(), 440);
}

TEST(UikitDialog, withoutAThemeTakesTheWindowBackgroundAndTheLightScheme)
{
    const Built built = build(QStringLiteral("A short note."));
    EXPECT_EQ(built.dialog->colorScheme(), ChromeColorScheme::light);
    // Sampled at x 220, half of 440, and 10 under the content, the middle of the gap of 20.
    const QImage image = built.dialog->grab().toImage();
    const QColor window = built.dialog->palette().color(QPalette::Active, QPalette::Window);
    // Between the content and the actions nothing but the background shows.
    EXPECT_EQ(image.pixelColor(220, built.content->geometry().bottom() + 10).rgb(), window.rgb());
    EXPECT_EQ(built.dialog->titleLabel()->palette().color(QPalette::WindowText),
        built.dialog->palette().color(QPalette::Active, QPalette::WindowText));
}

TEST(UikitDialog, followsTheThemesMode)
{
    for (const themes::ThemeMode mode : {themes::ThemeMode::light, themes::ThemeMode::dark}) {
        themes::ResolvedTheme theme = testing::presetTheme(mode);
        // Opaque blue in both modes, with the gradient fully transparent, so the sampled pixel
        // shows the background colour alone at whatever height it is taken.
        theme.dialog.background = {0, 0, 1, 1};
        theme.dialog.gradientTop = {0, 0, 0, 0};
        theme.dialog.gradientBottom = {0, 0, 0, 0};
        const Built built = build(QStringLiteral("A short note."), theme);
        EXPECT_EQ(built.dialog->colorScheme(),
            mode == themes::ThemeMode::dark ? ChromeColorScheme::dark : ChromeColorScheme::light);
        const QImage image = built.dialog->grab().toImage();
        EXPECT_EQ(image.pixelColor(220, built.content->geometry().bottom() + 10), QColor(0, 0, 255));
        EXPECT_EQ(built.dialog->titleLabel()->palette().color(QPalette::WindowText), toQColor(theme.dialog.title));
    }
}

TEST(UikitSheet, holdsTheWindowUntilDismissed)
{
    const Built built = build(QStringLiteral("A short note."));
    EXPECT_TRUE(ChromeSheet::isAttached(built.window.get()));
    EXPECT_EQ(built.dialog->x(), (900 - 440) / 2);
    // The cast holds because present() makes a ChromeSheet the dialog's parent.
    auto* sheet = static_cast<ChromeSheet*>(built.dialog->parentWidget());
    sheet->dismiss();
    EXPECT_FALSE(ChromeSheet::isAttached(built.window.get()));
}

} // namespace
} // namespace plenix::uikit
