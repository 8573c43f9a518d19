// The emoji picker in a real window on the test run's X display: focus on opening, search as the
// user types, Return, clicks and Space on choices, the refused and the blocked choice, Escape,
// and what assistive technologies see of the painted grid.

#include "app/plenixes/emoji/EmojiPicker.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ViewEnvironment.h"

#include "tests/app/uikit/UikitTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace plenix::emoji {
namespace {

// One visible flag made of seven code points: a black flag, the tag letters g, b, w, l and s, and
// the closing tag. The tags are invisible in an editor, hence the escapes. In UTF-16 each code
// point is a surrogate pair, so the string is 14 units long and has to be compared whole.
const QString wales = QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F");

// Qt picks its platform plugin while the application object is constructed, so the variable has to
// be set before testApplication() is called. A platform already named in the environment wins, and
// without a display the choice is left to testApplication() and Qt.
QApplication& windowApplication()
{
    // A real X window: focus, activation and key delivery as a user gets them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return uikit::testing::testApplication();
}

// Each test opens a picker whose callbacks write into the fixture, then drives it with Qt events
// and reads back both the record and the picker's own state. The window owns the picker as its Qt
// parent, so `picker` is valid for as long as that window lives. open() may be called again in one
// test, but it resets none of the counters nor `chosen`; a test that reopens clears them itself.
class EmojiPickerTest : public ::testing::Test {
protected:
    void SetUp() override { windowApplication(); }

    // Shows a picker in a window of its own and waits until its search field has focus.
    EmojiPicker& open(QString selected = QString::fromUtf8("😀"), bool canSelect = true,
        themes::ThemeMode mode = themes::ThemeMode::light)
    {
        // On a second open() this deletes the previous window together with its picker, so
        // references to the old picker, grid or field must not be used afterwards.
        window = std::make_unique<QWidget>();
        uikit::setBrowserTheme(window.get(), uikit::testing::presetTheme(mode));
        EmojiPicker::Configuration configuration;
        configuration.selected = std::move(selected);
        configuration.canSelect = canSelect;
        // Every attempt is recorded, refused ones included; the returned flag is what tells the
        // picker whether the choice was stored.
        configuration.choose = [this](const QString& symbol) {
            chosen.push_back(symbol);
            return accepts;
        };
        // The two dismissal callbacks are counted apart, so a test can tell that each ran exactly
        // once and neither ran twice.
        configuration.willDismiss = [this] { ++willDismiss; };
        configuration.dismiss = [this] {
            ++dismissed;
            window->hide();
        };
        picker = new EmojiPicker(std::move(configuration), window.get());
        // The window follows the picker as a popover would, so the error line gets its room.
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(picker);
        window->show();
        window->activateWindow();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and open()
        // has to return a reference. Both waits are needed: the window system activates a window
        // asynchronously, and focus follows later.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_TRUE(plenix::testing::waitFor([&] { return field()->hasFocus(); }));
        return *picker;
    }

    QLineEdit* field() const { return picker->searchField()->lineEdit(); }
    EmojiGridView* grid() const { return picker->grid(); }

    // Replaces the whole query. An empty text would send no key at all, so the selected text is
    // deleted with Backspace instead, which still passes through the field as an edit.
    void type(const QString& text)
    {
        field()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field(), Qt::Key_Backspace);
        else
            QTest::keyClicks(field(), text);
    }

    // Keeps the order of the results, so comparing the names also checks the order of the
    // sections.
    std::vector<std::string> sectionNames() const
    {
        std::vector<std::string> names;
        for (const EmojiGroup& group : picker->results())
            names.push_back(group.name);
        return names;
    }

    // Clicks the middle of a choice, given in the viewport's coordinates. A choice that is
    // scrolled out of view has no frame and fails here. The fatal assertion leaves just this
    // helper, so the calling test runs on.
    void click(const QString& accessibilityID)
    {
        const std::optional<QRectF> frame = grid()->choiceFrame(accessibilityID);
        ASSERT_TRUE(frame) << accessibilityID.toStdString() << " is not in view";
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, frame->center().toPoint());
    }

    std::unique_ptr<QWidget> window;
    EmojiPicker* picker = nullptr;
    std::vector<QString> chosen;
    bool accepts = true;
    int willDismiss = 0;
    int dismissed = 0;
};

