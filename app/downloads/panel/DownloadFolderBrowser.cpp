/*
 * Keeps a page of a folder's files in step with the disk and merges it with the window's own
 * downloads into one list of rows. A scan looks the folder up, reads a page on a serial queue and
 * comes back to the main queue, where the result is applied and the rows are rebuilt. Showing the
 * list, searching, paging, a settled download, a folder event or a timer each ask for a scan
 * through one gate that runs one at a time. A generation number, raised whenever the wanted result
 * changes, keeps an outdated scan from touching what is shown.
 */
#include "app/downloads/panel/DownloadFolderBrowser.h"

#include "app/downloads/files/DownloadFolderWatch.h"
#include "platform/TextFolding.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace plenix::downloads {
namespace {

DownloadFolderPage::Window topWindow()
{
    return {DownloadPageCursor {DownloadPageCursor::First {}}, DownloadFolderPage::growth};
}

// Works on the text alone, without resolving symbolic links: "/a/b/../c/" becomes "/a/c", and "/"
// stays as it is.
std::string standardised(const std::filesystem::path& path)
{
    auto normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

} // namespace

// One run of the scan: the generation, window and query it started with.
struct DownloadFolderBrowser::Scan {
    // An outdated generation still passes through finish, which frees the scan slot; a cancelled
    // scan has already lost that slot, so its callbacks return at once.
    std::int64_t generation = 0;
    DownloadFolderPage::Window window;
    std::string query;
    DownloadFolderLocationRef location;
    bool cancelled = false;
};

DownloadFolderBrowser::DownloadFolderBrowser(std::unique_ptr<DownloadFiles> files, DownloadPanelContext context,
    Reader reader)
    : m_files(std::move(files))
    , m_context(std::move(context))
    , m_reader(reader ? std::move(reader)
                      : Reader([](const DownloadFolderLocation& location, const DownloadFolderPage::Window& window,
                                   const std::string& query, const platform::CancellationToken& cancellation) {
                            return DownloadFolderPage::read(location, window, query, cancellation);
                        }))
    , m_list(DownloadRowSnapshot({}, m_context.calendar(), m_context.now(), false, std::nullopt))
    , m_window(topWindow())
    , m_readQueue(std::make_unique<platform::SerialQueue>("local.plenix.downloads.listing"))
{
}

DownloadFolderBrowser::~DownloadFolderBrowser()
{
    // The timers capture a bare this and must be stopped here; results still under way are held
    // off by m_alive instead.
    invalidate();
}

// Judged by the page on show, not by the text typed last, so old rows keep their own ordering
// until the new results arrive.
bool DownloadFolderBrowser::showingMatches() const
{
    const auto& shown = page.get();
    return shown && !shown->query.empty();
}

bool DownloadFolderBrowser::currentResults() const
{
    const auto& shown = page.get();
    return shown && shown->query == m_query.get();
}

// With no page loaded yet this counts as the top, which lets running downloads appear while the
// first scan is under way.
bool DownloadFolderBrowser::showsTop() const
{
    const auto& shown = page.peek();
    return m_query.peek().empty() && (!shown || !shown->previous);
}

void DownloadFolderBrowser::setLocation(DownloadFolderLocationRef location)
{
    m_location.mutate([&](DownloadFolderLocationRef& held) { held = std::move(location); });
}

void DownloadFolderBrowser::setList(DownloadRowSnapshot list)
{
    m_list.mutate([&](DownloadRowSnapshot& held) { held = std::move(list); });
}

void DownloadFolderBrowser::resetWindow()
{
    m_window = topWindow();
    m_extending = false;
}

void DownloadFolderBrowser::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    // Runs for hiding and showing alike. It empties the scan slot, so the refresh below starts a
    // new scan at once instead of marking the old one dirty.
    invalidate();
    if (!visible)
        return;
    resetWindow();
    m_query.set({});
    page.set(std::nullopt);
    m_recent.clear();
    state.set(State::loading);
    // Lists the session's unfinished downloads straight away, before the folder has been read.
    rebuild(true);
    refresh();
}

