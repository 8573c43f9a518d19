/*
 * Decides what the tab rail shows and what its commands do, joining the navigation session
 * (entries, drafts, archived tabs), the library (saved records, fitting, editing rights) and the
 * window (focus mode, drags, bookmarks). Commands are handed out as actions whose enabled state is
 * fixed when they are built, so most of them check the rail and its state again when performed.
 * Between appeared() and disappeared(), refresh() carries library changes to the session and
 * reports the selected plenix's entries back to the library when they differ from the last report.
 */
#include "app/frames/rail/TabRail.h"

#include "app/bookmarks/BookmarkEntries.h"
#include "app/library/records/SavedBookmark.h"

#include <algorithm>

namespace plenix::frames::rail {

std::optional<ID> RailSelection::id() const
{
    if (const auto* fixed = std::get_if<Fixed>(&value))
        return fixed->id;
    const auto& list = std::get<Draft>(value).list;
    if (!list)
        return std::nullopt;
    // The draft's own selection wins. Without one the first entry counts as selected, and an empty
    // draft gives none.
    if (list->selection())
        return list->selection();
    const auto& entries = list->entries();
    if (entries.empty())
        return std::nullopt;
    return entries.front().id;
}

bool RailSelection::selects(const ID& entry) const
{
    // A fixed selection without an id selects nothing, so no entry matches it.
    if (const auto* fixed = std::get_if<Fixed>(&value))
        return fixed->id && *fixed->id == entry;
    const auto& list = std::get<Draft>(value).list;
    return list && list->selected(entry);
}

std::vector<FrameNavigationFixture> bookmarkVisibleEntries(const std::vector<FrameNavigationFixture>& entries,
    const std::vector<std::string>& addresses, const std::optional<ID>& retaining,
    const std::function<bool(const FrameNavigationFixture&)>& isSharing)
{
    // Only the dock's addresses matter to the rule.
    std::vector<bookmarks::BookmarkFixture> dock;
    dock.reserve(addresses.size());
    for (const auto& address : addresses)
        dock.push_back({{}, {}, address, {}, nullptr});
    return bookmarks::BookmarkTabVisibility::entries(entries, dock, retaining, isSharing);
}

TabRail::TabRail(FrameNavigationSession& session, FrameNavigationFixtureSet fixtures, TabRailLibrary& library,
    TabRailWindow& window, std::weak_ptr<platform::UndoManager> undoManager, TabRailFlags flags)
    : m_session(session)
    , m_fixtures(fixtures)
    , m_library(library)
    , m_window(window)
    , m_undoManager(std::move(undoManager))
    , m_flags(flags)
    , m_alive(std::make_shared<TabRail*>(this))
{
}

// The actions hold only weak copies of m_alive, so once the rail is destroyed a later perform
// fails to lock and does nothing. That is why the pointer need not be cleared here.
TabRail::~TabRail() = default;

std::vector<FrameNavigationFixture> TabRail::entries(const Identity<PlenixTag>& plenix) const
{
    return m_session.entries(plenix, m_fixtures);
}

std::vector<FrameNavigationFixture> TabRail::visibleEntries(const Identity<PlenixTag>& plenix) const
{
    std::optional<RetainedSource> source;
    const auto drag = m_window.dragRequest();
    // A drag that carries a tab takes precedence. A drag without one falls back to the source of a
    // running flight.
    if (drag && drag->tab)
        source = drag->tab;
    else
        source = m_window.flightSource();
    std::optional<ID> retained;
    // The source may belong to another plenix, whose tab must not be retained in this list.
    if (source && source->plenix == plenix)
        retained = source->tab;
    return bookmarkVisibleEntries(entries(plenix), m_window.bookmarkAddresses(), retained,
        [this](const FrameNavigationFixture& entry) {
        // An entry without a saved id has no frame to look up, so it counts as not sharing.
        if (!entry.savedID)
            return false;
        const auto target = m_library.frameTarget(*entry.savedID);
        return target && m_window.sharing(*target);
    });
}

double TabRail::entryWidth(const Identity<PlenixTag>& plenix) const
{
    const auto handle = m_library.plenixHandle(plenix);
    // A plenix the library has no handle for gets the ordinary width.
    return handle && m_window.plenixSharing(*handle) ? sharingColumnWidth : railColumnWidth;
}

RailSelection TabRail::selection(const Identity<PlenixTag>& plenix, bool active) const
{
    if (active) {
        // In the active plenix the focused page decides alone. If it has no record the answer is a
        // fixed selection of none, not the draft or first entry used below.
        if (const auto focused = m_window.focusedWebpage()) {
            const auto record = m_library.record(*focused);
            return RailSelection::fixed(record ? std::optional<ID>(ID::of(*record)) : std::nullopt);
        }
    }
    const auto& drafts = m_session.drafts();
    if (const auto found = drafts.find(plenix); found != drafts.end())
        return RailSelection::draft(found->second);
    const auto listed = entries(plenix);
    return RailSelection::fixed(listed.empty() ? std::nullopt : std::optional<ID>(listed.front().id));
}

bool TabRail::canMutate(const Identity<PlenixTag>& plenix) const
{
    const auto selected = m_library.selected();
    // Every condition must hold at once: this is the selected plenix, the library and flags permit
    // the change, and no swipe or drag is under way. Actions ask again when performed, since any
    // of these can change after they were built.
    return selected && *selected == plenix && m_library.canEdit() && m_flags.canSelect && !m_window.swipeActive()
        && !m_window.dragActive();
}

FitInsets TabRail::fitInsets() const
{
    // The third value never falls below 44: an extent of 40 is raised to 52 and gives 44, while 80
    // gives 72.
    return {102, 32, std::max(m_flags.bottomChromeExtent, 52.0) - 8, 0};
}

void TabRail::select(const FrameNavigationFixture& tab, const Identity<PlenixTag>& plenix)
{
    m_library.cancelPendingBookmark();
    if (focusMode()) {
        m_window.clearFocusRail();
        // In focus mode the window is offered the tab first. If it takes it, neither the draft nor
        // the fit below runs; if it declines, selection goes on as outside focus mode.
        if (m_window.selectFocusedTab(tab, plenix))
            return;
    }
    // A tab without a saved id has its selection remembered in the plenix's draft, which
    // selection() reads when no focused page decides.
    if (!tab.savedID) {
        const auto& drafts = m_session.drafts();
        if (const auto found = drafts.find(plenix); found != drafts.end()) {
            found->second->setSelection(tab.id);
        } else {
            // The new draft is filled with the current entries and given its selection before it
            // is stored, so the session receives it complete.
            auto list = std::make_shared<FrameNavigationDraft>(entries(plenix));
            list->setSelection(tab.id);
            m_session.storeDraft(plenix, std::move(list));
        }
    }
    m_library.fitTab(tab, plenix, fitInsets(), m_flags.reduceMotion);
}

void TabRail::archive(const ID& id, const Identity<PlenixTag>& plenix)
{
    if (!canMutate(plenix))
        return;
    m_window.cancelPreview();
    const bool focused = focusMode();
    // Focus mode is read once above, so the flag passed here and the focus change below agree.
    m_session.archive(id, plenix, entries(plenix), m_undoManager, !focused);
    if (!focused)
        m_createFocused = true;
}

FrameNavigationAction TabRail::bookmarkAction(const std::optional<FrameNavigationFixture>& tab,
    const Identity<PlenixTag>& plenix, bool usesSelection)
{
    FrameNavigationAction action;
    // A tab with no address, or one that SavedBookmark does not accept, leaves the action disabled
    // but still built.
    action.isEnabled = !m_window.quitting() && canMutate(plenix) && tab && tab->webpageURL
        && library::SavedBookmark::accepts(*tab->webpageURL);
    const std::optional<ID> given = tab ? std::optional<ID>(tab->id) : std::nullopt;
    std::weak_ptr<TabRail*> alive = m_alive;
    action.perform = [alive, given, plenix, usesSelection] {
        const auto self = alive.lock();
        if (!self)
            return;
        TabRail& rail = **self;
        // With usesSelection the tab is whichever is selected when the action runs. Otherwise it
        // is the one given when the action was built.
        const auto id = usesSelection ? rail.selection(plenix, true).id() : given;
        if (!rail.canMutate(plenix) || !id)
            return;
        // The entry is looked up again by id, so a tab that has left the list since then is not
        // bookmarked and a changed entry is used as it now stands.
        const auto listed = rail.entries(plenix);
        const auto entry = std::find_if(listed.begin(), listed.end(), [&](const auto& e) { return e.id == *id; });
        if (entry == listed.end())
            return;
        rail.m_window.cancelPreview();
        const auto added = rail.m_window.addBookmark(*entry, library::Uuid::random());
        const bool onPlenix = !rail.focusMode();
        BookmarkAdditionRequest request;
        request.id = library::Uuid::random();
        request.result = added.result;
        request.source = {plenix, *id};
        request.transfer =
            onPlenix ? BookmarkAdditionRequest::Transfer::flight : BookmarkAdditionRequest::Transfer::direct;
        rail.m_window.setAdditionRequest(request);
        rail.m_window.replaceFeedback(request.id, added.message);
        // Only a newly added bookmark outside focus mode waits for its flight. In focus mode, or
        // with any other result, there is nothing to wait for and the phase is landed at once.
        const auto phase =
            onPlenix && added.result == BookmarkAddition::added ? BookmarkPhase::waiting : BookmarkPhase::landed;
        if (rail.m_window.additionPhase() != phase)
            rail.m_window.setAdditionPhase(phase);
    };
    return action;
}

FrameNavigationActions TabRail::navigationActions(const Identity<PlenixTag>& plenix, const std::optional<ID>& selected,
    const std::vector<FrameNavigationFixture>& entries, bool onPlenix)
{
    std::weak_ptr<TabRail*> alive = m_alive;
    FrameNavigationActions actions;
    actions.archive.isEnabled = selected && canMutate(plenix);
    actions.archive.perform = [alive, plenix] {
        if (const auto self = alive.lock())
            if (const auto id = (*self)->selection(plenix, true).id())
                (*self)->archive(*id, plenix);
    };
    actions.reopen.isEnabled = canMutate(plenix) && m_session.canReopen(plenix);
    actions.reopen.perform = [alive, plenix, onPlenix] {
        const auto self = alive.lock();
        if (!self || !(*self)->canMutate(plenix))
            return;
        TabRail& rail = **self;
        rail.m_window.cancelPreview();
        // The result may be none, so it is checked before being selected. With onPlenix set, the
        // create control is marked as focused instead and no tab is selected.
        const auto reopened = rail.m_session.reopen(plenix, onPlenix);
        if (onPlenix)
            rail.m_createFocused = true;
        else if (reopened)
            rail.select(*reopened, plenix);
    };
    std::optional<FrameNavigationFixture> entry;
    // A selected id that is not among the entries leaves `entry` empty, which disables the
    // bookmark action.
    if (selected) {
        const auto found =
            std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == *selected; });
        if (found != entries.end())
            entry = *found;
    }
    actions.bookmark = bookmarkAction(entry, plenix, true);
    return actions;
}

