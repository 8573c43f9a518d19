#include "platform/qt/MainQueue.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace plenix::platform {

namespace {

class MainQueueExecutor final : public Executor {
public:
    void post(Task task) override { MainQueue::post(std::move(task)); }
    bool isCurrent() const override { return MainQueue::isCurrent(); }
};

} // namespace

void MainQueue::post(Task task)
{
    auto* application = QCoreApplication::instance();
    if (application == nullptr) {
        Log("local.plenix.browser", "Threads")
            .fault("a task was posted to the main queue before the application exists");
        return;
    }
    // Qt copies the functor it is given, so the move-only task travels behind a shared pointer.
    // The task leaves its holder to run: what it holds goes on the main thread even while the
    // posting thread still holds a copy of the functor. A reply may hold the last owner of the
    // worker queue that posted it.
    auto shared = std::make_shared<Task>(std::move(task));
    QMetaObject::invokeMethod(
        application,
        [shared] {
        Task run = std::move(*shared);
        *shared = nullptr;
        run();
        },
        Qt::QueuedConnection);
}

bool MainQueue::isCurrent()
{
    const auto* application = QCoreApplication::instance();
    if (application == nullptr)
        return isMainThread();
    return QThread::currentThread() == application->thread();
}

Executor& MainQueue::executor()
{
    static auto* executor = new MainQueueExecutor;
    return *executor;
}

} // namespace plenix::platform
