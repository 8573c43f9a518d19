/*
 * Copies the values of the window's model and library session into the observed state the content
 * reads, and fills in the commands through which the content calls back. The constructor sets the
 * fixed fields, subscribes to the followed values, copies everything once and then builds the
 * commands. A change of one followed value makes refresh copy them all, which is cheap because an
 * unchanged value notifies nobody. The dock's count goes through refreshDock instead.
 */
#include "app/window/content/ModelBinding.h"

#include "app/library/session/PlenixLibrarySession.h"

namespace plenix::window::content {

ModelBinding::ModelBinding(BrowserModel& model, library::PlenixLibrarySession* session)
    : m_model(model)
    , m_session(session)
    , m_recovery(model, session)
{
    m_window.isPrivate = model.isPrivate();
    m_window.recovery = &m_recovery;
    m_window.downloads = model.givenDownloads();
    m_window.testReducesMotion = model.testReducesMotion();
    m_window.testPlenixSwipeFraction = model.testPlenixSwipeFraction();

    const auto follow = [this](const library::ObservableBase& value) {
        m_observations.push_back(value.subscribe([this] { refresh(); }));
    };
    follow(model.runtimeStarted);
    follow(model.state);
    follow(model.showsReleaseConfirmation);
    follow(model.showsUnloadConfirmation);
    follow(model.unloadConfirmationHost);
    follow(model.focusedWebpage);
    follow(model.returningFocusHeader);
    follow(model.activePlenix);
    if (m_session) {
        follow(m_session->ready);
        follow(m_session->operationError);
        follow(m_session->selected);
        follow(m_session->selectedTheme);
        follow(m_session->temporaryPlenix);
        follow(m_session->deletionLanding);
        // The window state has no counterpart for saveDelayed and creating. They are followed so
        // that a change in either runs refresh, which asks the session's canEdit() again.
        follow(m_session->saveDelayed);
        follow(m_session->creating);
    }
    if (const library::ObservableBase* entries = model.bookmarks().observedEntries())
        m_observations.push_back(entries->subscribe([this] { refreshDock(); }));
    refresh();
    refreshDock();

    // The commands hold the model's address and not the binding's, so a copy of them depends only
    // on the model being alive.
    BrowserModel* bound = &m_model;
    m_commands.releasePage = [bound] { bound->releasePage(); };
    m_commands.setShowsReleaseConfirmation = [bound](bool shows) { bound->showsReleaseConfirmation.set(shows); };
    m_commands.confirmLeavingPage = [bound](bool leave) { bound->confirmLeavingPage(leave); };
    m_commands.setUnloadConfirmationHost = [bound](UnloadConfirmationHost host) {
        bound->unloadConfirmationHost.set(host == UnloadConfirmationHost::window
                ? BrowserModel::UnloadConfirmationHost::window
                : BrowserModel::UnloadConfirmationHost::plenixDeletion);
    };
    m_commands.quit = [bound] { bound->quit(); };
    m_commands.dismissTabFeedback = [bound] { bound->windowFeedback().dismissTabFeedback(); };
    m_commands.cancelLinkReveal = [bound] { bound->cancelLinkReveal(); };
    m_commands.cancelPendingBookmark = [bound] {
        // The library is looked up at each call, so a library that arrives later is found, and
        // without one the request does nothing.
        if (const auto& library = bound->library())
            library->cancelPendingBookmark();
    };
    m_commands.snapshot = [bound](const WindowViewState& view) { return snapshotOf(*bound, view); };
    m_commands.cancelTabActivation = [bound] {
        if (const auto& library = bound->library())
            library->cancelTabActivation();
    };
    m_commands.routePendingTabInput = [bound](const library::TabInput& input) {
        const auto& library = bound->library();
        // Without a library the input counts as not taken, so the caller goes on handling it.
        return library && library->routePendingTabInput(input);
    };
}

void ModelBinding::refreshDock()
{
    m_window.dockEntries.set(m_model.bookmarks().entries().size());
}

void ModelBinding::refresh()
{
    m_window.runtimeStarted.set(m_model.runtimeStarted.peek());
    m_window.load.set(m_model.state.peek().load);
    m_window.showsReleaseConfirmation.set(m_model.showsReleaseConfirmation.peek());
    m_window.showsUnloadConfirmation.set(m_model.showsUnloadConfirmation.peek());
    m_window.unloadConfirmationHost.set(
        m_model.unloadConfirmationHost.peek() == BrowserModel::UnloadConfirmationHost::window
            ? UnloadConfirmationHost::window
            : UnloadConfirmationHost::plenixDeletion);
    const auto& focused = m_model.focusedWebpage.peek();
    m_window.hasFocusedWebpage.set(focused != nullptr);
    // False while no frame is focused; the null test comes first because the id is read through
    // the pointer.
    m_window.focusOnShownPlenix.set(focused && focused->id().plenix == m_model.activePlenix.peek());
    m_window.hasReturningFocusHeader.set(m_model.returningFocusHeader.peek() != nullptr);

    // The library-session members of the observed state go before `hasLibrary`, so that a
    // reaction to the session's arrival reads them current.
    if (m_session) {
        m_window.libraryReady.set(m_session->ready.peek());
        m_window.operationError.set(m_session->operationError.peek());
        m_window.canEdit.set(m_session->canEdit());
        m_window.selectedTheme.set(m_session->selectedTheme.peek());
        m_window.hasTemporaryPlenix.set(m_session->temporaryPlenix.peek().has_value());
        m_window.deletionLanding.set(m_session->deletionLanding.peek());
        m_window.selected.set(m_session->selected.peek());
    } else if (const auto& library = m_model.library()) {
        // Only the selection is read from a library that was not passed in as the session. Nothing
        // here subscribes to it, so it is read again when one of the followed model values
        // changes.
        m_window.selected.set(library->selectedPlenix());
    }
    m_window.hasLibrary.set(m_model.library() != nullptr);
}

} // namespace plenix::window::content