std::optional<FrameNavigationAction> TabRail::showTabsCommand(const Identity<PlenixTag>& plenix)
{
    if (!focusMode())
        return std::nullopt;
    std::weak_ptr<TabRail*> alive = m_alive;
    // Unlike the actions above, this keeps the selection from when it was built, while the visible
    // entries are read when it runs.
    const auto selected = selection(plenix, true).id();
    FrameNavigationAction action;
    action.isEnabled = m_flags.focusRailAvailable;
    action.perform = [alive, plenix, selected] {
        const auto self = alive.lock();
        if (!self)
            return;
        const auto listed = (*self)->visibleEntries(plenix);
        if (listed.empty()) {
            (*self)->m_window.requestFocusRail(FocusTabControl::create());
            return;
        }
        auto found =
            std::find_if(listed.begin(), listed.end(), [&](const auto& e) { return selected && e.id == *selected; });
        // Without a selection, or when the selected tab is not among the visible entries, focus
        // goes to the first visible row.
        if (found == listed.end())
            found = listed.begin();
        (*self)->m_window.requestFocusRail(FocusTabControl::tab(found->id));
    };
    return action;
}

std::optional<TabDestinations> TabRail::destinations() const
{
    const auto selected = m_library.selected();
    if (!selected)
        return std::nullopt;
    return TabDestinations {*selected, entries(*selected)};
}

