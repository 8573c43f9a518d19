#pragma once

// The pool that encodes and decodes small pictures beside the window's work, never ahead of it.

#include "platform/Executor.h"

#include <QThread>
#include <QThreadPool>

#include <utility>

namespace plenix::library {

inline QThreadPool& utilityPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        made->setThreadPriority(QThread::LowPriority);
        return made;
    }();
    return *pool;
}

// Runs `work` on the pool and hands its result to `reply` on `main`.
template <class Work, class Reply>
void offMain(platform::Executor& main, Work work, Reply reply)
{
    utilityPool().start([&main, work = std::move(work), reply = std::move(reply)]() mutable {
        auto result = work();
        main.post([result = std::move(result), reply = std::move(reply)]() mutable { reply(std::move(result)); });
    });
}

} // namespace plenix::library
