/*
 * Collects browser activity in a bounded buffer in memory and writes it out at the end as a CSV
 * file with JSON metadata. Input and page events meet in appendKind, which stamps a record with
 * the time, a sequence number and the page in focus. finish passes the buffer to a writer executor
 * and posts the completion to the main one. No lock is needed because the main thread is the sole
 * producer and gives the buffer up before the writer receives it.
 */
#include "native/bridge/Telemetry.h"

#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/Uuid.h"

#include <nlohmann/json.hpp>

#include <QEvent>
#include <QInputEvent>
#include <QMouseEvent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace plenix::native {

namespace {

// A tag joins one of these bases with a 24-bit counter, so keys and wheels never share a tag. The
// first key press after a counter of 0 gets 0xCB000001; past 0xFFFFFF the low bits start again at
// 0.
constexpr std::uint64_t keyTagBase = 0xCB000000;
constexpr std::uint64_t wheelTagBase = 0xCC000000;
constexpr std::uint64_t tagSequenceMask = 0xFFFFFF;

platform::Executor& sharedWriter()
{
    // Created on first use and shared by the recorders whose environment names no writer.
    static platform::SerialQueue queue("local.plenix.activity-writes");
    return queue;
}

std::string describe(const std::filesystem::path& path, const std::error_code& error)
{
    return path.string() + ": " + error.message();
}

// One CSV line; a line longer than the usual buffer (a huge event time) is formatted again in full.
void appendLine(std::string& csv, const Activity& record)
{
    const std::string artifact = artifactText(record.artifact);
    const auto format = [&](char* buffer, std::size_t size) {
        return std::snprintf(buffer, size,
            "%" PRIu64 ",%.9f,%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%u,%s,%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64
            "\n",
            record.receiptTicks, record.eventSeconds, record.sequence, record.generation, record.nativeTag, record.kind,
            artifact.c_str(), record.page, record.plenix, record.frame, record.operation);
    };
    char line[256];
    const int length = format(line, sizeof line);
    if (length < 0)
        return;
    // snprintf returns the length without the terminator, so 255 characters still fit into the 256
    // bytes and 256 characters need the second pass.
    if (static_cast<std::size_t>(length) < sizeof line) {
        csv.append(line, static_cast<std::size_t>(length));
        return;
    }
    // The extra byte makes room for the terminator, which pop_back removes again before the line
    // is appended.
    std::string longer(static_cast<std::size_t>(length) + 1, '\0');
    format(longer.data(), longer.size());
    longer.pop_back();
    csv += longer;
}

} // namespace

std::string artifactText(const ArtifactID& artifact)
{
    return platform::Uuid(artifact).text();
}

ActivityInput activityInputOf(const QEvent& event)
{
    switch (event.type()) {
    // Only a plain left press counts. Qt reports the second press of a double click as a separate
    // event type, which ends up as other.
    case QEvent::MouseButtonPress:
        return static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton ? ActivityInput::leftMouseDown
                                                                                 : ActivityInput::other;
    case QEvent::KeyPress:
        return ActivityInput::keyDown;
    case QEvent::Wheel:
        return ActivityInput::scrollWheel;
    default:
        return ActivityInput::other;
    }
}

double activityEventSeconds(const QEvent& event)
{
    // The check must precede the cast, since only input events carry a timestamp. 1500
    // milliseconds become 1.5 seconds; other events give 0.
    if (!event.isInputEvent())
        return 0;
    return static_cast<double>(static_cast<const QInputEvent&>(event).timestamp()) / 1000.0;
}

BrowserTelemetry::BrowserTelemetry(std::string directory, std::map<std::string, std::string> identities,
    TelemetryEnvironment environment)
    : m_records(std::make_shared<ActivityRecords>())
    , m_directory(std::move(directory))
    , m_identities(std::move(identities))
    , m_environment(environment)
    , m_signposts(platform::Log("local.plenix.browser", "Activity"))
{
}

// Returns the new record so that the caller can adjust it, or null when the buffer is full or
// finish has already taken it.
Activity* BrowserTelemetry::appendKind(std::uint32_t kind, double eventSeconds, std::uint64_t tag)
{
#ifndef NDEBUG
    if (!platform::isMainThread()) {
        platform::Log("local.plenix.browser", "Activity").fault("Activity has one main-thread producer");
        std::abort();
    }
#endif
    if (!m_records)
        return nullptr;
    // Counted before the capacity check, so a dropped event uses up a number too. A full buffer
    // keeps the earliest records and only counts the later ones.
    ++m_sequence;
    ActivityRecords& records = *m_records;
    if (records.count == ActivityRecords::capacity) {
        ++records.dropped;
        return nullptr;
    }
    Activity& record = records.records[records.count++];
    record.receiptTicks = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(m_environment.clock->now().time_since_epoch()).count());
    record.eventSeconds = eventSeconds;
    record.sequence = m_sequence;
    record.generation = m_generation;
    record.nativeTag = tag;
    record.kind = kind;
    record.artifact = m_artifact;
    record.page = m_focusedPage;
    record.plenix = m_focusedPlenix;
    record.frame = m_focusedFrame;
    record.operation = 0;
    // The message is formatted only when signposts are on, which spares the work on each event
    // otherwise.
    if (m_signposts.isEnabled()) {
        char message[96];
        std::snprintf(message, sizeof message, "kind=%u sequence=%" PRIu64 " generation=%" PRIu64, kind, m_sequence,
            m_generation);
        m_signposts.emitEvent("BrowserActivity", message);
    }
    return &record;
}

