#include "app/library/session/PlenixLibrarySession.h"

#include "app/library/navigation/FrameHistory.h"
#include "app/library/navigation/GraphemeClusters.h"
#include "app/library/records/RecordCoding.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "platform/Environment.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <type_traits>

namespace plenix::library {

namespace {

    // Feeds nobody; stands in until the window hands in its command bar.
    class InertCommandBarFeed final : public CommandBarFeed {
    public:
        void update(const FrameRecord&) override { }
        void update(const PlenixRecord&) override { }
        void remove(const Identity<PlenixTag>&) override { }
        void focused(const FrameRecord&, const std::optional<std::string>&) override { }
    };

    // The queue's merge of a new change into the one pending under the same key.
    LibraryChange merged(const Pending* pending, LibraryChange change)
    {
        if (!pending)
            return change;
        if (const auto* earlier = std::get_if<LibraryChange::Navigation>(&pending->change.value)) {
            if (auto* frame = std::get_if<LibraryChange::Frame>(&change.value))
                return LibraryChange::navigation(std::move(frame->record), earlier->history);
            if (auto* later = std::get_if<LibraryChange::Navigation>(&change.value))
                return LibraryChange::navigation(std::move(later->record), merging(earlier->history, later->history));
        }
        if (const auto* earlier = std::get_if<LibraryChange::Favicon>(&pending->change.value)) {
            if (auto* later = std::get_if<LibraryChange::Favicon>(&change.value);
                later && !std::holds_alternative<BookmarkIconUpdate::Distinct>(later->bookmark.value)) {
                later->bookmark = earlier->bookmark;
                later->owner.reset();
            }
        }
        return change;
    }

    // A page title can be longer than a stored record may be: the name keeps as many whole
    // characters as let the record fit.
    void fitName(FrameRecord& record)
    {
        const auto fits = [&record](std::string_view name) {
            auto candidate = record;
            candidate.name = std::string(name);
            const auto encoded = encodeRecord(candidate);
            return encoded && encoded->size() <= LibraryStore::maximumPayloadBytes;
        };
        if (fits(record.name) || !fits({}))
            return;
        std::size_t kept = 0;
        std::size_t dropped = graphemeCount(record.name);
        while (dropped - kept > 1) {
            const auto middle = kept + (dropped - kept) / 2;
            (fits(graphemePrefix(record.name, middle)) ? kept : dropped) = middle;
        }
        record.name = std::string(graphemePrefix(record.name, kept));
    }

    void fitFrameName(LibraryChange& change)
    {
        if (auto* frame = std::get_if<LibraryChange::Frame>(&change.value))
            fitName(frame->record);
        else if (auto* navigation = std::get_if<LibraryChange::Navigation>(&change.value))
            fitName(navigation->record);
        else if (auto* connected = std::get_if<LibraryChange::ConnectedFrame>(&change.value))
            fitName(connected->record);
    }

} // namespace

std::shared_ptr<PlenixLibrarySession> PlenixLibrarySession::create(PlenixLibrarySessionParameters parameters)
{
    auto* tabs = parameters.tabs;
    std::shared_ptr<PlenixLibrarySession> session(new PlenixLibrarySession(std::move(parameters)));
    if (tabs)
        tabs->setLibrary(session);
    return session;
}

PlenixLibrarySession::PlenixLibrarySession(PlenixLibrarySessionParameters parameters)
    : m_bridge(parameters.bridge)
    , m_root(std::move(parameters.root))
    , m_mediaPresentationAvailable(parameters.mediaPresentationAvailable)
    , m_tabs(parameters.tabs)
    , m_bookmarksDock(parameters.bookmarks)
    , m_tabFixtures(parameters.fixtures)
    , m_windows(m_root ? parameters.windows : nullptr)
    , m_startsNewPlenix(parameters.startsNewPlenix)
    , m_now(parameters.now ? std::move(parameters.now) : [] { return std::chrono::steady_clock::now(); })
    , m_emojiCatalogue(std::move(parameters.emojiCatalogue))
    , m_commandSearchMode(m_root ? CommandBarFeedMode::full : CommandBarFeedMode::switcherOnly)
    , m_makeSubmission(std::move(parameters.makeSubmission))
    , m_normalizeAddress(std::move(parameters.normalizeAddress))
    , m_searchEndpoint(std::move(parameters.searchEndpoint))
{
    // Branch save timing is a test switch: both variables must be exactly "1".
    m_environment = parameters.environment
        ? parameters.environment
        : [](std::string_view name) { return platform::environmentValue(name); };
    const auto& environment = m_environment;
    m_measureBranchSaves = environment("PLENIX_TEST_MODE") == "1" && environment("PLENIX_TIDY_MEASURE") == "1";

    if (m_windows) {
        m_unread = &m_windows->unread();
    } else {
        m_ownUnread = std::make_unique<UnreadTabs>();
        m_unread = m_ownUnread.get();
    }
    if (parameters.makeCommandSearch)
        m_commandSearch = parameters.makeCommandSearch(m_commandSearchMode, *m_unread);
    if (!m_commandSearch)
        m_commandSearch = std::make_unique<InertCommandBarFeed>();
}

PlenixLibrarySession::~PlenixLibrarySession() = default;

SaveKey PlenixLibrarySession::recordKey(const Uuid& id) const
{
    const auto epoch = recordEpoch.find(id);
    return SaveKey::record(id, epoch == recordEpoch.end() ? 0 : epoch->second);
}

void PlenixLibrarySession::enqueue(LibraryChange change, const SaveKey& key)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (isPrivate())
        return;
    if (const auto* plenix = std::get_if<LibraryChange::Plenix>(&change.value))
        publishPlenix(plenix->record);