TEST_F(EmojiPickerTest, OpensFocusedOnTheWholeCatalogueWithTheSelectedChoiceMarked)
{
    open(QString::fromUtf8("😃"));
    EXPECT_EQ(picker->objectName(), "emoji.picker");
    // Seven columns of 32 with six gaps of 4 and a margin of 12 on both sides: 224 + 24 + 24 =
    // 272.
    EXPECT_EQ(picker->width(), 272);
    EXPECT_EQ(grid()->height(), 288);
    EXPECT_EQ(field()->objectName(), "emoji.search");
    EXPECT_EQ(picker->searchField()->accessibleLabel(), "Search emoji");
    EXPECT_EQ(grid()->objectName(), "emoji.grid");
    EXPECT_EQ(sectionNames(),
        (std::vector<std::string> {"Smileys & Emotion", "People & Body", "Animals & Nature", "Food & Drink",
            "Travel & Places", "Activities", "Objects", "Symbols", "Flags"}));
    EXPECT_FALSE(grid()->emptyLabel()->isVisible());
    EXPECT_FALSE(picker->errorLabel()->isVisible());

    // Only what is in view is drawn: seven columns of the first rows, the selected one marked.
    const std::vector<EmojiChoice> shown = grid()->visibleChoices();
    // A row takes 32 plus a gap of 4, so a height of 288 has room for eight such steps before
    // margin and header are taken off. The bounds, 42 up to 62 choices, leave room for rows cut
    // off at the lower edge.
    ASSERT_GE(shown.size(), 7u * 6);
    EXPECT_LT(shown.size(), 7u * 9);
    EXPECT_EQ(shown[0].entry->symbol, "😀");
    EXPECT_EQ(shown[0].frame, QRectF(12, 12 + grid()->gridLayout().sections[0].header.height() + 6, 32, 32));
    // QRectF::right() is exactly left plus width, unlike QRect::right(), which is one less. The
    // first choice ends at 44 and the second starts at 48, so the gap reads as 4.
    EXPECT_EQ(shown[1].frame.left() - shown[0].frame.right(), 4);
    // With seven columns, index 7 is the first choice of the second row.
    EXPECT_EQ(shown[7].frame.top() - shown[0].frame.bottom(), 4);
    for (const EmojiChoice& choice : shown)
        EXPECT_EQ(choice.selected, choice.entry->symbol == "😃") << choice.entry->name;

    // Assistive technologies see the header and each choice in view as a button with its name.
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(grid());
    ASSERT_NE(area, nullptr);
    // The headers in view come first among the children and the choices follow in drawing order,
    // so a choice's child index is its place in `shown` plus the number of headers.
    ASSERT_EQ(area->childCount(), int(grid()->visibleHeaders().size() + shown.size()));
    EXPECT_EQ(area->child(0)->role(), QAccessible::Heading);
    EXPECT_EQ(area->child(0)->text(QAccessible::Name), "Smileys & Emotion");
    QAccessibleInterface* second = area->child(int(grid()->visibleHeaders().size()) + 1);
    EXPECT_EQ(second->role(), QAccessible::Button);
    EXPECT_EQ(second->text(QAccessible::Name), "grinning face with big eyes");
    EXPECT_EQ(second->text(QAccessible::UserText), "emoji.option.1f603");
    EXPECT_EQ(second->text(QAccessible::Value), "Selected");
    EXPECT_EQ(area->child(int(grid()->visibleHeaders().size()))->text(QAccessible::Value), "Not selected");
}

