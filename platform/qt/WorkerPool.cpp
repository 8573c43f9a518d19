/*
 * Hands tasks to Qt's global thread pool through one executor that is created on first use and
 * never deleted.
 */
#include "platform/qt/WorkerPool.h"

#include <QThread>
#include <QThreadPool>

#include <memory>

namespace plenix::platform {

namespace {

class UserInitiatedTasks final : public Executor {
public:
    void post(Task task) override
    {
        // The pool takes copyable callables only.
        auto shared = std::make_shared<Task>(std::move(task));
        // The priority orders the pool's queue; it does not change the running thread's own
        // priority.
        QThreadPool::globalInstance()->start([shared] { (*shared)(); }, QThread::HighPriority);
    }
    bool isCurrent() const override { return false; }
};

} // namespace

Executor& WorkerPool::userInitiated()
{
    static UserInitiatedTasks* tasks = new UserInitiatedTasks;
    return *tasks;
}

} // namespace plenix::platform
