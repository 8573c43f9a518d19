/*
 * Takes a page's media offer from the first message to a viewer installed in the frame, or to a
 * clean-up. A registered candidate gets a store ticket; once the page reports it acquired, the
 * store turns it into an asset, a viewer opens it, a second lease is taken and a commit command
 * goes to the page. complete() then hands over the viewer and that lease. Failed and cancelled
 * acquisitions go through finishAcquisitionCleanup(), which gives back leases, withdraws the
 * ticket and forgets the token. Store callbacks return through m_host.main and hold this object
 * weakly, so each checks that it still exists.
 */
#include "app/library/session/RemoteMedia.h"

#include "platform/Actor.h"
#include "platform/MainThread.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <vector>

namespace plenix::library {

// A step of an acquisition that runs as a chain of main-queue callbacks: cancelling sets a flag
// the chain reads at its checks; its end lets whoever waits on it go on.
class RemoteMedia::Task final : public AcquisitionTask {
public:
    // Store work already queued still runs; the chain notices the flag at its next check and ends
    // itself there.
    void cancel() override { m_cancelled = true; }
    void whenFinished(std::function<void()> then) override
    {
        // A waiter queued after the end would never be called, so it runs at once.
        if (m_finished)
            then();
        else
            m_waiting.push_back(std::move(then));
    }
    bool cancelled() const { return m_cancelled; }
    void end()
    {
        // Set before the waiters run, and the list is moved out first: a waiter that calls
        // whenFinished() from here runs at once and leaves the list being walked alone. A second
        // end() finds nothing to call.
        m_finished = true;
        for (auto& waiting : std::exchange(m_waiting, {}))
            waiting();
    }

private:
    bool m_cancelled = false;
    bool m_finished = false;
    std::vector<std::function<void()>> m_waiting;
};

namespace {

using Json = nlohmann::json;

Json parsed(const std::string& text)
{
    // The false turns parse exceptions off. Broken text, or valid JSON such as [1], becomes an
    // empty object, so the member lookups that follow simply find nothing.
    Json message = Json::parse(text, nullptr, false);
    return message.is_object() ? message : Json::object();
}

std::optional<std::string> textMember(const Json& message, const char* key)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<MediaKind> kindNamed(const std::string& name)
{
    // The match is exact: "pdf" is known, "PDF" is not and makes candidate() ignore the offer.
    if (name == "pdf")
        return MediaKind::pdf;
    if (name == "image")
        return MediaKind::image;
    if (name == "video")
        return MediaKind::video;
    return std::nullopt;
}

std::string upperCase(std::string text)
{
    // Takes unsigned char because std::toupper is undefined for negative values, which a plain
    // char may hold.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

std::shared_ptr<RemoteMedia> RemoteMedia::make(const std::shared_ptr<PlenixLibrarySession>& session,
    RemoteMediaHost host)
{
    // The object must live in a shared_ptr, since the store callbacks get at it through
    // weak_from_this().
    return std::shared_ptr<RemoteMedia>(new RemoteMedia(session, std::move(host)));
}

RemoteMedia::RemoteMedia(const std::shared_ptr<PlenixLibrarySession>& session, RemoteMediaHost host)
    : m_session(session)
    , m_host(std::move(host))
{
}

void RemoteMedia::send(const RemoteAcquisition& acquisition, const std::string& command, const std::string& value) const
{
    if (const auto session = m_session.lock())
        session->bridge().mediaCommand(command, acquisition.token, value, acquisition.target.plenix,
            acquisition.target.frame, false);
}

// Tells whether the target still shows the frame the offer was made for. The place may be gone or
// may hold a record with another id by the time a store step returns, so the chain asks again
// after the waits that matter.
bool RemoteMedia::holdsFrame(const RemoteAcquisition& acquisition) const
{
    const auto session = m_session.lock();
    if (!session)
        return false;
    const auto found = session->frames().records().find(acquisition.target);
    return found != session->frames().records().end() && found->second.id == acquisition.frame;
}

void RemoteMedia::message(const std::string& kind, const std::string& text, const FrameTarget& target)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // This strong reference lasts for the whole call, which is why candidate() and acquired() can
    // use the session without testing it.
    const auto session = m_session.lock();
    if (!session)
        return;
    if (kind == "candidate")
        return candidate(text, target);
    if (kind == "acquired")
        return acquired(text);
    const Json message = parsed(text);
    if (kind == "canceled") {
        const auto token = textMember(message, "token");
        const auto acquisition = token ? session->acquisitions().find(*token) : nullptr;
        if (!acquisition)
            return;
        // Both flags are needed: nativeFinished lets the clean-up start, and canceled makes a step
        // still waiting for the store give up. The clean-up itself waits until that step's task
        // has ended.
        acquisition->nativeFinished = true;
        acquisition->canceled = true;
        if (acquisition->task)
            acquisition->task->cancel();
        return finishAcquisitionCleanup(acquisition);
    }
    if (kind != "progress" && kind != "failed")
        return;
    auto& state = session->navigation(target);
    // Only the frame's own acquisition speaks here; two absent tokens count as the same.
    if (textMember(message, "token") != state.pendingToken)
        return;
    if (kind == "progress") {
        // A fraction of 0.25 is shown as 0.25; a missing or non-numeric one puts the progress back
        // to 0.0.
        const auto fraction = message.find("fraction");
        state.progress.set(fraction != message.end() && fraction->is_number() ? fraction->get<double>() : 0.0);
    } else {
        state.error.set(textMember(message, "message"));
    }
}

void RemoteMedia::candidate(const std::string& text, const FrameTarget& target)
{
    const auto session = m_session.lock();
    const auto found = session->frames().records().find(target);
    if (found == session->frames().records().end())
        return;
    const FrameRecord record = found->second;
    const Json message = parsed(text);
    const auto token = textMember(message, "token");
    const auto bytes = message.find("bytes");
    const auto kindName = textMember(message, "mediaKind");
    const auto original = textMember(message, "original");
    const auto url = textMember(message, "url");
    const auto kind = kindName ? kindNamed(*kindName) : std::nullopt;
    // An offer with a missing or mistyped member is dropped before any state changes. The byte
    // count must be a JSON integer, so 10.5 does not pass.
    if (!token || bytes == message.end() || !bytes->is_number_integer() || !kind || !original || !url)
        return;
    auto& state = session->navigation(target);
    const auto decline = [&] {
        session->bridge().mediaCommand("decline", *token, "", target.plenix, target.frame, false);
    };
    if (!session->store() || !session->canEdit() || session->acquisitions().count() >= registeredLimit
        || session->mediaOwnerCount() > ownerLimit) {
        // Nothing is registered yet, so a declined offer leaves reloadEntry and pendingToken as
        // they were.
        state.error.set(std::string(capacityText));
        return decline();
    }
    const auto committed = message.find("committedPDF");
    const bool committedPDF = committed != message.end() && committed->is_boolean() && committed->get<bool>();
    // A reload already requested for the frame wins over the committedPDF case below.
    std::optional<HistoryEntry> reloading = state.reloadEntry;
    if (!reloading && committedPDF) {
        // The engine already shows this PDF: its original replaces the entry showing it.
        const auto selected = state.history.selected();
        // The selected entry must be a webpage at exactly the offered address; otherwise the
        // original could replace an entry that shows something else.
        const auto* page = selected ? std::get_if<FrameContent::Webpage>(&selected->content.value) : nullptr;
        if (!page || page->address != *url)
            return decline();
        reloading = selected;
    }
    RemoteResource source {*original, *url, state.sourceFrame.value_or(record.id)};
    auto acquisition = std::make_shared<RemoteAcquisition>(*token, target, record.id, state.page,
        bytes->get<std::int64_t>(), *kind, std::move(source), reloading, session->interactionRevision());
    // The reload request is used up only here, after the checks that can decline, and the
    // acquisition has already copied what it needs from it.
    state.reloadEntry.reset();
    session->acquisitions().admit(*token, acquisition);
    // From here on progress and failed messages count only for this token. An earlier acquisition
    // of the frame stays registered, but its messages no longer match.
    state.pendingToken = *token;
    state.acquiring.set(true);
    state.progress.set(0.0);
    state.error.set(std::nullopt);
    auto task = std::make_shared<Task>();
    // Set before begin(), so that a cancel arriving while the store works reaches this task.
    acquisition->task = task;
    begin(acquisition, task);
}

void RemoteMedia::begin(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task)
{
    const auto session = m_session.lock();
    const std::weak_ptr<RemoteMedia> weak = weak_from_this();
    // The lambda carries copies of the fields it needs, so the store's work does not read the
    // acquisition, whose flags may change meanwhile.
    session->store()->async([asset = Identity<AssetTag>(), frame = acquisition->frame, bytes = acquisition->bytes,
                                kind = acquisition->kind](
                                LibraryStore& library) { return library.beginRemote(asset, frame, bytes, kind); },
        *m_host.main,
        [weak, acquisition, task](Expected<RemoteTicket, StoreFailure> ticket) {
        const auto self = weak.lock();
        if (!self)
            return task->end();
        std::optional<std::string> failure;
        if (!ticket)
            failure = ticket.error().description();
        else {
            // Stored before the cancellation check: if the acquisition is given up below, the
            // clean-up needs the ticket to withdraw it from the store.
            acquisition->ticket = *ticket;
            if (task->cancelled() || acquisition->canceled || !self->holdsFrame(*acquisition))
                failure = std::string(canceledText);
        }
        if (!failure) {
            // Gives the page the staging path to write to. The start task ends here; the next step
            // begins with the page's "acquired" message.
            self->send(*acquisition, "accept", ticket->staging.string());
            return task->end();
        }
        // The page's cancellation of the held response reports "canceled", which ends it.
        if (const auto session = self->m_session.lock(); session && !acquisition->canceled)
            session->navigation(acquisition->target).error.set(*failure);
        self->send(*acquisition, "cancel", "");
        task->end();
    });
}

void RemoteMedia::acquired(const std::string& text)
{
    const auto session = m_session.lock();
    const auto token = textMember(parsed(text), "token");
    const auto acquisition = token ? session->acquisitions().find(*token) : nullptr;
    if (!acquisition)
        return;
    // Without a ticket there is nothing to finish, and a cancelled acquisition is left to the
    // clean-up. The ticket is set in the same callback that ends the start task.
    if (acquisition->canceled || !acquisition->ticket || !session->store())
        return;
    acquisition->nativeFinished = true;
    // The start task is replaced, not cancelled.
    auto task = std::make_shared<Task>();
    // A cancel or clean-up must now act on the finishing step, so it has to find this task here.
    acquisition->task = task;
    finish(acquisition, task);
}

void RemoteMedia::finish(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task)
{
    const auto session = m_session.lock();
    const std::weak_ptr<RemoteMedia> weak = weak_from_this();
    session->store()->async([ticket = *acquisition->ticket, source = acquisition->source](
                                LibraryStore& library) { return library.finishRemote(ticket, source); },
        *m_host.main,
        [weak, acquisition, task](Expected<MediaSource, StoreFailure> source) {
        const auto self = weak.lock();
        if (!self)
            return task->end();
        // No asset came back, so there is no lease to return.
        if (!source)
            return self->failFinish(acquisition, task, std::nullopt, source.error().description());
        // The store left one lease with the task.
        if (task->cancelled() || acquisition->canceled || !self->holdsFrame(*acquisition))
            return self->failFinish(acquisition, task, source->asset, std::string(canceledText));
        self->openViewer(acquisition, task, *source);
    });
}

void RemoteMedia::openViewer(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task,
    const MediaSource& source)
{
    const auto session = m_session.lock();
    // A copy for building the viewer; the live frame record is not changed here. The at() relies
    // on the caller having just checked holdsFrame().
    FrameRecord record = session->frames().records().at(acquisition->target);
    record.artifact = acquisition->artifact;
    record.content = FrameContent {FrameContent::Media {source}};
    record.restoration = acquisition->restoration;
    auto viewer = m_host.makeViewer ? m_host.makeViewer(acquisition->target, record, source) : nullptr;
    // The lease has not passed to a viewer yet, so failFinish() is told to release it.
    if (!viewer)
        return failFinish(acquisition, task, source.asset, "The resource viewer could not be prepared.");
    // The task's lease is the viewer's from here on.
    viewer->ownsAssetLease = true;
    // Registered before the file is opened, so that a failure in any later step lets cleanUp()
    // find the viewer, close it and release its lease.
    m_prepared.insert_or_assign(acquisition->token, Prepared {viewer, source});
    const std::weak_ptr<RemoteMedia> weak = weak_from_this();
    const auto store = session->store();
    store->async([asset = source.asset](LibraryStore& library) { return library.assetURL(asset); }, *m_host.main,
        [weak, acquisition, task, source, viewer, store](Expected<std::filesystem::path, StoreFailure> file) {
        const auto self = weak.lock();
        if (!self)
            return task->end();
        // Passes no lease of its own: the viewer owns it now, and releasing it here as well would
        // give it back twice.
        if (!file)
            return self->failFinish(acquisition, task, std::nullopt, file.error().description());
        // The callback does not capture the viewer; m_prepared keeps it until complete() or
        // cleanUp() takes it out.
        viewer->openAndWait(*file, [weak, acquisition, task, source, store](Expected<void, LibraryFailure> opened) {
            const auto self = weak.lock();
            if (!self)
                return task->end();
            if (!opened)
                return self->failFinish(acquisition, task, std::nullopt, opened.error().message);
            // Takes a second lease on the same asset. The first goes with the viewer, while this
            // one has to last until the record showing the asset is written, even if the viewer
            // closes earlier.
            store->async([asset = source.asset](LibraryStore& library) { return library.retainAsset(asset); },
                *self->m_host.main,
                [weak, acquisition, task, source](Expected<std::filesystem::path, StoreFailure> kept) {
                const auto self = weak.lock();
                if (!self)
                    return task->end();
                if (!kept)
                    return self->failFinish(acquisition, task, std::nullopt, kept.error().description());
                // Recorded before commit() runs its checks, so a cancellation found there still
                // gets this lease released by the clean-up.
                acquisition->durabilityLease = source.asset;
                self->commit(acquisition, task, source);
            });
        });
    });
}

void RemoteMedia::commit(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task,
    const MediaSource& source)
{
    // The opening and the second lease both took time, so cancellation and the frame are checked
    // once more before the page is told to commit.
    if (task->cancelled() || acquisition->canceled || !holdsFrame(*acquisition))
        return failFinish(acquisition, task, std::nullopt, std::string(canceledText));
    const auto session = m_session.lock();
    const auto prepared = m_prepared.find(acquisition->token);
    const FrameContent content {FrameContent::Media {source}};
    // Prefers the opened viewer's state, which may differ from the one the acquisition started
    // with.
    const ViewerRestoration restoration =
        prepared != m_prepared.end() ? prepared->second.viewer->restoration() : acquisition->restoration;
    // Put in place before the command goes out, under the same entry id and with the same content
    // that complete() compares.
    session->navigation(acquisition->target)
        .prepared.insert_or_assign(acquisition->entry,
            HistoryEntry {acquisition->entry, acquisition->frame, acquisition->artifact, source.originalName, content,
                restoration, 0, std::nullopt});
    // Must be set before sending, because complete() refuses an acquisition that is not
    // committing. From here cancel() also starts the clean-up itself.
    acquisition->committing = true;
    // Only the letters change, so an id text like "ab12-cd" is sent as "AB12-CD".
    send(*acquisition, acquisition->replaces ? "commitExisting" : "commit", upperCase(acquisition->entry.text()));
    task->end();
}

void RemoteMedia::failFinish(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task,
    std::optional<Identity<AssetTag>> ownLease, const std::string& description)
{
    const auto session = m_session.lock();
    // The task's own lease goes back first; the store's queue keeps that order.
    if (ownLease && session && session->store())
        session->store()->post([asset = *ownLease](LibraryStore& library) { library.releaseAsset(asset); });
    // Must come before canceled is set below: a real failure is shown to the user, while one that
    // follows a cancellation stays quiet.
    if (session && !acquisition->canceled)
        session->navigation(acquisition->target).error.set(description);
    acquisition->canceled = true;
    send(*acquisition, "cancel", "");
    // The clean-up waits for the task, so ending it first lets the clean-up run straight away.
    task->end();
    finishAcquisitionCleanup(acquisition);
}

// Called with the entry that has taken its place in the frame. Returns true only when that entry
// is the pending, committing acquisition with a prepared viewer; otherwise it changes nothing.
bool RemoteMedia::complete(const FrameTarget& target, const HistoryEntry& entry)
{
    const auto session = m_session.lock();
    if (!session)
        return false;
    const auto state = session->navigationStates().find(target);
    if (!state || !state->pendingToken)
        return false;
    const std::string token = *state->pendingToken;
    const auto acquisition = session->acquisitions().find(token);
    const auto prepared = m_prepared.find(token);
    // Id and content must both match, so another navigation finishing in the same frame cannot
    // take over this viewer.
    if (!acquisition || !acquisition->committing || acquisition->entry != entry.id || prepared == m_prepared.end()
        || entry.content != FrameContent {FrameContent::Media {prepared->second.source}})
        return false;
    // Takes the viewer out of m_prepared, so a later clean-up cannot close it. Its ownsAssetLease
    // stays set, and the first lease travels with it.
    auto viewer = prepared->second.viewer;
    m_prepared.erase(prepared);
    const auto record = session->frames().records().find(target);
    if (acquisition->durabilityLease && record != session->frames().records().end()) {
        // Kept until the record that shows the asset has been written.
        session->saveQueue().holdAsset(session->recordKey(record->second.id.rawValue), *acquisition->durabilityLease);
        // The save queue has the lease now; clearing it here keeps it from being released a second
        // time.
        acquisition->durabilityLease.reset();
    }
    session->acquisitions().forget(acquisition);
    state->pendingToken.reset();
    state->acquiring.set(false);
    state->prepared.erase(entry.id);
    // Focus goes to the new viewer only if the interaction revision is still the one from the
    // offer and the same plenix and frame are selected. If the revision was 7 at the offer and is
    // 8 now, the viewer is installed without focus.
    const auto shown = session->bridge().selectedFrame();
    const bool focus = acquisition->interaction == session->interactionRevision()
        && record != session->frames().records().end() && session->selected.peek() == record->second.plenix
        && shown.plenixID == target.plenix && shown.frameID == target.frame;
    if (m_host.install)
        m_host.install(std::move(viewer), target, focus);
    return true;
}

// Returns true when the acquisition was found and marked, not when it has ended. With
// onlyCommitting, one that is still downloading is left untouched.
bool RemoteMedia::cancel(const std::string& token, bool onlyCommitting)
{
    const auto session = m_session.lock();
    if (!session)
        return false;
    const auto acquisition = session->acquisitions().find(token);
    if (!acquisition)
        return false;
    if (onlyCommitting && !acquisition->committing)
        return false;
    acquisition->canceled = true;
    if (acquisition->task)
        acquisition->task->cancel();
    // A download still running ends when the page reports it cancelled.
    if (acquisition->committing)
        finishAcquisitionCleanup(acquisition);
    return true;
}

// Picks up cancelled acquisitions whose clean-up has not been taken or failed in the store
// earlier.
void RemoteMedia::maintain()
{
    const auto session = m_session.lock();
    if (!session)
        return;
    for (const auto& acquisition : session->acquisitions().ended())
        finishAcquisitionCleanup(acquisition);
}

void RemoteMedia::finishAcquisitionCleanup(const std::shared_ptr<RemoteAcquisition>& acquisition)
{
    // Several paths can ask for the same clean-up. It waits until the page is done with the
    // response, and the cleaning flag turns away repeats while one is under way.
    if (!acquisition || !acquisition->nativeFinished || acquisition->cleaning)
        return;
    acquisition->cleaning = true;
    const std::weak_ptr<RemoteMedia> weak = weak_from_this();
    const auto run = [weak, acquisition] {
        if (const auto self = weak.lock())
            self->cleanUp(acquisition);
    };
    // The acquisition's own task ends first, whatever its result.
    if (acquisition->task)
        acquisition->task->whenFinished(run);
    else
        run();
}

// Gives things back in order: the viewer is closed and its lease released, then the durability
// lease, then the ticket is withdrawn, and last the token is forgotten.
void RemoteMedia::cleanUp(const std::shared_ptr<RemoteAcquisition>& acquisition)
{
    const auto session = m_session.lock();
    if (!session)
        return;
    const auto store = session->store();
    // Kept as a step of its own because it runs either at once, when no viewer was prepared, or
    // after the viewer has finished closing.
    const auto withdraw = [weak = weak_from_this(), acquisition, store] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (acquisition->durabilityLease) {
            if (store)
                store->post(
                    [asset = *acquisition->durabilityLease](LibraryStore& library) { library.releaseAsset(asset); });
            // Cleared after the release is posted, so a clean-up repeated after a failed
            // withdrawal does not release it again.
            acquisition->durabilityLease.reset();
        }
        // With no ticket, as when beginRemote failed, the store has nothing to withdraw and the
        // token can go directly.
        if (!acquisition->ticket || !store)
            return self->forget(acquisition);
        store->async([ticket = *acquisition->ticket](LibraryStore& library) { return library.cancelRemote(ticket); },
            *self->m_host.main,
            [weak = std::weak_ptr(self), acquisition](LibraryStore::Status withdrawn) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!withdrawn) {
                // Left registered, so a later trigger or maintenance runs the clean-up again.
                if (const auto session = self->m_session.lock())
                    session->cleanupError.set(withdrawn.error().description());
                // Opens the guard in finishAcquisitionCleanup() again and makes ended() list this
                // acquisition once more.
                acquisition->cleaning = false;
                return;
            }
            self->forget(acquisition);
        });
    };
    const auto prepared = m_prepared.find(acquisition->token);
    if (prepared == m_prepared.end())
        return withdraw();
    auto viewer = prepared->second.viewer;
    const auto asset = prepared->second.source.asset;
    // Removed before closing, so a repeated clean-up goes straight to withdraw() and does not
    // close the viewer twice.
    m_prepared.erase(prepared);
    viewer->close();
    // The lease is held until the viewer has finished closing, since it may use the file up to
    // then. The callback keeps the viewer alive, and the exchange clears ownership so the lease is
    // released once.
    viewer->finishClose([viewer, asset, store, withdraw] {
        if (std::exchange(viewer->ownsAssetLease, false) && store)
            store->post([asset](LibraryStore& library) { library.releaseAsset(asset); });
        withdraw();
    });
}

void RemoteMedia::forget(const std::shared_ptr<RemoteAcquisition>& acquisition)
{
    const auto session = m_session.lock();
    if (!session)
        return;
    // Removes the token only if it still stands for this acquisition.
    session->acquisitions().forget(acquisition);
    if (const auto state = session->navigationStates().find(acquisition->target)) {
        state->prepared.erase(acquisition->entry);
        // A newer acquisition of the frame keeps its own token.
        if (state->pendingToken == acquisition->token) {
            state->pendingToken.reset();
            state->acquiring.set(false);
        }
    }
    if (session->store())
        session->store()->post(
            [](LibraryStore& library) { (void)library.cleanAssets(cleanedAssets); }); // a later one takes what fails
}

} // namespace plenix::library