TEST_F(EmojiPickerTest, TypingNarrowsTheGridAndScrollsItToTheTop)
{
    open();
    // QScrollBar limits the value to its range, so the exact number does not matter. The next
    // assertion makes sure there is an offset to lose.
    grid()->verticalScrollBar()->setValue(4000);
    ASSERT_GT(grid()->scrollOffset(), 0);
    // Typed without the accent, the query still has to find "Réunion".
    type(QStringLiteral("reunion"));
    EXPECT_EQ(sectionNames(), std::vector<std::string> {"Flags"});
    ASSERT_EQ(picker->results()[0].entries.size(), 1u);
    EXPECT_EQ(picker->results()[0].entries[0].name, "flag: Réunion");
    EXPECT_EQ(grid()->scrollOffset(), 0);
    ASSERT_EQ(grid()->visibleChoices().size(), 1u);

    type(QString());
    EXPECT_EQ(sectionNames().size(), 9u);

    type(QStringLiteral("zzzz"));
    EXPECT_TRUE(picker->results().empty());
    EXPECT_TRUE(grid()->emptyLabel()->isVisible());
    EXPECT_EQ(grid()->emptyLabel()->objectName(), "emoji.empty");
    EXPECT_EQ(grid()->emptyLabel()->text(), "No emoji found");
    // Return with no results must neither choose anything nor close the picker.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(picker->isVisible());
}

TEST_F(EmojiPickerTest, ReturnChoosesTheFirstResultOfAQueryThatIsNotBlank)
{
    // `chooses` is empty where Return has to do nothing.
    struct Case {
        QString query;
        std::optional<QString> chooses;
    };
    const std::vector<Case> cases {
        {QStringLiteral("flag wales"), wales},
        // Not blank, but without search terms: the whole catalogue, whose first entry is taken.
        {QStringLiteral("_"), QString::fromUtf8("😀")},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        chosen.clear();
        willDismiss = dismissed = 0;
        // A fresh picker for each case, since an accepted choice hides the window.
        open();
        type(c.query);
        QTest::keyClick(field(), Qt::Key_Return);
        if (c.chooses) {
            // Comparing the whole list also proves that one Return makes one choice.
            EXPECT_EQ(chosen, std::vector<QString> {*c.chooses});
            EXPECT_EQ(willDismiss, 1);
            EXPECT_EQ(dismissed, 1);
        } else {
            EXPECT_TRUE(chosen.empty());
            EXPECT_EQ(willDismiss, 0);
        }
    }
}

TEST_F(EmojiPickerTest, AClickOrSpaceOnAChoiceChoosesItAndDismisses)
{
    open();
    click(QStringLiteral("emoji.option.1f603"));
    EXPECT_EQ(chosen, std::vector<QString> {QString::fromUtf8("😃")});
    EXPECT_EQ(willDismiss, 1);
    EXPECT_FALSE(window->isVisible());

    chosen.clear();
    willDismiss = dismissed = 0;
    open();
    type(QStringLiteral("wales"));
    // Moves the real keyboard focus from the search field into the grid, so that Space activates
    // the choice and is not typed into the query.
    grid()->focusEntry(picker->results()[0].entries[0]);
    ASSERT_TRUE(grid()->hasFocus());
    QTest::keyClick(grid(), Qt::Key_Space);
    EXPECT_EQ(chosen, std::vector<QString> {wales});
    EXPECT_EQ(willDismiss, 1);
}

