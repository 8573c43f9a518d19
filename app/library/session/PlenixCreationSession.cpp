/*
 * Creates plenixes in two ways. One starts with a temporary plenix known to this window alone:
 * begin shows it, update edits its draft, and then promote commits it to the store or cancel
 * discards it and returns to the plenix selected before. The other, create, lists, queues and
 * selects a new record straight away. The temporary draft held by the host links the steps of the
 * first way, and the host's creating flag keeps update and cancel from touching that draft while a
 * commit is pending.
 */
#include "app/library/session/PlenixCreationSession.h"

#include "app/library/changes/LibraryChange.h"
#include "app/library/session/StoredThemes.h"
#include "platform/MainThread.h"

namespace plenix::library {

namespace {

themes::StoredThemePreference valid(const themes::ThemePreference& theme)
{
    return themes::StoredThemePreference {themes::StoredThemePreference::Valid {theme}};
}

LibraryFailure busy()
{
    return LibraryFailure {LibraryRefusal::creationBusy};
}

} // namespace

PlenixRecord freshPlenix(std::string name)
{
    PlenixRecord record;
    record.name = std::move(name);
    record.open = true;
    record.camera = CameraRecord {0, 0, 1.0};
    record.emoji = std::nullopt;
    return record;
}

// Everything that can fail is tried before the temporary plenix is shown, so a refusal leaves the
// selection and the listing without it.
PlenixCreationSession::Outcome PlenixCreationSession::begin(const PlenixCreation& creation)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_host.canEdit() || m_host.persistenceError() || !m_host.selected() || m_host.listing().index(creation.id))
        return failure(busy());
    auto record = creation.record(m_emojiCatalogue);
    if (!record)
        return failure(record.error());

    m_host.settle();
    if (m_host.residentCount() >= SceneOpening::maximumResidentScenes) {
        m_host.evictCleanScene();
        // Checked again because eviction may have found no scene it could remove.
        if (m_host.residentCount() >= SceneOpening::maximumResidentScenes)
            return failure(LibraryFailure {LibraryRefusal::creationCapacity});
    }
    // Tried with the next handle before that handle is taken, so a refusal here uses none up.
    if (!m_host.bridge().ensurePlenix(m_host.handles().next()))
        return failure(LibraryFailure {LibraryRefusal::creationCapacity});
    const auto handle = m_host.handles().take();

    // Must precede showSelected below: the plenix selected now is stored as the origin that cancel
    // returns to.
    m_host.showTemporary(TemporaryPlenix {*m_host.selected(), creation});
    m_host.handles().bind(creation.id, handle);
    m_host.makeResident(creation.id);
    const auto theme = valid(creation.theme);
    m_host.keepTheme(creation.id, theme);
    m_host.showTheme(theme);
    // Listed here only: no other window, no command bar and no save hears of it yet.
    m_host.listing().append(*record);
    m_host.showSelected(creation.id);
    m_host.clearFocus();

    m_host.bridge().switchPlenix(handle);
    m_host.switched(handle);
    m_host.showFrameCount(0);
    m_host.showError(std::nullopt);
    return {};
}

bool PlenixCreationSession::update(const PlenixCreation& draft)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto& temporary = m_host.temporary();
    const auto position = m_host.listing().index(draft.id);
    if (m_host.creating() || !temporary || temporary->draft.id != draft.id || !position || !m_emojiCatalogue
        || !m_emojiCatalogue(draft.emoji) || !draft.theme.isSupported())
        return false;
    // An unchanged draft counts as success but writes nothing.
    if (temporary->draft == draft)
        return true;
    m_host.showTemporary(TemporaryPlenix {temporary->origin, draft});

    // The name shows as typed; it is validated only when the plenix is promoted.
    const auto& current = m_host.listing().plenixes().peek()[*position];
    if (current.name != draft.name || current.emoji != draft.emoji) {
        // A copy of the listed record, so fields the draft does not carry keep their values.
        auto record = current;
        record.name = draft.name;
        record.emoji = draft.emoji;
        m_host.listing().write(*position, record);
    }
    const auto stored = m_host.storedTheme(draft.id);
    if (!stored || stored->preference() != draft.theme) {
        m_host.keepTheme(draft.id, valid(draft.theme));
        m_host.showTheme(valid(draft.theme));
    }
    return true;
}

