/*
 * Covers the themed text field from its parts up to the whole control. One state table drives the
 * surface twice, first as computed colours and then as painted pixels, so the two views must agree
 * on every row. The fixture then builds whole fields in a themed window and checks layout, the
 * clear button, keys, accessibility, tooltip and text binding, with shared counters for submit and
 * cancel. Fades are moved by setting the animation's time, not by waiting.
 */
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeClock.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/uikit/ViewEnvironment.h"
#include "UikitTestSupport.h"

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/qt/MainQueue.h"

#include <QAccessible>
#include <QDir>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace plenix::uikit {
namespace {

using Type = ChromeTextFieldType;
using Flags = ChromeTextFieldSurface::Flags;

// Opaque, distinct text-input roles, so a pixel tells which one was drawn.
themes::ResolvedTheme fieldTheme()
{
    // Starts from the preset so that every role not set below still has a value. The colours below
    // must stay different from each other and from white, which the pixel test uses as its
    // backdrop.
    themes::ResolvedTheme theme = testing::presetTheme();
    themes::ThemeTextInput& t = theme.textInput;
    t.idle = {0.9, 0.9, 0.2, 1};
    t.hover = {0.2, 0.9, 0.9, 1};
    t.focused = {0.9, 0.2, 0.9, 1};
    t.disabled = {0.5, 0.5, 0.5, 1};
    t.text = {0.1, 0.1, 0.1, 1};
    t.placeholder = {0.4, 0.4, 0.45, 1};
    t.commandPlaceholder = {0.3, 0.3, 0.6, 1};
    t.disabledPlaceholder = {0.7, 0.7, 0.7, 1};
    t.icon = {0.2, 0.3, 0.4, 1};
    t.disabledIcon = {0.6, 0.6, 0.6, 1};
    t.focusRing = {0, 0, 1, 1};
    // roleColor writes this same red out by hand for Role::invalid, so the two have to change
    // together.
    theme.shell.colors.at(themes::ThemeRole::invalid).display = {1, 0, 0, 1};
    theme.dialog.description = {0.35, 0.3, 0.3, 1};
    theme.iconButton.icon = {0.25, 0.25, 0.3, 1};
    theme.iconButton.hover = {0, 0, 0, 0.08};
    return theme;
}

// `none` means that no colour is given at all, while `transparent` is a colour with no opacity.
// The colour test tells them apart; in the pixel test both let the white backdrop through.
enum class Role { none, transparent, idle, hover, focused, disabled, focusRing, invalid };

// Translates a table entry into what the surface functions return. An empty optional stands for
// "draws nothing" and is compared as such with the result of fill() and outline().
std::optional<StyleColor> roleColor(Role role)
{
    const themes::ResolvedTheme theme = fieldTheme();
    switch (role) {
    case Role::none:
        return std::nullopt;
    case Role::transparent:
        return StyleColor(transparentColor);
    case Role::idle:
        return StyleColor(theme.textInput.idle);
    case Role::hover:
        return StyleColor(theme.textInput.hover);
    case Role::focused:
        return StyleColor(theme.textInput.focused);
    case Role::disabled:
        return StyleColor(theme.textInput.disabled);
    case Role::focusRing:
        return StyleColor(theme.textInput.focusRing);
    case Role::invalid:
        return StyleColor(themes::SRGB {1, 0, 0, 1});
    }
    // The switch names each enumerator and has no default, so this is reached only by a value
    // outside the enum.
    return std::nullopt;
}

// One state of the surface with the fill and ring it must have. Both table tests print `name` on
// failure, as the row number would not appear.
struct SurfaceRow {
    const char* name;
    Type type;
    // Given by position in the table: enabled, focused, hovered, invalid.
    Flags flags;
    Role fill;
    Role ring;
};

// For the fill, disabled beats focused, focused beats hovered, and hovered beats rest. For the
// ring, disabled drops it, then invalid beats the focus ring. For example {true, true, true,
// false} is focused and hovered but valid, and gives the focused fill with the focus ring. The
// rows set extra flags on purpose to pin this order, and commandBar draws neither part even with
// all four set.
const SurfaceRow surfaceTable[] = {
    {"standard disabled", Type::standard, {false, true, true, true}, Role::disabled, Role::none},
    {"standard focused invalid", Type::standard, {true, true, false, true}, Role::focused, Role::invalid},
    {"standard focused valid", Type::standard, {true, true, true, false}, Role::focused, Role::focusRing},
    {"standard hovered invalid", Type::standard, {true, false, true, true}, Role::hover, Role::invalid},
    {"standard hovered valid", Type::standard, {true, false, true, false}, Role::hover, Role::none},
    {"standard rest invalid", Type::standard, {true, false, false, true}, Role::idle, Role::invalid},
    {"standard rest valid", Type::standard, {true, false, false, false}, Role::idle, Role::none},
    {"ghost disabled", Type::ghost, {false, true, true, true}, Role::disabled, Role::none},
    {"ghost focused invalid", Type::ghost, {true, true, false, true}, Role::focused, Role::invalid},
    {"ghost focused valid", Type::ghost, {true, true, false, false}, Role::focused, Role::focusRing},
    {"ghost hovered invalid", Type::ghost, {true, false, true, true}, Role::hover, Role::invalid},
    {"ghost hovered valid", Type::ghost, {true, false, true, false}, Role::hover, Role::none},
    {"ghost rest invalid", Type::ghost, {true, false, false, true}, Role::transparent, Role::invalid},
    {"ghost rest valid", Type::ghost, {true, false, false, false}, Role::transparent, Role::none},
    {"commandBar", Type::commandBar, {true, true, true, true}, Role::none, Role::none},
};

TEST(UikitTextFieldSurface, stateTableAsColours)
{
    for (const SurfaceRow& row : surfaceTable) {
        EXPECT_EQ(ChromeTextFieldSurface::fill(row.type, fieldTheme(), row.flags), roleColor(row.fill)) << row.name;
        EXPECT_EQ(ChromeTextFieldSurface::outline(row.type, fieldTheme(), row.flags), roleColor(row.ring)) << row.name;
    }
    // Without a theme: the control background and the accent; a resting ghost stays clear.
    const std::optional<themes::ResolvedTheme> none;
    // The flags are left at their defaults here, so only the field type decides between the two
    // results.
    EXPECT_EQ(ChromeTextFieldSurface::fill(Type::standard, none, {}), StyleColor(PlatformColor::controlBackground));
    EXPECT_EQ(ChromeTextFieldSurface::fill(Type::ghost, none, {}), StyleColor(transparentColor));
    EXPECT_EQ(ChromeTextFieldSurface::outline(Type::standard, none, {true, true, false, false}),
        StyleColor(PlatformColor::accent));
    // Without a theme there is no separate invalid colour: an unfocused invalid field gets the
    // same accent ring as a focused valid one above.
    EXPECT_EQ(ChromeTextFieldSurface::outline(Type::ghost, none, {true, false, false, true}),
        StyleColor(PlatformColor::accent));
}

// Paints each row of the table and samples three pixels in the middle column: the centre, the top
// edge and just below the ring. Column 100 of 200 is far from the rounded corners, which would
// blend with the backdrop.
TEST(UikitTextFieldSurface, stateTableAsPixels)
{
    testing::testApplication();
    for (const SurfaceRow& row : surfaceTable) {
        QWidget backdrop;
        // A plain widget does not fill its background by itself. With a filled white backdrop, a
        // clear or missing fill has a known colour to compare with.
        backdrop.setAutoFillBackground(true);
        QPalette white = backdrop.palette();
        white.setColor(QPalette::Window, Qt::white);
        backdrop.setPalette(white);
        setBrowserTheme(&backdrop, fieldTheme());
        // Keeps the ghost's hover fill from fading in, as the grab follows at once and would catch
        // it partway.
        setAccessibilityReduceMotion(&backdrop, true);
        // The backdrop owns the surface and deletes it at the end of each pass, so no state
        // carries over to the next row.
        auto* surface = new ChromeTextFieldSurface(row.type, &backdrop);
        surface->setGeometry(0, 0, 200, 32);
        surface->setSurfaceFocused(row.flags.focused);
        surface->setSurfaceHovered(row.flags.hovered);
        surface->setInvalid(row.flags.invalid);
        surface->setEnabled(row.flags.enabled);
        backdrop.resize(200, 32);
        const QImage image = backdrop.grab().toImage();
        // White stands for both "nothing drawn" and "drawn clear". The std::get relies on
        // roleColor holding plain theme colours; a platform colour in the table would throw here.
        const auto expected = [](Role role) {
            const auto color = roleColor(role);
            if (!color || role == Role::transparent)
                return QColor(Qt::white);
            return toQColor(std::get<themes::SRGB>(*color));
        };
        EXPECT_EQ(image.pixel(100, 16), expected(row.fill).rgba()) << row.name;
        // The ring covers the top row of pixels; without one, the fill shows there.
        EXPECT_EQ(image.pixel(100, 0), (row.ring == Role::none ? expected(row.fill) : expected(row.ring)).rgba())
            << row.name;
        // The ring lies inside the field: a pixel in from the band is fill again.
        EXPECT_EQ(image.pixel(100, 3), expected(row.fill).rgba()) << row.name;
    }
}

TEST(UikitTextFieldSurface, geometryOutlineAndHitShape)
{
    testing::testApplication();
    ChromeTextFieldSurface surface(Type::standard);
    surface.resize(200, 32);
    EXPECT_EQ(surface.height(), 32);
    // The content lies 6 inside every edge: 200 - 12 = 188 wide and 32 - 12 = 20 high. With the
    // height at 100 below, the same margins leave 88.
    EXPECT_EQ(surface.contentRect(), QRectF(6, 6, 188, 20));
    surface.setSurfaceHeight(100);
    EXPECT_EQ(surface.height(), 100);
    EXPECT_EQ(surface.contentRect().height(), 88);
    // The hit shape follows the rounded outline. A point near the middle of the left edge is
    // inside, while one in the very corner is cut off.
    EXPECT_TRUE(surface.hitShape().contains(QPointF(3, 50)));
    EXPECT_FALSE(surface.hitShape().contains(QPointF(0.5, 0.5)));

    // The ring is an outer and an inner shape in one path, and the odd-even rule leaves out the
    // area both cover. So 0.6 below the top edge is in the band, but 2 below it is already in the
    // hole.
    const QPainterPath ring = ChromeTextFieldOutline::path(QRectF(0, 0, 200, 32));
    EXPECT_EQ(ring.fillRule(), Qt::OddEvenFill);
    EXPECT_EQ(ring.boundingRect(), QRectF(0, 0, 200, 32));
    EXPECT_TRUE(ring.contains(QPointF(100, 0.6)));
    EXPECT_FALSE(ring.contains(QPointF(100, 2)));
    EXPECT_FALSE(ring.contains(QPointF(100, 16)));

    // A command bar has no margins of its own, so its content is the whole rectangle.
    ChromeTextFieldSurface bar(Type::commandBar);
    bar.resize(200, 20);
    EXPECT_EQ(bar.contentRect(), QRectF(0, 0, 200, 20));
}

// Follows a ghost from clear to hovered, interrupts the fade with focus, and then repeats the way
// back with reduced motion. Only the accessibility setting may turn the fade off.
TEST(UikitTextFieldSurface, ghostHoverFadesUnlessReduceMotion)
{
    testing::testApplication();
    QWidget parent;
    setBrowserTheme(&parent, fieldTheme());
    setAccessibilityReduceMotion(&parent, false);
    setChromeReduceMotion(&parent, true); // the kit's own flag has no say here
    auto* ghost = new ChromeTextFieldSurface(Type::ghost, &parent);
    ghost->setSurfaceHovered(true);
    auto* fade = ghost->findChild<QVariantAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 120);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    // Halfway through the 120 ms. The bounds below are wide, so they ask only for a partly opaque
    // colour and leave the easing curve open.
    fade->setCurrentTime(60);
    const QColor half = ghost->fillColor();
    EXPECT_GT(half.alphaF(), 0.3);
    EXPECT_LT(half.alphaF(), 0.99);
    // Focus switches at once, even mid-fade.
    ghost->setSurfaceFocused(true);
    EXPECT_EQ(ghost->fillColor(), toQColor(fieldTheme().textInput.focused));

