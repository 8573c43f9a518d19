#pragma once

// Whether the system lets the browser use the camera or the microphone. Linux asks no per-app
// consent for capture devices, so the real answer is always authorized; with the engine's fake
// capture devices (an argument, or in the engine's flags in the environment) the answer is
// simulated, and the test mode steers it through the environment.

#include "app/capture/CaptureRules.h"

#include <map>
#include <string>
#include <vector>

namespace plenix::capture {

// The four states a system authorisation can be in.
enum class CaptureAuthorization { notDetermined, restricted, denied, authorized };

class CaptureSystemAccess {
public:
    // The process's arguments and the variables it reads, handed in where the window is put together.
    CaptureSystemAccess(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment);

    [[nodiscard]] CaptureAuthorization status(CaptureInput input) const;

    bool simulated() const { return m_simulated; }
    bool returned() const { return m_returned; }
    // The user came back from the system's settings: only ever goes from false to true.
    void setReturned() { m_returned = true; }

private:
    bool m_simulated = false;
    std::map<std::string, std::string> m_environment;
    bool m_returned = false;
};

} // namespace plenix::capture
