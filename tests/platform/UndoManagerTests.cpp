#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::platform {
namespace {

// A document of letters whose every change registers its own inverse, as callers do.
struct Letters {
    UndoManager& manager;
    std::string text;

    void add(char letter, const std::string& name = "Typing")
    {
        text.push_back(letter);
        manager.registerUndo(this, [this, letter, name] { drop(letter, name); });
        manager.setActionName(name);
    }
    void drop(char letter, const std::string& name)
    {
        if (!text.empty() && text.back() == letter)
            text.pop_back();
        manager.registerUndo(this, [this, letter, name] { add(letter, name); });
        manager.setActionName(name);
    }
};

class UndoManagerTest : public ::testing::Test {
protected:
    ManualExecutor loop;
    UndoManager manager {loop};
    Letters doc {manager, {}};
    Letters other {manager, {}};
};

TEST_F(UndoManagerTest, UndoAndRedoMoveStepsBetweenTheTwoStacks)
{
    struct Case {
        const char* name;
        std::string ops; // a/b: type into doc in its own event; u: undo; r: redo; o: type into other
        std::string text;
        bool canUndo;
        bool canRedo;
    };
    const Case cases[] = {
        {"nothing registered", "", "", false, false},
        {"one step", "a", "a", true, false},
        {"undo one step", "au", "", false, true},
        {"undo then redo", "aur", "a", true, false},
        {"undo with nothing to undo", "u", "", false, false},
        {"redo with nothing to redo", "ar", "a", true, false},
        {"two events undo separately", "abu", "a", true, true},
        {"undo twice then redo once", "abuur", "a", true, true},
        {"a new registration clears redo", "abub", "ab", true, false},
        {"redo keeps the rest of redo", "abuuru", "", false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        manager.removeAllActions();
        doc.text.clear();
        for (const char op : row.ops) {
            if (op == 'u')
                manager.undo();
            else if (op == 'r')
                manager.redo();
            else
                doc.add(op);
            loop.runUntilIdle();
        }
        EXPECT_EQ(doc.text, row.text);
        EXPECT_EQ(manager.canUndo(), row.canUndo);
        EXPECT_EQ(manager.canRedo(), row.canRedo);
        EXPECT_EQ(manager.groupingLevel(), 0);
    }
}

TEST_F(UndoManagerTest, TheStepRegisteredWhileUndoingIsTheRedoStepAndKeepsTheName)
{
    doc.add('a', "Archive Tab");
    loop.runUntilIdle();
    EXPECT_EQ(manager.undoActionName(), "Archive Tab");
    manager.undo();
    EXPECT_EQ(manager.undoActionName(), "");
    EXPECT_EQ(manager.redoActionName(), "Archive Tab");
    manager.redo();
    EXPECT_EQ(manager.undoActionName(), "Archive Tab");
    EXPECT_EQ(manager.redoActionName(), "");
}

TEST_F(UndoManagerTest, RemovalByTargetWithdrawsItsActionsFromBothStacks)
{
    struct Case {
        const char* name;
        bool mixed; // other's action shares doc's first group
        bool undoFirst;
        bool canUndo;
        bool canRedo;
        std::string otherAfterUndo;
    };
    const Case cases[] = {
        {"only the target's steps: nothing left", false, false, false, false, ""},
        {"a shared group keeps the other's action", true, false, true, false, ""},
        {"redo steps of the target go too", false, true, false, false, ""},
        {"a shared redo step keeps the other's action", true, true, false, true, "x"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        manager.removeAllActions();
        doc.text.clear();
        other.text.clear();
        doc.add('a');
        if (row.mixed)
            other.add('x');
        loop.runUntilIdle();
        doc.add('b');
        loop.runUntilIdle();
        if (row.undoFirst) {
            manager.undo();
            manager.undo();
        }
        manager.removeAllActions(&doc);
        EXPECT_EQ(manager.canUndo(), row.canUndo);
        EXPECT_EQ(manager.canRedo(), row.canRedo);
        if (row.canUndo)
            manager.undo();
        if (row.canRedo)
            manager.redo();
        EXPECT_EQ(other.text, row.otherAfterUndo);
    }
}

TEST_F(UndoManagerTest, RegistrationsOfOneEventLoopTurnUndoAsOneStep)
{
    struct Case {
        const char* name;
        bool groupsByEvent;
        bool pump; // end the event-loop turn before undoing
        int levelBeforeUndo;
        std::string textAfterUndo;
    };
    const Case cases[] = {
        {"one turn, grouped by event", true, true, 0, ""},
        {"undo before the turn ends closes the group first", true, false, 1, ""},
        {"no event grouping: each registration alone", false, true, 0, "a"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        manager.removeAllActions();
        doc.text.clear();
        manager.setGroupsByEvent(row.groupsByEvent);
        doc.add('a');
        doc.add('b');
        if (row.pump)
            loop.runUntilIdle();
        EXPECT_EQ(manager.groupingLevel(), row.levelBeforeUndo);
        manager.undo();
        EXPECT_EQ(doc.text, row.textAfterUndo);
        loop.runUntilIdle();
        EXPECT_EQ(manager.groupingLevel(), 0);
    }
}

TEST_F(UndoManagerTest, ManualGroupsNestAndOnlyTheOuterEndCloses)
{
    manager.setGroupsByEvent(false);
    manager.beginUndoGrouping();
    doc.add('a');
    manager.beginUndoGrouping();
    EXPECT_EQ(manager.groupingLevel(), 2);
    doc.add('b');
    manager.undo(); // refused inside a nested group
    EXPECT_EQ(doc.text, "ab");
    manager.endUndoGrouping();
    manager.endUndoGrouping();
    manager.endUndoGrouping(); // an extra end changes nothing
    EXPECT_EQ(manager.groupingLevel(), 0);
    manager.undo();
    EXPECT_EQ(doc.text, "");
    EXPECT_FALSE(manager.canUndo());

    manager.beginUndoGrouping();
    manager.endUndoGrouping();
    EXPECT_FALSE(manager.canUndo()) << "an empty group is no step";
}

TEST_F(UndoManagerTest, GroupUserInfoBelongsToTheStepOnTop)
{
    manager.setGroupsByEvent(false);
    manager.beginUndoGrouping();
    doc.add('a');
    manager.setActionUserInfo("plenix.tidyBranch", std::string("one"));
    manager.endUndoGrouping();
    const auto info = manager.undoActionUserInfo("plenix.tidyBranch");
    ASSERT_EQ(info.type(), typeid(std::string));
    EXPECT_EQ(std::any_cast<std::string>(info), "one");
    EXPECT_FALSE(manager.undoActionUserInfo("other").has_value());

    manager.beginUndoGrouping();
    doc.add('b');
    manager.endUndoGrouping();
    EXPECT_FALSE(manager.undoActionUserInfo("plenix.tidyBranch").has_value()) << "a newer step has its own";
    manager.undo();
    EXPECT_TRUE(manager.undoActionUserInfo("plenix.tidyBranch").has_value());
}

TEST_F(UndoManagerTest, ObserversHearEventsAroundTheHandler)
{
    std::vector<std::string> heard;
    const auto name = [](UndoEvent event) {
        switch (event) {
        case UndoEvent::didOpenGroup:
            return "open";
        case UndoEvent::didCloseGroup:
            return "close";
        case UndoEvent::willUndo:
            return "willUndo";
        case UndoEvent::didUndo:
            return "didUndo";
        case UndoEvent::willRedo:
            return "willRedo";
        case UndoEvent::didRedo:
            return "didRedo";
        }
        return "?";
    };
    const auto id = manager.addObserver([&](UndoEvent event) {
        heard.push_back(
            std::string(name(event)) + (manager.isUndoing() ? "+u" : "") + (manager.isRedoing() ? "+r" : ""));
    });
    int handled = 0;
    manager.registerUndo(&doc, [&] {
        heard.push_back(std::string("handler") + (manager.isUndoing() ? "+u" : "") + (manager.isRedoing() ? "+r" : ""));
        ++handled;
        manager.registerUndo(&doc, [&] { heard.push_back(manager.isRedoing() ? "handler+r" : "handler"); });
    });
    loop.runUntilIdle();
    manager.undo();
    manager.redo();
    manager.removeObserver(id);
    manager.undo(); // the redo handler registered nothing
    EXPECT_EQ(heard,
        (std::vector<std::string> {"open", "close", "willUndo", "handler+u", "didUndo", "willRedo", "handler+r",
            "didRedo"}));
    EXPECT_EQ(handled, 1);
}

TEST_F(UndoManagerTest, DisabledRegistrationAndAGoneManagerRecordNothing)
{
    manager.disableUndoRegistration();
    EXPECT_FALSE(manager.isUndoRegistrationEnabled());
    doc.add('a');
    EXPECT_FALSE(manager.canUndo());
    manager.enableUndoRegistration();
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());

    ManualExecutor turns;
    {
        UndoManager gone {turns};
        gone.registerUndo(&doc, [] {});
    }
    EXPECT_EQ(turns.runUntilIdle(), 1u) << "the queued end of the group finds the manager gone";
}

} // namespace
} // namespace plenix::platform
