/*
 * Takes the browser's overlay panel through its phases, hidden, opening, visible, closing and
 * hidden again, and moves keyboard focus between the page and the panel. Opening records where
 * focus was, submitting runs the chosen intent, and dismissing starts a close whose completion
 * detaches the panel. An opening that goes ahead raises the generation, and deferred steps compare
 * it with the one they noted, so work from an earlier opening drops out. Those steps hold the
 * bridge and the library as plain pointers, so both must outlive them.
 */
#include "app/commandbar/panel/BrowserPanelPresentation.h"

#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ChromeMotion.h"
#include "native/bridge/BrowserBridge.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QTimer>

#include <utility>

namespace plenix::commandbar {

namespace {

constexpr std::string_view themeUnavailableText = "The plenix theme is unavailable right now.";

// Forwards the focus calls to the focus bridge and works out the window's state from the host
// view. It holds the browser bridge by reference and must not outlive it.
class NativePanelBridge final : public PanelBridge {
public:
    explicit NativePanelBridge(native::BrowserBridge& bridge)
        : m_bridge(bridge)
        , m_focus(focusBridge(bridge))
    {
    }

    QWidget* hostView() const override { return m_focus->hostView(); }
    std::uint64_t selectedFrame() const override { return m_focus->selectedFrame(); }
    std::uint64_t keyboardPage() const override { return m_focus->keyboardPage(); }
    std::uint64_t documentGenerationForPage(std::uint64_t page) const override
    {
        return m_focus->documentGenerationForPage(page);
    }
    void restoreKeyboardPage(std::uint64_t page, std::uint64_t generation) override
    {
        m_focus->restoreKeyboardPage(page, generation);
    }
    bool pageInputFocused() const override { return m_focus->pageInputFocused(); }
    void focusPlenix() override { m_focus->focusPlenix(); }

    QWidget* window() const override
    {
        // A view without a parent would report itself as its window, so it counts as having none.
        QWidget* view = hostView();
        return view && view->parentWidget() ? view->window() : nullptr;
    }
    bool windowIsKey() const override
    {
        QWidget* shown = window();
        return shown && shown->isActiveWindow();
    }
    bool windowHasSheet() const override
    {
        QWidget* shown = window();
        if (!shown)
            return false;
        // A sheet is either the chrome's own or a visible window-modal dialog below the window.
        // The dialog search also finds hidden ones, hence the visibility test.
        if (uikit::ChromeSheet::isAttached(shown))
            return true;
        for (QDialog* dialog : shown->findChildren<QDialog*>()) {
            if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
                return true;
        }
        return false;
    }
    bool applicationModal() const override
    {
        // A window-modal dialog is not counted here; windowHasSheet looks for those.
        const QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->windowModality() == Qt::ApplicationModal;
    }
    void setOverlayInput(std::uint32_t state) override { m_bridge.setOverlayInput(state); }
    void clearFirstResponder() override
    {
        if (QWidget* shown = window(); shown && shown->focusWidget())
            shown->focusWidget()->clearFocus();
    }
    void focusHostView() override
    {
        // The plenix view refuses focus while an overlay holds the keyboard; the bridge's
        // own focus road knows that rule.
        if (QWidget* view = hostView(); view && view->focusPolicy() != Qt::NoFocus)
            view->setFocus(Qt::OtherFocusReason);
    }

private:
    native::BrowserBridge& m_bridge;
    std::unique_ptr<CommandBarFocusBridge> m_focus;
};

// Applies the change at once and merely times the completion, which runs after the motion's
// duration.
class ChromePanelAnimator final : public PanelAnimator {
public:
    void animate(Motion motion, std::function<void()> change, std::function<void()> completion) override
    {
        change();
        if (!completion)
            return;
        const int duration = motion == Motion::emphasis ? uikit::ChromeMotion::emphasis().durationMilliseconds()
                                                        : uikit::ChromeMotion::quickLook().durationMilliseconds();
        // The application is the timer's context, so the completion fires even when the
        // presentation is gone; it has to check that for itself.
        QTimer::singleShot(duration, qApp, std::move(completion));
    }
};

// For these two, a reopening during the close keeps the origin already recorded.
bool isQuickLookOrSwitcher(const BrowserPanelPresentation::Invocation& invocation)
{
    return std::holds_alternative<BrowserPanelPresentation::QuickLook>(invocation)
        || std::holds_alternative<BrowserPanelPresentation::TabSwitcherPreview>(invocation);
}

// Opening one of these resets a session with the initial text, unless the input is private.
bool isCommandBarInvocation(const BrowserPanelPresentation::Invocation& invocation)
{
    return std::holds_alternative<BrowserPanelPresentation::Destination>(invocation)
        || std::holds_alternative<BrowserPanelPresentation::Preview>(invocation);
}

} // namespace

std::unique_ptr<PanelBridge> panelBridge(native::BrowserBridge& bridge)
{
    return std::make_unique<NativePanelBridge>(bridge);
}

std::unique_ptr<PanelAnimator> chromePanelAnimator()
{
    return std::make_unique<ChromePanelAnimator>();
}

BrowserPanelPresentation::BrowserPanelPresentation(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.pointer)
        m_services.pointer = [] { return QPointF(QCursor::pos()); };
    // The default runs a step on a later turn of the event loop and is not tied to this object, so
    // a posted step tests whether the object still lives before it touches it.
    if (!m_services.post)
        m_services.post = [](std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); };
    if (!m_services.animator)
        m_services.animator = chromePanelAnimator();
    // Reads the member, since the parameter has been moved from.
    m_destinations =
        CommandBarSession::create(CommandBarSession::Source::live, m_services.environment, m_services.sessions);
}