    // Must come before the two resets. With it set, losing focus and hover goes straight to the
    // clear fill, and the check needs no animation time.
    setAccessibilityReduceMotion(&parent, true);
    ghost->setSurfaceFocused(false);
    ghost->setSurfaceHovered(false);
    EXPECT_EQ(ghost->fillColor().alpha(), 0);
}

// ---- field

class TextFieldTest : public testing::KitWindowTest {
protected:
    // Reduced motion is the default for the fixture, so colours are final as soon as a state
    // changes. A test that looks at a fade has to switch it off itself.
    void SetUp() override
    {
        window.resize(400, 200);
        setBrowserTheme(&window, fieldTheme());
        setAccessibilityReduceMotion(&window, true);
        KitWindowTest::SetUp();
    }

    // Builds a field with a fallback identifier and title where the caller gave none. The submit
    // and cancel handlers are replaced in any case, so a test that sets its own would lose them;
    // `clear` is passed on as given. The window owns the field.
    ChromeTextField* make(ChromeTextField::Configuration configuration)
    {
        if (configuration.identifier.isEmpty())
            configuration.identifier = QStringLiteral("feedback.email");
        if (configuration.title.isEmpty())
            configuration.title = QStringLiteral("Email");
        configuration.submit = [this] { ++submits; };
        configuration.cancel = [this] { ++cancels; };
        auto* field = new ChromeTextField(std::move(configuration), &window);
        // All fields land on the same spot, so a test that shows several at once has to move them
        // apart.
        field->setGeometry(20, 20, 300, field->sizeHint().height());
        // Needed because a child added to a window that is already visible stays hidden until it
        // is shown.
        field->show();
        return field;
    }

