/*
 * Reads one window's model, library session and browsing frame into a plain snapshot, tells one
 * observer when that snapshot may have changed, and carries out the button of a notice built from
 * it. Changes come by three routes: subscriptions made once on the model and session, an
 * observation that moves with the browsing frame, and subscriptions renewed by each inputs() on
 * the properties its scope reports. The last hold the observer of that moment, so inputs() has to
 * be called after observe() for them to reach it. Without a session the library part is left out.
 */
#include "app/window/content/RecoveryBinding.h"

#include "app/library/session/PlenixLibrarySession.h"
#include "native/bridge/BrowserBridge.h"

#include <QCoreApplication>

#include <algorithm>

namespace plenix::window::content {

namespace {
// Frame commands of the pending-load buttons.
constexpr std::uint32_t cancelPendingLoadCommand = 4;
constexpr std::uint32_t presentViewAgainCommand = 8;
} // namespace

RecoveryBinding::RecoveryBinding(BrowserModel& model, library::PlenixLibrarySession* session)
    : m_model(model)
    , m_session(session)
{
}

RecoveryInputs RecoveryBinding::inputs() const
{
    // A frame's own failure (its renderer gone, a load failed) changes none of the model's
    // values followed below: what was read of the frames tells of its next change, on the next
    // turn, since the reads are renewed by the refresh it causes.
    library::ObservationScope scope;
    RecoveryInputs read = readInputs();
    // The earlier reading's subscriptions are dropped here and made anew from this reading, so a
    // frame that is no longer read stops causing refreshes.
    m_frameReads.clear();
    for (const library::ObservableBase* property : scope.accessed())
        m_frameReads.push_back(property->subscribe([weak = std::weak_ptr(m_changed)] {
            // Queued rather than called at once, so the observer does not run inside the
            // property's own notification, where its refresh would come back to inputs() and clear
            // the very subscription being run. The weak pointer is locked on that later turn, and
            // an observer replaced or released by then is skipped.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                if (const auto observer = weak.lock(); observer && *observer)
                    (*observer)();
                },
                Qt::QueuedConnection);
        }));
    return read;
}

RecoveryInputs RecoveryBinding::readInputs() const
{
    // `delayed` stays empty here: this reading knows the load's present phase, but not how long it
    // has lasted.
    RecoveryInputs inputs;
    inputs.runtimeStarted = m_model.runtimeStarted.peek();
    inputs.manualFrames = m_model.bridge().manualFrames();
    const auto& state = m_model.state.peek();
    if (const auto* failed = std::get_if<LoadState::Failed>(&state.load.value))
        inputs.pageFailure = failed->reason;
    if (const auto frame = m_model.browsingFrame())
        inputs.browsingLoad = pendingLoad(*frame);
    if (const auto frame = m_model.recoverableFrame()) {
        if (auto message = frame->recoveryMessage())
            inputs.recoverable = RecoveryInputs::Frame {frame->name.peek(), std::move(*message), frame->closing.peek(),
                frame->removed.peek()};
    }
    inputs.renderingError = m_model.renderingError.peek();
    if (m_session) {
        RecoveryInputs::Library library;
        library.ready = m_session->ready.peek();
        library.canEdit = m_session->canEdit();
        library.persistenceError = m_session->persistenceError.peek();
        library.operationError = m_session->operationError.peek();
        library.cleanupError = m_session->cleanupError.peek();
        if (auto failed = m_session->linkError())
            library.linkError = std::move(failed->message);
        library.notices = m_session->notices.peek();
        inputs.library = std::move(library);
    }
    return inputs;
}

