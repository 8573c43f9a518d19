#pragma once

// The state of the one panel a browser window lays over its plenix: the command bar, its
// development preview, a frame's quick look and the tab switcher's preview. It decides when the
// panel may open, runs its phases with their animations, hands a chosen intent to the library,
// keeps the error under the input and, once the panel has gone, gives the keyboard back to
// whatever held it. Every opening raises `generation`; a deferred step or a submission that
// carries an older one does nothing. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "app/commandbar/CommandBarSession.h"
#include "app/commandbar/panel/CommandBarFocusOrigin.h"
#include "app/library/records/LibraryFailure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace plenix::native {
class BrowserBridge;
}

namespace plenix::commandbar {

// What the panel needs of the window's bridge, its plenix view and the window around it.
class PanelBridge : public CommandBarFocusBridge {
public:
    // The browser window of the plenix view; none while the view is in no window.
    virtual QWidget* window() const = 0;
    virtual bool windowIsKey() const = 0;
    virtual bool windowHasSheet() const = 0;
    virtual bool applicationModal() const = 0;
    // 0 no panel, 1 a panel owns keyboard and pointer, 2 a panel is closing.
    virtual void setOverlayInput(std::uint32_t state) = 0;
    // Takes keyboard focus away from whatever holds it in the window.
    virtual void clearFirstResponder() = 0;
    // The plenix view takes keyboard focus.
    virtual void focusHostView() = 0;
};

// The window's real bridge behind that port; `bridge` outlives it.
std::unique_ptr<PanelBridge> panelBridge(native::BrowserBridge& bridge);

// What a submission asks of the window's library session.
class PanelLibrary {
public:
    virtual ~PanelLibrary() = default;
    virtual std::optional<library::PlenixIdentity> selected() const = 0;
    virtual std::optional<library::LibraryFailure> switchTo(const library::PlenixIdentity& plenix,
        const std::optional<library::FrameIdentity>& frame, const CommandBarTarget& from, bool reduced) = 0;
    virtual std::optional<library::LibraryFailure> submit(const CommandBarIntent& intent,
        const CommandBarTarget& target, bool reduced) = 0;
    // Shows an open tab through a tab activation, which asks `valid` as it goes and runs
    // `restore` when it does not show the tab; the failure that keeps the panel open, or none.
    virtual std::optional<library::LibraryFailure> activateTab(const library::PlenixIdentity& plenix,
        const library::FrameIdentity& frame, const CommandBarTarget& from, bool reduced, std::function<bool()> valid,
        std::function<void()> restore) = 0;
    // `done` runs once, later, with the failure or none.
    virtual void reopenArchived(const library::FrameIdentity& frame, const library::PlenixIdentity& plenix,
        const CommandBarTarget& from, bool reduced,
        std::function<void(std::optional<library::LibraryFailure>)> done) = 0;
    virtual bool canChangeTheme(const library::PlenixIdentity& plenix) const = 0;
};

// Runs the panel's animated changes. The change is applied at once; `completion` runs once
// the animation that shows it is over and its views are removed.
class PanelAnimator {
public:
    enum class Motion { emphasis, quickLook };
    virtual ~PanelAnimator() = default;
    virtual void animate(Motion motion, std::function<void()> change, std::function<void()> completion) = 0;
};

// The shipped runner: the chrome's motion constants on the Qt animation clock.
std::unique_ptr<PanelAnimator> chromePanelAnimator();

class BrowserPanelPresentation final : public QObject {
    Q_OBJECT
public:
    enum class Phase { hidden, opening, visible, closing };

    struct QuickLook {
        std::uint64_t plenix = 0;
        std::uint64_t frame = 0;
        friend bool operator==(const QuickLook&, const QuickLook&) = default;
    };
    struct Destination {
        CommandBarTarget target;
        friend bool operator==(const Destination&, const Destination&) = default;
    };
    struct Preview {
        friend bool operator==(const Preview&, const Preview&) = default;
    };
    struct TabSwitcherPreview {
        friend bool operator==(const TabSwitcherPreview&, const TabSwitcherPreview&) = default;
    };
    using Invocation = std::variant<QuickLook, Destination, Preview, TabSwitcherPreview>;

    struct Services {
        CommandBarSession::Environment environment;
        CommandBarSession::Services sessions;
        // Where the pointer is on the screen.
        std::function<QPointF()> pointer;
        // Runs an action on the next main-queue turn.
        std::function<void(std::function<void()>)> post;
        std::shared_ptr<PanelAnimator> animator;
    };

    explicit BrowserPanelPresentation(Services services, QObject* parent = nullptr);
    ~BrowserPanelPresentation() override;

