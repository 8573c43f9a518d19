// The GPU telemetry's rings and files in a real temporary folder: full rings drop and count,
// copy rows come before render rows, and a folder that cannot be written gets no file.

#include "native/view/GpuTelemetry.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plenix::view::testing {
namespace {

std::vector<std::string> lines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

TelemetryRecord record(std::uint64_t sequence, TelemetryKind kind)
{
    TelemetryRecord made;
    made.start = 10;
    made.completed = 20;
    made.sequence = sequence;
    made.kind = std::uint32_t(kind);
    return made;
}

TEST(GpuTelemetry, AFullRingDropsAndCountsAndLeavesTheOtherStreamAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path directory(folder.path().toStdString());
    GpuTelemetry telemetry(directory);
    for (std::size_t i = 0; i <= GpuTelemetry::capacity; ++i)
        telemetry.pushCopy(record(i, TelemetryKind::sceneInput));
    telemetry.pushRender(record(7, TelemetryKind::draw));
    EXPECT_EQ(telemetry.copyDropped(), 1u);
    EXPECT_EQ(telemetry.renderDropped(), 0u);

    telemetry.drain();
    auto rows = lines(directory / "gpu-events.csv");
    ASSERT_EQ(rows.size(), 1 + GpuTelemetry::capacity + 1);
    EXPECT_EQ(rows[0],
        "stream,start,encoded,committed,completed,published,sequence,generation,bytes,"
        "gpu_start_seconds,gpu_end_seconds,kind,outcome");
    EXPECT_EQ(rows[1], "0,10,0,0,20,0,0,0,0,0.000000000,0.000000000,4,0");
    EXPECT_EQ(rows[GpuTelemetry::capacity], "0,10,0,0,20,0,16383,0,0,0.000000000,0.000000000,4,0");
    // Within a drain every copy row precedes the render rows.
    EXPECT_EQ(rows.back(), "1,10,0,0,20,0,7,0,0,0.000000000,0.000000000,2,0");

    // A drained ring takes records again; a drain with nothing new adds nothing.
    telemetry.drain();
    EXPECT_EQ(lines(directory / "gpu-events.csv").size(), rows.size());
    telemetry.pushCopy(record(1, TelemetryKind::scenePublication));
    telemetry.finish(1, 1);
    rows = lines(directory / "gpu-events.csv");
    EXPECT_EQ(rows.back(), "0,10,0,0,20,0,1,0,0,0.000000000,0.000000000,3,0");
    const auto metadata = lines(directory / "gpu-metadata.json");
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0],
        R"({"timebase_numer":1,"timebase_denom":1,"copy_dropped":1,"render_dropped":0,)"
        R"("write_succeeded":true,"capacity_per_producer":16384,)"
        R"("render_gpu_timing":"unavailable; use independent OpenGL trace",)"
        R"("source_timestamp_clock":"unmapped; not surface age"})");
}

TEST(GpuTelemetry, NoEventsLeaveTheHeaderAndAnUnwritableFolderLeavesNoFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path directory(folder.path().toStdString());
    {
        GpuTelemetry telemetry(directory);
        telemetry.finish(1, 1);
        EXPECT_EQ(lines(directory / "gpu-events.csv").size(), 1u);
        const auto metadata = nlohmann::json::parse(lines(directory / "gpu-metadata.json").at(0));
        EXPECT_EQ(metadata["copy_dropped"], 0);
        EXPECT_EQ(metadata["render_dropped"], 0);
        EXPECT_EQ(metadata["write_succeeded"], true);
    }
    // A folder that is a file: neither file can be made, and nothing is consumed or crashes.
    const std::filesystem::path notFolder = directory / "taken";
    std::ofstream(notFolder) << "x";
    GpuTelemetry telemetry(notFolder);
    telemetry.pushRender(record(1, TelemetryKind::draw));
    telemetry.drain();
    telemetry.finish(1, 1);
    EXPECT_FALSE(std::filesystem::exists(notFolder / "gpu-events.csv"));
    EXPECT_FALSE(std::filesystem::exists(notFolder / "gpu-metadata.json"));
    EXPECT_TRUE(std::filesystem::is_regular_file(notFolder));
}

TEST(GpuTelemetry, TheWriterDrainsWhileRunningAndFinishesWhenStopped)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path directory(folder.path().toStdString());
    platform::SteadyClock clock;
    platform::TimerService timers(clock);
    auto telemetry = std::make_shared<GpuTelemetry>(directory);
    GpuTelemetryWriter writer(telemetry, timers);
    telemetry->pushRender(record(3, TelemetryKind::draw));
    writer.stop();
    // Stopped means written: the rows and the metadata are there when stop returns.
    const auto rows = lines(directory / "gpu-events.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[1].starts_with("1,10,0,0,20,0,3,"));
    EXPECT_TRUE(std::filesystem::exists(directory / "gpu-metadata.json"));
    writer.stop();
}

} // namespace
} // namespace plenix::view::testing