    // Shared by all fields a test makes, so with several fields the counts are sums.
    int submits = 0;
    int cancels = 0;
};

TEST_F(TextFieldTest, textStartsAfterTheMarginsAndTheIcon)
{
    ChromeTextField* plain = make({});
    EXPECT_EQ(plain->height(), 32);
    EXPECT_EQ(plain->textStart(), 10);
    ChromeTextField::Configuration search;
    search.leadingIcon = ChromeTextFieldIcon::search;
    ChromeTextField* withIcon = make(search);
    // The icon takes 6 to 26, and the text follows after a gap of 6, which gives 32. Without an
    // icon it starts at 10.
    EXPECT_EQ(withIcon->textStart(), 32);
    EXPECT_EQ(withIcon->iconFrame(), QRectF(6, 6, 20, 20));
    EXPECT_EQ(rawValue(ChromeTextFieldIcon::search), QStringLiteral("InputSearch"));
    // The two conversions are each other's inverse for this icon, and a name that is no text field
    // icon gives an empty result instead of some default.
    EXPECT_EQ(chromeTextFieldIcon(QStringLiteral("InputSearch")), ChromeTextFieldIcon::search);
    EXPECT_FALSE(chromeTextFieldIcon(QStringLiteral("FrameStop")));

    ChromeTextField::Configuration bar;
    bar.type = Type::commandBar;
    bar.typography = ChromeTextFieldTypography::plenixName;
    ChromeTextField* command = make(bar);
    EXPECT_EQ(command->textStart(), 0);
    EXPECT_EQ(command->lineEdit()->font().pixelSize(), 14);
    // The field type wins over the typography: the command bar has 14 pixels with `body` as well
    // as with `plenixName`, while a ghost with `plenixName` has 13.
    EXPECT_EQ(ChromeTextField::placeholderFont(Type::commandBar, ChromeTextFieldTypography::body).pixelSize(), 14);
    EXPECT_EQ(ChromeTextField::placeholderFont(Type::ghost, ChromeTextFieldTypography::plenixName).pixelSize(), 13);
    EXPECT_EQ(command->placeholderColor(), toQColor(fieldTheme().textInput.commandPlaceholder));
    // Qt passes the disabled state on to the child widgets, so the fields react without being
    // disabled one by one. Placeholder and icon take their disabled colours, but the text colour
    // stays as it is.
    window.setEnabled(false);
    EXPECT_EQ(command->placeholderColor(), toQColor(fieldTheme().textInput.disabledPlaceholder));
    EXPECT_EQ(withIcon->iconColor(), toQColor(fieldTheme().textInput.disabledIcon));
    EXPECT_EQ(withIcon->textColor(), toQColor(fieldTheme().textInput.text));
}

