#pragma once

#include "platform/Executor.h"

#include <memory>
#include <string>
#include <thread>

namespace plenix::platform {

// A serial queue: one thread of its own running tasks in FIFO order. Labels follow
// "local.plenix.<area>" ("local.plenix.render"). Destroying the queue runs what is
// still queued and then joins its thread.
class SerialQueue final : public Executor {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const;

    void post(Task task) override;
    bool isCurrent() const override;

    // Runs `task` on the queue and waits until it has run. Called on the queue itself it
    // runs at once, since waiting for a later turn of the same queue would never end.
    void sync(Task task);

private:
    struct State;
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace plenix::platform
