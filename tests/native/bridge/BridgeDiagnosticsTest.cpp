/*
 * Checks the records a window's bridge keeps for diagnosis, and the thumbnails and webpage
 * previews it may refuse to pass on. The first tests drive the timeline ring, the write counter
 * and the sample pacing as plain objects. The later ones go through the fixture: they bring up a
 * page with livePage, change the fake view, the clock or the pressure, and read the outcome from
 * the JSON file, the timeline or the reply. Tests that need a telemetry directory name it before
 * they first ask for the bridge. Writes and events are left pending until a test pumps them, so
 * several checks look at the state on both sides of a pump.
 */
#include "native/bridge/BridgeDiagnostics.h"
#include "native/bridge/TempFolder.h"
#include "native/bridge/WindowBridgeTest.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <unistd.h>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

constexpr std::uint64_t plenix = testing::windowPlenix;

// ordered_json hands out its keys in the order they were written, so comparing the returned list
// checks the order of the keys as well as which ones are there. A plain nlohmann::json would give
// them sorted.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// The reason doubles as a serial number: the ring tests record rising reasons, so the reason read
// back tells which entry a slot holds.
PageTimelineEntry entryWithReason(std::uint32_t reason)
{
    PageTimelineEntry entry;
    entry.phase = "admission";
    entry.reason = reason;
    return entry;
}

TEST(PageTimelineTest, KeepsTheNewest2048InTheOrderRecorded)
{
    // With 2,500 recorded, 2500 - 2048 = 452 are dropped, and because reasons count from 0 the
    // oldest one left is 452. The rows for 2,048 and 2,049 stand on either side of the first drop.
    struct Case {
        std::uint32_t recorded;
        std::size_t size;
        std::uint64_t drops;
        std::uint32_t oldest;
    };
    const std::vector<Case> cases {
        {1, 1, 0, 0},
        {2048, 2048, 0, 0},
        {2049, 2048, 1, 1},
        {2500, 2048, 452, 452},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        PageTimeline timeline;
        for (std::uint32_t reason = 0; reason < c.recorded; ++reason)
            timeline.record(entryWithReason(reason));
        EXPECT_EQ(timeline.size(), c.size);
        EXPECT_EQ(timeline.drops(), c.drops);
        const auto ordered = timeline.oldestFirst();
        ASSERT_EQ(ordered.size(), c.size);
        // Reasons must rise by one without a gap: after 2,049 records index 0 holds 1 and index
        // 2047 holds 2048. ASSERT ends the test at the first wrong entry, since a single shift
        // would otherwise fail again at each later index.
        for (std::size_t index = 0; index < ordered.size(); ++index)
            ASSERT_EQ(ordered[index].reason, c.oldest + index) << index;
    }

    // The 2,049th entry takes the first slot.
    PageTimeline timeline;
    for (std::uint32_t reason = 0; reason <= 2048; ++reason)
        timeline.record(entryWithReason(reason));
    // ring() shows the slots as stored, not by age. The loop ran from 0 through 2048, so the
    // newest entry sits in slot 0 and the oldest one left, reason 1, directly after it.
    EXPECT_EQ(timeline.ring().front().reason, 2048u);
    EXPECT_EQ(timeline.ring()[1].reason, 1u);
}

TEST(PageTimelineTest, WritesEveryKeyOfAnEntry)
{
    PageTimelineEntry entry;
    entry.uptimeMs = 100'000;
    entry.phase = "pixels";
    entry.page = 7;
    entry.state = PageStateActive;
    entry.pressure = 1;
    entry.pressureAgeMs = 250;
    entry.selected = true;
    entry.painted = true;
    // Parsing into plain json makes the comparison blind to key order, so this fixes names and
    // values but not their sequence. Fields that were not set above must still be written, as 0 or
    // false.
    const auto written = nlohmann::json::parse(pageTimelineJSON({entry, PageTimelineEntry {}}));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0],
        nlohmann::json::parse(R"({"uptime_ms":100000,"phase":"pixels","reason":0,"plenix":0,"frame":0,"page":7,
            "document":0,"state":2,"protections":0,"resident":0,"queued":0,"automatic":false,"pressure":1,
            "pressure_age_ms":250,"selected":true,"keyboard_page":0,"mounted":false,"document_ready":false,
            "painted":true})"));
    EXPECT_EQ(pageTimelineJSON({}), "[]");
}

