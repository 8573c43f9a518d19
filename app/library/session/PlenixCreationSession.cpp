// Creating plenixes: the temporary plenix of the creation sheet, which lives only in this
// window until it is promoted, and the one-step creation of opening; renaming, emoji and
// theme of saved plenixes.

#include "app/library/navigation/GraphemeClusters.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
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

PlenixLibrarySession::Outcome PlenixLibrarySession::beginCreation(const PlenixCreation& creation)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!canEdit() || persistenceError.peek() || !selected.peek() || catalogIndex(creation.id))
        return failure(busy());
    auto record = creation.record(m_emojiCatalogue);
    if (!record)
        return failure(record.error());

    cancelPendingBookmark();
    collectGeometry();
    if (m_resident.full()) {
        evictCleanScene();
        if (m_resident.full())
            return failure(LibraryFailure {LibraryRefusal::creationCapacity});
    }
    if (!m_bridge->ensurePlenix(m_handles.next()))
        return failure(LibraryFailure {LibraryRefusal::creationCapacity});
    const auto handle = m_handles.take();

    temporaryPlenix.set(TemporaryPlenix {*selected.peek(), creation});
    m_handles.bind(creation.id, handle);
    m_resident.admit(creation.id);
    const auto theme = valid(creation.theme);
    m_storedThemes.keep(creation.id, theme);
    selectedTheme.set(theme);
    // Listed here only: no other window, no command bar and no save hears of it yet.
    m_catalogue->append(*record);
    selected.set(creation.id);
    activeMedia.set(std::nullopt);
    failedLink.set(std::nullopt);

    m_bridge->switchPlenix(handle);
    if (m_callbacks.switched)
        m_callbacks.switched(handle);
    frameCount.set(0);
    operationError.set(std::nullopt);
    return {};
}

bool PlenixLibrarySession::updateCreation(const PlenixCreation& draft)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto& temporary = temporaryPlenix.peek();
    const auto position = catalogIndex(draft.id);
    if (creating.peek() || !temporary || temporary->draft.id != draft.id || !position || !m_emojiCatalogue
        || !m_emojiCatalogue(draft.emoji) || !draft.theme.isSupported())
        return false;
    if (temporary->draft == draft)
        return true;
    temporaryPlenix.set(TemporaryPlenix {temporary->origin, draft});

    // The name shows as typed; it is validated only when the plenix is promoted.
    const auto& current = plenixes().peek()[*position];
    if (current.name != draft.name || current.emoji != draft.emoji) {
        auto record = current;
        record.name = draft.name;
        record.emoji = draft.emoji;
        m_catalogue->write(*position, record);
    }
    const auto* stored = m_storedThemes.find(draft.id);
    if (!stored || stored->preference() != draft.theme) {
        m_storedThemes.keep(draft.id, valid(draft.theme));
        selectedTheme.set(valid(draft.theme));
    }
    return true;
}

bool PlenixLibrarySession::canPromotePlenix() const
{
    // Not edit admission: a slow save must not keep the sheet from creating.
    return ready.get() && !loading.get() && !creating.get() && temporaryPlenix.get().has_value()
        && !persistenceError.get().has_value();
}

void PlenixLibrarySession::promoteCreation(std::function<void(Outcome)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!canPromotePlenix() || !temporaryPlenix.peek() || !m_saveQueue.store()) {
        completion(failure(busy()));
        return;
    }
    const auto draft = temporaryPlenix.peek()->draft;
    creating.set(true);
    auto record = draft.record(m_emojiCatalogue);
    if (!record) {
        creating.set(false);
        completion(failure(record.error()));
        return;
    }
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    m_saveQueue.store()->commit({LibraryChange::plenix(*record), LibraryChange::theme(draft.id, draft.theme)}, {},
        std::nullopt,
        [weak, committed = *record, completion = std::move(completion)](SaveQueueStore::CommitResult result) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!result) {
            self->creating.set(false);
            completion(failure(LibraryFailure {result.error().description()}));
            return;
        }
        self->m_saveQueue.raiseAcknowledgedRevision(*result);
        if (const auto position = self->catalogIndex(committed.id))
            self->m_catalogue->write(*position, committed);
        self->temporaryPlenix.set(std::nullopt);
        self->claimIfUnowned(committed.id);
        self->publishPlenix(committed);
        self->m_commandSearch->update(committed);
        self->creating.set(false);
        completion({});
    });
}

