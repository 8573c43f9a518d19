/*
 * Exercises the recording of browser activity in memory and its writing as activity.csv and
 * activity-metadata.json. The fixture supplies a fake clock and two executors run by hand:
 * finishing queues work on the writer, whose completion then goes to the main executor, so a test
 * must run both in that order before it reads the files back. The same path is also driven through
 * BrowserRuntime, and the last tests check the mapping of Qt events and the text form of artifact
 * IDs.
 */
#include "native/bridge/Runtime.h"
#include "native/bridge/Telemetry.h"

#include "native/bridge/ForeignExecutor.h"
#include "native/bridge/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QInputDevice>
#include <QKeyEvent>

#include <sstream>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

// Splits at every comma and knows no quoting; an empty cell at the end of a line is lost, so
// "a,b," gives two fields. Row 0 is the header, which puts the first record at row 1. A file that
// cannot be opened gives no rows.
std::vector<std::vector<std::string>> readCsv(const std::filesystem::path& path)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream text(testing::readAll(path));
    std::string line;
    while (std::getline(text, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            fields.push_back(cell);
        rows.push_back(std::move(fields));
    }
    return rows;
}

class TelemetryTest : public ::testing::Test {
protected:
    // Passes raw pointers to the fixture's own members, so a recorder or runtime built from it
    // must not outlive the fixture. The tests keep theirs as locals for that reason.
    TelemetryEnvironment environment() { return {.clock = &clock, .main = &main, .writer = writer.get()}; }

    std::unique_ptr<BrowserTelemetry> recorder(std::filesystem::path directory)
    {
        return std::make_unique<BrowserTelemetry>(directory.string(), identities, environment());
    }

    // Runs the write and then its completion; answers whether the completion ran.
    bool finish(BrowserTelemetry& telemetry)
    {
        bool done = false;
        telemetry.finish([&] { done = true; });
        // Finishing must not complete inside the call itself, even when there is little or nothing
        // to write.
        EXPECT_FALSE(done);
        writer->runUntilIdle();
        EXPECT_FALSE(done); // the completion runs on the main executor
        main.runUntilIdle();
        return done;
    }

    nlohmann::json metadata() const
    {
        return nlohmann::json::parse(testing::readAll(folder.path() / "out" / "activity-metadata.json"));
    }

    // Declared first and so destroyed last, after the executors that may still hold work on its
    // files.
    TempFolder folder;
    platform::FakeClock clock;
    platform::ManualExecutor main;
    std::unique_ptr<platform::ManualExecutor> writer = testing::foreignExecutor();
    std::map<std::string, std::string> identities = {{"plenix", "1"}, {"frame", "2"}, {"page", "3"},
        {"initial_artifact", "8E3B6C4A-0D1F-4E55-9A3B-2C7D1E0F4A6B"}};
};