// The archive request is cancelled first, so a posted reopening finds its flag set.
BrowserPanelPresentation::~BrowserPanelPresentation()
{
    cancelArchiveRequest();
    if (m_origin)
        m_origin->endEditing();
    m_destinations->connect(nullptr);
}

CommandBarSession& BrowserPanelPresentation::fixtureSession()
{
    if (!m_fixtureSession)
        m_fixtureSession =
            CommandBarSession::create(CommandBarSession::Source::fixtures, m_services.environment, m_services.sessions);
    return *m_fixtureSession;
}

std::optional<library::PlenixIdentity> BrowserPanelPresentation::archiveRequest() const
{
    if (!m_archiveRequest)
        return std::nullopt;
    return m_archiveRequest->plenix;
}

std::optional<BrowserPanelPresentation::QuickLook> BrowserPanelPresentation::quickLookSource() const
{
    const auto* quickLook = std::get_if<QuickLook>(&m_invocation);
    // The invocation stays set after the panel is hidden, so the phase has to tell whether a quick
    // look is still there.
    if (!quickLook || m_phase == Phase::hidden)
        return std::nullopt;
    return *quickLook;
}

// A quick look goes on blocking while it closes, because its source lasts until the phase is
// hidden.
bool BrowserPanelPresentation::blocksSourceInput() const
{
    return isOpen() || quickLookSource().has_value();
}

CommandBarSession& BrowserPanelPresentation::session()
{
    return std::holds_alternative<Preview>(m_invocation) ? fixtureSession() : *m_destinations;
}

std::optional<CommandBarTarget> BrowserPanelPresentation::target() const
{
    if (const auto* destination = std::get_if<Destination>(&m_invocation))
        return destination->target;
    return std::nullopt;
}

bool BrowserPanelPresentation::isCommandBar() const
{
    return isCommandBarInvocation(m_invocation);
}

// Asked before opening and submitting, and again by steps that run after a close, since a sheet or
// another window may have come up meanwhile.
bool BrowserPanelPresentation::windowFree(const PanelBridge& bridge)
{
    return bridge.window() && bridge.windowIsKey() && !bridge.windowHasSheet() && !bridge.applicationModal();
}

QPointF BrowserPanelPresentation::pointer() const
{
    return m_services.pointer();
}

// Opening.