TEST(ArtifactWritesTest, WaitersRunOnceTheLastWriteHasLeft)
{
    // enter and leave move a count of writes under way, and notify either runs its callback at
    // once, when the count is 0, or keeps it until the count returns there. With two writes
    // entered, the first leave brings the count to 1 and must release nobody. The second releases
    // both waiters in the order they came.
    ArtifactWrites writes;
    std::vector<int> ran;
    writes.notify([&] { ran.push_back(0); }); // nothing written: at once
    writes.enter();
    writes.enter();
    writes.notify([&] { ran.push_back(1); });
    writes.notify([&] { ran.push_back(2); });
    writes.leave();
    EXPECT_EQ(ran, std::vector<int> {0});
    writes.leave();
    EXPECT_EQ(ran, (std::vector<int> {0, 1, 2}));
    writes.leave(); // an extra leave changes nothing
    // The count stays at 0 instead of wrapping below it, and the three results show that waiters
    // already run are not run again.
    EXPECT_EQ(writes.pending(), 0u);
    EXPECT_EQ(ran.size(), 3u);
}

TEST(MemorySamplePacingTest, OneSampleAtATimeAndAtMostOneASecond)
{
    // Two separate conditions hold a sample back. At 7000 two seconds have passed, but written()
    // has not been called for the sample begun at 5000. At 5999 nothing is pending, but only 999
    // ms have passed.
    MemorySamplePacing pacing;
    EXPECT_TRUE(pacing.begin(5000));
    EXPECT_FALSE(pacing.begin(7000)); // still being written
    pacing.written();
    EXPECT_FALSE(pacing.begin(5999));
    // Exactly 1000 ms after 5000 is enough. A refused begin must not move the last time: had the
    // attempt at 5999 counted, this one would come 1 ms later and fail.
    EXPECT_TRUE(pacing.begin(6000));
    EXPECT_EQ(pacing.last(), 6000u);
    EXPECT_TRUE(pacing.pending());
}

class BridgeDiagnosticsTest : public testing::WindowBridgeTest {
protected:
    std::filesystem::path samplePath() const { return folder.path() / "memory-sample.json"; }
    // Parsed as ordered_json so that keysOf sees the order in the file.
    nlohmann::ordered_json sample() const { return nlohmann::ordered_json::parse(testing::readAll(samplePath())); }
    // Call this before the test first asks for the bridge, as the tests here do. After resetBridge
    // it can also serve the next bridge, which the private window test relies on.
    void diagnose() { environment.values["PLENIX_TELEMETRY_DIR"] = folder.path().string(); }

    TempFolder folder;
};

TEST_F(BridgeDiagnosticsTest, MemorySamplesAreWrittenAtMostOnceASecond)
{
    diagnose();
    // Lifecycle time need not begin at zero, so the times in the table are offsets from this
    // reading.
    const std::uint64_t start = bridge().lifecycleNow();
    struct Call {
        std::chrono::milliseconds at;
        bool writes;
    };
    const std::vector<Call> calls {{0ms, true}, {600ms, false}, {1100ms, true}};
    for (const Call& call : calls) {
        SCOPED_TRACE(call.at.count());
        // Advances by what is still lacking, not by the whole offset: the time already gone since
        // start is taken off. From 600 ms to 1,100 ms the clock thus moves 500 ms.
        clock.advance(call.at - std::chrono::milliseconds(bridge().lifecycleNow() - start));
        bridge().recordMemoryDiagnostics();
        // The call at 600 ms is refused because the last sample is 600 ms old. The one at 1,100 ms
        // is accepted, which shows that the refusal did not restart the second.
        EXPECT_EQ(writer.pendingCount(), call.writes ? 1u : 0u);
        EXPECT_EQ(bridge().memoryDiagnosticPending(), call.writes);
        // A sample asked for while one is being written is skipped, not queued.
        bridge().recordMemoryDiagnostics();
        EXPECT_EQ(writer.pendingCount(), call.writes ? 1u : 0u);
        settle();
        // After the pump the flag and the count of artifact writes are both back at rest, whether
        // the call wrote or was refused. A flag left set would block the next sample.
        EXPECT_FALSE(bridge().memoryDiagnosticPending());
        EXPECT_EQ(bridge().artifactWritesPending(), 0u);
    }
    // The file holds the last sample written, at t + 1,100 ms.
    EXPECT_EQ(sample()["uptime_ms"], start + 1100);
}

