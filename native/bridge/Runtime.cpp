#include "native/bridge/Runtime.h"

#include "platform/MainThread.h"

namespace plenix::native {

BrowserRuntime::BrowserRuntime(TelemetryEnvironment telemetry)
    : m_telemetry(telemetry)
{
}

BrowserRuntime::~BrowserRuntime() = default;

void BrowserRuntime::startRecordingAtPath(std::string directory, std::map<std::string, std::string> identities)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_recorder = std::make_unique<BrowserTelemetry>(std::move(directory), std::move(identities), m_telemetry);
}

void BrowserRuntime::recordKind(std::uint32_t kind, std::uint64_t generation, const ArtifactID& artifact)
{
    if (m_recorder)
        m_recorder->recordKind(kind, generation, artifact);
}

void BrowserRuntime::recordPageEvent(const BrowserEvent& event)
{
    if (m_recorder)
        m_recorder->recordPageEvent(event);
}

void BrowserRuntime::recordInput(const QEvent& event)
{
    if (m_recorder)
        m_recorder->recordInput(event);
}

void BrowserRuntime::finishRecording(std::function<void()> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_recorder) {
        if (completion)
            completion();
        return;
    }
    m_recorder->finish(std::move(completion));
    m_recorder.reset();
}

} // namespace plenix::native
