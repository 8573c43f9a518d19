/*
 * Holds a window's tabs, visits and searches on the main thread and passes their changes to the
 * live index in batches. Most update methods record into m_pending or set m_visitsChanged and call
 * changed(), which starts a writer if none is running. The writer sends one batch at a time, and
 * each reply starts the next round until nothing is left. Until start() is called, changes just
 * gather. The switcher's members are changed and published at once, without waiting for the index.
 * A switcher-only window has no index, and its methods return before recording anything for one.
 */
#include "app/commandbar/CommandBarLiveSource.h"

#include "platform/MainThread.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace plenix::commandbar {

std::shared_ptr<CommandBarLiveSource> CommandBarLiveSource::create(SwitcherOnly switcherOnly, UnreadTabs& unread,
    Services services)
{
    // The writer calls shared_from_this(), which throws unless a shared_ptr already owns the
    // object, so sources are created through here.
    return std::shared_ptr<CommandBarLiveSource>(new CommandBarLiveSource(switcherOnly, unread, std::move(services)));
}

// An empty clock or identity function falls back to the system's time and to random ids. The main
// executor has no fallback: it must be set, and it is held by reference, so it must outlive the
// source.
CommandBarLiveSource::CommandBarLiveSource(SwitcherOnly switcherOnly, UnreadTabs& unread, Services services)
    : m_recents(CommandBarResultList::recents({}))
    , m_unread(unread)
    , m_main(*services.main)
    , m_now(services.now ? std::move(services.now) : [] { return library::Date::now(); })
    , m_identity(services.identity ? std::move(services.identity) : [] { return platform::Uuid::random(); })
    , m_emoji(std::move(services.emoji))
    , m_switcherOnly(switcherOnly == SwitcherOnly::yes)
{
    // A private window feeds no index, so it runs no queue for one.
    if (!m_switcherOnly)
        m_index = std::make_shared<CommandBarLiveIndex>(m_main, m_emoji);
}

void CommandBarLiveSource::changed()
{
    // Before start() the change waits in m_pending, and during a write the running writer picks it
    // up on its next round. Listeners are told in either case.
    if (m_started && !m_writing)
        startWriter();
    if (didChange)
        didChange();
}

void CommandBarLiveSource::startWriter()
{
    // Set before the post, so further changes in the same turn do not start a second writer. The
    // closure's shared pointer keeps the source alive until the writer has run.
    m_writing = true;
    // Like a task, the writer starts on a later turn of the main queue, so a burst of
    // changes recorded now goes over as one batch.
    m_main.post([self = shared_from_this()] { self->writeNext(); });
}

void CommandBarLiveSource::writeNext()
{
    // An install goes ahead of waiting changes, so changes recorded before or during it are
    // applied on top of the installed records.
    if (m_install) {
        // Taken out and cleared first, so a start() that arrives while this install runs can leave
        // another one for the next round.
        auto install = std::move(*m_install);
        m_install.reset();
        runInstall(std::move(install));
        return;
    }
    if (m_pending.empty() && !m_visitsChanged) {
        finishWriting();
        return;
    }
    // The batch is taken before `pending` is reset, so a change recorded while it is applied
    // goes into the next batch, neither lost nor handed over twice.
    Changes batch = std::exchange(m_pending, Changes {});
    // The visits are copied only here, so a burst of commits and new titles costs one copy of the
    // map per batch.
    if (std::exchange(m_visitsChanged, false))
        batch.visits = m_activity.visits;
    ++m_batches;
    // The reply arrives on the main executor, so the recents and the next round stay on the main
    // thread. No other batch is sent before it.
    m_index->apply(std::move(batch), [self = shared_from_this()](CommandBarResultList recents) {
        self->m_recents = std::move(recents);
        self->writeNext();
    });
}