TEST_F(BridgeDiagnosticsTest, TheMemorySampleDescribesThePagesAndTheRenderersFigures)
{
    diagnose();
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    view->statistics.managed_texture_bytes = 9000;
    view->statistics.preview_bytes = 4000;
    view->statistics.drawable_widths[0] = 2560;
    view->statistics.drawable_heights[0] = 1600;
    view->statistics.drawable_widths[1] = 99; // only the first drawable counts
    view->statistics.drawable_pool_estimated_bytes[0] = 49'152'000;
    view->statistics.preview_evictions = 3;
    view->statistics.live_surface_pages = 1;
    view->keyboardPage = page->pageID;
    observe(PagePressureLevel::warning);
    settle();

    // Moves a full second on, so that a sample taken during the set-up cannot make the pacing
    // refuse this one.
    clock.advance(1s);
    bridge().recordMemoryDiagnostics();
    settle();
    const auto written = sample();
    // The list is exact and ordered: a key added, renamed or moved in the sample has to be changed
    // here too.
    EXPECT_EQ(keysOf(written),
        (std::vector<std::string> {"pid", "uptime_ms", "resident_pages", "queued", "automatic_starts",
            "peak_automatic_starts", "created", "closed", "private_contexts", "pages", "selected_plenix",
            "selected_frame", "keyboard_page", "footprint_bytes", "sample_complete", "pressure_level", "os_pressure",
            "sample_age_ms", "policy_close_requests", "drawable_pixels", "drawable_pool_estimated_bytes",
            "drawable_waiting", "managed_texture_bytes", "live_texture_bytes", "preview_bytes", "preview_evictions",
            "staging_bytes", "auxiliary_bytes", "live_surface_pages"}));
    EXPECT_EQ(written["pid"], getpid());
    EXPECT_EQ(written["resident_pages"], 1);
    EXPECT_EQ(written["selected_plenix"], plenix);
    EXPECT_EQ(written["keyboard_page"], page->pageID);
    EXPECT_EQ(written["pressure_level"], 1);
    EXPECT_EQ(written["os_pressure"], true);
    EXPECT_EQ(written["drawable_pixels"], nlohmann::ordered_json::array({2560, 1600}));
    EXPECT_EQ(written["drawable_pool_estimated_bytes"], 49'152'000);
    EXPECT_EQ(written["managed_texture_bytes"], 9000);
    // No live figure was set on the view. The expected value is the managed bytes less the preview
    // bytes, 9000 - 4000 = 5000.
    EXPECT_EQ(written["live_texture_bytes"], 5000);
    EXPECT_EQ(written["preview_evictions"], 3);
    ASSERT_EQ(written["pages"].size(), 1u);
    const auto& entry = written["pages"][0];
    EXPECT_EQ(keysOf(entry),
        (std::vector<std::string> {"page", "plenix", "frame", "native_host", "document_ready", "painted", "mounted",
            "state", "protections"}));
    EXPECT_EQ(entry["page"], page->pageID);
    EXPECT_EQ(entry["frame"], 3);
    EXPECT_EQ(entry["native_host"], true);
    EXPECT_EQ(entry["painted"], true);
    EXPECT_EQ(entry["mounted"], false);
    EXPECT_EQ(entry["state"], pages_status(bridge().registry(), plenix, 3).state);
}

TEST_F(BridgeDiagnosticsTest, WithoutADirectoryOrInAPrivateWindowNothingIsKept)
{
    // The first pass has no directory. The second has one but is a private window, so privacy
    // alone must be enough to keep anything from being recorded.
    for (const bool privateOne : {false, true}) {
        SCOPED_TRACE(privateOne);
        privateWindow = privateOne;
        if (privateOne)
            diagnose();
        BrowserBridge& window = bridge();
        EXPECT_EQ(window.pageTimeline(), nullptr);
        window.tracePage("request", plenix, 3, 0);
        // Two seconds rule out the pacing as the reason why nothing is written.
        clock.advance(2s);
        window.recordMemoryDiagnostics();
        EXPECT_EQ(writer.pendingCount(), 0u);
        EXPECT_FALSE(window.memoryDiagnosticPending());
        // The next pass needs a bridge made afresh under the changed privateWindow and
        // environment.
        resetBridge();
    }
    EXPECT_FALSE(std::filesystem::exists(samplePath()));
}