    Phase phase() const { return m_phase; }
    const CommandBarSession::Environment& environment() const { return m_services.environment; }
    std::int64_t generation() const { return m_generation; }
    const Invocation& invocation() const { return m_invocation; }
    const std::string& privateInitialQuery() const { return m_privateInitialQuery; }
    std::int64_t focusRequest() const { return m_focusRequest; }
    const std::optional<std::string>& submissionError() const { return m_submissionError; }
    const std::optional<std::int64_t>& submittedInvocation() const { return m_submittedInvocation; }
    // The plenix of the running reopening of an archived tab.
    std::optional<library::PlenixIdentity> archiveRequest() const;
    CommandBarSession& destinations() const { return *m_destinations; }
    CommandBarSession& fixtureSession();
    const std::shared_ptr<CommandBarFocusOrigin>& origin() const { return m_origin; }
    const std::shared_ptr<CommandBarFocusOrigin>& inactivePanelOrigin() const { return m_inactivePanelOrigin; }
    const std::optional<QPointF>& pointerAtKeyboardSelection() const { return m_pointerAtKeyboardSelection; }

    std::optional<QuickLook> quickLookSource() const;
    bool blocksSourceInput() const;
    bool isOpen() const { return m_phase == Phase::opening || m_phase == Phase::visible; }
    // While `phaseChanged` is told: the motion that carries the change, none for a change at once.
    const std::optional<PanelAnimator::Motion>& phaseMotion() const { return m_phaseMotion; }
    // The session the current invocation shows.
    CommandBarSession& session();
    // The destination's target while the panel hosts one.
    std::optional<CommandBarTarget> target() const;

    void open(const Invocation& invocation, const std::string& initialQuery,
        const std::shared_ptr<CommandBarLiveSource>& source, bool privateInput,
        const std::optional<library::PlenixIdentity>& plenix, PanelBridge& bridge, bool reduced);
    void reveal(bool reduced);
    void submit(const CommandBarIntent& intent, std::int64_t generation, PanelLibrary* library, PanelBridge& bridge,
        bool reduced, std::function<void(const library::PlenixIdentity&)> showTheme,
        std::function<void(std::function<void()>)> showFeedback);
    void dismiss(PanelBridge& bridge, const std::optional<library::PlenixIdentity>& plenix, bool restoreFocus,
        bool windowResigned, bool reduced, std::function<void()> afterDismiss);
    void detach(PanelBridge& bridge, bool preservingInactiveOpener);
    [[nodiscard]] std::function<void()> dismissForTabSwitch(PanelBridge& bridge,
        const std::optional<library::PlenixIdentity>& plenix);
    void restorePanelOpener(PanelBridge& bridge, const std::optional<library::PlenixIdentity>& plenix);
    void edit(const std::string& text);
    void moveSelection(int by);
    void hover(const CommandBarResult::ID& id);

signals:
    void phaseChanged();
    void generationChanged();
    void invocationChanged();
    void privateInitialQueryChanged();
    void focusRequestChanged();
    void submissionErrorChanged();
    void submittedInvocationChanged();
    void archiveRequestChanged();

private:
    struct ArchiveRequest {
        library::PlenixIdentity plenix;
        std::shared_ptr<bool> cancelled;
    };

    bool isCommandBar() const;
    static bool windowFree(const PanelBridge& bridge);
    void setPhase(Phase phase);
    void animatePhase(PanelAnimator::Motion motion, Phase phase, std::function<void()> completion);
    void setInvocation(Invocation invocation);
    void setPrivateInitialQuery(std::string query);
    void setSubmissionError(std::optional<std::string> error);
    void setSubmittedInvocation(std::optional<std::int64_t> generation);
    void setArchiveRequest(std::optional<ArchiveRequest> request);
    void raiseFocusRequest();
    void cancelArchiveRequest();
    void fail(const std::string& message);
    void reopen(const CommandBarIntent::Reopen& reopen, const CommandBarTarget& target, PanelLibrary& library,
        PanelBridge& bridge, bool reduced, std::int64_t generation);
    QPointF pointer() const;

    Services m_services;
    Phase m_phase = Phase::hidden;
    std::optional<PanelAnimator::Motion> m_phaseMotion;
    std::int64_t m_generation = 0;
    Invocation m_invocation = Preview {};
    std::string m_privateInitialQuery;
    std::int64_t m_focusRequest = 0;
    std::optional<std::string> m_submissionError;
    std::optional<std::int64_t> m_submittedInvocation;
    std::optional<ArchiveRequest> m_archiveRequest;
    std::shared_ptr<CommandBarSession> m_fixtureSession;
    std::shared_ptr<CommandBarSession> m_destinations;
    std::optional<QPointF> m_pointerAtKeyboardSelection;
    std::shared_ptr<CommandBarFocusOrigin> m_origin;
    std::shared_ptr<CommandBarFocusOrigin> m_inactivePanelOrigin;
    // Deferred steps hold it weakly where the presentation may be gone by then.
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::commandbar
