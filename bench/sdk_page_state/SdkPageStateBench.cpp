// The framework sends a whole page state record for every change, so each
// record's intake cost matters: strings decoded, icons copied, every property
// compared, observers told only of changes.

#include "platform/Executor.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace plenix::sdk;

void* viewOf(QVKPage* page)
{
    return page;
}

struct Fixture {
    Fixture()
    {
        QVKAPI api {};
        api.page_view = &viewOf;
        runtime = ChromiumRuntime::createWithTable(api, mainQueue);
        context = ChromiumContext::create(runtime, reinterpret_cast<QVKContext*>(0x10), "Default", std::nullopt);
        page = *runtime->wrap(reinterpret_cast<QVKPage*>(0x20), context, ChromiumUUID {});
        page->observation().addObserver([this](std::string_view) { ++notifications; });
        page->onChange = [this] { ++changes; };
    }
    ~Fixture() { runtime->runtimeWillStop(); }

    plenix::platform::ManualExecutor mainQueue;
    std::shared_ptr<ChromiumRuntime> runtime;
    std::shared_ptr<ChromiumContext> context;
    std::shared_ptr<ChromiumPage> page;
    std::size_t notifications = 0;
    std::size_t changes = 0;
};

QVKPageStateV5 record(const std::string& url, const std::string& title, const std::vector<std::uint8_t>& icon)
{
    QVKPageStateV5 r {};
    r.struct_size = sizeof r;
    r.url_utf8 = url.c_str();
    r.title_utf8 = title.c_str();
    r.loading = 1;
    r.load_progress = 0.5;
    r.favicon_png = icon.data();
    r.favicon_png_size = icon.size();
    r.connection = 2;
    return r;
}

// A record equal to the last one: nothing notifies, onChange still runs.
void BM_UnchangedRecord(benchmark::State& state)
{
    Fixture fixture;
    const std::string url = "https://example.test/" + std::string(200, 'p');
    const std::string title(80, 't');
    const std::vector<std::uint8_t> icon(static_cast<std::size_t>(state.range(0)), 0x42);
    const QVKPageStateV5 r = record(url, title, icon);
    fixture.page->update(r);
    for (auto _ : state)
        fixture.page->update(r);
    state.counters["notifications"] = static_cast<double>(fixture.notifications);
}
BENCHMARK(BM_UnchangedRecord)->Arg(0)->Arg(4 * 1024)->Arg(64 * 1024);

// Progress changing on every record, the common case while a page loads.
void BM_ProgressRecord(benchmark::State& state)
{
    Fixture fixture;
    const std::string url = "https://example.test/" + std::string(200, 'p');
    const std::string title(80, 't');
    const std::vector<std::uint8_t> icon(4 * 1024, 0x42);
    QVKPageStateV5 r = record(url, title, icon);
    double progress = 0;
    for (auto _ : state) {
        progress = progress >= 0.99 ? 0 : progress + 0.01;
        r.load_progress = progress;
        fixture.page->update(r);
    }
}
BENCHMARK(BM_ProgressRecord);

} // namespace
