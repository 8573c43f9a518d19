#pragma once

#include "platform/Executor.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/loader/fake/QVKFakeFramework.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

namespace plenix::sdk::testing {

using qvk_fake::Export;

inline void* openFramework(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
}

// A runtime bound to the recording fake framework, continuing callers on a
// main queue that the test pumps.
class SdkRuntime : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvk_fake::reset();
        framework = openFramework(QVK_FAKE_FRAMEWORK);
        auto created = ChromiumRuntime::create(framework, mainQueue);
        ASSERT_TRUE(created.has_value()) << created.error().description();
        runtime = *created;
    }

    void TearDown() override
    {
        runtime.reset();
        ChromiumRuntime::forgetActiveRuntimeForTesting();
        qvk_fake::reset();
        if (framework != nullptr)
            dlclose(framework);
    }

    // Stands in for the main queue: tasks wait until the test runs them.
    platform::ManualExecutor mainQueue;
    void* framework = nullptr;
    std::shared_ptr<ChromiumRuntime> runtime;
};

} // namespace plenix::sdk::testing