TEST_F(TelemetryTest, WrittenFilesParseBack)
{
    auto telemetry = recorder(folder.path() / "out" / "nested");
    const ArtifactID artifact = {0x8E, 0x3B, 0x6C, 0x4A, 0x0D, 0x1F, 0x4E, 0x55, 0x9A, 0x3B, 0x2C, 0x7D, 0x1E, 0x0F,
        0x4A, 0x6B};
    // Read before the first record, since the fake clock moves only when advanced: this is the
    // exact receipt time expected in row 1.
    const std::uint64_t startTicks = static_cast<std::uint64_t>(clock.now().time_since_epoch().count());
    telemetry->recordKind(107, 4, artifact);
    clock.advance(1500us);
    telemetry->recordInput(ActivityInput::scrollWheel, 12.25);
    telemetry->recordInput(ActivityInput::leftMouseDown, 13.5);
    telemetry->recordInput(ActivityInput::other, 14);
    telemetry->recordInput(ActivityInput::leftMouseDown, 1e300); // a line longer than most
    ASSERT_TRUE(finish(*telemetry));

    const auto rows = readCsv(folder.path() / "out" / "nested" / "activity.csv");
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_EQ(rows[4].size(), 11u);
    // In fixed notation 1e300 has 301 digits, then the point and nine decimals, 311 characters in
    // all. The full field and the intact last cell show that the long line was not cut.
    EXPECT_GT(rows[4][1].size(), 300u);
    EXPECT_EQ(rows[4][10], "0");
    EXPECT_EQ(rows[0],
        (std::vector<std::string> {"receipt_ticks", "event_seconds", "sequence", "generation", "native_tag", "kind",
            "artifact", "page", "plenix", "frame", "operation"}));
    // A record made by kind alone has no event time and no input tag, so both are zero. The page,
    // plenix and frame are zero because no page has become live yet.
    EXPECT_EQ(rows[1],
        (std::vector<std::string> {std::to_string(startTicks), "0.000000000", "1", "4", "0", "107",
            "8E3B6C4A-0D1F-4E55-9A3B-2C7D1E0F4A6B", "0", "0", "0", "0"}));
    // The clock moved 1500 microseconds, which is 1,500,000 ticks: one tick is a nanosecond, in
    // line with the 1/1 timebase in the metadata.
    EXPECT_EQ(rows[2][0], std::to_string(startTicks + 1'500'000));
    EXPECT_EQ(rows[2][1], "12.250000000");
    // The top byte marks a wheel event and the low 24 bits hold its number, 1 for the first. The
    // mouse press in the next row has no such numbering and gets tag 0.
    EXPECT_EQ(rows[2][4], std::to_string(0xCC000001));
    EXPECT_EQ(rows[2][5], "101");
    EXPECT_EQ(rows[3][4], "0");
    EXPECT_EQ(rows[3][5], "102");

    const auto meta =
        nlohmann::json::parse(testing::readAll(folder.path() / "out" / "nested" / "activity-metadata.json"));
    EXPECT_EQ(meta["wheel_count"], 1);
    EXPECT_EQ(meta["identities"], nlohmann::json(identities));
    EXPECT_EQ(meta["capacity"], 8192);
    // Records only: the five rows include the header.
    EXPECT_EQ(meta["count"], 4);
    EXPECT_EQ(meta["dropped"], 0);
    EXPECT_EQ(meta["timebase_numer"], 1);
    EXPECT_EQ(meta["timebase_denom"], 1);
    EXPECT_TRUE(meta["event_clock"].is_string());
    EXPECT_TRUE(meta["receipt_clock"].is_string());
    EXPECT_EQ(meta["write_succeeded"], true);
    EXPECT_EQ(meta["error"], "");
    // Written through temporary names: nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "out" / "nested"),
                  std::filesystem::directory_iterator()),
        2);
}

TEST_F(TelemetryTest, TheRecordAfterTheBufferIsDropped)
{
    auto telemetry = recorder(folder.path() / "out");
    for (int index = 0; index < 8192; ++index)
        ASSERT_NE(telemetry->appendKind(7, 0, 0), nullptr);
    // The buffer holds 8192 records, and a null result is how a caller learns that the record was
    // not kept.
    EXPECT_EQ(telemetry->appendKind(7, 0, 0), nullptr);
    EXPECT_EQ(telemetry->sequence(), 8193u); // the dropped record still counts
    ASSERT_TRUE(finish(*telemetry));

    const auto rows = readCsv(folder.path() / "out" / "activity.csv");
    ASSERT_EQ(rows.size(), 8193u);
    // The last row is record 8192, so a full buffer refuses the newest record and keeps those it
    // already holds.
    EXPECT_EQ(rows.back()[2], "8192");
    const auto meta = metadata();
    EXPECT_EQ(meta["count"], 8192);
    EXPECT_EQ(meta["dropped"], 1);

    // Finished: appends do nothing, and a second finish writes nothing but still completes.
    EXPECT_EQ(telemetry->appendKind(7, 0, 0), nullptr);
    // With the file gone, a second write would show itself by bringing it back.
    std::filesystem::remove(folder.path() / "out" / "activity.csv");
    EXPECT_TRUE(finish(*telemetry));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out" / "activity.csv"));
}