void DownloadFolderBrowser::selected(std::filesystem::path folder,
    std::move_only_function<void(DownloadResult<void>)> done)
{
    m_files->choose(std::move(folder),
        [this, alive = std::weak_ptr<char>(m_alive), done = std::move(done)](DownloadResult<void> chosen) mutable {
        if (!alive.lock())
            return;
        // A refused folder leaves the page, rows and location as they were.
        if (!chosen) {
            done(std::move(chosen));
            return;
        }
        resetWindow();
        page.set(std::nullopt);
        m_recent.clear();
        m_rows.clear();
        // With no location held, the next lookup replaces the watch even if it brings none, so the
        // former folder's watch cannot linger.
        setLocation(nullptr);
        state.set(State::loading);
        if (m_visible) {
            rebuild(true);
            ++m_generation;
            cancelReader();
            refresh();
        }
        done({});
    });
}

void DownloadFolderBrowser::search(std::string_view text)
{
    // Trimming comes before the comparison, so adding a space after "report" starts no new scan.
    std::string query(platform::trimmedWhiteSpace(text));
    if (query == m_query.peek())
        return;
    // The page is kept, so the earlier results stay on show until the new ones are applied.
    m_query.set(std::move(query));
    resetWindow();
    m_recent.clear();
    ++m_generation;
    cancelReader();
    refresh();
}

void DownloadFolderBrowser::extend(bool older)
{
    // The next window is derived from the page on show, so that page must belong to the current
    // query. m_extending holds back further requests until a page is applied, a scan fails or the
    // window is reset.
    if (!m_visible || m_extending || !currentResults())
        return;
    const auto next = page.peek()->nextWindow(older);
    if (!next)
        return;
    m_window = *next;
    m_extending = true;
    ++m_generation;
    cancelReader();
    refresh();
}

void DownloadFolderBrowser::settled(const DownloadTransferRef& transfer, std::vector<DownloadTransferRef> session)
{
    m_session = std::move(session);
    if (!m_visible)
        return;
    const auto& phase = transfer->phase.peek();
    const auto& location = m_location.peek();
    // A saved transfer gets a row through a folder entry or through m_recent. Holding it here
    // keeps its row visible between the end of the download and the next read.
    if (phase.kind == DownloadPhase::Kind::saved && phase.file && showsTop() && location
        && standardised(phase.file->url.parent_path()) == standardised(location->url())) {
        std::erase_if(m_recent, [&](const DownloadTransferRef& held) { return held->id() == transfer->id(); });
        m_recent.insert(m_recent.begin(), transfer);
        if (m_recent.size() > recentLimit)
            m_recent.resize(recentLimit);
    }
    // A read already running may have missed the new file. Raising the generation stops it from
    // replacing the page and clearing m_recent; refresh then queues another scan behind it.
    ++m_generation;
    rebuild(true);
    refresh();
}

void DownloadFolderBrowser::inserted(std::vector<DownloadTransferRef> session)
{
    m_session = std::move(session);
    if (m_visible)
        rebuild(true);
}

void DownloadFolderBrowser::refresh()
{
    if (!m_visible)
        return;
    // However many requests arrive during a scan, they add up to one more scan, started by finish.
    if (m_scan) {
        m_dirty = true;
        return;
    }
    m_reconciliation.cancel();
    // Cleared before the scan starts, so a change that arrives while it runs marks it dirty again.
    m_dirty = false;
    startScan();
}

void DownloadFolderBrowser::invalidate()
{
    ++m_generation;
    if (m_scan)
        m_scan->cancelled = true;
    m_scan.reset();
    cancelReader();
    m_debounce.cancel();
    m_reconciliation.cancel();
    listen(nullptr);
    m_dirty = false;
}

// The stopped read still reports back and frees the scan slot. Callers raise m_generation as well,
// so an error from the stopped read counts as outdated and does not make the folder unavailable.
void DownloadFolderBrowser::cancelReader()
{
    if (m_readerCancel)
        m_readerCancel->cancel();
    m_readerCancel.reset();
}

void DownloadFolderBrowser::startScan()
{
    auto scan = std::make_shared<Scan>();
    scan->generation = m_generation;
    scan->window = m_window;
    scan->query = m_query.peek();
    m_scan = scan;
    m_files->lookUpForListing(
        [this, alive = std::weak_ptr<char>(m_alive), scan](DownloadResult<DownloadFolderLookup> lookup) mutable {
        if (alive.lock())
            looked(scan, std::move(lookup));
    });
}