void CommandBarLiveSource::runInstall(Install install)
{
    auto self = shared_from_this();
    // Held through a shared pointer because the closure below is copied into others, and each copy
    // must reach the same list. The list is moved out when used, so installFrames may run just
    // once.
    auto plenixes = std::make_shared<std::vector<library::PlenixRecord>>(std::move(install.plenixes));
    auto onFailure =
        std::make_shared<std::function<void(const library::LibraryFailure&)>>(std::move(install.onFailure));
    const auto installFrames = [self, plenixes](std::vector<library::SavedFrameMetadata> frames) {
        self->m_index->install(std::move(*plenixes), std::move(frames), [self](CommandBarResultList recents) {
            self->m_recents = std::move(recents);
            self->writeNext();
        });
    };
    // Without a reader the plenixes are still installed, with no frames.
    if (!install.read) {
        installFrames({});
        return;
    }
    // The reader has to answer exactly once. Without an answer m_writing stays set and no batch
    // goes out; a second answer would find the plenixes already moved away.
    install.read([self, installFrames, onFailure](FramesRead read) mutable {
        // The reader may answer on the store's queue; the rest belongs to the main thread.
        self->m_main.post([self, installFrames, onFailure, read = std::move(read)]() mutable {
            // A failed read is reported and then treated as a read of no frames. The install has
            // to go on, because its reply is what brings the writer to the next batch and in the
            // end to the waiting continuations.
            if (!read) {
                if (*onFailure)
                    (*onFailure)(read.error());
                installFrames({});
                return;
            }
            installFrames(std::move(*read));
        });
    });
}

void CommandBarLiveSource::finishWriting()
{
    // The flag is cleared and the list swapped out before anything runs. A continuation can then
    // record a change, which starts a new writer, or call whenWritten() without disturbing this
    // loop.
    m_writing = false;
    auto continuations = std::exchange(m_written, {});
    for (auto& continuation : continuations)
        continuation();
}

void CommandBarLiveSource::whenWritten(std::function<void()> continuation)
{
    // With no writer running, the continuation runs inside this call. That includes the time
    // before start(), when changes may still be waiting in m_pending.
    if (!m_writing) {
        continuation();
        return;
    }
    m_written.push_back(std::move(continuation));
}

void CommandBarLiveSource::catalog(std::function<void(CommandBarCatalog)> reply)
{
    if (!m_index) {
        // Posted and not called directly, so the caller gets its answer on a later turn here as
        // well.
        m_main.post([reply = std::move(reply), recents = m_recents]() mutable {
            reply(CommandBarCatalog({}, {}, {}, std::move(recents), false));
        });
        return;
    }
    // The snapshot covers batches already handed over, not changes still in m_pending;
    // whenWritten() lets a caller wait for those.
    m_index->catalog(std::move(reply));
}

void CommandBarLiveSource::publish()
{
    m_switcher.publish(m_activity.tabs);
}

void CommandBarLiveSource::handRecentTabs()
{
    if (m_switcherOnly)
        return;
    // The whole list is sent, so when several focus changes fall into one batch the last list
    // wins.
    m_pending.recentTabs = m_activity.tabs;
    changed();
}

bool CommandBarLiveSource::recentTab(const library::FrameIdentity& frame) const
{
    return std::find(m_activity.tabs.begin(), m_activity.tabs.end(), frame) != m_activity.tabs.end();
}

std::optional<VisitedTab> CommandBarLiveSource::visit(const CommandBarFrame& frame) const
{
    const auto name = m_plenixNames.find(frame.plenix);
    if (!frame.isRecentTab() || name == m_plenixNames.end())
        return std::nullopt;
    // The document comes from the present member, since the frame does not carry it; otherwise
    // each update of the frame would lose it.
    const auto member = m_switcher.member(frame.id);
    return VisitedTab {frame, name->second, member ? member->document : std::nullopt};
}