// The space for the clear button is reserved as soon as a `clear` handler is set, but the button
// itself exists only while there is text. This keeps the line edit from changing width when the
// first character is typed.
TEST_F(TextFieldTest, clearSlotKeepsItsWidthAndTheButtonFades)
{
    int clears = 0;
    ChromeTextField::Configuration configuration;
    configuration.identifier = QStringLiteral("downloads.filter");
    configuration.clear = [&] { ++clears; };
    ChromeTextField* field = make(configuration);
    EXPECT_EQ(field->clearSlot().width(), 24);
    EXPECT_EQ(field->clearButton(), nullptr);
    const QRect editBefore = field->lineEdit()->geometry();

    // The fixture turned animations off; the fade looked up below needs them.
    setAccessibilityReduceMotion(&window, false);
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("a"));
    EXPECT_EQ(field->lineEdit()->geometry(), editBefore);
    ChromeButton* button = field->clearButton();
    ASSERT_NE(button, nullptr);
    // The name is the field's identifier with ".clear" added, so renaming the field renames its
    // button too.
    EXPECT_EQ(button->objectName(), QStringLiteral("downloads.filter.clear"));
    EXPECT_EQ(button->configuration().title, QStringLiteral("Clear search"));
    EXPECT_EQ(button->configuration().variant, ChromeButtonVariant::ghost);
    EXPECT_EQ(button->configuration().size, ChromeButtonSize::medium);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Value), QString());
    EXPECT_TRUE(field->clearSlot().contains(QRectF(button->geometry()).center()));
    // Fading in over 0.05 s.
    QVariantAnimation* fade = nullptr;
    // Only direct children are searched, because the widgets inside the field may have animations
    // of their own. The duration of 50 ms then picks out the button's fade.
    for (QVariantAnimation* animation :
        field->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (animation->duration() == 50)
            fade = animation;
    }
    ASSERT_NE(fade, nullptr);
    fade->setCurrentTime(25);
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    EXPECT_GT(opacity->opacity(), 0.1);
    EXPECT_LT(opacity->opacity(), 1);
    // Brings the button to full opacity before it is clicked.
    fade->setCurrentTime(50);

    // Clicking runs `clear` and leaves the text and focus to the caller.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(field->text(), QStringLiteral("a"));

    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // Takes the fade-out to its end through the same animation object. After that the field no
    // longer holds a button, and `button` must not be used again.
    fade->setCurrentTime(50);
    EXPECT_EQ(field->clearButton(), nullptr);
    EXPECT_EQ(field->lineEdit()->geometry(), editBefore);

    // Without a `clear` handler no slot is reserved, so the line edit gets that width as well.
    ChromeTextField* noClear = make({});
    EXPECT_TRUE(noClear->clearSlot().isEmpty());
    EXPECT_GT(noClear->lineEdit()->width(), editBefore.width());
}

