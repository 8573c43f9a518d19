/*
 * Holds the island's rules apart from its widgets: when it is open, when a swipe may start, how a
 * rename is saved and how clicks and swipes become selections. PlenixIslandState reads and changes
 * the library only through the PlenixIslandLibrary interface, which SessionIslandLibrary forwards
 * to the session. Clicks and swipes both go to the shared swipe presentation, along with a
 * callback that asks the library to select the target. Either one has to finish a pending rename
 * first, and a refused name stops it.
 */
#include "app/plenixes/island/PlenixIslandState.h"

namespace plenix::island {

std::string displayName(std::string_view name)
{
    if (name == library::PlenixLibrarySession::untitledName)
        return "Home";
    return std::string(name);
}

std::string buttonIdentifier(const PlenixIdentity& plenix)
{
    return "plenix.select." + plenix.rawValue.text();
}

const PlenixIslandAnimation& PlenixIslandMotion::selection()
{
    static const PlenixIslandAnimation value {PlenixIslandAnimation::Kind::spring, 0.22, 1.0};
    return value;
}

const PlenixIslandAnimation& PlenixIslandMotion::expansion()
{
    static const PlenixIslandAnimation value {PlenixIslandAnimation::Kind::spring, 0.35, 0.9};
    return value;
}

const PlenixIslandAnimation& PlenixIslandMotion::reduced()
{
    static const PlenixIslandAnimation value {PlenixIslandAnimation::Kind::easeOut, 0.12, 1.0};
    return value;
}

void PlenixIslandRegionKey::reduce(Value& value, const Value& next)
{
    if (next)
        value = next;
}

std::vector<PlenixNavigationItem> SessionIslandLibrary::navigationItems() const
{
    return m_session.navigationItems().peek();
}

std::uint64_t SessionIslandLibrary::navigationRevision() const
{
    return m_session.navigationRevision().peek();
}

std::optional<PlenixIdentity> SessionIslandLibrary::selected() const
{
    return m_session.selected.peek();
}

std::optional<std::size_t> SessionIslandLibrary::selectedPlenixIndex() const
{
    return m_session.selectedPlenixIndex();
}

std::optional<std::size_t> SessionIslandLibrary::navigationIndex(const PlenixIdentity& plenix) const
{
    return m_session.navigationIndex(plenix);
}

bool SessionIslandLibrary::canSelectPlenix() const
{
    return m_session.canSelectPlenix();
}

bool SessionIslandLibrary::hasTemporaryPlenix() const
{
    return m_session.temporaryPlenix.peek().has_value();
}

bool SessionIslandLibrary::hasDeletionLanding() const
{
    return m_session.deletionLanding.peek().has_value();
}

void SessionIslandLibrary::selectPlenix(const PlenixIdentity& plenix, std::function<void(bool)> completion)
{
    m_session.selectPlenix(plenix, std::move(completion));
}

bool SessionIslandLibrary::rename(std::string_view name, const PlenixIdentity& plenix)
{
    return m_session.rename(name, plenix);
}

std::optional<PlenixIslandAnimation> PlenixIslandSelectionDot::animation(const Inputs& previous, const Inputs& next,
    bool swipeActive, bool reduceMotion)
{
    // A count change wins over an index change in the same update.
    if (next.count != previous.count)
        return reduceMotion ? std::nullopt : std::optional(PlenixIslandMotion::expansion());
    // An index going from 1 to 2 gets the selection spring, unless the count changed too, in which
    // case the branch above has already answered.
    if (next.index != previous.index && !reduceMotion && !swipeActive)
        return PlenixIslandMotion::selection();
    return std::nullopt;
}

PlenixIslandState::PlenixIslandState(PlenixIslandLibrary& library, PlenixSwipePresentation& swipe)
    : m_library(library)
    , m_swipe(swipe)
{
}

// One condition is enough to hold the panel open, so a flag left set after its sheet or focus has
// gone keeps the island expanded.
bool PlenixIslandState::isExpanded() const
{
    // In this order: later conditions are not read once one holds.
    return isHovered || m_swipe.active.peek() || nameFocused || emojiFocused || renameDraft || emojiTarget
        || returnsEmojiFocus || themePicker.isPresented || themePicker.returnsFocus || themeFocused || createFocused
        || creation || m_library.hasTemporaryPlenix() || deletion || deleteFocused || m_library.hasDeletionLanding();
}

// Asked only when a swipe begins; the moves and the end of a running one are not checked against
// it again.
bool PlenixIslandState::canSwipe() const
{
    // A rename does not block a swipe: its start finishes the rename first.
    return m_library.canSelectPlenix() && !emojiTarget && !themePicker.isPresented && !creation && !deletion;
}

bool PlenixIslandState::tooltipEnabled() const
{
    return !m_swipe.active.peek() && !emojiTarget && !themePicker.isPresented && !renameDraft && !deletion;
}

std::string PlenixIslandState::nameText(const std::vector<PlenixNavigationItem>& items,
    std::optional<std::size_t> selectedIndex) const
{
    if (!selectedIndex || *selectedIndex >= items.size())
        return {};
    const PlenixNavigationItem& item = items[*selectedIndex];
    // The draft is matched by identity, so once another plenix is selected its own name is shown.
    // Draft text appears exactly as typed, without the displayName() substitution.
    if (renameDraft && renameDraft->id == item.id)
        return renameDraft->value;
    return displayName(item.name);
}

void PlenixIslandState::setNameText(const std::vector<PlenixNavigationItem>& items,
    std::optional<std::size_t> selectedIndex, std::string text)
{
    // Typing is kept only in a draft of the plenix that is selected.
    if (!selectedIndex || *selectedIndex >= items.size())
        return;
    if (renameDraft && renameDraft->id == items[*selectedIndex].id)
        renameDraft->value = std::move(text);
}

bool PlenixIslandState::finishRename()
{
    if (renameDraft) {
        // Unchanged text never reaches the library, so leaving the field untouched cannot be
        // refused. A refusal returns before the draft and focus are cleared, which leaves the
        // user's text in place.
        if (renameDraft->value != renameDraft->original && !m_library.rename(renameDraft->value, renameDraft->id))
            return false;
        renameDraft.reset();
    }
    nameFocused = false;
    return true;
}

bool PlenixIslandState::commitRename()
{
    if (!renameDraft)
        return true;
    // The same saving rule as finishRename(), but nameFocused is left alone here. A refused name
    // keeps its draft.
    if (renameDraft->value == renameDraft->original || m_library.rename(renameDraft->value, renameDraft->id)) {
        renameDraft.reset();
        return true;
    }
    return false;
}

void PlenixIslandState::click(const PlenixIdentity& plenix, double now)
{
    // Runs before the selection check, so clicking the plenix that is already selected still ends
    // a rename. If the name is refused, the selection does not move.
    if (!finishRename())
        return;
    if (m_library.selected() == plenix)
        return;
    const auto from = m_library.selectedPlenixIndex();
    const auto to = m_library.navigationIndex(plenix);
    if (!from || !to)
        return;
    // Remembers the navigation revision current when the two positions were looked up.
    swipeRevision = m_library.navigationRevision();
    // The callback ignores the index it receives and selects the captured identity, so a list
    // reordered in the meantime cannot redirect the click. It holds the library by reference, so
    // the library has to outlive a pending switch.
    m_swipe.click(std::int64_t(*from), std::int64_t(*to), reduceMotion, now,
        [&library = m_library, plenix](std::int64_t, std::function<void(bool)> completion) {
        library.selectPlenix(plenix, std::move(completion));
    });
}

void PlenixIslandState::handleSwipe(const PlenixSwipeAction& action, const std::vector<PlenixNavigationItem>& items,
    std::optional<std::size_t> selectedIndex, double width, double now)
{
    switch (action.kind) {
    case PlenixSwipeAction::Kind::begin:
        // In this order, so a refused swipe leaves a rename alone.
        if (!selectedIndex || !canSwipe() || !finishRename())
            return;
        swipeRevision = m_library.navigationRevision();
        m_swipe.begin(std::int64_t(*selectedIndex), std::int64_t(items.size()), now);
        // The begin report carries the distance already covered while the direction was being
        // decided. Applying it at once keeps those first points from being lost.
        m_swipe.move(action.distance, width, now);
        return;
    case PlenixSwipeAction::Kind::move:
        m_swipe.move(action.distance, width, now);
        return;
    case PlenixSwipeAction::Kind::end:
        // The last distance is applied before settling, so the release is judged from the final
        // position. A cancel carries no distance and skips this.
        m_swipe.move(action.distance, width, now);
        finishSwipe(false, items, now);
        return;
    case PlenixSwipeAction::Kind::cancel:
        finishSwipe(true, items, now);
        return;
    // These two only tell the caller whether to swallow the event; the swipe itself is unaffected.
    case PlenixSwipeAction::Kind::pass:
    case PlenixSwipeAction::Kind::consume:
        return;
    }
}

void PlenixIslandState::finishSwipe(bool cancelled, const std::vector<PlenixNavigationItem>& items, double now)
{
    // The items are copied into the callback because it may run after the caller's list is gone.
    // The settled index is looked up in that copy and selection goes by identity, not by position
    // in the current list.
    m_swipe.end(cancelled, reduceMotion, now,
        [&library = m_library, items](std::int64_t index, std::function<void(bool)> completion) {
        // The catalogue may have changed during the swipe.
        if (index < 0 || std::size_t(index) >= items.size()) {
            // An index outside the copy is reported as a failed selection, so the completion is
            // still called.
            completion(false);
            return;
        }
        library.selectPlenix(items[std::size_t(index)].id, std::move(completion));
    });
}

} // namespace plenix::island