void DownloadFolderBrowser::looked(const std::shared_ptr<Scan>& scan, DownloadResult<DownloadFolderLookup> lookup)
{
    if (scan->cancelled)
        return;
    if (!lookup) {
        fail(scan);
        return;
    }
    // A different or first location reaches listen even without a new watch, which drops the one
    // on the old folder.
    if (scan->generation == m_generation) {
        const auto& shown = m_location.peek();
        // A folder that cannot be watched keeps the watch already running on it.
        if (lookup->watch || !shown || shown->url() != lookup->location->url())
            listen(std::move(lookup->watch));
        setLocation(lookup->location);
    }
    // For an outdated scan, fail leaves the page alone and merely finishes, so the waiting request
    // can start without a needless read.
    if (scan->generation != m_generation) {
        fail(scan);
        return;
    }
    scan->location = std::move(lookup->location);
    read(scan);
}

void DownloadFolderBrowser::read(const std::shared_ptr<Scan>& scan)
{
    auto cancel = std::make_shared<platform::CancellationSource>();
    m_readerCancel = cancel;
    // The queue's work uses its own copies and leaves this alone; the browser is touched back on
    // the main queue, after the m_alive check. The main queue is held by reference and must
    // outlive the read.
    m_readQueue->post([this, alive = std::weak_ptr<char>(m_alive), scan, token = cancel->token(), reader = m_reader,
                          &main = m_context.main]() {
        auto page = reader(*scan->location, scan->window, scan->query, token);
        main.post([this, alive, scan, page = std::move(page)]() mutable {
            if (alive.lock())
                apply(scan, std::move(page));
        });
    });
}

void DownloadFolderBrowser::apply(const std::shared_ptr<Scan>& scan, DownloadResult<DownloadFolderPage> read)
{
    if (scan->cancelled)
        return;
    if (!read) {
        fail(scan);
        return;
    }
    if (scan->generation == m_generation) {
        // An empty page from the top means there is nothing to list; an empty page further down
        // means the window has lost its place.
        const bool fromTop = std::holds_alternative<DownloadPageCursor::First>(scan->window.cursor.value);
        if (!read->entries.empty() || fromTop) {
            // Pins the window to where this page really begins, so later rescans read the same
            // stretch again.
            m_window.cursor = read->previous ? DownloadPageCursor {DownloadPageCursor::After {*read->previous}}
                                             : DownloadPageCursor {DownloadPageCursor::First {}};
            m_extending = false;
            const auto& shown = page.peek();
            const bool align = shown && shown->query == read->query;
            page.set(std::move(*read));
            // Any settled download would have made this scan outdated, so the read began after the
            // last one and the page can stand for the held rows.
            m_recent.clear();
            state.set(State::available);
            rebuild(align);
        } else {
            // The window's anchor went: start again from the top, keeping what is shown.
            m_window = topWindow();
            // Makes finish start the scan from the top immediately instead of waiting for the
            // timer.
            m_dirty = true;
        }
    }
    finish(scan);
}

void DownloadFolderBrowser::fail(const std::shared_ptr<Scan>& scan)
{
    if (scan->cancelled)
        return;
    if (scan->generation == m_generation) {
        page.set(std::nullopt);
        m_recent.clear();
        m_rows.clear();
        m_extending = false;
        state.set(State::unavailable);
        rebuild(true);
    }
    finish(scan);
}

void DownloadFolderBrowser::finish(const std::shared_ptr<Scan>& scan)
{
    if (scan->cancelled || m_scan != scan)
        return;
    m_readerCancel.reset();
    m_scan.reset();
    if (m_dirty) {
        refresh();
        return;
    }
    // A rescan follows even without folder events, at a delay that depends on whether the folder
    // could be read.
    const auto delay = state.peek() == State::unavailable ? platform::Duration(unavailableRescanDelay)
                                                          : platform::Duration(rescanDelay);
    m_reconciliation = m_context.timers.after(delay, m_context.main, [this] { refresh(); });
}

void DownloadFolderBrowser::listen(std::unique_ptr<DownloadFolderWatch> watch)
{
    // The connection has no receiver object to end it, so it must be cut by its handle before the
    // watch is replaced.
    QObject::disconnect(m_monitor);
    m_watch = std::move(watch);
    if (!m_watch)
        return;
    const auto events = m_watch->events();
    m_monitor = QObject::connect(events.get(), &DownloadFolderEvents::waiting, [this] { folderChanged(); });
    // Picks up an event that was already waiting before the connection was made.
    if (events->hasWaiting())
        folderChanged();
}

