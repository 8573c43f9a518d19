// Renaming, emoji and theme of saved plenixes, and whether the creation sheet may promote.

#include "app/library/navigation/GraphemeClusters.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

namespace plenix::library {

namespace {

// Name and emoji edits go first to another window's session if one owns the plenix, and are
// applied here only when none does. The record is then copied from the catalogue, changed, written
// back at its position, queued for saving and passed to command search. A refused edit changes no
// record and sets operationError. A theme takes another path: it applies to the selected plenix
// alone and is kept apart from the record.
themes::StoredThemePreference valid(const themes::ThemePreference& theme)
{
    return themes::StoredThemePreference {themes::StoredThemePreference::Valid {theme}};
}

} // namespace

bool PlenixLibrarySession::canPromotePlenix() const
{
    // Not edit admission: a slow save must not keep the sheet from creating.
    return ready.get() && !loading.get() && !creating.get() && temporaryPlenix.get().has_value()
        && !persistenceError.get().has_value();
}

bool PlenixLibrarySession::rename(std::string_view name, const Identity<PlenixTag>& plenix)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Asked before canEdit, so this window's own state can't refuse an edit that belongs to the
    // owner.
    if (m_windows) {
        if (const auto owner = m_windows->otherOwner(plenix, *this))
            return owner->rename(name, plenix);
    }
    const auto position = catalogIndex(plenix);
    // Tests for a missing index, not a zero one: the plenix at position 0 can be renamed.
    if (!canEdit() || !position) {
        operationError.set(std::string(describe(LibraryRefusal::renameRefused)));
        return false;
    }
    // Shortened, never refused.
    auto normalised = PlenixCreation::trimmedName(name);
    // Comes before the cut and the comparison, so a blank name given to an already untitled plenix
    // counts as unchanged.
    if (normalised.empty())
        normalised = std::string(untitledName);
    normalised = std::string(graphemePrefix(normalised, PlenixCreation::maximumNameCharacters));
    auto record = plenixes().peek()[*position];
    // Compared in normalised form; a match succeeds without a claim, a write or a queued save.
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
    // Without an emoji catalogue every emoji is refused; its presence must be tested before the
    // call.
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

// Refuses by result alone, leaving operationError as it was.
bool PlenixLibrarySession::commitTheme(const themes::ThemePreference& theme)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!canEdit() || !selected.peek() || !theme.isSupported())
        return false;
    const auto plenix = *selected.peek();
    m_storedThemes.keep(plenix, valid(theme));
    selectedTheme.set(valid(theme));
    enqueue(LibraryChange::theme(plenix, theme), SaveKey::theme(plenix));
    // Rename and setEmoji stop at queueing; a theme also calls for the save at once.
    save();
    return true;
}

bool PlenixLibrarySession::canChangeTheme(const Identity<PlenixTag>& plenix) const
{
    // With nothing selected the empty optional equals no plenix, so the answer is false.
    return m_root.has_value() && canEdit() && selected.get() == plenix;
}

} // namespace plenix::library
