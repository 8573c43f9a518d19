/*
 * Works out the words of a recovery notice from its stored fields, without changing them. title()
 * and guidance() choose by the cause, siteChoice() weighs the cause, the saved rules and the
 * devices chosen for the visit, and closeLabel() gives the button text. Small helpers turn enum
 * values into words, which capitalised() adapts for the start of a text.
 */
#include "app/capture/CaptureRecovery.h"

namespace plenix::capture {

namespace {

std::string deviceWord(CaptureInput input)
{
    return input == CaptureInput::camera ? "camera" : "microphone";
}

// Works on its own copy and touches ASCII letters only: 'c' is 99 - 97 + 65 = 67, which is 'C'. An
// empty word comes back empty.
std::string capitalised(std::string word)
{
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// Names the set of devices a request asked for, where deviceWord() names a single one.
std::string requestWords(CaptureDevices devices)
{
    switch (devices) {
    case CaptureDevices::microphone:
        return "microphone";
    case CaptureDevices::camera:
        return "camera";
    case CaptureDevices::cameraAndMicrophone:
        return "camera and microphone";
    }
    return "camera";
}

std::string statusWord(CaptureAuthorization status)
{
    switch (status) {
    case CaptureAuthorization::notDetermined:
        return "Not asked yet";
    case CaptureAuthorization::restricted:
        return "Restricted";
    case CaptureAuthorization::denied:
        return "Blocked";
    case CaptureAuthorization::authorized:
        return "Allowed";
    }
    return "Unknown";
}

} // namespace

// A denied camera gives "Camera access in the system · Blocked".
std::string CaptureAuthorizationDetail::label() const
{
    return capitalised(deviceWord(input)) + " access in the system \u00b7 " + statusWord(status);
}

// The first three cases name cause.input; the others name devices, since their causes leave input
// at its default. A noMatch for the camera alone gives "No camera matched this request".
std::string CaptureRecovery::title() const
{
    using Case = CaptureRecoveryCause::Case;
    switch (cause.kind) {
    case Case::denied:
        return "The system has blocked " + deviceWord(cause.input) + " access for Plenix Browser";
    case Case::restricted:
        return "The system restricts " + deviceWord(cause.input) + " access";
    case Case::settingsChanged:
        return capitalised(deviceWord(cause.input)) + " access is enabled in the system";
    case Case::noMatch:
        if (devices == CaptureDevices::cameraAndMicrophone)
            return "No matching camera and microphone combination";
        return "No " + requestWords(devices) + " matched this request";
    case Case::startFailed:
        if (devices == CaptureDevices::cameraAndMicrophone)
            return "Camera and microphone access couldn\u2019t start";
        return "The " + requestWords(devices) + " couldn\u2019t start";
    case Case::siteDismissed:
        return capitalised(requestWords(devices)) + " request dismissed";
    case Case::siteBlocked:
        return "Site access is blocked for " + requestWords(devices);
    }
    return {};
}

std::string CaptureRecovery::guidance() const
{
    using Case = CaptureRecoveryCause::Case;
    switch (cause.kind) {
    case Case::denied:
        return "In Settings, open Privacy \u2192 " + capitalised(deviceWord(cause.input))
            + " and enable Plenix Browser. If the system asks you to reopen the app, return to this site afterward.";
    case Case::restricted:
        return "A system restriction controls this device. Contact the person who manages this computer to change "
               "access.";
    case Case::settingsChanged:
        return "Return to the site and use its retry or join control to start a new request.";
    case Case::noMatch:
        return "Connect a device or choose an available one in the meeting, then retry from the site.";
    case Case::startFailed:
        return "Check the selected device in the meeting and try again from the site.";
    case Case::siteDismissed:
        return "Use the site\u2019s microphone or camera control when you\u2019re ready to ask again.";
    case Case::siteBlocked:
        return "Change the site decision to Ask or Allow, then retry from the page.";
    }
    return {};
}

// The order of the tests matters, as the first that fits wins: a block, then lasting permission,
// then a dismissal with nothing chosen, then devices chosen for this visit.
std::string CaptureRecovery::siteChoice() const
{
    if (cause.kind == CaptureRecoveryCause::Case::siteBlocked)
        return "Site decision \u00b7 Block";
    const std::uint32_t asked = kindsOf(devices);
    // A device that was not asked for counts as allowed. A camera request with saved.camera at
    // allow passes whatever saved.microphone holds; a request for both needs both.
    const bool allAllowed = (!(asked & cameraKind) || saved.camera == CaptureRule::allow)
        && (!(asked & microphoneKind) || saved.microphone == CaptureRule::allow);
    if (allAllowed)
        return "Site decision \u00b7 Allow";
    if (cause.kind == CaptureRecoveryCause::Case::siteDismissed && chosen == 0)
        return "Site access \u00b7 Not allowed for this request";
    // When devicesOf() has no value for chosen, the text falls through to Ask.
    if (const auto visit = devicesOf(chosen))
        return "Site access \u00b7 " + capitalised(requestWords(*visit)) + " allowed for this visit";
    return "Site access \u00b7 Ask";
}

std::string CaptureRecovery::closeLabel() const
{
    using Case = CaptureRecoveryCause::Case;
    switch (cause.kind) {
    case Case::settingsChanged:
    case Case::noMatch:
    case Case::startFailed:
        return "Return to site";
    // Covers denied, restricted, siteDismissed and siteBlocked.
    default:
        return "Done";
    }
}

} // namespace plenix::capture