TEST_F(TelemetryTest, InputTagsWrapAtTwentyFourBits)
{
    auto telemetry = recorder(folder.path() / "out");
    EXPECT_EQ(telemetry->recordInput(ActivityInput::keyDown, 0), 0xCB000000u + 1);
    EXPECT_EQ(telemetry->recordInput(ActivityInput::keyDown, 0), 0xCB000000u + 2);
    std::uint64_t tag = 0;
    // Event 16,777,217 is 2^24 + 1, so its low 24 bits are 1 again and its tag equals the first
    // one. The buffer is full long before that, which shows that tags go on counting for dropped
    // records.
    for (std::uint64_t event = 3; event <= 16'777'217; ++event)
        tag = telemetry->recordInput(ActivityInput::keyDown, 0);
    EXPECT_EQ(tag, 0xCB000000u + 1);
    EXPECT_EQ(telemetry->recordInput(ActivityInput::scrollWheel, 0), 0xCC000000u + 1); // counted apart
    EXPECT_EQ(telemetry->recordInput(ActivityInput::leftMouseDown, 0), 0u);
}

TEST_F(TelemetryTest, LiveAndRetainedMoveTheFocusedPage)
{
    auto telemetry = recorder(folder.path() / "out");
    // The frame is ten times the page, so each page's triple is easy to tell apart: page 5 gives
    // 5, 2, 50.
    const auto pageEvent = [](std::int64_t kind, std::string value, std::uint64_t page) {
        BrowserEvent event;
        event.kind = kind;
        event.value = std::move(value);
        event.pageID = page;
        event.plenixID = 2;
        event.frameID = page * 10;
        event.generation = 9;
        event.operation = 77;
        return event;
    };
    // Page events land in the odd rows and plain kinds in the even rows. A plain kind names no
    // page itself, so each even row shows where the focus stood at that moment.
    telemetry->recordPageEvent(pageEvent(13, "Live", 5));
    telemetry->recordKind(107, 1, {});
    telemetry->recordPageEvent(pageEvent(13, "Retained", 6)); // another page: the focus stays
    telemetry->recordKind(107, 1, {});
    telemetry->recordPageEvent(pageEvent(13, "Retained", 5));
    telemetry->recordKind(107, 1, {});
    telemetry->recordPageEvent(pageEvent(3, "Live", 8)); // only kind 13 moves the focus
    telemetry->recordKind(107, 1, {});
    ASSERT_TRUE(finish(*telemetry));

    const auto rows = readCsv(folder.path() / "out" / "activity.csv");
    ASSERT_EQ(rows.size(), 9u);
    // page, plenix, frame of each record
    const auto target = [&](std::size_t row) {
        return std::vector<std::string> {rows[row][7], rows[row][8], rows[row][9]};
    };
    EXPECT_EQ(target(1), (std::vector<std::string> {"5", "2", "50"}));
    EXPECT_EQ(rows[1][3], "9");
    EXPECT_EQ(rows[1][10], "77");
    EXPECT_EQ(target(2), (std::vector<std::string> {"5", "2", "50"}));
    // A page event is written with its own IDs whatever the focus is: page 6 appears here, while
    // row 4 still shows page 5.
    EXPECT_EQ(target(3), (std::vector<std::string> {"6", "2", "60"}));
    EXPECT_EQ(target(4), (std::vector<std::string> {"5", "2", "50"}));
    // "Retained" for page 5, the focused one, cleared the focus, so the next plain record points
    // at nothing.
    EXPECT_EQ(target(6), (std::vector<std::string> {"0", "0", "0"}));
    EXPECT_EQ(rows[6][10], "0");
    EXPECT_EQ(target(8), (std::vector<std::string> {"0", "0", "0"}));
}