    fitFrameName(change);
    // Queued again: a change kept aside merges into the newer one, which gets its own
    // attempt at saving, timed from now.
    std::optional<Pending> keptAside;
    if (const auto aside = setAside.find(key); aside != setAside.end()) {
        keptAside = std::move(aside->second.pending);
        setAside.erase(aside);
    }
    const auto existing = dirty.find(key);
    const Pending* pending = existing != dirty.end() ? &existing->second : keptAside ? &*keptAside : nullptr;
    auto stored = merged(pending, std::move(change));
    const auto instant = now();
    if (submittedIDs.contains(key) && !firstPostSubmission.contains(key))
        firstPostSubmission.emplace(key, instant);
    ++sequence;
    saveOrder.try_emplace(key, sequence);
    const auto queuedAt = existing != dirty.end() ? existing->second.queuedAt : instant;
    dirty.insert_or_assign(key, Pending {sequence, std::move(stored), queuedAt});

    status.set(std::string(dirty.size() > maximumPendingKeys ? sessionStatus::backlog : sessionStatus::saving));
}

void PlenixLibrarySession::updateSaveAge()
{
    if (dirty.empty()) {
        saveDelayed.set(false);
        return;
    }
    const auto oldest = std::min_element(dirty.begin(), dirty.end(), [](const auto& left, const auto& right) {
        return left.second.queuedAt < right.second.queuedAt;
    })->second.queuedAt;
    saveDelayed.set(now() - oldest > maximumSaveAge);
    if (saveDelayed.peek() && !persistenceError.peek())
        status.set(std::string(sessionStatus::delayed));
}

bool PlenixLibrarySession::canEdit() const
{
    // In this order, stopping at the first that fails, so only what was read is observed.
    return ready.get() && !loading.get() && !creating.get() && !temporaryPlenix.get() && !saveDelayed.get()
        && records.size() < maximumFrameRecords && dirty.size() <= maximumPendingKeys && !deletingPlenix.get();
}

void PlenixLibrarySession::refuseImageDrop(std::string message) { operationError.set(std::move(message)); }

std::string PlenixLibrarySession::skippedRecordSentence(std::string_view table, std::size_t count)
{
    const std::string_view noun = table == "bookmarks" ? "bookmark" : table == "frames" ? "frame" : "plenix";
    const std::string_view plural = table == "bookmarks" ? "bookmarks" : table == "frames" ? "frames" : "plenixes";
    if (count == 1)
        return "A saved " + std::string(noun)
            + " could not be read and is not shown. Its original data has been preserved.";
    return std::to_string(count) + " saved " + std::string(plural)
        + " could not be read and are not shown. Their original data has been preserved.";
}