void BrowserPanelPresentation::open(const Invocation& invocation, const std::string& initialQuery,
    const std::shared_ptr<CommandBarLiveSource>& source, bool privateInput,
    const std::optional<library::PlenixIdentity>& plenix, PanelBridge& bridge, bool reduced)
{
    // An open panel is never replaced by another invocation.
    if (isOpen()) {
        // Opening the same thing again just asks for the focus; the text and the generation stay.
        if (m_invocation == invocation)
            raiseFocusRequest();
        return;
    }
    // A quick look that is still closing gives way to its own reopening alone; another invocation
    // is turned away until the panel is hidden.
    if (quickLookSource() && m_invocation != invocation)
        return;
    QWidget* window = bridge.window();
    if (!windowFree(bridge))
        return;
    const bool wasClosing = m_phase == Phase::closing;
    // Worked out before the invocation is replaced below. An origin made during the close could
    // record a focus that the panel itself had moved.
    const bool keepOrigin = wasClosing && isQuickLookOrSwitcher(m_invocation) && m_invocation == invocation;

    // From here on, the completion of an earlier close finds another generation and leaves this
    // opening alone.
    ++m_generation;
    emit generationChanged();
    setInvocation(invocation);
    setSubmissionError(std::nullopt);
    setSubmittedInvocation(std::nullopt);
    // Private text goes into this field and not into a session; another opening empties it.
    setPrivateInitialQuery(privateInput ? initialQuery : std::string());
    // A private window's editor works from its initial text alone.
    if (isCommandBarInvocation(invocation) && !privateInput) {
        m_destinations->connect(source);
        // The invocation set above picks the session: the fixtures for a preview, the live one for
        // a destination.
        session().reset(initialQuery);
        // Remembers where the pointer rests, so a row that appears under it does not take the
        // highlight.
        m_pointerAtKeyboardSelection = pointer();
    }
    // This opening has its own origin, so one parked by an earlier panel must not be restored
    // later.
    m_inactivePanelOrigin.reset();
    // Made before focus leaves the page, so it records the focus from before the panel.
    if (!keepOrigin)
        m_origin = CommandBarFocusOrigin::create(window, plenix, bridge);
    if (isCommandBarInvocation(invocation) && m_origin)
        m_origin->observeComposition();
    // The state is 1 while the panel is open and 0 once detach has hidden it; dismiss picks the
    // value for the time between.
    bridge.setOverlayInput(1);
    if (bridge.pageInputFocused())
        bridge.clearFirstResponder();
    // A panel caught while closing turns back at once. A fresh opening stops in the opening phase,
    // and reveal has to be called to make it visible.
    if (wasClosing)
        reveal(reduced);
    else
        setPhase(Phase::opening);
}

void BrowserPanelPresentation::reveal(bool reduced)
{
    // A call that comes after the panel is visible or hidden changes nothing.
    if (m_phase != Phase::opening && m_phase != Phase::closing)
        return;
    using Motion = PanelAnimator::Motion;
    if (quickLookSource()) {
        animatePhase(reduced ? Motion::emphasis : Motion::quickLook, Phase::visible, {});
        return;
    }
    if (std::holds_alternative<TabSwitcherPreview>(m_invocation)) {
        animatePhase(Motion::emphasis, Phase::visible, {});
        return;
    }
    // A bar that opens on a text shows it at once.
    if (!session().query().empty())
        setPhase(Phase::visible);
    else
        animatePhase(Motion::emphasis, Phase::visible, {});
}

// Submitting.

