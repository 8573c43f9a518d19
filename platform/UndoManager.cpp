/*
 * Records handlers in groups and runs a whole group as one undo or redo step. Outside undo and
 * redo, registrations go to the last group of the undo stack and clear the redo stack; while a
 * step runs they gather in `m_collecting`, which run() then pushes onto the opposite stack.
 * `m_level` counts open groups, but only the outermost one creates a group, so nested ones add to
 * the same step. A group opened by registration is closed by a task posted to the event loop,
 * unless something closed it earlier.
 */
#include "platform/UndoManager.h"

#include <algorithm>
#include <utility>

namespace plenix::platform {

UndoManager::UndoManager(Executor& eventLoop)
    : m_eventLoop(eventLoop)
    , m_alive(std::make_shared<UndoManager*>(this))
{
}

// Destroying `m_alive` expires the weak pointers in closing tasks still queued, which then do
// nothing.
UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(const void* target, Handler handler)
{
    if (!target || !handler || !isUndoRegistrationEnabled())
        return;
    Action action {target, std::move(handler)};
    if (m_undoing || m_redoing) {
        if (m_collecting)
            m_collecting->actions.push_back(std::move(action));
        return;
    }
    // A new action makes the steps waiting for redo obsolete. Registrations made by undo and redo
    // handlers returned above, so they leave that stack alone.
    m_redo.clear();
    if (m_level == 0) {
        if (!m_groupsByEvent) {
            // Nobody opened a group: the action still undoes, as a step of its own.
            Group lone;
            lone.actions.push_back(std::move(action));
            m_undo.push_back(std::move(lone));
            return;
        }
        beginUndoGrouping();
        // Numbers start at 1, so 0 in `m_openedByEvent` can mean that no event group is open.
        const auto group = ++m_eventGroup;
        m_openedByEvent = group;
        m_eventLoop.post([alive = std::weak_ptr<UndoManager*>(m_alive), group] {
            const auto manager = alive.lock();
            if (!manager)
                return;
            auto& self = **manager;
            // The group may have been closed early, say by undo(), and a second one opened in the
            // same turn. The first task then finds number 2 instead of 1 and leaves that group to
            // its own task. A level above 1 means a nested group is still open.
            if (self.m_openedByEvent == group && self.m_level == 1)
                self.endUndoGrouping();
        });
    }
    m_undo.back().actions.push_back(std::move(action));
}

// While a step runs, names go to the step being collected for the other stack. Otherwise the top
// undo step is taken even if it is closed; null means nothing is recorded and the setters do
// nothing.
UndoManager::Group* UndoManager::namedGroup()
{
    if (m_collecting)
        return m_collecting.get();
    if (m_undo.empty())
        return nullptr;
    return &m_undo.back();
}

void UndoManager::setActionName(std::string name)
{
    if (auto* group = namedGroup())
        group->name = std::move(name);
}

void UndoManager::setActionUserInfo(const std::string& key, std::any value)
{
    if (auto* group = namedGroup())
        group->userInfo[key] = std::move(value);
}

std::any UndoManager::undoActionUserInfo(const std::string& key) const
{
    if (m_undo.empty())
        return {};
    const auto found = m_undo.back().userInfo.find(key);
    return found == m_undo.back().userInfo.end() ? std::any {} : found->second;
}

void UndoManager::removeAllActions(const void* target)
{
    const auto strip = [target](Group& group) {
        std::erase_if(group.actions, [target](const Action& action) { return action.target == target; });
    };
    for (auto& group : m_undo)
        strip(group);
    for (auto& group : m_redo)
        strip(group);
    if (m_collecting)
        strip(*m_collecting);
    // The group still being filled stays open even when it is empty now.
    const bool keepLast = m_level > 0 && !m_undoing && !m_redoing;
    const auto empty = [](const Group& group) { return group.actions.empty(); };
    std::erase_if(m_redo, empty);
    // With a group open, the range stops before the last element: from an empty group, a filled
    // one and the open one, only the first is erased.
    const auto end = keepLast && !m_undo.empty() ? std::prev(m_undo.end()) : m_undo.end();
    m_undo.erase(std::remove_if(m_undo.begin(), end, empty), end);
}

void UndoManager::removeAllActions()
{
    m_redo.clear();
    if (m_collecting)
        m_collecting->actions.clear();
    if (m_level > 0 && !m_undoing && !m_redoing && !m_undo.empty()) {
        // The open group keeps its name and user info and stays last, so registrations that follow
        // still have a group to go to and the closing call still matches.
        auto open = std::move(m_undo.back());
        open.actions.clear();
        m_undo.clear();
        m_undo.push_back(std::move(open));
    } else {
        m_undo.clear();
    }
}

void UndoManager::beginUndoGrouping()
{
    // During undo or redo only the level rises, since registrations go to `m_collecting` then.
    if (m_level == 0 && !m_undoing && !m_redoing)
        m_undo.emplace_back();
    ++m_level;
    post(UndoEvent::didOpenGroup);
}

void UndoManager::endUndoGrouping()
{
    if (m_level == 0)
        return;
    --m_level;
    if (m_level == 0) {
        m_openedByEvent = 0;
        // A group in which nothing was registered would otherwise become a step that undoes
        // nothing.
        if (!m_undoing && !m_redoing && !m_undo.empty() && m_undo.back().actions.empty())
            m_undo.pop_back();
    }
    post(UndoEvent::didCloseGroup);
}

bool UndoManager::canUndo() const
{
    // The top group may be open and still empty, so the stack's size alone does not tell.
    return std::ranges::any_of(m_undo, [](const Group& group) { return !group.actions.empty(); });
}

bool UndoManager::canRedo() const
{
    // Enough here, because only groups with actions are pushed onto this stack and those stripped
    // bare are erased.
    return !m_redo.empty();
}

void UndoManager::undo()
{
    if (m_undoing || m_redoing || m_level > 1)
        return;
    if (m_level == 1) {
        if (!m_groupsByEvent)
            return;
        endUndoGrouping();
    }
    // Closing the group may have removed it as empty, leaving nothing to undo.
    if (!m_undo.empty())
        run(m_undo, m_redo, true);
}

void UndoManager::redo()
{
    if (m_undoing || m_redoing || m_level > 0 || m_redo.empty())
        return;
    run(m_redo, m_undo, false);
}

void UndoManager::run(std::vector<Group>& from, std::vector<Group>& into, bool undoing)
{
    post(undoing ? UndoEvent::willUndo : UndoEvent::willRedo);
    (undoing ? m_undoing : m_redoing) = true;
    // Taken off the stack before handlers run, so they may change the stacks without disturbing
    // the step in progress.
    Group step = std::move(from.back());
    from.pop_back();
    m_collecting = std::make_unique<Group>();
    // The opposite step keeps the name unless a handler sets another; user info is not carried
    // over.
    m_collecting->name = step.name;
    // The last registration is undone first.
    for (auto action = step.actions.rbegin(); action != step.actions.rend(); ++action) {
        auto handler = action->handler;
        handler();
    }
    (undoing ? m_undoing : m_redoing) = false;
    // A handler that left a group open does not keep the manager grouping.
    m_level = 0;
    m_openedByEvent = 0;
    auto collected = std::exchange(m_collecting, nullptr);
    // If the handlers registered nothing, the step is gone and cannot be reversed.
    if (!collected->actions.empty())
        into.push_back(std::move(*collected));
    post(undoing ? UndoEvent::didUndo : UndoEvent::didRedo);
}

std::string UndoManager::undoActionName() const
{
    return m_undo.empty() ? std::string {} : m_undo.back().name;
}

std::string UndoManager::redoActionName() const
{
    return m_redo.empty() ? std::string {} : m_redo.back().name;
}

std::uint64_t UndoManager::addObserver(Observer observer)
{
    const auto id = ++m_nextObserver;
    m_observers.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
    return id;
}

void UndoManager::removeObserver(std::uint64_t id)
{
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

void UndoManager::post(UndoEvent event)
{
    // Observers may add or remove observers, or act on the manager, while they are told.
    const auto observers = m_observers;
    for (const auto& [id, observer] : observers) {
        // Skips observers removed by an earlier one during this event; those added meanwhile hear
        // only later events.
        if (std::ranges::any_of(m_observers, [&](const auto& entry) { return entry.first == id; }))
            (*observer)(event);
    }
}

} // namespace plenix::platform