namespace {

    // The rows a notice names: by the name their payload still holds, else by their id;
    // bookmarks are told by count only, as their position means nothing to the user.
    std::string skippedNames(const std::vector<std::string>& names)
    {
        std::string text;
        for (const auto& name : names)
            text += (text.empty() ? " Not shown: \u201C" : ", \u201C") + name + "\u201D";
        return text.empty() ? text : text + ".";
    }

    LibraryNotice skippedNotice(std::string_view table, const std::vector<std::string>& names, std::size_t count)
    {
        return LibraryNotice {"skipped." + std::string(table),
            PlenixLibrarySession::skippedRecordSentence(table, count) + skippedNames(names)};
    }

    void replaceNotice(std::vector<LibraryNotice>& notices, LibraryNotice notice)
    {
        // A later report of the same kind replaces the earlier notice.
        std::erase_if(notices, [&](const LibraryNotice& held) { return held.id == notice.id; });
        notices.push_back(std::move(notice));
    }

} // namespace

void PlenixLibrarySession::reportSkippedRecords(const std::vector<SkippedRecord>& skipped)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (skipped.empty())
        return;
    auto updated = notices.peek();
    for (const std::string_view table : {"plenixes", "bookmarks"}) {
        std::vector<std::string> names;
        std::size_t count = 0;
        for (const auto& row : skipped) {
            if (row.table != table)
                continue;
            ++count;
            if (table == "plenixes")
                names.push_back(row.name.empty() ? row.key : row.name);
        }
        if (count != 0)
            replaceNotice(updated, skippedNotice(table, names, count));
    }
    notices.set(std::move(updated));
}

void PlenixLibrarySession::reportSkippedFrames(const Identity<PlenixTag>& plenix, std::vector<SkippedRecord> skipped)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (skipped.empty()) {
        if (skippedFrames.erase(plenix) == 0)
            return;
    } else {
        skippedFrames.insert_or_assign(plenix, std::move(skipped));
    }
    std::vector<std::string> names;
    for (const auto& [holder, rows] : skippedFrames) {
        const auto index = catalogIndex(holder);
        const auto where = index ? m_plenixes.peek()[*index].name : holder.text();
        for (const auto& row : rows)
            names.push_back((row.name.empty() ? row.key : row.name) + "\u201D in \u201C" + where);
    }
    auto updated = notices.peek();
    if (names.empty())
        std::erase_if(updated, [](const LibraryNotice& held) { return held.id == "skipped.frames"; });
    else
        replaceNotice(updated, skippedNotice("frames", names, names.size()));
    notices.set(std::move(updated));
}

void PlenixLibrarySession::retire()
{
    PLENIX_ASSERT_MAIN_THREAD();
    retired.set(true);
    ready.set(false);
    if (m_windows)
        m_windows->detach(*this);
}

std::optional<FrameTarget> PlenixLibrarySession::activeTarget(
    const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix) const
{
    const auto target = frameTargets.find(frame);
    if (target == frameTargets.end())
        return std::nullopt;
    const auto record = records.find(target->second);
    if (record == records.end() || record->second.plenix != plenix || record->second.archivedAt
        || pendingArchives.contains(target->second))
        return std::nullopt;
    return target->second;
}

std::optional<Identity<FrameTag>> PlenixLibrarySession::ownerOfOpen(
    const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix) const
{
    const auto& roots = tidyRoots.get();
    if (roots.empty())
        return std::nullopt;
    const auto originOf = [this](const Identity<FrameTag>& child) -> std::optional<Identity<FrameTag>> {
        const auto connector = connectors.find(child);
        if (connector == connectors.end())
            return std::nullopt;
        return connector->second.origin;
    };
    std::set<Identity<FrameTag>> visited {frame};
    auto current = originOf(frame);
    while (current) {
        if (!visited.insert(*current).second)
            return std::nullopt; // the connectors form a cycle
        if (!activeTarget(*current, plenix))
            return std::nullopt;
        if (roots.contains(*current))
            return current;
        current = originOf(*current);
    }
    return std::nullopt;
}

} // namespace plenix::library
