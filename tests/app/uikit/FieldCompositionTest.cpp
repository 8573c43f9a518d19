/*
 * Checks that an unfinished input-method composition can be thrown away while the committed text
 * stays. A test tracks an editor, gives it focus, then sends it input-method events through
 * compose() and commit(). Focus has to come first, because cancelFieldComposition() is handed the
 * window and not the editor. Its answer tells whether a composition was removed, so a caller can
 * go on to its own action on false.
 */
#include "app/uikit/ChromeFieldComposition.h"

#include "UikitTestSupport.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace plenix::uikit {
namespace {

class UikitFieldComposition : public testing::KitWindowTest {
protected:
    // Sets only the preedit, the text still being composed; the editor shows it but does not count
    // it as its text yet.
    static void compose(QWidget* editor, const QString& preedit)
    {
        QInputMethodEvent event(preedit, {});
        QCoreApplication::sendEvent(editor, &event);
    }

    static void commit(QWidget* editor, const QString& text)
    {
        // The default event has an empty preedit, so delivering it also ends any running
        // composition.
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(editor, &event);
    }

    // toPlainText() leaves the composition out, so it is read from the layout of the cursor's
    // block.
    static QString preeditOf(QTextEdit* editor) { return editor->textCursor().block().layout()->preeditAreaText(); }

    void focus(QWidget* widget)
    {
        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.focusWidget() == widget; }, 1000));
    }
};

TEST_F(UikitFieldComposition, removesTheCompositionOfAFieldAndKeepsCommittedText)
{
    auto* field = new QLineEdit(&window);
    trackFieldComposition(field);
    field->show();
    focus(field);
    commit(field, QStringLiteral("abc"));
    compose(field, QStringLiteral("にほ"));

    EXPECT_TRUE(cancelFieldComposition(&window, false));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    // Nothing is left composing: a second Escape goes on to the caller's own action.
    EXPECT_FALSE(cancelFieldComposition(&window, false));
    // After a cancel the field must still take input, right behind the text it kept.
    commit(field, QStringLiteral("d"));
    EXPECT_EQ(field->text(), QStringLiteral("abcd"));
}

TEST_F(UikitFieldComposition, aMultiLineEditorNeedsTheFlag)
{
    auto* editor = new QTextEdit(&window);
    trackFieldComposition(editor);
    editor->show();
    focus(editor);
    commit(editor, QStringLiteral("first line"));
    compose(editor, QStringLiteral("かな"));
    ASSERT_EQ(preeditOf(editor), QStringLiteral("かな"));

    EXPECT_FALSE(cancelFieldComposition(&window, false));
    EXPECT_EQ(preeditOf(editor), QStringLiteral("かな"));
    EXPECT_TRUE(cancelFieldComposition(&window, true));
    EXPECT_TRUE(preeditOf(editor).isEmpty());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("first line"));
}

TEST_F(UikitFieldComposition, answersFalseAndChangesNothingWithoutAComposition)
{
    // No responder at all.
    EXPECT_FALSE(cancelFieldComposition(&window, true));
    EXPECT_FALSE(cancelFieldComposition(nullptr, true));

    auto* button = new QPushButton(QStringLiteral("Other"), &window);
    button->show();
    focus(button);
    EXPECT_FALSE(cancelFieldComposition(&window, true));

    // Tracked and focused, but the commit leaves nothing composing, so there is nothing to cancel.
    auto* field = new QLineEdit(&window);
    trackFieldComposition(field);
    field->show();
    focus(field);
    commit(field, QStringLiteral("kept"));
    EXPECT_FALSE(cancelFieldComposition(&window, true));
    EXPECT_EQ(field->text(), QStringLiteral("kept"));
}

} // namespace
} // namespace plenix::uikit