void BrowserTelemetry::recordKind(std::uint32_t kind, std::uint64_t generation, const ArtifactID& artifact)
{
    // Both values stay in place and are stamped on the input events that follow, until another
    // call changes them.
    m_generation = generation;
    m_artifact = artifact;
    appendKind(kind, 0, 0);
}

void BrowserTelemetry::recordPageKind(std::uint32_t kind, std::uint64_t page, std::uint64_t plenix, std::uint64_t frame,
    std::uint64_t document, std::uint64_t operation, std::uint32_t focus)
{
    // 1 moves the focus to this page and 2 releases it, but only if this page still has it. When
    // page 3 goes live before page 2 is retained, the late release of 2 leaves 3 in focus.
    if (focus == 1) {
        m_focusedPage = page;
        m_focusedPlenix = plenix;
        m_focusedFrame = frame;
        m_generation = document;
    } else if (focus == 2 && page == m_focusedPage) {
        m_focusedPage = 0;
        m_focusedPlenix = 0;
        m_focusedFrame = 0;
    }
    // appendKind has filled in the focused page, but this event may concern another one, so its
    // own values replace those. The time and sequence number stay.
    if (Activity* record = appendKind(kind, 0, 0)) {
        record->page = page;
        record->plenix = plenix;
        record->frame = frame;
        record->generation = document;
        record->operation = operation;
    }
}

void BrowserTelemetry::recordPageEvent(const BrowserEvent& event)
{
    std::uint32_t focus = 0;
    // Only a lifecycle event can move the focus; other events, and other lifecycle values, are
    // recorded with the focus unchanged.
    if (event.eventKind() == BrowserEventKind::lifecycleState) {
        if (event.value == "Live")
            focus = 1;
        else if (event.value == "Retained")
            focus = 2;
    }
    recordPageKind(static_cast<std::uint32_t>(event.kind), event.pageID, event.plenixID, event.frameID,
        event.generation, event.operation, focus);
}

std::uint64_t BrowserTelemetry::recordInput(ActivityInput input, double eventSeconds)
{
    switch (input) {
    case ActivityInput::leftMouseDown:
        appendKind(activityLeftMouseDown, eventSeconds, 0);
        return 0;
    case ActivityInput::keyDown: {
        // The tag is returned even when the record was dropped, and the counter moves on
        // regardless, so tags stay in step with the input.
        const std::uint64_t tag = keyTagBase | (++m_inputSequence & tagSequenceMask);
        appendKind(activityKeyDown, eventSeconds, tag);
        return tag;
    }
    case ActivityInput::scrollWheel: {
        const std::uint64_t tag = wheelTagBase | (++m_wheelSequence & tagSequenceMask);
        appendKind(activityScrollWheel, eventSeconds, tag);
        return tag;
    }
    case ActivityInput::other:
        break;
    }
    return 0;
}

void BrowserTelemetry::recordInput(const QEvent& event)
{
    recordInput(activityInputOf(event), activityEventSeconds(event));
}

void BrowserTelemetry::finish(std::function<void()> completion)
{
    // From here on appendKind finds no buffer and records nothing. A second finish writes no files
    // but still posts its completion.
    std::shared_ptr<ActivityRecords> records = std::move(m_records);
    m_records.reset();
    platform::Executor& writer = m_environment.writer ? *m_environment.writer : sharedWriter();
    // The job captures copies and the moved buffer instead of `this`, because finishRecording
    // destroys the recorder right after this call. The main executor is held only as a pointer and
    // must outlive the job.
    writer.post([records = std::move(records), directory = m_directory, identities = m_identities,
                    wheels = m_wheelSequence, main = m_environment.main, completion = std::move(completion)]() mutable {
        if (records) {
            std::optional<std::string> error;
            bool written = false;
            std::error_code created;
            std::filesystem::create_directories(directory, created);
            // The error is noted but the CSV is still attempted; if that fails as well, its
            // message replaces this one.
            if (created)
                error = describe(directory, created);

            std::string csv =
                "receipt_ticks,event_seconds,sequence,generation,native_tag,kind,artifact,page,plenix,frame,"
                "operation\n";
            // 160 bytes a line is only an estimate that saves regrowth; longer lines still fit.
            csv.reserve(csv.size() + records->count * 160);
            for (std::uint64_t index = 0; index < records->count; ++index)
                appendLine(csv, records->records[index]);
            const std::filesystem::path folder(directory);
            if (const auto csvWritten = platform::writeFileAtomically(folder / "activity.csv", csv); !csvWritten)
                error = csvWritten.error().pathFirst();
            else
                written = true;

            // Built after the CSV attempt so that it can carry the outcome. The replace handler in
            // the dump swaps invalid UTF-8 for a substitute character, where the default would
            // throw.
            nlohmann::json metadata = {
                {"wheel_count", wheels},
                {"identities", identities},
                {"capacity", ActivityRecords::capacity},
                {"count", records->count},
                {"dropped", records->dropped},
                // Receipt ticks are nanoseconds already.
                {"timebase_numer", 1},
                {"timebase_denom", 1},
                {"event_clock", "QInputEvent.timestamp: seconds of the window system's clock"},
                {"receipt_clock", "CLOCK_MONOTONIC"},
                {"write_succeeded", written},
                {"error", error.value_or(std::string())},
            };
            // Its own failure has nowhere to be reported: the metadata is where failures go.
            (void)platform::writeFileAtomically(folder / "activity-metadata.json",
                metadata.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        }
        // Posted whether or not the files were written, so a completion that needs the outcome
        // must look elsewhere.
        main->post([completion = std::move(completion)]() mutable {
            if (completion)
                completion();
        });
    });
}

} // namespace plenix::native
