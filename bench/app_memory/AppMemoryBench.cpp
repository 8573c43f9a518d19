// What stored frames cost: the proportional set size of all the bundle's processes after 10 s of
// idling on a board whose three visible frames show live loopback pages, with and without 97
// more stored frames far out of view. A frame that is not live should cost little beyond its
// record.

#include "bench/app_start/BundleRun.h"
#include "tests/app/host/StoredPlenix.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

using namespace plenix::bench;
using plenix::testing::LoopbackHttp;
namespace fixture = plenix::library::testing;

// The processes under `root`, `root` included, from each process's parent in /proc.
std::set<qint64> processTree(qint64 root)
{
    std::multimap<qint64, qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The name in parentheses may hold spaces: the fields after it are counted from its end.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toLongLong(), pid);
    }
    std::set<qint64> tree {root};
    std::vector<qint64> open {root};
    while (!open.empty()) {
        const qint64 parent = open.back();
        open.pop_back();
        const auto [from, to] = children.equal_range(parent);
        for (auto child = from; child != to; ++child)
            if (tree.insert(child->second).second)
                open.push_back(child->second);
    }
    return tree;
}

// The summed Pss of `pids` in KiB, from each one's smaps_rollup.
double pssKiB(const std::set<qint64>& pids)
{
    double total = 0;
    for (qint64 pid : pids) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toDouble();
    }
    return total;
}

// Frames 300 × 220 in rows of ten, from (6000, 6000): far out of any window's view.
void writeFarFrames(const fs::path& library, int count)
{
    fixture::FixtureFile file(library, false);
    for (int index = 0; index < count; ++index) {
        char uuid[48];
        std::snprintf(uuid, sizeof uuid, "D%07X-0000-4000-8000-%012X", index + 1, index + 1);
        std::string payload =
            fixture::framePayload(uuid, fixture::plenixB, static_cast<std::uint64_t>(index + 10), false);
        const auto replace = [&payload](const std::string& from, const std::string& to) {
            payload.replace(payload.find(from), from.size(), to);
        };
        replace(R"("height":300.0)", R"("height":220.0)");
        replace(R"("width":400.0)", R"("width":300.0)");
        replace(R"("x":10.0,"y":20.0)",
            R"("x":)" + std::to_string(6000 + 340 * (index % 10)) + R"(.0,"y":)"
                + std::to_string(6000 + 260 * (index / 10)) + ".0");
        file.frame(uuid, fixture::plenixB, payload);
    }
}

// state.range(0): the frames stored besides the three live ones.
void BM_IdleBoardPss(benchmark::State& state)
{
    started();
    std::set<std::string> requested;
    LoopbackHttp site([&requested](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
        static const std::map<QByteArray, const char*> colours {{"/r", "#c03030"}, {"/g", "#30a030"},
            {"/b", "#3050c0"}};
        const auto colour = colours.find(path);
        if (colour == colours.end()) {
            LoopbackHttp::notFound(socket);
            return;
        }
        requested.insert(path.toStdString());
        LoopbackHttp::respond(socket, "text/html",
            QByteArray("<html><head><title>Page</title></head><body style='margin:0;height:100vh;background:")
                + colour->second + "'></body></html>");
    });
    for (auto _ : state) {
        requested.clear();
        Run run;
        plenix::host::testing::writeFramesShowing(run.library(), {site.url("/r"), site.url("/g"), site.url("/b")});
        writeFarFrames(run.library(), static_cast<int>(state.range(0)));
        if (!run.start() || !run.moment("The board's first frame")) {
            state.SkipWithError("the board never came on screen");
            return;
        }
        if (!run.waitFor([&] { return requested.size() == 3; }, 60)) {
            state.SkipWithError("the three pages were not all asked for");
            return;
        }
        run.pause(10000);
        const double pss = pssKiB(processTree(run.processId()));
        state.SetIterationTime(1);
        state.counters["pss_MiB"] = pss / 1024;
    }
}

} // namespace

BENCHMARK(BM_IdleBoardPss)->Arg(0)->Arg(97)->UseManualTime()->Iterations(1)->Repetitions(3);