TEST_F(EmojiPickerTest, WithoutSelectingNothingIsChosenButSearchAndEscapeWork)
{
    open(QString::fromUtf8("😀"), false);
    // Mouse and keyboard are tried on the full grid first, then Space and Return on a search
    // result, since each reaches a choice by its own path.
    click(QStringLiteral("emoji.option.1f600"));
    QTest::keyClick(grid(), Qt::Key_Space);
    EXPECT_FALSE(grid()->hasFocus()) << "a disabled choice takes no focus";
    type(QStringLiteral("wales"));
    EXPECT_EQ(sectionNames(), std::vector<std::string> {"Flags"});
    grid()->focusEntry(picker->results()[0].entries[0]);
    QTest::keyClick(grid(), Qt::Key_Space);
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(chosen.empty());
    // Child 0 is the "Flags" header, so child 1 is the first choice.
    QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(grid())->child(1);
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->state().disabled);
    // The accessible press involves neither mouse nor key events, so it has to honour the disabled
    // state separately.
    choice->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(willDismiss, 0);

    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(willDismiss, 1);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(EmojiPickerTest, ARefusedChoiceShowsTheErrorAndStaysOpenUntilOneIsAccepted)
{
    accepts = false;
    open();
    click(QStringLiteral("emoji.option.1f600"));
    // The refused attempt is recorded too, which is why the accepted one below makes two.
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_EQ(willDismiss, 0);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(picker->errorLabel()->isVisible());
    EXPECT_EQ(picker->errorLabel()->objectName(), "emoji.error");
    EXPECT_EQ(picker->errorLabel()->text(), QString::fromUtf8("Couldn’t save the emoji. Try again."));
    // Typing does not clear it.
    type(QStringLiteral("face"));
    EXPECT_TRUE(picker->errorLabel()->isVisible());

    accepts = true;
    // Return takes the first result for "face". It is accepted this time, so the picker that
    // stayed open is dismissed once.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_EQ(willDismiss, 1);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(EmojiPickerTest, EscapeDismissesOnceFromTheFieldOrAChoice)
{
    open();
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(willDismiss, 1);
    EXPECT_EQ(dismissed, 1);

    willDismiss = dismissed = 0;
    open();
    // The first catalogue entry is in view right after opening, and Right moves focus to the next
    // one in catalogue order.
    grid()->focusEntry(EmojiCatalog::all().front());
    ASSERT_TRUE(grid()->hasFocus());
    QTest::keyClick(grid(), Qt::Key_Right);
    EXPECT_EQ(grid()->focusedEntry()->symbol, EmojiCatalog::all()[1].symbol);
    QTest::keyClick(grid(), Qt::Key_Escape);
    EXPECT_EQ(willDismiss, 1);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(EmojiPickerTest, ScreenshotLightAndDark)
{
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    std::vector<QImage> shots;
    // The whole catalogue in light; in dark a search with a refused choice; then the keycaps
    // and flags, sequences that must each draw as one glyph.
    for (const themes::ThemeMode mode : {themes::ThemeMode::light, themes::ThemeMode::dark, themes::ThemeMode::light}) {
        open(QString::fromUtf8("😃"), true, mode);
        if (shots.size() == 2)
            type(QStringLiteral("keycap"));
        EXPECT_EQ(picker->colorScheme(),
            mode == themes::ThemeMode::dark ? uikit::ChromeColorScheme::dark : uikit::ChromeColorScheme::light);
        if (mode == themes::ThemeMode::dark) {
            type(QStringLiteral("heart"));
            // The refusal keeps the window shown with its error line for the picture. `accepts`
            // stays false for the last pass, which chooses nothing.
            accepts = false;
            click(QString::fromStdString(picker->results()[0].entries[0].accessibilityID()));
        }
        // Puts the pointer over a choice so the picture includes its hover state. Where that
        // choice is not in view, the empty rectangle sends the pointer to the viewport's corner.
        QTest::mouseMove(grid()->viewport(),
            grid()->choiceFrame(QStringLiteral("emoji.option.1f604")).value_or(QRectF()).center().toPoint());
        QApplication::processEvents();
        shots.push_back(window->grab().toImage());
    }
    int width = 0, height = 0;
    for (const QImage& shot : shots) {
        // Each shot adds its width and a gap of 16, and the gap after the last one is taken off
        // again below. Three shots 272 wide give 3 × 288 − 16 = 848.
        width += shot.width() + 16;
        height = std::max(height, shot.height());
    }
    QImage sheet(width - 16, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the gaps and the space below shorter shots have
    // to be filled.
    sheet.fill(Qt::gray);
    QPainter painter(&sheet);
    int x = 0;
    for (const QImage& shot : shots) {
        painter.drawImage(x, 0, shot);
        x += shot.width() + 16;
    }
    painter.end();
    EXPECT_TRUE(sheet.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/emoji-picker.png")));
}

} // namespace
} // namespace plenix::emoji
