// A large password file read and merged into the store, as an import does
// between the keyring's answer and the sealing: into an empty store, and
// again into the store that already holds every login.

#include "engine/framework/PasswordFile.h"

#include <benchmark/benchmark.h>

namespace {

using namespace plenix::engine::passwords;

// A password CSV of `rows` logins over a few hundred sites.
QString passwordFile(int rows)
{
    QString text = QStringLiteral("name,url,username,password,note\r\n");
    text.reserve(rows * 80);
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("site %1,https://site%2.example.com/login?next=%1,user%1@example.com,pass-%1-word,\r\n")
                    .arg(i)
                    .arg(i % 300);
    return text;
}

void importIntoEmptyStore(benchmark::State& state)
{
    const QString text = passwordFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<Login> stored;
        const Counts counts = merge(csvRecords(text), stored);
        benchmark::DoNotOptimize(encodeLogins(stored));
        if (counts.added != state.range(0))
            state.SkipWithError("not every login was added");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(importIntoEmptyStore)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void importIntoFullStore(benchmark::State& state)
{
    const QString text = passwordFile(static_cast<int>(state.range(0)));
    std::vector<Login> first;
    merge(csvRecords(text), first);
    const QByteArray saved = encodeLogins(first);
    for (auto _ : state) {
        std::vector<Login> stored = *decodeLogins(saved);
        const Counts counts = merge(csvRecords(text), stored);
        benchmark::DoNotOptimize(encodeLogins(stored));
        if (counts.existing != state.range(0))
            state.SkipWithError("not every login was found again");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(importIntoFullStore)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
