#pragma once

// The recovery notices' view of one window: its model, the model's bridge and library
// session, and the browsing frame. Main thread only.

#include "app/window/BrowserModel.h"
#include "app/window/content/BrowserRecovery.h"

namespace plenix::library {
class PlenixLibrarySession;
}

namespace plenix::window::content {

class RecoveryBinding final : public RecoverySource {
public:
    // Both borrowed; `session` is none for a window without the real library session.
    RecoveryBinding(BrowserModel& model, library::PlenixLibrarySession* session);

    RecoveryInputs inputs() const override;
    std::vector<library::ObservationToken> observe(std::function<void()> changed) override;
    void perform(const RecoveryNotice& notice) override;

private:
    // The frame's own changes are observed for the frame that is browsed now.
    void followBrowsingFrame();
    RecoveryInputs readInputs() const;
    void changed();
    void frameCommand(std::uint32_t code, const std::optional<PendingLoad>& captured);

    BrowserModel& m_model;
    library::PlenixLibrarySession* m_session;
    // The view's observer, cleared by the token it holds: either side may go first.
    std::shared_ptr<std::function<void()>> m_changed;
    std::vector<library::ObservationToken> m_subscriptions;
    std::optional<FrameTarget> m_followed;
    library::ObservationToken m_frameObservation;
    // What the last reading read of the frames.
    mutable std::vector<library::ObservationToken> m_frameReads;
};

} // namespace plenix::window::content