void BrowserPanelPresentation::submit(const CommandBarIntent& intent, std::int64_t generation, PanelLibrary* library,
    PanelBridge& bridge, bool reduced, std::function<void(const library::PlenixIdentity&)> showTheme,
    std::function<void(std::function<void()>)> showFeedback)
{
    // One submission at a time: a second one is ignored until fail clears the first. A stale
    // generation means the intent belongs to an earlier opening.
    if (generation != m_generation || !isOpen() || m_submittedInvocation)
        return;
    // An input-method composition is still under way.
    if (m_origin && m_origin->hasMarkedText())
        return;
    const auto* destination = std::get_if<Destination>(&m_invocation);
    // A fixture preview has no target, so nothing is submitted for it.
    if (!destination)
        return;
    const CommandBarTarget target = destination->target;
    if (!library) {
        dismiss(bridge, std::nullopt, true, false, false, {});
        return;
    }
    // Something else holds the window, so the intent is dropped and the panel closes with its
    // focus given back.
    if (!windowFree(bridge)) {
        dismiss(bridge, library->selected(), true, false, false, {});
        return;
    }
    const QPointer<QWidget> window = bridge.window();
    // Set before the library is called, so a submission that arrives during the call is turned
    // away.
    setSubmittedInvocation(generation);
    const library::PlenixIdentity& plenix = target.plenix();
    // These two helpers capture by reference and serve this call alone; steps that run later
    // capture copies.
    const auto close = [&] { dismiss(bridge, plenix, false, false, false, {}); };
    // A failure keeps the panel open with its message, ready for another try. Success closes it
    // without restoring the old focus, so that the host view gets it.
    const auto settle = [&](const std::optional<library::LibraryFailure>& failure) {
        if (failure)
            fail(failure->description());
        else
            close();
    };

    if (const auto* switchPlenix = std::get_if<CommandBarIntent::SwitchPlenix>(&intent.value)) {
        settle(library->switchTo(switchPlenix->plenix, std::nullopt, target, reduced));
    } else if (const auto* revealed = std::get_if<CommandBarIntent::Reveal>(&intent.value);
               revealed && revealed->webpage) {
        // A web tab is shown once its page has painted; until then the focus from before the
        // panel is kept, and given back when the switch does not happen.
        const std::shared_ptr<CommandBarFocusOrigin> opener = m_origin;
        const QPointer<BrowserPanelPresentation> self = this;
        PanelBridge* through = &bridge;
        // Both closures may run after this call has returned, so they test that the presentation
        // is still there and that the bridge still shows the same window.
        auto valid = [self, through, window] { return self && through->window() == window && windowFree(*through); };
        auto restore = [self, through, window, library, opener] {
            if (self && opener && through->window() == window)
                opener->restore(library->selected(), *through);
        };
        settle(library->activateTab(revealed->plenix, revealed->frame, target, reduced, std::move(valid),
            std::move(restore)));
    } else if (const auto* revealed = std::get_if<CommandBarIntent::Reveal>(&intent.value)) {
        settle(library->switchTo(revealed->plenix, revealed->frame, target, reduced));
    } else if (const auto* reopened = std::get_if<CommandBarIntent::Reopen>(&intent.value)) {
        // The outcome arrives later, so the submission stays marked until the reopening closes the
        // panel or fails.
        reopen(*reopened, target, *library, bridge, reduced, generation);
    } else if (std::holds_alternative<CommandBarIntent::ChangeTheme>(intent.value)) {
        // Tested now, while the panel can still show the message, and again after the close, when
        // the answer may have changed.
        if (!library->canChangeTheme(plenix)) {
            fail(std::string(themeUnavailableText));
            return;
        }
        PanelBridge* through = &bridge;
        dismiss(bridge, plenix, false, false, false,
            [through, window, library, plenix, showTheme = std::move(showTheme)] {
            if (through->window() != window || !windowFree(*through) || !library->canChangeTheme(plenix))
                return;
            if (showTheme)
                showTheme(plenix);
        });
    } else if (std::holds_alternative<CommandBarIntent::SendFeedback>(intent.value)) {
        // The step keeps the opening's origin, which the close clears from `origin`.
        const std::shared_ptr<CommandBarFocusOrigin> opener = m_origin;
        PanelBridge* through = &bridge;
        dismiss(bridge, plenix, false, false, reduced,
            [through, window, library, plenix, opener, showFeedback = std::move(showFeedback)] {
            // The close takes time, so the window may have changed or another plenix may have been
            // selected by now.
            if (through->window() != window || !windowFree(*through) || library->selected() != plenix)
                return;
            if (!showFeedback)
                return;
            // The callback gets a function that puts the focus back where it was before the panel
            // opened.
            showFeedback([through, library, opener] {
                if (opener)
                    opener->restore(library->selected(), *through);
            });
        });
    } else {
        settle(library->submit(intent, target, reduced));
    }
}

