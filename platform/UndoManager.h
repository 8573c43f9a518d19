#pragma once

// A window's undo and redo stacks. Steps are registered as handlers against a target object
// compared by identity, so everything one object registered can be withdrawn at once; a
// registration made while undoing becomes the redo step. Registrations outside an explicit
// group fall into a group that closes at the end of the event-loop turn, so that one user
// action undoes as one step. Main thread only.

#include "platform/Executor.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plenix::platform {

enum class UndoEvent { didOpenGroup, didCloseGroup, willUndo, didUndo, willRedo, didRedo };

class UndoManager {
public:
    using Handler = std::function<void()>;
    using Observer = std::function<void(UndoEvent)>;

    // `eventLoop` closes the groups opened by registration; the main queue in the app.
    explicit UndoManager(Executor& eventLoop);
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Nothing is recorded while registration is disabled or no target is given.
    void registerUndo(const void* target, Handler handler);
    // Names the open group, else the step on top of the stack registrations go to.
    void setActionName(std::string name);
    void setActionUserInfo(const std::string& key, std::any value);
    // The user info of the step undo would run; empty when none.
    std::any undoActionUserInfo(const std::string& key) const;
    // Withdraws every action of the target from both stacks; steps left empty go.
    void removeAllActions(const void* target);
    void removeAllActions();

    void beginUndoGrouping();
    // Ignored when no group is open.
    void endUndoGrouping();
    int groupingLevel() const { return m_level; }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool on) { m_groupsByEvent = on; }

    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration()
    {
        if (m_disabled > 0)
            --m_disabled;
    }
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    bool canUndo() const;
    bool canRedo() const;
    // Runs the top step; refused while undoing or redoing, or with a nested group open. A lone
    // group opened by registration is closed first.
    void undo();
    void redo();
    std::string undoActionName() const;
    std::string redoActionName() const;

    // Observers hear events in the order they were added; the id ends the observation.
    std::uint64_t addObserver(Observer observer);
    void removeObserver(std::uint64_t id);

private:
    struct Action {
        const void* target = nullptr;
        Handler handler;
    };
    struct Group {
        std::vector<Action> actions;
        std::string name;
        std::map<std::string, std::any> userInfo;
    };

    void post(UndoEvent event);
    // Undo and redo of the top step of `from`; what its handlers register goes to `into`.
    void run(std::vector<Group>& from, std::vector<Group>& into, bool undoing);
    // The group a name or user info goes to.
    Group* namedGroup();

    Executor& m_eventLoop;
    std::vector<Group> m_undo;
    std::vector<Group> m_redo;
    // While open, the group being filled is the last of `m_undo` (outside undo and redo) or
    // `m_collecting` (inside them).
    int m_level = 0;
    bool m_groupsByEvent = true;
    int m_disabled = 0;
    bool m_undoing = false;
    bool m_redoing = false;
    std::unique_ptr<Group> m_collecting;
    std::uint64_t m_nextObserver = 0;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> m_observers;
    // Lets a queued end of an event group find out that the manager has gone.
    std::shared_ptr<UndoManager*> m_alive;
    std::uint64_t m_eventGroup = 0;
    std::uint64_t m_openedByEvent = 0;
};

} // namespace plenix::platform
