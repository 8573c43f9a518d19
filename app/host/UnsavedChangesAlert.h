#pragma once

// The question a closing window asks when its changes could not be saved: keep the window and
// retry, or close anyway and lose them. Window-modal, so the other windows stay usable.

#include <functional>
#include <string>

class QWidget;

namespace plenix::host {

inline constexpr const char* unsavedAlertTitle = "Unsaved Changes";
inline constexpr const char* unsavedRetryTitle = "Retry";
inline constexpr const char* unsavedCloseTitle = "Close Anyway";

// Shows the alert over `window` (none: over no window) and answers once: true to close anyway.
// A window that goes away while it shows answers "retry", which keeps what was not saved.
void askAboutUnsavedChanges(QWidget* window, const std::string& unsaved, std::function<void(bool closeAnyway)> answer);

} // namespace plenix::host
