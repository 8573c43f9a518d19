#pragma once

#include "sdk/core/ChromiumRuntime.h"
#include "sdk/core/MainThread.h"
#include "sdk/loader/fake/QVKFakeFramework.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace plenix::sdk::testing {

using qvk_fake::Export;

// Stands in for the main queue: tasks wait until the test runs them, on the
// test's (main) thread.
class ManualMainQueue {
public:
    void post(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    std::size_t runPending() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks) task();
        return tasks.size();
    }
    std::size_t pendingCount() {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

inline void* openFramework(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
}

// A runtime bound to the recording fake framework, with a main queue the test pumps.
class SdkRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        qvk_fake::reset();
        setMainThreadPoster([this](std::function<void()> task) { mainQueue.post(std::move(task)); });
        framework = openFramework(QVK_FAKE_FRAMEWORK);
        auto created = ChromiumRuntime::create(framework);
        ASSERT_TRUE(created.has_value()) << created.error().description();
        runtime = *created;
    }

    void TearDown() override {
        runtime.reset();
        ChromiumRuntime::forgetActiveRuntimeForTesting();
        setMainThreadPoster(nullptr);
        qvk_fake::reset();
        if (framework != nullptr) dlclose(framework);
    }

    ManualMainQueue mainQueue;
    void* framework = nullptr;
    std::shared_ptr<ChromiumRuntime> runtime;
};

} // namespace plenix::sdk::testing