void CommandBarLiveSource::updateVisit(const CommandBarFrame& frame)
{
    // Members are kept just for recent tabs and pinned frames.
    if (!recentTab(frame.id) && !pinned(frame.id))
        return;
    const auto next = visit(frame);
    // Publishes only on a real difference. A frame that gives no visit and is no member also
    // compares equal and stops here.
    if (next == m_switcher.member(frame.id))
        return;
    if (next)
        m_switcher.m_members.insert_or_assign(frame.id, *next);
    else
        m_switcher.m_members.erase(frame.id);
    publish();
}

void CommandBarLiveSource::focused(const library::FrameRecord& record, const std::optional<std::string>& destination)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto* page = std::get_if<library::FrameContent::Webpage>(&record.content.value);
    if (record.archivedAt || !page)
        return;
    m_unread.clear(record.id);
    // A destination, when given, stands in for the page's stored address. An empty address is let
    // through without the eligibility test.
    const std::string& address = destination ? *destination : page->address;
    if (!address.empty() && !CommandBarActivity::eligible(address))
        return;
    // Copied before the focus, which may push the last tab off the list. Afterwards its member is
    // dropped only if the tab really left and is not pinned.
    const auto oldest = m_activity.tabs.empty() ? std::nullopt : std::optional(m_activity.tabs.back());
    if (!m_activity.focus(record.id))
        return;
    if (oldest && !recentTab(*oldest) && !pinned(*oldest))
        m_switcher.m_members.erase(*oldest);
    if (const auto tab = visit(CommandBarFrame::from(library::savedMetadata(record))))
        m_switcher.m_members.insert_or_assign(record.id, *tab);
    else
        m_switcher.m_members.erase(record.id);
    publish();
    handRecentTabs();
}

void CommandBarLiveSource::update(const library::PlenixRecord& record)
{
    auto item = navigationItem(record, m_emoji);
    auto name = plenixDisplayName(item.name);
    const auto stored = m_plenixNames.find(record.id);
    // A change of emoji alone leaves the display name as it was, so the switcher is not published,
    // though the index still gets the new item.
    if (stored == m_plenixNames.end() || stored->second != name) {
        m_plenixNames.insert_or_assign(record.id, name);
        // Each member holds its own copy of the plenix's name, so a rename has to visit them all.
        for (auto& [frame, member] : m_switcher.m_members) {
            if (member.frame.plenix == record.id)
                member.plenixName = name;
        }
        publish();
    }
    if (m_switcherOnly)
        return;
    m_pending.plenixes.insert_or_assign(record.id, std::move(item));
    changed();
}

void CommandBarLiveSource::remove(const library::PlenixIdentity& plenix)
{
    m_unread.removePlenix(plenix);
    m_plenixNames.erase(plenix);
    std::erase_if(m_switcher.m_members, [&](const auto& member) { return member.second.frame.plenix == plenix; });
    publish();
    if (m_switcherOnly)
        return;
    // Overwrites an update of the same plenix still waiting in the batch. Its waiting frame
    // updates then come to nothing, as the index handles plenixes first and drops frames whose
    // plenix is gone.
    m_pending.plenixes.insert_or_assign(plenix, std::nullopt);
    changed();
}

void CommandBarLiveSource::update(const library::FrameRecord& record)
{
    auto frame = CommandBarFrame::from(library::savedMetadata(record));
    // Runs before the frame is moved into the pending batch below.
    updateVisit(frame);
    if (m_switcherOnly)
        return;
    m_pending.setFrame(record.id, record.plenix, std::move(frame));
    changed();
}

void CommandBarLiveSource::remove(const library::FrameIdentity& frame, const library::PlenixIdentity& in)
{
    // A regular window keeps a removed tab among its recents: the index skips it until it is back.
    if (m_switcherOnly)
        m_activity.forgetTab(frame);
    if (m_switcher.m_members.erase(frame) != 0)
        publish();
    if (m_switcherOnly)
        return;
    // No frame means removal. The plenix goes along because the index stores frames by plenix and
    // needs it to find this one.
    m_pending.setFrame(frame, in, std::nullopt);
    changed();
}