TEST_F(TelemetryTest, FailedWritesAreReportedInTheMetadata)
{
    // The directory cannot be made: no files at all, yet the completion runs.
    testing::TempFolder blocked;
    // A plain file stands where the parent folder would have to be, so creating the directory
    // below it must fail.
    const auto file = blocked.write("plain-file", "x");
    auto unmakeable = recorder(file / "telemetry");
    unmakeable->recordKind(1, 0, {});
    EXPECT_TRUE(finish(*unmakeable));
    EXPECT_FALSE(std::filesystem::exists(file / "telemetry"));

    // The CSV cannot be written: the metadata says so.
    std::filesystem::create_directories(folder.path() / "out" / "activity.csv");
    auto telemetry = recorder(folder.path() / "out");
    telemetry->recordKind(1, 0, {});
    EXPECT_TRUE(finish(*telemetry));
    const auto meta = metadata();
    EXPECT_EQ(meta["write_succeeded"], false);
    EXPECT_NE(meta["error"].get<std::string>().find("activity.csv"), std::string::npos);
    // Counts the records held in memory, even though this one never reached a CSV.
    EXPECT_EQ(meta["count"], 1);
}

TEST_F(TelemetryTest, RuntimeForwardsToItsRecorder)
{
    BrowserRuntime runtime(environment());
    bool done = false;
    runtime.finishRecording([&] { done = true; });
    EXPECT_TRUE(done); // nothing recorded: at once
    runtime.recordKind(110, 0, {});

    runtime.startRecordingAtPath((folder.path() / "dropped").string(), identities);
    runtime.recordKind(110, 0, {});
    // A new recording replaces the old one without writing it.
    runtime.startRecordingAtPath((folder.path() / "out").string(), identities);
    EXPECT_TRUE(runtime.isRecording());
    BrowserEvent event;
    event.kind = 4;
    runtime.recordPageEvent(event);
    runtime.recordKind(110, 2, {});
    done = false;
    runtime.finishRecording([&] { done = true; });
    // Recording ends as soon as finishing is asked for, before either executor has run the write
    // or its completion.
    EXPECT_FALSE(runtime.isRecording());
    EXPECT_FALSE(done);
    writer->runUntilIdle();
    main.runUntilIdle();
    EXPECT_TRUE(done);
    // The header, the page event and the last kind 110. The kind recorded before any recording
    // started and the one given to the replaced recorder are not carried over.
    EXPECT_EQ(readCsv(folder.path() / "out" / "activity.csv").size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "dropped"));
}

TEST(TelemetryInput, QtEventsMapToTheirKinds)
{
    // A keyboard of its own: without a GUI application Qt would make (and keep) a primary one.
    const QInputDevice keyboard("test keyboard", 1, QInputDevice::DeviceType::Keyboard);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 0, 0, 0, QString(), false, 1, &keyboard);
    // Qt input timestamps are in milliseconds, so 2500 becomes 2.5 seconds.
    key.setTimestamp(2500);
    EXPECT_EQ(activityInputOf(key), ActivityInput::keyDown);
    EXPECT_EQ(activityEventSeconds(key), 2.5);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 0, 0, 0, QString(), false, 1, &keyboard);
    EXPECT_EQ(activityInputOf(release), ActivityInput::other);
    QEvent show(QEvent::Show);
    EXPECT_EQ(activityInputOf(show), ActivityInput::other);
    // A show event is not an input event and carries no timestamp, so its time is 0.
    EXPECT_EQ(activityEventSeconds(show), 0);
}

TEST(TelemetryArtifacts, UpperCaseText)
{
    EXPECT_EQ(artifactText({}), "00000000-0000-0000-0000-000000000000");
    ArtifactID bytes;
    // Sixteen different bytes, F0 to FF, make a swapped byte or a misplaced dash visible, and
    // their letters show the upper case.
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(0xF0 + index);
    EXPECT_EQ(artifactText(bytes), "F0F1F2F3-F4F5-F6F7-F8F9-FAFBFCFDFEFF");
}

} // namespace
} // namespace plenix::native