TEST_F(TextFieldTest, returnSubmitsAndEscapeCancelsOnlyWhenFocused)
{
    ChromeTextField::Configuration configuration;
    // `required` only marks the field: Return below still submits while the text is empty.
    configuration.required = true;
    ChromeTextField* field = make(configuration);
    field->setFocusBinding(true);
    ASSERT_TRUE(field->focusBinding());
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_TRUE(field->text().isEmpty());
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);

    field->setFocusBinding(false);
    EXPECT_FALSE(field->focusBinding());
    // Sent straight to the line edit, since the unfocused widget would not get the key by the
    // usual route. The field must check its focus itself, and the count stays at 1.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(field->lineEdit(), &escape);
    EXPECT_EQ(cancels, 1);
}

TEST_F(TextFieldTest, accessibilityLabelHintAndIdentifier)
{
    // A validation error takes the place of the tooltip as the hint. What counts is that an error
    // is set, not that it has text: the last row sets an empty one, which still makes the field
    // invalid and leaves the hint empty.
    const struct {
        bool required;
        std::optional<QString> tooltip;
        std::optional<QString> error;
        QString label;
        QString hint;
        bool invalid;
    } rows[] = {
        {true, {}, {}, QStringLiteral("Email, required"), QString(), false},
        {false, QStringLiteral("Where we reply"), {}, QStringLiteral("Email"), QStringLiteral("Where we reply"), false},
        {false, QStringLiteral("Where we reply"), QStringLiteral("Not an address"), QStringLiteral("Email"),
            QStringLiteral("Not an address"), true},
        {false, QStringLiteral("Where we reply"), QString(), QStringLiteral("Email"), QString(), true},
    };
    for (const auto& row : rows) {
        ChromeTextField::Configuration configuration;
        configuration.required = row.required;
        configuration.tooltip = row.tooltip;
        configuration.validationError = row.error;
        ChromeTextField* field = make(configuration);
        // The name and hint are read from the inner line edit, as this is the widget that takes
        // the focus.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field->lineEdit());
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), row.label);
        EXPECT_EQ(accessible->text(QAccessible::Description), row.hint);
        EXPECT_EQ(field->lineEdit()->objectName(), QStringLiteral("feedback.email"));
        EXPECT_EQ(field->flags().invalid, row.invalid);
        EXPECT_EQ(field->requiredMarkRect().isEmpty(), !row.required);
        // Every row uses the same identifier and position, so the old field goes before the next
        // is made.
        delete field;
    }
}

