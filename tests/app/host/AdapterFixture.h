#pragma once

// A ready runtime of the recording framework with one context and one page whose view is a real
// widget, for tests of the page adapter; the adapter is dropped before the page and runtime.

#include "app/host/PlenixChromiumPage.h"
#include "sdk/core/ClientFixture.h"

#include "PageViews.h"

#include <memory>

namespace plenix::host::testing {

class AdapterFixture : public sdk::testing::SdkClient {
public:
    void SetUp() override
    {
        SdkClient::SetUp();
        views.install();
        ready();
        context = openContext();
        page = makePage(*context);
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        adapter.reset();
        page.reset();
        context.reset();
        SdkClient::TearDown();
    }

    PageViews views;
    std::shared_ptr<sdk::ChromiumContext> context;
    std::shared_ptr<sdk::ChromiumPage> page;
    std::shared_ptr<PlenixChromiumPage> adapter;
};

} // namespace plenix::host::testing
