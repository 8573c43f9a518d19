// The extension permission prompt as a widget in real windows: it answers once, after its fade,
// and its Escape monitor refuses only in the anchor's or the popup's window while the popup shows.

#include "app/host/FrameBlockerAnchor.h"
#include "app/host/PublisherPermissionPrompt.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace plenix::host {
namespace {

using plenix::testing::waitFor;

// A window with an anchor, a popup window reported to the anchor, and the prompt in the popup.
struct PromptScene {
    // Only the three windows are owned here. The anchor is a Qt child of window and the prompt
    // becomes one of popover, so neither raw pointer may be deleted. Members go in reverse order:
    // popover takes the prompt with it before window takes the anchor.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PublisherPopupAnchorView* anchor = new PublisherPopupAnchorView(window.get());
    std::unique_ptr<QWidget> popover = std::make_unique<QWidget>(nullptr, Qt::Tool);
    std::unique_ptr<QWidget> unrelated = std::make_unique<QWidget>();
    // Each answer is appended, so a repeated answer shows up as well as a wrong one.
    std::vector<bool> answers;
    PublisherPermissionPrompt* prompt = nullptr;

    explicit PromptScene(QStringList warnings = {"Read and change all your data on all websites"})
    {
        window->resize(300, 200);
        anchor->setGeometry(10, 10, 20, 1);
        window->show();
        popover->resize(260, 160);
        popover->show();
        unrelated->show();
        anchor->didCreate(popover.get());
        // The callback keeps this scene's address, so a scene must stay where it was built.
        auto* made =
            anchor->permissionView("Allow access?", warnings, [this](bool allow) { answers.push_back(allow); });
        prompt = static_cast<PublisherPermissionPrompt*>(made);
        // setParent() hides a widget, so show() has to come after it.
        prompt->setParent(popover.get());
        prompt->show();
    }
    void escape(QWidget* to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // sendEvent() delivers before it returns and needs no active window, so a caller can check
        // answering() straight after.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, modifiers);
        QApplication::sendEvent(to, &press);
    }
};

// Searches all descendants by object name. The callers use the result unchecked, so a renamed
// button would crash the test rather than fail it.
QPushButton* button(QWidget* prompt, const char* name)
{
    return prompt->findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST(PermissionPrompt, AnswersOnceWithTheFirstChoiceAfterFadingOut)
{
    PromptScene scene;
    button(scene.prompt, "extension.permissionPrompt.allow")->click();
    EXPECT_TRUE(scene.prompt->answering());
    EXPECT_TRUE(scene.answers.empty()) << "the answer waits for the fade";
    // A second click, and Escape, after the first choice change nothing.
    button(scene.prompt, "extension.permissionPrompt.allow")->click();
    scene.escape(scene.window.get());
    ASSERT_TRUE(waitFor([&] { return !scene.answers.empty(); }, 5000));
    // The first answer is in by now. Running events for 400 ms more, longer than the full 240 ms
    // fade, gives a second one time to arrive: a late Escape would leave {true, false}.
    QEventLoop settle;
    QTimer::singleShot(400, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(scene.answers, std::vector<bool> {true});
}

TEST(PermissionPrompt, EscapeRefusesOnlyInTheAnchorsOrThePopupsWindowWhileThePopupShows)
{
    enum class Target { anchorWindow, popupWindow, unrelated };
    struct Row {
        const char* name;
        Target target;
        Qt::KeyboardModifiers modifiers;
        bool sheet;
        bool popupHidden;
        bool refuses;
    };
    // Each row that must not refuse differs from one of the first two in a single field, so that
    // field alone accounts for the result. The closed popup, for example, is the second row with
    // popupHidden set.
    const std::vector<Row> rows {
        {"in the anchor's window", Target::anchorWindow, Qt::NoModifier, false, false, true},
        {"in the popup's window", Target::popupWindow, Qt::NoModifier, false, false, true},
        {"in an unrelated window", Target::unrelated, Qt::NoModifier, false, false, false},
        {"with Shift", Target::anchorWindow, Qt::ShiftModifier, false, false, false},
        {"with Control", Target::anchorWindow, Qt::ControlModifier, false, false, false},
        {"with Alt", Target::anchorWindow, Qt::AltModifier, false, false, false},
        {"with Meta", Target::anchorWindow, Qt::MetaModifier, false, false, false},
        {"under a sheet of the anchor's window", Target::anchorWindow, Qt::NoModifier, true, false, false},
        {"with the popup closed", Target::popupWindow, Qt::NoModifier, false, true, false},
    };
    for (const Row& row : rows) {
        // A fresh scene for each row, since a prompt that has begun answering would spoil the next
        // one.
        PromptScene scene;
        // Declared after the scene, the dialog is destroyed first and leaves its parent's child
        // list, so the window never deletes this stack object.
        QDialog sheet(scene.window.get());
        if (row.sheet) {
            // Modality takes effect only if set before the dialog is shown.
            sheet.setWindowModality(Qt::WindowModal);
            sheet.show();
        }
        if (row.popupHidden)
            scene.popover->hide();
        QWidget* to = row.target == Target::anchorWindow ? scene.window.get()
            : row.target == Target::popupWindow          ? scene.popover.get()
                                                         : scene.unrelated.get();
        scene.escape(to, row.modifiers);
        EXPECT_EQ(scene.prompt->answering(), row.refuses) << row.name;
        if (row.refuses) {
            ASSERT_TRUE(waitFor([&] { return !scene.answers.empty(); }, 5000)) << row.name;
            EXPECT_EQ(scene.answers, std::vector<bool> {false}) << row.name;
        }
    }
}

TEST(PermissionPrompt, FocusStartsOnDontAllowAndReducedMotionHalvesTheFade)
{
    PromptScene scene(QStringList {});
    // focusWidget() stays null until a window of the application is active.
    scene.popover->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), button(scene.prompt, "extension.permissionPrompt.deny"));
    EXPECT_EQ(scene.prompt->findChild<QLabel*>("extension.permissionPrompt.warnings")->text(), QString())
        << "no warnings show an empty text";
    // The scene's prompt follows the system setting, so the expected value does too. The two
    // prompts below pass the choice as their last argument and check both lengths on any machine.
    EXPECT_EQ(scene.prompt->fadeMilliseconds(), PublisherPermissionPrompt::systemReducesMotion() ? 120 : 240);
    PublisherPermissionPrompt reduced(
        "t", {}, scene.anchor, [](bool) {}, true);
    PublisherPermissionPrompt full(
        "t", {}, scene.anchor, [](bool) {}, false);
    EXPECT_EQ(reduced.fadeMilliseconds(), 120);
    EXPECT_EQ(full.fadeMilliseconds(), 240);
}

} // namespace
} // namespace plenix::host
