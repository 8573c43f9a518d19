#pragma once

#include "native/bridge/BridgeRecords.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Log.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QEvent;

namespace plenix::native {

// The 16 bytes of an artifact's UUID.
using ArtifactID = std::array<std::uint8_t, 16>;

// The 8-4-4-4-12 upper-case text of a UUID.
std::string artifactText(const ArtifactID& artifact);

// One activity record. Laid out for a fixed array: 96 bytes.
struct Activity {
    std::uint64_t receiptTicks = 0; // monotonic clock nanoseconds at the append
    double eventSeconds = 0;        // the input event's own time stamp, else 0
    std::uint64_t sequence = 0;
    std::uint64_t generation = 0;
    std::uint64_t nativeTag = 0;
    std::uint32_t kind = 0;
    ArtifactID artifact {};
    std::uint64_t page = 0;
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;
    std::uint64_t operation = 0;
};
static_assert(sizeof(Activity) == 96);

struct ActivityRecords {
    static constexpr std::size_t capacity = 8192;
    std::array<Activity, capacity> records {};
    std::uint64_t count = 0;
    std::uint64_t dropped = 0;
};

// Activity kinds of input events; page events carry their BrowserEventKind.
inline constexpr std::uint32_t activityKeyDown = 100;
inline constexpr std::uint32_t activityScrollWheel = 101;
inline constexpr std::uint32_t activityLeftMouseDown = 102;

enum class ActivityInput {
    leftMouseDown,
    keyDown,
    scrollWheel,
    other, // not recorded
};

// The recorded input type of a Qt event, and its time stamp in seconds.
ActivityInput activityInputOf(const QEvent& event);
double activityEventSeconds(const QEvent& event);

struct TelemetryEnvironment {
    platform::Clock* clock = nullptr;   // receipt ticks
    platform::Executor* main = nullptr; // where finish's completion runs
    // Where the files are formatted and written; none uses one shared background queue.
    platform::Executor* writer = nullptr;
};

// Records what happened in a window for diagnosis: up to 8,192 activity records in a fixed buffer,
// each marked with a signpost, written at the end as "activity.csv" and "activity-metadata.json".
// Appends come from the main thread only.
class BrowserTelemetry {
public:
    BrowserTelemetry(std::string directory, std::map<std::string, std::string> identities,
        TelemetryEnvironment environment);

    BrowserTelemetry(const BrowserTelemetry&) = delete;
    BrowserTelemetry& operator=(const BrowserTelemetry&) = delete;

    // Appends one record and answers it for further filling; none once full or finished.
    Activity* appendKind(std::uint32_t kind, double eventSeconds, std::uint64_t tag);
    void recordKind(std::uint32_t kind, std::uint64_t generation, const ArtifactID& artifact);
    // focus 1 makes the page the focused one, 2 clears it when it is the focused one.
    void recordPageKind(std::uint32_t kind, std::uint64_t page, std::uint64_t plenix, std::uint64_t frame,
        std::uint64_t document, std::uint64_t operation, std::uint32_t focus);
    void recordPageEvent(const BrowserEvent& event);
    // Answers the native tag the input got (0 for mouse downs and for types not recorded).
    std::uint64_t recordInput(ActivityInput input, double eventSeconds);
    void recordInput(const QEvent& event);

    // Writes the files off the main thread and then runs `completion` on the main executor. Later
    // appends do nothing.
    void finish(std::function<void()> completion);

    std::uint64_t sequence() const { return m_sequence; }

private:
    std::shared_ptr<ActivityRecords> m_records;
    std::string m_directory;
    std::map<std::string, std::string> m_identities;
    TelemetryEnvironment m_environment;
    platform::Signposter m_signposts;
    std::uint64_t m_sequence = 0;
    std::uint64_t m_generation = 0;
    std::uint64_t m_inputSequence = 0;
    std::uint64_t m_wheelSequence = 0;
    ArtifactID m_artifact {};
    std::uint64_t m_focusedPage = 0;
    std::uint64_t m_focusedPlenix = 0;
    std::uint64_t m_focusedFrame = 0;
};

} // namespace plenix::native
