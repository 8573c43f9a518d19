/*
 * Works out a capture authorization from the process arguments and an environment map. The
 * constructor looks for the fake device switch once, and status reads the test variables only if
 * it was found. Setting m_returned switches status to the values meant for after the settings
 * visit, without any new input.
 */
#include "app/capture/CaptureSystemAccess.h"

#include <QStringList>

#include <string_view>

namespace plenix::capture {

namespace {

constexpr std::string_view fakeDevices = "--use-fake-device-for-media-stream";

// An unknown or empty value, even "notDetermined", counts as authorized.
CaptureAuthorization decided(const std::string& value)
{
    if (value == "denied")
        return CaptureAuthorization::denied;
    if (value == "restricted")
        return CaptureAuthorization::restricted;
    return CaptureAuthorization::authorized;
}

} // namespace

CaptureSystemAccess::CaptureSystemAccess(const std::vector<std::string>& arguments,
    std::map<std::string, std::string> environment)
    : m_environment(std::move(environment))
{
    std::vector<std::string> switches = arguments;
    // The engine also takes its switches from the environment, as the tests give them.
    if (const auto flags = m_environment.find("QTWEBENGINE_CHROMIUM_FLAGS"); flags != m_environment.end())
        for (const QString& flag : QString::fromStdString(flags->second).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            switches.push_back(flag.toStdString());
    // Accepts the bare switch or the switch followed by "=" and a value; a longer switch name that
    // merely starts the same way does not match.
    for (const std::string& argument : switches)
        if (argument == fakeDevices
            || (argument.size() > fakeDevices.size() && argument.starts_with(fakeDevices)
                && argument[fakeDevices.size()] == '='))
            m_simulated = true;
}

CaptureAuthorization CaptureSystemAccess::status(CaptureInput input) const
{
    // Without the fake devices there is no system consent to read on Linux.
    if (!m_simulated)
        return CaptureAuthorization::authorized;
    const auto mode = m_environment.find("PLENIX_TEST_MODE");
    if (mode == m_environment.end() || mode->second != "1")
        return CaptureAuthorization::authorized;
    const std::string name =
        input == CaptureInput::camera ? "PLENIX_TEST_CAMERA_ACCESS" : "PLENIX_TEST_MICROPHONE_ACCESS";
    // With the camera variable "denied" and its _AFTER_SETTINGS variant "authorized", the answer
    // is denied until setReturned is called and authorized afterwards. Without the variant, the
    // plain variable keeps deciding.
    if (m_returned)
        if (const auto after = m_environment.find(name + "_AFTER_SETTINGS"); after != m_environment.end())
            return decided(after->second);
    if (const auto set = m_environment.find(name); set != m_environment.end())
        return decided(set->second);
    return CaptureAuthorization::authorized;
}

} // namespace plenix::capture