void DownloadFolderBrowser::folderChanged()
{
    if (!m_watch)
        return;
    (void)m_watch->events()->take(); // one event at a time; the debounce absorbs the rest
    // Later events do not push the timer back, so a steady stream of changes still gets a refresh
    // after each delay.
    if (m_debounce.isActive())
        return;
    m_debounce = m_context.timers.after(debounceDelay, m_context.main, [this] {
        m_debounce = {};
        refresh();
    });
}

// Folder entries come first, then the transfers that have no entry. With align set and a page
// present, the new snapshot is also aligned with the list it replaces.
void DownloadFolderBrowser::rebuild(bool align)
{
    const auto& shown = page.peek();
    const bool top = showsTop();
    std::set<DownloadFileIdentity> placed;
    std::vector<DownloadTransferRef> active;
    std::unordered_map<DownloadFileIdentity, DownloadTransferRef> savedByFile;
    for (const auto& transfer : m_session) {
        if (transfer->placingFile)
            placed.insert(*transfer->placingFile);
        const auto& phase = transfer->phase.peek();
        if (phase.kind != DownloadPhase::Kind::saved) {
            if (top)
                active.push_back(transfer);
        } else if (phase.file) {
            // If two transfers saved the same file, the later one in the session wins.
            savedByFile[phase.file->identity] = transfer;
        }
    }

    std::vector<std::pair<DownloadTransferRef, DownloadDate>> ordered;
    decltype(m_rows) rows;
    std::unordered_set<platform::Uuid> folderIds;
    if (shown) {
        for (const auto& entry : shown->entries) {
            if (placed.contains(entry.file.identity))
                continue; // its transfer stands for it
            DownloadTransferRef matching;
            // A file can be listed under several link names. If "a.zip" and "b.zip" share an
            // identity and the transfer is named "a.zip", just that entry takes its id.
            if (const auto found = savedByFile.find(entry.file.identity);
                found != savedByFile.end() && (!entry.linkName || found->second->name.peek() == *entry.linkName))
                matching = found->second;
            const auto key = std::make_pair(entry.file.identity, entry.linkName);
            const auto previous = m_rows.find(key);
            // The transfer's id comes first, then that of the row shown before, so a row keeps its
            // identity across rescans even after its transfer has left the session.
            const platform::Uuid id = matching ? matching->id()
                : previous != m_rows.end()     ? previous->second->id()
                                               : entry.rowID();
            DownloadTransferRef row;
            // The row object is reused while its id, saved file and date are unchanged; any
            // difference makes a new one.
            if (previous != m_rows.end() && previous->second->id() == id
                && previous->second->phase.peek() == DownloadPhase::saved(entry.file)
                && previous->second->started() == entry.date)
                row = previous->second;
            else
                row = DownloadTransfer::listed(id, entry);
            rows[key] = row;
            folderIds.insert(id);
            ordered.emplace_back(std::move(row), entry.date);
        }
    }
    m_rows = std::move(rows);
    for (const auto& transfer : m_recent) {
        // The insert fails for an id the folder already supplied, so a recent download is not
        // listed twice.
        if (folderIds.insert(transfer->id()).second)
            active.push_back(transfer);
    }

    const bool matches = showingMatches();
    // Search results keep the page's order and leave out the active transfers. Otherwise the
    // newest come first, and on equal dates folder entries stay ahead of transfers because the
    // sort is stable.
    if (!matches) {
        for (const auto& transfer : active)
            ordered.emplace_back(transfer, transfer->started());
        std::stable_sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    std::vector<DownloadTransferRef> list;
    list.reserve(ordered.size());
    for (auto& [row, date] : ordered)
        list.push_back(std::move(row));
    std::optional<DownloadDate> preceding;
    if (shown && shown->previous)
        preceding = shown->previous->date;
    DownloadRowSnapshot snapshot(std::move(list), m_context.calendar(), m_context.now(), matches, preceding);
    // Must come before setList, since m_list still holds the former rows here.
    if (align && shown)
        snapshot.alignWindow(m_list.peek(), !shown->previous, shown->hasOlder);
    setList(std::move(snapshot));
}

} // namespace plenix::downloads
