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
    BrowserModel& model() const { return m_model; }
    ModelBinding(const ModelBinding&) = delete;
    ModelBinding& operator=(const ModelBinding&) = delete;

    ContentWindow& window() { return m_window; }
    ContentCommands& commands() { return m_commands; }

    // Follows the dock's entries where it tells of them; otherwise its owner asks for a new
    // count after a change.
    void refreshDock();

private:
    void refresh();

    BrowserModel& m_model;
    library::PlenixLibrarySession* m_session;
    ContentWindow m_window;
    ContentCommands m_commands;
    RecoveryBinding m_recovery;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::window::content
