/*
 * Checks what a session measures about its saves and link steps, and how it writes that out as a
 * JSON summary. The fixture's fake environment names a temporary folder and turns measuring on,
 * while its fake store answers a commit only when told to. Save times therefore come from the fake
 * clock: a change is queued, the save started, the clock advanced and the commit answered, in that
 * order. Other tests cover windows that do not measure, a private window, and the diagnostics
 * object alone with a counter as its clock.
 */
#include "tests/app/library/session/FakeSaveStore.h"
#include "tests/app/library/session/SessionTesting.h"

#include <fstream>
#include <sstream>

namespace plenix::library::testing {
namespace {

using namespace std::chrono_literals;

std::string contents(const std::filesystem::path& file)
{
    // Binary mode keeps line endings untouched, so comparisons are byte for byte. A file that
    // cannot be opened reads as empty text.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DiagnosticsTest : public ::testing::Test {
protected:
    DiagnosticsTest()
    {
        session().saveQueue().setStore(store);
        // A fixed uptime keeps the stamps in the summary the same from run to run.
        session().setUptime([] { return 100.5; });
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    PlenixLibrarySession& session() { return *window.session; }

    // One acknowledged save of `change` that takes `took`.
    void saveTaking(LibraryChange change, const SaveKey& key, std::chrono::microseconds took)
    {
        session().enqueue(std::move(change), key);
        session().save();
        // The clock has to move between the start of the save and its answer, as that gap is the
        // duration measured.
        window.clock.advance(took);
        store->answer();
    }

    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
    // Declared before window, whose environment function reads it.
    std::filesystem::path folder = temporaryLibrary("telemetry");
    Window window {&windows, [this](std::string_view name) -> std::optional<std::string> {
                       if (name == "PLENIX_TELEMETRY_DIR")
                           return folder.string();
                       if (name == "PLENIX_TEST_MODE" || name == "PLENIX_TIDY_MEASURE")
                           return "1";
                       return std::nullopt;
                   }};
    std::shared_ptr<FakeSaveStore> store = std::make_shared<FakeSaveStore>();
    // A fixed identifier, like those of the frames below, because the golden file is compared
    // exactly.
    Identity<PlenixTag> plenix {Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF").value()};
};

TEST_F(DiagnosticsTest, TheSummaryMatchesTheGoldenFileAndRewritesTheSameBytes)
{
    const auto frame = [&](const char* id) {
        FrameRecord record;
        record.id = Identity<FrameTag>(Uuid::parse(id).value());
        record.plenix = plenix;
        return record;
    };
    const auto first = frame("11111111-1111-4111-8111-111111111111");
    const auto second = frame("22222222-2222-4222-8222-222222222222");
    saveTaking(LibraryChange::frame(first), SaveKey::record(first.id.rawValue, 0), 4000us);
    // Two positions of this move and one of a later, unsaved one.
    session().saveQueue().holdBranchMoves(3);
    saveTaking(LibraryChange::branchPositions(plenix, {{first.id, 1, 2}, {second.id, 3, 4}}), SaveKey::branch(1),
        1500us);
    saveTaking(LibraryChange::frame(second), SaveKey::record(second.id.rawValue, 0), 10000us);
    // The step is recorded at 99.25 and the fixed uptime ends the sample at 100.5.
    session().sampleLink("reserve", 3, 99.25);
    // Queued but never saved, so the summary is written with one change still pending.
    session().enqueue(LibraryChange::frame(second), SaveKey::record(second.id.rawValue, 0));
    // Each default-built identity is a new one, so these are two different assets held for the
    // same pending frame.
    for (const auto& lease : {Identity<AssetTag> {}, Identity<AssetTag> {}})
        session().saveQueue().holdAsset(SaveKey::record(second.id.rawValue, 0), lease);
    heldFrames(session()).records.emplace(FrameTarget {3, 1}, first);
    heldFrames(session()).records.emplace(FrameTarget {3, 2}, second);
    PlenixLibrarySessionTestAccess::residentScenes(session()).admit(plenix);
    session().setActivityCounts([] {
        PlenixLibrarySession::ActivityCounts counts;
        counts.historyEntries = 5;
        counts.mediaViewers = 1;
        return counts;
    });

    const auto file = session().diagnosticsFile();
    ASSERT_EQ(file, folder / "library-summary.json");
    session().writeDiagnostics(*file);
    const auto written = contents(*file);
    // The comparison covers key order and number formatting too, so a change to the summary's
    // layout needs a new golden file.
    EXPECT_EQ(written,
        contents(std::filesystem::path(PLENIX_SOURCE_DIR) / "tests/app/library/session/golden/library-summary.json"));
    // Writing again over an existing file must give identical bytes, so the write itself may not
    // alter anything the summary reports.
    session().writeDiagnostics(*file);
    EXPECT_EQ(contents(*file), written);
    // Nothing is left under a temporary name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(DiagnosticsTest, SampleBuffersStopAt512)
{
    // One more than the limit: the sample with index 512 is the one left out.
    for (int index = 0; index < 513; ++index)
        session().sampleLink("place", index, 1);
    EXPECT_EQ(session().diagnostics().linkSamples().size(), 512u);
    const Identity<FrameTag> moved;
    // Fills the branch buffer directly, without 512 real saves. The single real save after it then
    // meets a full buffer.
    for (std::size_t sample = 0; sample < 512; ++sample)
        session().saveQueue().recordBranchSample({});
    saveTaking(LibraryChange::branchPositions(plenix, {{moved, 1, 1}}), SaveKey::branch(9), 1ms);
    EXPECT_EQ(session().saveQueue().branchSamples().size(), 512u);
    // The sample that did not fit is not kept, but it is counted.
    EXPECT_EQ(session().saveQueue().branchSaveDrops(), 1);
    const auto summary = nlohmann::json::parse(session().diagnosticsSummary());
    // Counts the top-level keys, so adding a field to the summary means changing this number as
    // well.
    EXPECT_EQ(summary.size(), 27u);
    EXPECT_EQ(summary["branch_save_drops"], 1);
}

TEST(UnmeasuredDiagnostics, NoMeasuringMeansEmptySamplesAndAPrivateWindowWritesNothing)
{
    const auto folder = temporaryLibrary("private-telemetry");
    Window privateWindow(nullptr);
    platform::ManualExecutor main;
    RegularWindowLibrary windows(main);
    // Despite its name this window does not measure: it is given no environment function, so the
    // sample below is dropped and there is no file to write to.
    Window measured(&windows);
    measured.session->sampleLink("reserve", 1, 2);
    const auto summary = nlohmann::json::parse(measured.session->diagnosticsSummary());
    EXPECT_TRUE(summary["link_samples"].empty());
    EXPECT_TRUE(summary["branch_saves"].empty());
    EXPECT_EQ(summary["save_samples"], 0);
    EXPECT_EQ(summary["save_ms_max"], 0.0);
    EXPECT_FALSE(measured.session->diagnosticsFile().has_value());

    // The folder exists and the path is given outright, so only the window being private can stop
    // this write.
    privateWindow.session->writeDiagnostics(folder / "library-summary.json");
    EXPECT_FALSE(std::filesystem::exists(folder / "library-summary.json"));
    // A folder that does not exist is not made.
    measured.session->writeDiagnostics(folder / "missing" / "library-summary.json");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::remove_all(folder);
}

TEST(SessionDiagnosticsAlone, LinksAreSampledOnlyWhileMeasuringAndAtMost512)
{
    double clock = 0;
    SessionDiagnostics quiet(false, [&] { return clock; });
    quiet.sampleLink("place", 1, 0);
    EXPECT_TRUE(quiet.linkSamples().empty());

    // The clock returns its value after adding one, so the first sample ends at 1 and the number
    // of stamps equals the final clock value.
    SessionDiagnostics measuring(true, [&] { return clock += 1; });
    for (int index = 0; index < 513; ++index)
        measuring.sampleLink("place", index, 0.5);
    ASSERT_EQ(measuring.linkSamples().size(), 512u);
    // The first sample has index 0 as its order, the given 0.5 under the step's name, and the
    // first clock reading as its end.
    const std::map<std::string, double> first {{"order", 0}, {"place", 0.5}, {"end", 1}};
    EXPECT_EQ(measuring.linkSamples()[0], first);
    // 513 calls gave 512 stamps, so the limit is checked before the clock is read.
    EXPECT_EQ(clock, 512) << "a sample past the limit is not even stamped";
}

} // namespace
} // namespace plenix::library::testing