// Clearing the submission lets the same opening submit again, and the focus request asks for the
// keyboard so the text can be corrected.
void BrowserPanelPresentation::fail(const std::string& message)
{
    setSubmittedInvocation(std::nullopt);
    setSubmissionError(message);
    raiseFocusRequest();
}

void BrowserPanelPresentation::reopen(const CommandBarIntent::Reopen& reopen, const CommandBarTarget& target,
    PanelLibrary& library, PanelBridge& bridge, bool reduced, std::int64_t generation)
{
    // The request and the posted work share this flag, so cancelling reaches the work after the
    // request itself has been cleared.
    auto cancelled = std::make_shared<bool>(false);
    setArchiveRequest(ArchiveRequest {reopen.plenix, cancelled});
    std::weak_ptr<const int> alive = m_lifetime;
    PanelLibrary* through = &library;
    PanelBridge* bridged = &bridge;
    // Captures the intent and the target by value, because the references end with this call. A
    // cancellation before the step runs stops the reopening altogether.
    m_services.post([this, alive, cancelled, reopen, target, through, bridged, reduced, generation] {
        if (alive.expired() || *cancelled)
            return;
        // Once this has started, cancelling no longer stops it here; it merely silences a failure.
        through->reopenArchived(reopen.frame, reopen.plenix, target, reduced,
            [this, alive, cancelled, reopen, bridged, generation](std::optional<library::LibraryFailure> failure) {
            if (alive.expired())
                return;
            // The user may have closed the panel or opened another one while the library worked.
            const bool current = generation == m_generation && isOpen();
            if (!failure) {
                // The tab is reopened either way; only a panel still showing this opening closes.
                if (current)
                    dismiss(*bridged, reopen.plenix, false, false, false, {});
                return;
            }
            if (*cancelled || !current)
                return;
            // The task ends here, so it clears its own request.
            setArchiveRequest(std::nullopt);
            fail(failure->description());
        });
    });
}

// Closing.

void BrowserPanelPresentation::dismiss(PanelBridge& bridge, const std::optional<library::PlenixIdentity>& plenix,
    bool restoreFocus, bool windowResigned, bool reduced, std::function<void()> afterDismiss)
{
    // With no open panel this does nothing, and afterDismiss is not run either.
    if (!isOpen())
        return;
    cancelArchiveRequest();
    m_destinations->connect(nullptr);
    // Noted for the completion, which must not detach a panel that was opened again during the
    // close.
    const std::int64_t noted = m_generation;
    const bool quickLook = quickLookSource().has_value();
    // A command bar with a following step holds back focus changes until the panel is detached, so
    // that the step can decide where focus goes.
    const bool deferred = isCommandBar() && afterDismiss;
    // Stays at 1 for a quick look or a waiting step, and is otherwise 2 until detach sets 0.
    bridge.setOverlayInput(quickLook || deferred ? 1 : 2);
    // A command bar's origin is reset below, so the closing steps hold on to this copy.
    const std::shared_ptr<CommandBarFocusOrigin> kept = m_origin;
    if (kept)
        kept->endEditing();
    // Quick look and the switcher's preview keep theirs while closing, for an immediate reopening.
    if (isCommandBar())
        m_origin.reset();
    const auto motion =
        quickLook && restoreFocus && !reduced ? PanelAnimator::Motion::quickLook : PanelAnimator::Motion::emphasis;
    std::weak_ptr<const int> alive = m_lifetime;
    PanelBridge* through = &bridge;
    animatePhase(motion, Phase::closing,
        [this, alive, noted, quickLook, restoreFocus, kept, plenix, through, afterDismiss = std::move(afterDismiss)] {
        // A newer opening owns the panel now.
        if (alive.expired() || m_phase != Phase::closing || m_generation != noted)
            return;
        // Keeps a parked origin, because the switcher branch below may have parked one while the
        // panel was closing.
        detach(*through, true);
        if (quickLook && restoreFocus) {
            // Focus is restored in an active window alone; otherwise the origin is parked for
            // restorePanelOpener.
            if (through->windowIsKey()) {
                if (kept)
                    kept->restore(plenix, *through);
            } else {
                m_inactivePanelOrigin = kept;
            }
        }
        if (afterDismiss)
            afterDismiss();
    });

    // The completion deals with focus in both cases.
    if (quickLook || deferred)
        return;
    if (!restoreFocus) {
        if (bridge.window())
            bridge.focusHostView();
        return;
    }
    // The switcher's window is not active, so the origin waits until restorePanelOpener finds the
    // window active again.
    if (std::holds_alternative<TabSwitcherPreview>(m_invocation)
        && (windowResigned || (bridge.window() && !bridge.windowIsKey()))) {
        m_inactivePanelOrigin = kept;
        return;
    }
    if (!kept)
        return;
    if (kept->selection()) {
        // The field takes its selection back once the panel's input has let go of the keyboard.
        m_services.post([this, alive, noted, kept, plenix, through] {
            if (alive.expired() || m_generation != noted || m_phase != Phase::closing)
                return;
            kept->restore(plenix, *through);
        });
        return;
    }
    kept->restore(plenix, bridge);
}

