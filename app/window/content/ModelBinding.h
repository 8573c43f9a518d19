#pragma once

// Keeps a window content's observed state in step with the window's model and library session,
// and carries the content's requests back to them.

#include "app/window/BrowserModel.h"
#include "app/window/content/ContentServices.h"
#include "app/window/content/RecoveryBinding.h"

#include <memory>
#include <vector>

namespace plenix::library {
class PlenixLibrarySession;
}

namespace plenix::window::content {

class ModelBinding {
public:
    // `model` is borrowed and outlives the binding. `session` is the window's library session
    // when it is the real one; its readiness, failure, selection and theme are read from it.
    ModelBinding(BrowserModel& model, library::PlenixLibrarySession* session);
    ~ModelBinding();
    BrowserModel& model() const { return m_model; }
    ModelBinding(const ModelBinding&) = delete;
    ModelBinding& operator=(const ModelBinding&) = delete;

    ContentWindow& window() { return m_window; }
    ContentCommands& commands() { return m_commands; }

    // The dock tells no one of its entries; its owner asks for a new count after a change.
    void refreshDock();

private:
    // What the window's commands do before the command bar's panel is in the window: opening
    // the new-tab panel is told to the host's log, the rest does nothing.
    class StandInActions;

    void refresh();

    BrowserModel& m_model;
    library::PlenixLibrarySession* m_session;
    ContentWindow m_window;
    ContentCommands m_commands;
    RecoveryBinding m_recovery;
    std::unique_ptr<StandInActions> m_actions;
    std::unique_ptr<WindowCommands> m_windowCommands;
    WindowViewState m_view;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::window::content