void CommandBarLiveSource::navigating(const CommandBarVisit::Document& document)
{
    const auto member = m_switcher.m_members.find(document.frame);
    // Only the member's document changes here; no visit is recorded until committed() is called.
    // The same document again publishes nothing.
    if (member == m_switcher.m_members.end() || member->second.document == document)
        return;
    member->second.document = document;
    publish();
}

void CommandBarLiveSource::committed(const std::string& address, const CommandBarVisit::Document& document)
{
    // The test for a switcher-only window comes first and short-circuits, so such a window records
    // no visit at all.
    if (m_switcherOnly || !m_activity.commit(address, document, m_now(), m_identity()))
        return;
    m_visitsChanged = true;
    changed();
}

void CommandBarLiveSource::retitle(const std::string& title, const std::string& address,
    const CommandBarVisit::Document& document)
{
    if (m_switcherOnly || !m_activity.retitle(title, address, document))
        return;
    m_visitsChanged = true;
    changed();
}

void CommandBarLiveSource::submittedSearch(const std::string& words)
{
    if (m_switcherOnly)
        return;
    m_activity.submit(words, m_now(), m_identity());
    m_pending.searches = m_activity.searches;
    changed();
}

void CommandBarLiveSource::updateBookmarks(const std::vector<library::BookmarkFixture>& bookmarks)
{
    if (m_switcherOnly)
        return;
    std::vector<CommandBarPage> pages;
    pages.reserve(bookmarks.size());
    for (const auto& bookmark : bookmarks)
        pages.push_back({bookmark.id, bookmark.title, bookmark.savedURL, std::nullopt, std::nullopt});
    // An empty list is still a change: the optional is set, so the index clears its bookmarks.
    m_pending.bookmarks = std::move(pages);
    changed();
}

void CommandBarLiveSource::updateCanChangeTheme(bool can)
{
    if (m_switcherOnly)
        return;
    m_pending.canChangeTheme = can;
    changed();
}

void CommandBarLiveSource::updateCanSendFeedback(bool can)
{
    if (m_switcherOnly)
        return;
    m_pending.canSendFeedback = can;
    changed();
}

bool CommandBarLiveSource::contains(const CommandBarVisit& visit) const
{
    const auto held = m_activity.visits.find(visit.id);
    // The id alone is not enough: a held visit that has since moved to another document does not
    // match.
    return held != m_activity.visits.end() && held->second.document == visit.document;
}

void CommandBarLiveSource::observeSwitch(const std::vector<library::FrameIdentity>& frames,
    std::function<void()> changed)
{
    // Pinned frames stay members even when they leave the recent tabs. The new set replaces the
    // old one whole: going from A, B to B keeps B, and drops A unless it is a recent tab.
    auto previous =
        std::exchange(m_switcher.m_pinned, std::unordered_set<library::FrameIdentity>(frames.begin(), frames.end()));
    m_switcher.m_changed = std::move(changed);
    for (const auto& frame : previous) {
        if (!pinned(frame) && !recentTab(frame))
            m_switcher.m_members.erase(frame);
    }
}

void CommandBarLiveSource::start(const std::vector<library::PlenixRecord>& plenixes, FrameReader read,
    std::function<void(const library::LibraryFailure&)> onFailure)
{
    if (m_switcherOnly)
        return;
    m_plenixNames.clear();
    for (const auto& record : plenixes)
        m_plenixNames.insert_or_assign(record.id, plenixDisplayName(record.name));
    m_started = true;
    // Replaces an install that has not begun yet. If a writer is already running, it finds this
    // one on its next round, so no second writer is started.
    m_install = Install {plenixes, std::move(read), std::move(onFailure)};
    if (!m_writing)
        startWriter();
}

} // namespace plenix::commandbar