void PlenixCreationSession::promote(std::function<void(Outcome)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_host.canPromote() || !m_host.temporary() || !m_host.saveStore()) {
        completion(failure(busy()));
        return;
    }
    const auto draft = m_host.temporary()->draft;
    // Raised before validation, so every exit below that keeps the host alive has to lower it
    // again.
    m_host.showCreating(true);
    auto record = draft.record(m_emojiCatalogue);
    if (!record) {
        m_host.showCreating(false);
        completion(failure(record.error()));
        return;
    }
    m_host.saveStore()->commit({LibraryChange::plenix(*record), LibraryChange::theme(draft.id, draft.theme)}, {},
        std::nullopt,
        [this, alive = m_host.lifetime(), committed = *record, completion = std::move(completion)](
            SaveQueueStore::CommitResult result) {
        // If the host has gone, this is no longer usable; the function returns and the completion
        // is not called.
        if (!alive.lock())
            return;
        if (!result) {
            // The temporary plenix is left in place, so after a failed commit it can be promoted
            // again or cancelled.
            m_host.showCreating(false);
            completion(failure(LibraryFailure {result.error().description()}));
            return;
        }
        m_host.raiseAcknowledgedRevision(*result);
        // Replaces the name as typed with the validated record that was committed.
        if (const auto position = m_host.listing().index(committed.id))
            m_host.listing().write(*position, committed);
        m_host.showTemporary(std::nullopt);
        m_host.claimIfUnowned(committed.id);
        m_host.share(committed);
        m_host.showCreating(false);
        completion({});
    });
}

// Returns true when no temporary plenix remains, including when there was none. While a commit is
// pending it changes nothing and returns false if the draft is still there.
bool PlenixCreationSession::cancel()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_host.creating())
        return !m_host.temporary();
    if (!m_host.temporary())
        return true;
    const auto temporary = *m_host.temporary();
    const auto origin = m_host.handles().handle(temporary.origin);
    const auto drafted = m_host.handles().handle(temporary.draft.id);
    if (!origin || !drafted || !m_host.listing().index(temporary.draft.id))
        return false;
    const auto originHandle = *origin;
    const auto draftHandle = *drafted;

    // The window leaves the draft before the draft is discarded. If the discard is refused,
    // switching back is enough, because selection, theme and listing have not been changed yet.
    m_host.bridge().switchPlenix(originHandle);
    if (!m_host.bridge().discardPlenix(draftHandle)) {
        m_host.bridge().switchPlenix(draftHandle);
        m_host.showError(std::string(describe(LibraryRefusal::releaseRefused)));
        return false;
    }
    m_host.showSelected(temporary.origin);
    const auto theme = m_host.storedTheme(temporary.origin);
    m_host.showTheme(theme ? *theme : StoredThemes::missing());
    m_host.showFrameCount(m_host.bridge().savedFrameCount(originHandle));
    m_host.switched(originHandle);
    m_host.evicted(draftHandle);
    m_host.removeFromCatalog(temporary.draft.id);
    m_host.handles().unbind(temporary.draft.id);
    m_host.forgetTheme(temporary.draft.id);
    m_host.leaveResident(temporary.draft.id);
    // Handles are never given out twice: the next one stays where it is.
    m_host.showTemporary(std::nullopt);
    return true;
}

void PlenixCreationSession::create(std::string name, std::function<void()> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Wraps a possibly empty completion, so the exits below can call it without a test.
    const auto done = [completion = std::move(completion)] {
        if (completion)
            completion();
    };
    if (!m_host.canEdit()) {
        done();
        return;
    }
    const auto record = freshPlenix(std::move(name));
    m_host.claimIfUnowned(record.id);
    // Queued (and so shown in the other windows) before it is selected here.
    m_host.listing().append(record);
    m_host.queue(record);
    m_host.select(record.id, [this, alive = m_host.lifetime(), done](bool selectedNow) {
        // The lifetime is tested before m_host is touched. The completion runs either way, even if
        // selection failed or the host has gone.
        if (alive.lock() && selectedNow)
            m_host.save();
        done();
    });
}

} // namespace plenix::library
