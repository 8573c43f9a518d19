#pragma once

// GCC 12 reports moving a std::expected holding a shared_ptr as a possibly
// uninitialized read, a known false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "RuntimeFixture.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"

#include <string>
#include <vector>

namespace plenix::sdk::testing {

// A native view the fake hands out for a page: any non-null address will do.
inline void* viewFor(QVKPage* page)
{
    return reinterpret_cast<char*>(page) + 1;
}

inline ChromiumUUID hostWindowA()
{
    return *ChromiumUUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
}

// A runtime whose client table the fake framework accepted. The fake mints a
// page for every QVKPageCreate and a view for every page; tests fire the
// framework's callbacks through `client`.
class SdkClient : public SdkRuntime {
protected:
    void SetUp() override
    {
        SdkRuntime::SetUp();
        qvk_fake::slot<Export::QVKSetClient>().handler = [this](const QVKClientV13* table) {
            client = *table;
            return 0;
        };
        qvk_fake::slot<Export::QVKPageView>().handler = [](QVKPage* page) { return viewFor(page); };
        qvk_fake::slot<Export::QVKPageCreate>().handler = [](QVKContext*, const char*, const char*) {
            return qvk_fake::mint<QVKPage>();
        };
        ASSERT_TRUE(runtime->registerClient().has_value());
    }

    void TearDown() override
    {
        // Breaks the cycles between the runtime and its pages and contexts.
        if (runtime && !runtime->isStopping() && client.runtime_will_stop)
            client.runtime_will_stop(client.user_data);
        mainQueue.runUntilIdle();
        SdkRuntime::TearDown();
    }

    void ready()
    {
        client.runtime_ui_ready(client.user_data);
        client.runtime_ready(client.user_data);
    }

    // Opens a context and answers the framework's open request with a fresh handle.
    std::shared_ptr<ChromiumContext> openContext(std::optional<std::string> privateKey = std::nullopt)
    {
        std::shared_ptr<ChromiumContext> opened;
        runtime->openContext("Default", privateKey,
            [&](std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError> result) {
            if (result)
                opened = *result;
        });
        auto& opens = qvk_fake::slot<Export::QVKContextOpen>().calls;
        EXPECT_FALSE(opens.empty());
        if (opens.empty())
            return nullptr;
        const auto& call = opens.back();
        std::get<3>(call)(std::get<2>(call), qvk_fake::mint<QVKContext>(), nullptr);
        EXPECT_NE(opened, nullptr);
        return opened;
    }

    std::shared_ptr<ChromiumPage> makePage(ChromiumContext& context)
    {
        auto page = context.makePage(std::nullopt, hostWindowA());
        EXPECT_TRUE(page.has_value());
        return page ? *page : nullptr;
    }

    // The framework reports a page closed.
    void frameworkClosed(const std::shared_ptr<ChromiumPage>& page)
    {
        client.page_closed(client.user_data, page->handle());
    }
    void frameworkCancelledClose(const std::shared_ptr<ChromiumPage>& page)
    {
        client.page_close_cancelled(client.user_data, page->handle());
    }

    // Framework calls and app callbacks in the order they happened.
    std::vector<std::string> trace;
    // Records each call of the export under `name`, answering its scripted result.
    template <Export E>
    void traceCalls(std::string name)
    {
        auto& slot = qvk_fake::slot<E>();
        using Result = typename qvk_fake::Slot<E>::Result;
        slot.handler = [this, name, result = slot.result](auto...) {
            trace.push_back(name);
            if constexpr (!std::is_same_v<Result, std::monostate>)
                return result;
        };
    }

    QVKClientV13 client {};
};

} // namespace plenix::sdk::testing