std::vector<library::ObservationToken> RecoveryBinding::observe(std::function<void()> changed)
{
    // A second call puts a new pointer in place of the old one, so the earlier token finds nothing
    // to lock and cannot clear the new observer. The subscriptions below call through `m_changed`
    // and therefore need no renewal.
    m_changed = std::make_shared<std::function<void()>>(std::move(changed));
    if (m_subscriptions.empty()) {
        const auto follow = [this](const library::ObservableBase& value) {
            m_subscriptions.push_back(value.subscribe([this] {
                // The frame observation moves first, so that by the time the observer reads again
                // it already belongs to the frame browsed now.
                followBrowsingFrame();
                this->changed();
            }));
        };
        follow(m_model.runtimeStarted);
        follow(m_model.state);
        follow(m_model.renderingError);
        follow(m_model.selection);
        follow(m_model.focusedWebpage);
        follow(m_model.headers.anchors);
        if (m_session) {
            follow(m_session->ready);
            follow(m_session->persistenceError);
            follow(m_session->operationError);
            follow(m_session->cleanupError);
            follow(m_session->failedLink); // what `linkError` reads
            follow(m_session->notices);
            follow(m_session->saveDelayed);
            follow(m_session->loading);
        }
        followBrowsingFrame();
    }
    std::vector<library::ObservationToken> tokens;
    // Releasing the token empties the function but leaves the subscriptions in place; changed()
    // then finds no observer and does nothing. The weak pointer lets the token outlive this
    // binding.
    tokens.emplace_back([weak = std::weak_ptr(m_changed)] {
        if (const auto observer = weak.lock())
            *observer = nullptr;
    });
    return tokens;
}

void RecoveryBinding::changed()
{
    if (m_changed && *m_changed)
        (*m_changed)();
}

void RecoveryBinding::followBrowsingFrame()
{
    const auto frame = m_model.browsingFrame();
    const std::optional<FrameTarget> target = frame ? std::optional(frame->id()) : std::nullopt;
    // An unchanged frame keeps its observation; this runs on each change of a followed value, and
    // most leave the target as it was.
    if (target == m_followed)
        return;
    m_followed = target;
    // The old frame's observation ends before the new one starts, and with no browsing frame it
    // stays empty.
    m_frameObservation = {};
    if (target)
        m_frameObservation = m_model.observeFrame(*target, [this] { changed(); });
}

void RecoveryBinding::frameCommand(std::uint32_t code, const std::optional<PendingLoad>& captured)
{
    // The view let the press through only while this was the browsing frame's load.
    const auto frame = m_model.browsingFrame();
    // The browsing frame may have changed since the button was made, so the command is dropped
    // unless its id still matches the captured target.
    if (!frame || !captured || frame->id() != captured->target)
        return;
    m_model.command(code, *frame, true);
}

void RecoveryBinding::perform(const RecoveryNotice& notice)
{
    if (!notice.action || !notice.action->enabled)
        return;
    switch (notice.action->effect) {
    case RecoveryEffect::retryPage:
        if (auto* bridge = m_model.bridge().nativeBridge(); bridge && m_model.bridge().lifecycleDemo())
            bridge->reload();
        else
            (void)m_model.navigate(m_model.state.peek().address); // its failure shows as the page's own
        return;
    case RecoveryEffect::cancelLoad:
        return frameCommand(cancelPendingLoadCommand, notice.action->captured);
    case RecoveryEffect::stopLoad:
        return frameCommand(BrowserModel::commandStop, notice.action->captured);
    case RecoveryEffect::retryDisplay:
        return frameCommand(presentViewAgainCommand, notice.action->captured);
    case RecoveryEffect::retryFrame:
        // Looked up again at the press: the retry goes to the frame that is recoverable now, and
        // to none if that has passed.
        if (const auto frame = m_model.recoverableFrame())
            m_model.retry(*frame);
        return;
    case RecoveryEffect::retryLibrary:
        if (!m_session)
            return;
        // Readiness is read at the press: a ready library saves again, another opens again.
        if (m_session->ready.peek()) {
            // Both errors are cleared before the save, so one that the save itself sets is not
            // wiped out afterwards.
            m_session->persistenceError.set(std::nullopt);
            m_session->operationError.set(std::nullopt);
            m_session->save();
        } else if (const auto& library = m_model.library()) {
            library->open();
        }
        return;
    case RecoveryEffect::dismissLibrary:
        if (m_session)
            m_session->operationError.set(std::nullopt);
        return;
    case RecoveryEffect::retryOpeningLink:
        // The session checks editing and the source frame again at the press.
        if (m_session)
            m_session->retryOpeningLink();
        return;
    case RecoveryEffect::dismissNotice:
        if (m_session) {
            // The list is edited as a copy and set back whole, so followers of `notices` hear of
            // it. An id that is no longer there removes nothing.
            auto held = m_session->notices.peek();
            std::erase_if(held, [&](const library::LibraryNotice& entry) { return entry.id == notice.id; });
            m_session->notices.set(std::move(held));
        }
        return;
    }
}

} // namespace plenix::window::content