// Hides the panel at once, without a motion, and drops the private text and the origin. The parked
// origin goes too unless the caller asks to keep it.
void BrowserPanelPresentation::detach(PanelBridge& bridge, bool preservingInactiveOpener)
{
    if (!preservingInactiveOpener)
        m_inactivePanelOrigin.reset();
    cancelArchiveRequest();
    m_destinations->connect(nullptr);
    setPhase(Phase::hidden);
    setPrivateInitialQuery(std::string());
    if (m_origin)
        m_origin->endEditing();
    m_origin.reset();
    bridge.setOverlayInput(0);
}

// Closes a switcher preview and returns a step for the caller to run after the tab switch, which
// gives the focus back. Without a window the step does nothing.
std::function<void()> BrowserPanelPresentation::dismissForTabSwitch(PanelBridge& bridge,
    const std::optional<library::PlenixIdentity>& plenix)
{
    const QPointer<QWidget> window = bridge.window();
    if (!window)
        return [] {};
    const std::int64_t noted = m_generation;
    std::shared_ptr<CommandBarFocusOrigin> kept;
    if (std::holds_alternative<TabSwitcherPreview>(m_invocation) && isOpen()) {
        // The preview's own origin dates from before the panel; one made now would record the
        // focus as the panel left it.
        kept = m_origin;
        dismiss(bridge, plenix, false, false, false, {});
        // The dismissal leaves the preview's origin in place for a reopening, which is not wanted
        // here; the returned step holds it from now on.
        m_origin.reset();
    } else {
        kept = CommandBarFocusOrigin::create(window, plenix, bridge);
    }
    const QPointer<BrowserPanelPresentation> self = this;
    PanelBridge* through = &bridge;
    return [self, noted, kept, window, plenix, through] {
        if (!self)
            return;
        self->m_services.post([self, noted, kept, window, plenix, through] {
            // A panel opened after the switch has recorded its own origin, so this one is dropped.
            if (!self || self->m_generation != noted || self->isOpen())
                return;
            // The window lost the keyboard in the meantime, so the origin is parked for its
            // return.
            if (!window || !window->isActiveWindow() || !through->windowIsKey()) {
                self->m_inactivePanelOrigin = kept;
                return;
            }
            if (kept)
                kept->restore(plenix, *through);
        });
    };
}

// Gives the focus back to a parked origin once its window is active and free of sheets. Without a
// parked origin the call does nothing.
void BrowserPanelPresentation::restorePanelOpener(PanelBridge& bridge,
    const std::optional<library::PlenixIdentity>& plenix)
{
    const std::shared_ptr<CommandBarFocusOrigin> parked = m_inactivePanelOrigin;
    if (!parked)
        return;
    if (!bridge.window() || !bridge.windowIsKey() || bridge.windowHasSheet())
        return;
    const std::int64_t noted = m_generation;
    std::weak_ptr<const int> alive = m_lifetime;
    PanelBridge* through = &bridge;
    m_services.post([this, alive, noted, parked, plenix, through] {
        // Everything is tested again in the posted step: an opening since then, or another origin
        // parked in place of this one, makes it out of date.
        if (alive.expired() || m_generation != noted || isOpen() || m_inactivePanelOrigin != parked
            || !through->windowIsKey())
            return;
        m_inactivePanelOrigin.reset();
        parked->restore(plenix, *through);
    });
}

