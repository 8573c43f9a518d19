#pragma once

#include "native/bridge/BridgeRecords.h"
#include "native/bridge/Telemetry.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class QEvent;

namespace plenix::native {

// The native layer's runtime object of a window. It holds the window's activity recorder and
// forwards to it; without one, recording calls do nothing. Main thread only.
class BrowserRuntime {
public:
    explicit BrowserRuntime(TelemetryEnvironment telemetry);
    ~BrowserRuntime();

    BrowserRuntime(const BrowserRuntime&) = delete;
    BrowserRuntime& operator=(const BrowserRuntime&) = delete;

    // Replaces the recorder with a new one writing into `directory`; an old one is dropped unwritten.
    void startRecordingAtPath(std::string directory, std::map<std::string, std::string> identities);
    void recordKind(std::uint32_t kind, std::uint64_t generation, const ArtifactID& artifact);
    void recordPageEvent(const BrowserEvent& event);
    void recordInput(const QEvent& event);
    // Writes the recording and then runs `completion`; at once when nothing is recorded.
    void finishRecording(std::function<void()> completion);

    bool isRecording() const { return m_recorder != nullptr; }

private:
    TelemetryEnvironment m_telemetry;
    std::unique_ptr<BrowserTelemetry> m_recorder;
};

} // namespace plenix::native