TEST_F(BridgeDiagnosticsTest, TraceEntriesCarryTheRegistrysAndTheBridgesView)
{
    diagnose();
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    bridge().tracePage("request", plenix, 3, 0);
    bridge().tracePage("admission", plenix, 4, 2);
    const PageTimeline& timeline = *bridge().pageTimeline();
    ASSERT_GE(timeline.size(), 2u);
    // The entry before the newest is the one for frame 3. Indexing the ring by size works because
    // far fewer than 2,048 entries exist here; once the ring wraps, slot order and age no longer
    // agree.
    const PageTimelineEntry& traced = timeline.ring()[timeline.size() - 2];
    EXPECT_EQ(traced.phase, "request");
    EXPECT_EQ(traced.uptimeMs, bridge().lifecycleNow());
    EXPECT_EQ(traced.page, page->pageID);
    EXPECT_EQ(traced.state, pages_status(bridge().registry(), plenix, 3).state);
    EXPECT_EQ(traced.resident, 1u);
    EXPECT_TRUE(traced.selected);
    EXPECT_TRUE(traced.painted);
    EXPECT_EQ(traced.pressure, 3u); // never observed
    // Frame 4 has no page, so the entry carries page 0 and neither flag, while the reason passed
    // in is kept as given.
    const PageTimelineEntry& other = timeline.ring().back();
    EXPECT_EQ(other.reason, 2u);
    EXPECT_EQ(other.page, 0u);
    EXPECT_FALSE(other.selected);
    EXPECT_FALSE(other.painted);

    // Page events are traced under their phase; others are not.
    struct Case {
        BrowserEventKind kind;
        bool success;
        std::optional<std::string> phase;
    };
    const std::vector<Case> cases {
        {BrowserEventKind::loaded, false, "loaded"},
        {BrowserEventKind::documentAvailable, false, "document"},
        {BrowserEventKind::preview, true, "pixels"},
        {BrowserEventKind::preview, false, "hidden"},
        {BrowserEventKind::stopped, false, "stopped"},
        {BrowserEventKind::titleReceived, false, std::nullopt},
        {BrowserEventKind::progress, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Size plus drops counts what was ever recorded. It goes on rising when the ring is full
        // and size stays at 2,048, so the difference is the number of new entries.
        const std::uint64_t before = timeline.size() + timeline.drops();
        page->emitEvent(c.kind, "https://a.test/", 0, c.success);
        queue.runUntilIdle();
        const std::uint64_t after = timeline.size() + timeline.drops();
        if (!c.phase) {
            EXPECT_EQ(after, before);
            continue;
        }
        ASSERT_EQ(after, before + 1);
        EXPECT_EQ(timeline.ring().back().phase, *c.phase);
        EXPECT_EQ(timeline.ring().back().frame, 3u);
    }

    // A change of pressure is traced once, for no frame.
    observe(PagePressureLevel::critical);
    // The same level again adds no entry; the count below would otherwise be 2.
    observe(PagePressureLevel::critical);
    const auto ordered = timeline.oldestFirst();
    EXPECT_EQ(std::count_if(ordered.begin(), ordered.end(),
                  [](const auto& entry) { return entry.phase == "pressure"; }),
        1);
}

TEST_F(BridgeDiagnosticsTest, ThumbnailsOnlyForTheFirstDocumentAtTheStoredAddressWithoutPressure)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    const std::string address = "https://a.test/";
    const std::string key = frameKey(plenix, 3);
    BrowserBridgeTestAccess::setAddress(bridge(), key, address);
    // viewSize is what the fake view answers when asked for a size, and an expected 0 means
    // refused. Each refused row differs from the first in a single input, so a failure points at
    // one condition.
    struct Case {
        const char* name;
        PagePressureLevel pressure;
        std::uint32_t viewSize;
        std::string asked;
        std::uint64_t generation;
        bool removing;
        std::uint32_t expected;
    };
    const std::vector<Case> cases {
        {"first load", PagePressureLevel::normal, 256, address, 0, false, 256},
        {"first document", PagePressureLevel::normal, 128, address, 1, false, 128},
        {"second document", PagePressureLevel::normal, 256, address, 2, false, 0},
        {"another address", PagePressureLevel::normal, 256, "https://b.test/", 0, false, 0},
        {"warning", PagePressureLevel::warning, 256, address, 0, false, 0},
        {"critical", PagePressureLevel::critical, 256, address, 0, false, 0},
        {"unknown", PagePressureLevel::unknown, 256, address, 0, false, 0},
        {"none wanted", PagePressureLevel::normal, 0, address, 0, false, 0},
        {"frame going", PagePressureLevel::normal, 256, address, 0, true, 0},
    };
    // Four bytes a pixel, 65,536 in all. The same picture is also accepted in the row where the
    // size asked for is 256, so publishing does not demand that size.
    const std::vector<std::uint8_t> pixels(128 * 128 * 4, 0xFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pressure, size, generation and removal are set anew for each row, so that no row
        // inherits a refusal from the one before.
        observe(c.pressure);
        view->thumbnailAnswer = c.viewSize;
        page->client()->documentGeneration = c.generation;
        if (c.removing)
            BrowserBridgeTestAccess::markRemoving(bridge(), key);
        else
            BrowserBridgeTestAccess::clearRemoval(bridge(), key);
        view->publishedThumbnails.clear();

        EXPECT_EQ(bridge().thumbnailSize(3, plenix, c.asked), c.expected);
        // Publishing applies the conditions again instead of relying on the earlier size. A
        // thumbnail asked for in time is thus still refused if the pressure or the document has
        // changed since.
        EXPECT_EQ(bridge().publishSavedThumbnail(pixels, 128, 128, 3, plenix, c.asked), c.expected != 0);
        // A refused thumbnail never reaches the view.
        EXPECT_EQ(view->publishedThumbnails.size(), c.expected != 0 ? 1u : 0u);
    }

    // A frame without a page counts as its first document; a quitting window asks for none.
    BrowserBridgeTestAccess::clearRemoval(bridge(), key);
    observe(PagePressureLevel::normal);
    view->thumbnailAnswer = 256;
    BrowserBridgeTestAccess::setAddress(bridge(), frameKey(plenix, 5), address);
    EXPECT_EQ(bridge().thumbnailSize(5, plenix, address), 256u);
    // Comes last because the request that has just given 256 is refused from here on.
    BrowserBridgeTestAccess::setQuitting(bridge());
    EXPECT_EQ(bridge().thumbnailSize(5, plenix, address), 0u);
}