// Keyboard and pointer selection.

void BrowserPanelPresentation::edit(const std::string& text)
{
    CommandBarSession& current = session();
    // An edit that leaves the text unchanged keeps the error on show.
    if (text != current.query())
        setSubmissionError(std::nullopt);
    // Noted before the update, since new results may slide a row under a resting pointer.
    m_pointerAtKeyboardSelection = pointer();
    if (text != current.query())
        current.update(text);
}

void BrowserPanelPresentation::moveSelection(int by)
{
    m_pointerAtKeyboardSelection = pointer();
    session().move(by);
}

// Highlights a hovered row only after the pointer has really moved since the last edit, key move
// or opening. The first movement drops the noted position, and hovering then counts until the
// position is noted again.
void BrowserPanelPresentation::hover(const CommandBarResult::ID& id)
{
    if (m_pointerAtKeyboardSelection) {
        // The row moved under a pointer that stood still.
        if (*m_pointerAtKeyboardSelection == pointer())
            return;
        m_pointerAtKeyboardSelection.reset();
    }
    CommandBarSession& current = session();
    if (current.highlighted() == id)
        return;
    (void)current.select(id); // the hovered row becomes the highlight; the row itself is not needed
}

// Fields.

void BrowserPanelPresentation::setPhase(Phase phase)
{
    // Like the setters below for the invocation, query, error and submission, this signals real
    // changes alone, and after the field holds the new value.
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void BrowserPanelPresentation::animatePhase(PanelAnimator::Motion motion, Phase phase, std::function<void()> completion)
{
    m_services.animator->animate(
        motion,
        [this, motion, phase] {
        // Set just while phaseChanged goes out, so a listener can read which motion belongs to the
        // change. A phase set directly carries none.
        m_phaseMotion = motion;
        setPhase(phase);
        m_phaseMotion.reset();
        },
        std::move(completion));
}

void BrowserPanelPresentation::setInvocation(Invocation invocation)
{
    if (m_invocation == invocation)
        return;
    m_invocation = std::move(invocation);
    emit invocationChanged();
}

void BrowserPanelPresentation::setPrivateInitialQuery(std::string query)
{
    if (m_privateInitialQuery == query)
        return;
    m_privateInitialQuery = std::move(query);
    emit privateInitialQueryChanged();
}

void BrowserPanelPresentation::setSubmissionError(std::optional<std::string> error)
{
    if (m_submissionError == error)
        return;
    m_submissionError = std::move(error);
    emit submissionErrorChanged();
}

void BrowserPanelPresentation::setSubmittedInvocation(std::optional<std::int64_t> generation)
{
    if (m_submittedInvocation == generation)
        return;
    m_submittedInvocation = generation;
    emit submittedInvocationChanged();
}

void BrowserPanelPresentation::setArchiveRequest(std::optional<ArchiveRequest> request)
{
    // Unlike the other setters this signals without comparing, because a new request for the same
    // plenix is still another request.
    m_archiveRequest = std::move(request);
    emit archiveRequestChanged();
}

void BrowserPanelPresentation::raiseFocusRequest()
{
    // A counter and not a flag, so two requests in a row are two changes.
    ++m_focusRequest;
    emit focusRequestChanged();
}

// Sets the shared flag before the request is cleared, because the pending work looks at the flag
// and not at the request.
void BrowserPanelPresentation::cancelArchiveRequest()
{
    if (!m_archiveRequest)
        return;
    *m_archiveRequest->cancelled = true;
    setArchiveRequest(std::nullopt);
}

} // namespace plenix::commandbar