// Moves focus in and out through the binding and watches the trigger. The tooltip must come back
// after focus is lost, not just go away when it is gained.
TEST_F(TextFieldTest, tooltipIsOfferedOnlyWhileUnfocused)
{
    ChromeTextField::Configuration configuration;
    configuration.tooltip = QStringLiteral("Plenix name");
    ChromeTextField* field = make(configuration);
    auto* trigger = field->findChild<ChromeTooltipTrigger*>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->isTooltipEnabled());
    field->setFocusBinding(true);
    EXPECT_FALSE(trigger->isTooltipEnabled());
    field->setFocusBinding(false);
    EXPECT_TRUE(trigger->isTooltipEnabled());
}

TEST_F(TextFieldTest, bindingUpdatesKeepCursorUndoAndComposition)
{
    ChromeTextField* field = make({});
    QLineEdit* edit = field->lineEdit();
    field->setFocusBinding(true);
    QTest::keyClicks(edit, QStringLiteral("hello"));
    edit->setCursorPosition(2);
    // QLineEdit::setText moves the cursor to the end and clears the undo history even when the
    // text is equal. The field therefore has to leave the edit alone here, or the cursor would
    // jump from 2 to 5.
    field->setText(QStringLiteral("hello"));
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_TRUE(edit->isUndoAvailable());

    QInputMethodEvent preedit(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(edit, &preedit);
    // Composed text is not part of the line edit's text until it is committed, so a picture is
    // compared to see whether it survived.
    const QImage composing = edit->grab().toImage();
    field->setText(QStringLiteral("hello"));
    EXPECT_EQ(edit->grab().toImage(), composing);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("か"));
    QCoreApplication::sendEvent(edit, &commit);
    // The commit goes in at cursor position 2, between "he" and "llo", which also shows that the
    // equal updates did not move the cursor.
    EXPECT_EQ(field->text(), QStringLiteral("heかllo"));

    // A different text does reach the line edit.
    field->setText(QStringLiteral("bye"));
    EXPECT_EQ(edit->text(), QStringLiteral("bye"));
}