void TabRail::reportDestinations(bool force)
{
    auto now = destinations();
    if (!force && now == m_reported)
        return;
    // None is remembered but not sent. If the selected plenix goes away and returns with the same
    // entries, it therefore differs from the remembered none and is reported again.
    m_reported = std::move(now);
    if (m_reported)
        m_library.setTabDestinations(m_reported->entries, m_reported->plenix);
}

void TabRail::appeared()
{
    m_appeared = true;
    // The current revision becomes the baseline, so refresh() calls retain only after a later
    // change. The forced report goes out even if it equals the last one before the rail
    // disappeared.
    m_revision = m_library.navigationRevision();
    reportDestinations(true);
}

void TabRail::refresh()
{
    if (!m_appeared)
        return;
    if (const auto revision = m_library.navigationRevision(); revision != m_revision) {
        m_revision = revision;
        // Retaining comes before the report, so the entries reported below are read from the
        // session after it has been told which items remain.
        m_session.retain(m_library.navigationItems());
    }
    reportDestinations(false);
}

void TabRail::disappeared()
{
    // The flag makes a repeated call harmless to the session: stop() runs once for each
    // appearance.
    if (!m_appeared)
        return;
    m_appeared = false;
    m_session.stop();
}

} // namespace plenix::frames::rail
