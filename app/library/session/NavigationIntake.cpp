// The navigation messages a frame's page sends: readiness of a page that restores a saved
// history, the engine's back/forward lists reconciled with the frame's logical history and
// saved, restoration failures, and the steps of a remote media download, which go to the
// window's media work.

#include "app/library/session/PlenixLibrarySession.h"
#include "platform/MainThread.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>

namespace plenix::library {

namespace {

using Json = nlohmann::json;

// The pointer reaches into the message and is valid only while that lives. A missing name and a
// value that is not an object both give null.
const Json* member(const Json& object, const char* name)
{
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// A value of another type reads as missing; the check comes first because get() throws on a type
// mismatch.
std::optional<std::string> text(const Json& object, const char* name)
{
    const auto* value = member(object, name);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> flag(const Json& object, const char* name)
{
    const auto* value = member(object, name);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> integer(const Json& object, const char* name)
{
    const auto* value = member(object, name);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    // Without this check 9223372036854775808 would wrap to a negative number. A number written
    // with a fraction, such as 1.0, already counted as missing above.
    if (value->is_number_unsigned()
        && value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return value->get<std::int64_t>();
}

std::string lowerCase(std::string text)
{
    // std::tolower is undefined for most negative values, which a plain char may hold, hence the
    // unsigned parameter.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

constexpr std::string_view blankAddress = "about:blank";

} // namespace

// An engine list reconciled with the frame's logical history, not yet applied.
struct ReconciledHistory {
    FrameHistory history;
    HistoryDelta delta;
    std::vector<EngineHistoryEntry> list;
    // As the engine reported it, possibly negative or past the list; loadAfterHistory() checks it
    // before indexing.
    std::int64_t currentIndex = 0;
};

namespace {

// Reads the engine's list of a history message and reconciles a copy of the frame's
// history with it; none when the message changes nothing, and the error to show when the
// history refuses it.
Expected<std::optional<ReconciledHistory>, std::string> reconcileHistory(const Json& message, bool web,
    const FrameNavigationState& state, const FrameRecord& record)
{
    const auto* reported = member(message, "entries");
    const auto currentIndex = integer(message, "currentIndex");
    // An empty result means nothing to apply, so a malformed message is dropped without an error
    // being shown.
    if (!reported || !reported->is_array() || !currentIndex)
        return std::nullopt;
    if (!std::all_of(reported->begin(), reported->end(), [](const Json& item) { return item.is_object(); }))
        return std::nullopt;
    // Works on a copy, so the frame's own history stays as it was until applyHistory() stores the
    // result, and a refused list never reaches it.
    ReconciledHistory result {state.history, {}, {}, *currentIndex};
    auto& list = result.list;
    for (const auto& item : *reported)
        if (auto entry = engineHistoryEntry(item))
            list.push_back(std::move(*entry));
    std::unordered_map<FrameHistory::EngineId, NewHistoryIdentity> identities;
    for (const auto& item : list)
        identities.try_emplace(item.id, NewHistoryIdentity {});

    auto& copy = result.history;
    FrameHistory::Reconciled reconciled = std::optional<HistoryDelta>();
    if (web) {
        if (state.webTraversal && state.webTraversal->kind == WebTraversal::Kind::requested)
            return std::nullopt; // the list waits until the traversal asked for has committed
        std::optional<Identity<HistoryTag>> destination;
        if (state.webTraversal)
            destination = state.webTraversal->entry;
        const auto initialAddress = text(message, "initialAddress");
        // The first entry of a new frame keeps the frame's artifact.
        if (copy.order.empty() && initialAddress && record.content == FrameContent::webpage(*initialAddress)) {
            // Blank pages are passed over: in a list of about:blank followed by the real page, the
            // second entry gets the frame's artifact.
            const auto first =
                std::find_if(list.begin(), list.end(), [](const auto& item) { return item.url != blankAddress; });
            if (first != list.end())
                if (const auto pair = identities.find(first->id); pair != identities.end())
                    pair->second.artifact = record.artifact;
        }
        std::optional<HistoryEntry> acquiredPDF;
        // The name must parse as a UUID and belong to a prepared entry; otherwise the list is
        // reconciled without an acquired PDF.
        if (const auto named = text(message, "acquiredPDF"))
            if (const auto uuid = Uuid::parse(*named))
                if (const auto prepared = state.prepared.find(Identity<HistoryTag>(*uuid));
                    prepared != state.prepared.end())
                    acquiredPDF = prepared->second;
        reconciled = copy.reconcileWebHistory(list, *currentIndex, record.id, identities, initialAddress, destination,
            flag(message, "reloadable"), acquiredPDF);
    } else {
        std::optional<Identity<HistoryTag>> replacement;
        if (const auto named = text(message, "replacementEntry"))
            if (const auto uuid = Uuid::parse(*named))
                replacement = Identity<HistoryTag>(*uuid);
        reconciled = copy.reconcile(list, *currentIndex, record.id, identities, state.prepared, replacement,
            flag(message, "reloadable"));
    }
    if (!reconciled)
        return std::unexpected(reconciled.error().message);
    // Three outcomes: a refusal became an error above, an empty optional means no change, and only
    // a real delta is passed on.
    if (!*reconciled)
        return std::nullopt;
    result.delta = std::move(**reconciled);
    return std::optional<ReconciledHistory>(std::move(result));
}

} // namespace

void PlenixLibrarySession::receiveNavigation(const native::BrowserEvent& event, const FrameTarget& target)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const Json message = Json::parse(event.value, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return;
    const auto kind = text(message, "kind");
    if (!kind)
        return;
    if (*kind == "canceled") {
        // A download is cancelled whatever page the frame shows now.
        if (m_frameWork)
            m_frameWork->acquisitionMessage(*kind, event.value, target);
        return;
    }
    const auto found = frames().records().find(target);
    if (found == frames().records().end())
        return;
    auto& state = navigation(target);
    // Drops messages of a page that is not the frame's present one, which would otherwise change
    // the wrong page's state.
    if (state.page != event.pageID)
        return;

    if (*kind == "webTraversalCanceled") {
        state.webTraversal.reset();
    } else if (*kind == "ready") {
        restoreWhenReady(state, target);
    } else if (*kind == "unavailable") {
        state.error.set(text(message, "message"));
    } else if (*kind == "restoreFailed") {
        state.restoring = false;
        reportRestoreFailure(std::string(restoreFailedText), state, target);
    } else if (*kind == "candidate" || *kind == "progress" || *kind == "acquired" || *kind == "failed") {
        if (m_frameWork)
            m_frameWork->acquisitionMessage(*kind, event.value, target);
    } else if (*kind == "webHistory" || *kind == "history") {
        auto reconciled = reconcileHistory(message, *kind == "webHistory", state, found->second);
        if (!reconciled)
            state.error.set(reconciled.error());
        else if (*reconciled)
            applyHistory(std::move(**reconciled), state, target, found->second);
    }
}

void PlenixLibrarySession::restoreWhenReady(FrameNavigationState& state, const FrameTarget& target)
{
    // A saved history comes before a pending address. That address is then left in place, and
    // loadAfterHistory() opens it once the restored list has been applied.
    if (!state.history.order.empty()) {
        const auto& order = state.history.order;
        // The entry to show is the destination, else the current entry, else the first. For the
        // order A, B, C and destination C the index is 2; an id not in the order gives 0.
        const auto shown = state.destination ? *state.destination
            : state.history.current          ? *state.history.current
                                             : order.front();
        const auto at = std::find(order.begin(), order.end(), shown);
        const auto index = at == order.end() ? 0 : static_cast<std::int64_t>(at - order.begin());
        state.restoring = true;
        Json entries = Json::array();
        for (const auto& id : order)
            entries.push_back(lowerCase(id.text()));
        std::string document;
        try {
            document = Json {{"entries", std::move(entries)}, {"index", index}}.dump();
        } catch (const Json::exception&) {
            return;
        }
        m_bridge->mediaCommand("restore", "", document, target.plenix, target.frame, false);
    } else if (state.pendingURL) {
        // Taken out of the state, so neither a second ready message nor loadAfterHistory() opens
        // it again.
        const auto address = *std::exchange(state.pendingURL, std::nullopt);
        const auto referrer = state.pendingReferrer.value_or(std::string());
        m_bridge->mediaCommand("link", referrer, address, target.plenix, target.frame, false);
        state.pendingReferrer.reset();
    }
}

// Makes a reconciled list the frame's state: the history and record first, then the queued change,
// then the views and listeners. The record comes by value because the caller's one lives in the
// store that setRecord() writes to.
void PlenixLibrarySession::applyHistory(ReconciledHistory reconciled, FrameNavigationState& state,
    const FrameTarget& target, FrameRecord record)
{
    auto& copy = reconciled.history;
    auto delta = std::move(reconciled.delta);
    const auto sel = copy.selected();
    // Leaves before anything is touched when no entry is selected.
    if (!sel)
        return;
    state.webTraversal.reset();
    // Computed before the record takes the new values below; afterwards the two would no longer
    // differ.
    const bool changed = !record.historyEntry || *record.historyEntry != sel->id || record.content != sel->content;
    // A frame with a source frame may take focus only while the interaction revision equals the
    // one it remembered: 7 remembered and 8 now means no focus.
    const bool mayFocus =
        !state.sourceFrame || (state.relatedFocusRevision && *state.relatedFocusRevision == m_interactionRevision);
    if (changed && m_frameWork)
        m_frameWork->unloadMedia(target);
    // The entry the frame leaves keeps the version it had before this message.
    if (const auto previous = state.history.selected();
        previous && previous->id != sel->id && copy.entries.contains(previous->id)) {
        // The previous entry is read from the old history, so this has to precede the move into
        // state.history. It goes into the delta as well, so that the change to be saved includes
        // it; an entry the list has removed is not brought back.
        copy.update(*previous);
        HistoryDelta left;
        left.entries = {*previous};
        delta = merging(delta, left);
    }
    const bool webpage = std::holds_alternative<FrameContent::Webpage>(sel->content.value);
    if (webpage)
        state.reloadEntry.reset();
    // Moves only the history out; the list and index stay usable for loadAfterHistory().
    state.history = std::move(copy);
    state.restoring = false;
    state.destination.reset();
    record.artifact = sel->artifact;
    record.content = sel->content;
    record.restoration = sel->restoration;
    record.historyEntry = sel->id;
    frames().setRecord(target, record);
    enqueue(LibraryChange::navigation(record, std::move(delta)), recordKey(record.id.rawValue));
    state.refresh();
    persistFavicon(record, target);

    const auto contentKind = placedFrame(sel->content).kind;
    const auto shownFrame = m_bridge->selectedFrame();
    const bool frameSelected = shownFrame.plenixID == target.plenix && shownFrame.frameID == target.frame;
    // Tried only with a pending token. When it completes, activateMedia() is skipped.
    const bool completed = state.pendingToken && m_frameWork && m_frameWork->completeAcquisition(target, *sel);
    if (!completed && changed && !webpage && contentKind != 0 && m_frameWork)
        m_frameWork->activateMedia(target, mayFocus && selected.peek() == record.plenix && frameSelected);
    m_bridge->setContentKind(contentKind, target.plenix, target.frame);
    // The search is updated only for a real change, and not for a frame being archived; the tabs
    // hear of each applied list.
    if (changed && !frames().archiving(target))
        m_commandSearch->update(record);
    if (m_tabs)
        m_tabs->update(record);
    if (m_callbacks.recordChanged)
        m_callbacks.recordChanged(target, record);

    loadAfterHistory(*sel, reconciled, state, target);
    // Focus for a web page is moved here; for media the permission went to activateMedia() above.
    if (changed && mayFocus && contentKind == webpageContentKind && frameSelected)
        m_bridge->activateFrame(target.frame, target.plenix);
}

void PlenixLibrarySession::loadAfterHistory(const HistoryEntry& selection, const ReconciledHistory& reconciled,
    FrameNavigationState& state, const FrameTarget& target)
{
    const auto index = reconciled.currentIndex;
    const auto& list = reconciled.list;
    // A pending address wins over the placeholder check, and is taken out so it is opened once.
    if (state.pendingURL) {
        const auto address = *std::exchange(state.pendingURL, std::nullopt);
        // The reported index is checked against both ends before the cast to an unsigned type. A
        // placeholder under an entry whose logical content is a web page means the real address
        // has to be loaded in its place.
        m_bridge->navigate(address, target.plenix, target.frame);
    } else if (index >= 0 && index < static_cast<std::int64_t>(list.size())
        && list[static_cast<std::size_t>(index)].url.starts_with(mediaPlaceholderPrefix)
        && std::holds_alternative<FrameContent::Webpage>(selection.content.value)) {
        // reloadable may be unset, and only an explicit true allows loading; otherwise the error
        // text is set.
        if (selection.reloadable == true) {
            const auto& address = std::get<FrameContent::Webpage>(selection.content.value).address;
            m_bridge->mediaCommand("replace", selection.id.text(), address, target.plenix, target.frame, false);
        } else {
            reportRestoreFailure(std::string(freshNavigationText), state, target);
        }
    }
}

void PlenixLibrarySession::reportRestoreFailure(const std::string& message, FrameNavigationState& state,
    const FrameTarget& target)
{
    // The error is set in any case; the tab activation is cancelled only if it is waiting for this
    // frame and page.
    state.error.set(message);
    if (m_tabActivation.awaits(target, state.page))
        cancelTabActivation(message, true);
}

} // namespace plenix::library