TEST_F(BridgeDiagnosticsTest, AWebpagePreviewReachesOnlyTheDocumentItWasAskedFor)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    const std::string address = "https://a.test/";
    embedded(page).address = address;
    QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);

    struct Case {
        const char* name;
        std::uint64_t frame;
        std::string asked;
        std::function<void()> meanwhile; // between the request and the view's reply
        std::optional<bool> delivered;   // none: refused at once
    };
    // The rows share one page and build on each other, so their order matters. The second leaves
    // the page at b.test, which is why the third is refused at once and later rows ask for b.test.
    // Frame 5 must be without a page before the row that gives it one, and the closing of frame
    // 3's page comes at the end.
    const std::vector<Case> cases {
        {"unchanged", 3, address, [] {}, true},
        {"moved to another artwork address", 3, address, [&] { embedded(page).address = "https://b.test/"; }, false},
        {"asked for another address", 3, "https://c.test/", [] {}, std::nullopt},
        {"navigated to a new document", 3, "https://b.test/", [&] { ++page->client()->documentGeneration; }, false},
        {"no page then and now", 5, address, [] {}, true},
        {"a page arrived meanwhile", 5, address, [&] { livePage(5); }, false},
        {"the page went away", 3, "https://b.test/",
            [&] {
        embedded(page).callbacks.closed();
        queue.runUntilIdle();
         },
            false},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->previewReads.clear();
        std::vector<QImage> replies;
        const bool started =
            bridge().readWebpagePreview(c.frame, plenix, c.asked, [&](QImage image) { replies.push_back(image); });
        // True means that the view was asked and a reply will follow, not that the picture will be
        // delivered.
        EXPECT_EQ(started, c.delivered.has_value());
        if (!c.delivered) {
            EXPECT_TRUE(view->previewReads.empty());
            continue;
        }
        ASSERT_EQ(view->previewReads.size(), 1u);
        c.meanwhile();
        // The fake view holds its reply until now, so the change made by meanwhile falls between
        // request and answer.
        view->previewReads[0](picture);
        // A picture that no longer fits its document is answered with a null image, not with
        // silence, so the caller hears back exactly once.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(!replies[0].isNull(), *c.delivered);
    }

    // The view's refusal is the answer.
    view->readAnswer = false;
    EXPECT_FALSE(bridge().readWebpagePreview(5, plenix, address, [](QImage) {}));
}

} // namespace
} // namespace plenix::native
