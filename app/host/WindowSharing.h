#pragma once

// The window's sharing control in its place among the trailing utilities of the window's
// content, over the registry of the window's camera and microphone permission: its go and stop
// act on the window's live pages and frames. The sharing badges beside the rail's tabs and in
// the focused page's header read the same registry.

namespace plenix::capture {
class TabDeviceSharing;
} // namespace plenix::capture

namespace plenix::window {
class BrowserModel;
namespace content {
class BrowserWindowContent;
} // namespace content
} // namespace plenix::window

namespace plenix::host {

class RegularWindowModel;

void installSharingControl(window::content::BrowserWindowContent& content, window::BrowserModel& model,
    RegularWindowModel& pages, capture::TabDeviceSharing& sharing);

} // namespace plenix::host
