/*
 * Presents the window's library session to the command bar's panel as its PanelLibrary, so the
 * panel's switches, submissions and tab activations reach the session through that interface. The
 * object keeps just a reference to the session and no state of its own.
 */
#pragma once

// The command bar's submissions, handed to the window's library session. Main thread only.

#include "app/commandbar/panel/BrowserPanelPresentation.h"

namespace plenix::library {
// A forward declaration is enough here because the class stores and takes the session by
// reference.
class PlenixLibrarySession;
} // namespace plenix::library

namespace plenix::window::content {

class SessionPanelLibrary final : public commandbar::PanelLibrary {
public:
    // `session` is borrowed and outlives this.
    explicit SessionPanelLibrary(library::PlenixLibrarySession& session);

    std::optional<library::PlenixIdentity> selected() const override;
    std::optional<library::LibraryFailure> switchTo(const library::PlenixIdentity& plenix,
        const std::optional<library::FrameIdentity>& frame, const commandbar::CommandBarTarget& from,
        bool reduced) override;
    std::optional<library::LibraryFailure> submit(const commandbar::CommandBarIntent& intent,
        const commandbar::CommandBarTarget& target, bool reduced) override;
    std::optional<library::LibraryFailure> activateTab(const library::PlenixIdentity& plenix,
        const library::FrameIdentity& frame, const commandbar::CommandBarTarget& from, bool reduced,
        std::function<bool()> valid, std::function<void()> restore) override;
    // Nothing is returned here: the outcome arrives through `done`, where an empty optional means
    // there was no failure to report.
    void reopenArchived(const library::FrameIdentity& frame, const library::PlenixIdentity& plenix,
        const commandbar::CommandBarTarget& from, bool reduced,
        std::function<void(std::optional<library::LibraryFailure>)> done) override;
    bool canChangeTheme(const library::PlenixIdentity& plenix) const override;

private:
    library::PlenixLibrarySession& m_session;
};

} // namespace plenix::window::content
