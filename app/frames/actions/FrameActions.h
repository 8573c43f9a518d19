#pragma once

// The contents of the menus that act on one frame, as QActions added to a QMenu: the frame
// header's compact menu and the tab menu (`WebFrameMenuActions`: navigation, focus mode, copy,
// then the frame items) and the header's and the focused page header's menu
// (`FrameActionItems`: source, name and size, tidy branch, keep running, release, remove).
// Every action first checks that the frame's model is still the window's current model of the
// frame, so a menu left open over a replaced frame does nothing. Main thread only.

#include "app/window/BrowserModel.h"
#include "app/window/FrameMenuItems.h"
#include "app/window/WindowCommands.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace plenix::frames {

using library::FrameTarget;
using window::BrowserModel;
using window::FramePresentation;

using window::navigationTitle;

// "webpage.keepRunning." with the plenix handle and the frame id, in decimal.
QString keepRunningIdentifier(const FrameTarget& target);

// Set on the "Remove Tab" action: menus that can draw it apart show it as destructive.
inline constexpr const char* destructiveProperty = "destructive";

// One item of a frame menu before it becomes a QAction or an entry of a menu made from data.
struct FrameActionItem {
    std::string title; // empty: a divider
    bool enabled = true;
    // Runs the item; a toggle's sets the other value.
    std::function<void()> perform;
    std::optional<bool> checked; // present for a toggle
    std::string objectName;
    std::optional<std::string> reason; // why the item is disabled
    bool destructive = false;

    static FrameActionItem divider() { return {}; }
};

struct FrameActionItems {
    // Whether branches may be arranged in the window's current mode.
    bool allowsBranchEditing = false;
    BrowserModel& model;
    std::shared_ptr<FramePresentation> frame;
    // Shows the frame's inspector; given by the menu's owner.
    std::function<void()> inspect;
    // Tidies the branch under a root; none leaves the item's action empty.
    std::function<void(const library::FrameIdentity& root)> tidyBranch;

    std::vector<FrameActionItem> items() const;
    void addTo(QMenu& menu) const;
};

struct WebFrameMenuActions {
    BrowserModel& model;
    std::shared_ptr<FramePresentation> frame;
    bool includesReload = true;
    // Copies the frame's address; given by the menu's owner.
    std::function<void()> copy;
    std::function<void()> inspect;
    bool allowsBranchEditing = false;
    std::function<void(const library::FrameIdentity& root)> tidyBranch;

    std::vector<FrameActionItem> items() const;
    void addTo(QMenu& menu) const;
};

// The menu's items as the host's log lists them: titles in quotes, "(on)" for a checked toggle
// and "(off)" for a disabled item, dividers left out.
std::string menuListing(const QMenu& menu);

// Adds the items to the menu as QActions, with the reasons of disabled ones as tooltips.
void addFrameActions(QMenu& menu, const std::vector<FrameActionItem>& items, const FrameTarget& frame);
// The items as entries of a menu made from data, as the window's tab menu is.
window::FrameMenuSection menuSection(const std::vector<FrameActionItem>& items);

// The tidy item's command for a frame: the reason it is unavailable, in order of precedence,
// or what it runs.
window::TidyBranchCommand frameTidyBranchCommand(BrowserModel& model, const FramePresentation& frame,
    bool allowsBranchEditing, std::function<void(const library::FrameIdentity& root)> tidyBranch);

} // namespace plenix::frames