bool PlenixLibrarySession::cancelCreation()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (creating.peek())
        return !temporaryPlenix.peek();
    if (!temporaryPlenix.peek())
        return true;
    const auto temporary = *temporaryPlenix.peek();
    const auto origin = m_handles.handle(temporary.origin);
    const auto drafted = m_handles.handle(temporary.draft.id);
    if (!origin || !drafted || !catalogIndex(temporary.draft.id))
        return false;
    const auto originHandle = *origin;
    const auto draftHandle = *drafted;

    m_bridge->switchPlenix(originHandle);
    if (!m_bridge->discardPlenix(draftHandle)) {
        m_bridge->switchPlenix(draftHandle);
        operationError.set(std::string(describe(LibraryRefusal::releaseRefused)));
        return false;
    }
    selected.set(temporary.origin);
    selectedTheme.set(m_storedThemes.themeOf(temporary.origin));
    const auto count = m_bridge->savedFrameCount(originHandle);
    if (count != frameCount.peek())
        frameCount.set(count);
    if (m_callbacks.switched)
        m_callbacks.switched(originHandle);
    if (m_callbacks.evicted)
        m_callbacks.evicted(draftHandle);
    removeFromCatalog(temporary.draft.id);
    m_handles.unbind(temporary.draft.id);
    m_storedThemes.forget(temporary.draft.id);
    m_resident.release(temporary.draft.id);
    // Handles are never given out twice: the next one stays where it is.
    temporaryPlenix.set(std::nullopt);
    return true;
}

void PlenixLibrarySession::createPlenix(bool, std::string name, std::function<void()> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto done = [completion = std::move(completion)] {
        if (completion)
            completion();
    };
    if (!canEdit()) {
        done();
        return;
    }
    PlenixRecord record;
    record.name = std::move(name);
    record.open = true;
    record.camera = CameraRecord {0, 0, 1.0};
    record.emoji = std::nullopt;
    claimIfUnowned(record.id);
    // Queued (and so shown in the other windows) before it is selected here.
    m_catalogue->append(record);
    enqueue(LibraryChange::plenix(record), recordKey(record.id.rawValue));
    m_commandSearch->update(record);
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    select(record.id, std::nullopt, [weak, done](bool selectedNow) {
        if (auto self = weak.lock(); self && selectedNow)
            self->save();
        done();
    });
}

bool PlenixLibrarySession::rename(std::string_view name, const Identity<PlenixTag>& plenix)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_windows) {
        if (const auto owner = m_windows->otherOwner(plenix, *this))
            return owner->rename(name, plenix);
    }
    const auto position = catalogIndex(plenix);
    if (!canEdit() || !position) {
        operationError.set(std::string(describe(LibraryRefusal::renameRefused)));
        return false;
    }
    // Shortened, never refused.
    auto normalised = PlenixCreation::trimmedName(name);
    if (normalised.empty())
        normalised = std::string(untitledName);
    normalised = std::string(graphemePrefix(normalised, PlenixCreation::maximumNameCharacters));
    auto record = plenixes().peek()[*position];
    if (record.name == normalised)
        return true;
    claimIfUnowned(plenix);
    record.name = std::move(normalised);
    m_catalogue->write(*position, record);
    enqueue(LibraryChange::plenix(record), recordKey(plenix.rawValue));
    m_commandSearch->update(record);
    return true;
}

bool PlenixLibrarySession::setEmoji(std::string_view emoji, const Identity<PlenixTag>& plenix)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_windows) {
        if (const auto owner = m_windows->otherOwner(plenix, *this))
            return owner->setEmoji(emoji, plenix);
    }
    const auto position = catalogIndex(plenix);
    if (!canEdit() || !position || !m_emojiCatalogue || !m_emojiCatalogue(emoji)) {
        operationError.set(std::string(describe(LibraryRefusal::emojiRefused)));
        return false;
    }
    auto record = plenixes().peek()[*position];
    // A record without an emoji differs even from the symbol the switcher shows for it.
    if (record.emoji && *record.emoji == emoji)
        return true;
    claimIfUnowned(plenix);
    record.emoji = std::string(emoji);
    m_catalogue->write(*position, record);
    enqueue(LibraryChange::plenix(record), recordKey(plenix.rawValue));
    m_commandSearch->update(record);
    return true;
}

bool PlenixLibrarySession::commitTheme(const themes::ThemePreference& theme)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!canEdit() || !selected.peek() || !theme.isSupported())
        return false;
    const auto plenix = *selected.peek();
    m_storedThemes.keep(plenix, valid(theme));
    selectedTheme.set(valid(theme));
    enqueue(LibraryChange::theme(plenix, theme), SaveKey::theme(plenix));
    save();
    return true;
}

bool PlenixLibrarySession::canChangeTheme(const Identity<PlenixTag>& plenix) const
{
    return m_root.has_value() && canEdit() && selected.get() == plenix;
}

} // namespace plenix::library