TEST_F(TextFieldTest, previewElidesAndLetsClicksThrough)
{
    // Made before the preview, so it lies lower in the stacking order and a click reaches it only
    // if the preview lets it through.
    auto* beneath = new QWidget(&window);
    beneath->setGeometry(0, 100, 200, 32);
    auto* preview = new ChromeTextFieldPreview(QStringLiteral("A plenix with a name far too long for its row"),
        Type::ghost, ChromeTextFieldTypography::plenixName, &window);
    preview->setGeometry(0, 100, 140, 32);
    beneath->show();
    preview->show();
    EXPECT_TRUE(preview->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(preview->height(), 32);
    EXPECT_EQ(preview->focusPolicy(), Qt::NoFocus);
    // The point lies inside both widgets, so only the preview's transparency for the mouse can
    // make `beneath` the answer.
    EXPECT_EQ(window.childAt(70, 116), beneath);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(preview)->state().invisible);
    // An idle ghost draws no backing; a standard one its idle fill.
    EXPECT_EQ(preview->fillColor().alpha(), 0);
    ChromeTextFieldPreview standard(QStringLiteral("Name"), Type::standard, ChromeTextFieldTypography::body);
    // This preview has no parent to take a theme from, so it gets its own.
    setBrowserTheme(&standard, fieldTheme());
    EXPECT_EQ(standard.fillColor(), toQColor(fieldTheme().textInput.idle));
    EXPECT_EQ(standard.shownText(), QStringLiteral("Name"));
    EXPECT_EQ(standard.textColor(), toQColor(fieldTheme().textInput.text));
}

TEST_F(TextFieldTest, screenshot)
{
    ChromeTextField::Configuration search;
    search.leadingIcon = ChromeTextFieldIcon::search;
    search.placeholder = QStringLiteral("Filter downloads");
    // The handler does nothing, but without one the field would show no clear button.
    search.clear = [] {};
    ChromeTextField* filter = make(search);
    filter->setText(QStringLiteral("report"));
    // The clear button's fade-in, at its end.
    for (QVariantAnimation* fade : filter->findChildren<QVariantAnimation*>())
        fade->setCurrentTime(fade->duration());
    ChromeTextField::Configuration email;
    email.placeholder = QStringLiteral("name@example.com");
    email.required = true;
    email.validationError = QStringLiteral("Not an address");
    ChromeTextField* mail = make(email);
    mail->move(20, 60);
    ChromeTextField::Configuration focused;
    focused.placeholder = QStringLiteral("Name");
    ChromeTextField* name = make(focused);
    name->move(20, 100);
    name->setFocusBinding(true);
    auto* preview = new ChromeTextFieldPreview(QStringLiteral("Reading list"), Type::standard,
        ChromeTextFieldTypography::plenixName, &window);
    preview->setGeometry(20, 140, 300, 32);
    preview->show();
    window.setAutoFillBackground(true);
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    const QImage image = window.grab().toImage();
    // QImage::save does not create folders, so the path has to exist first.
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/uikit-text-fields.png")));
}

} // namespace
} // namespace plenix::uikit
