/*
 * Turns entries into folded search texts and ranks them against a typed query. Construction does
 * the folding once per entry; a search then folds only the query, scores each entry by its best
 * field, keeps a bounded number of candidates and deals them out into sections by group. Blank
 * text and refused addresses return before any scoring. Ranking and display order are separate:
 * sections follow the group order, while the preferred row points at the best match wherever it
 * stands.
 */
#include "app/commandbar/CommandBarCatalog.h"

#include "app/commandbar/FuzzyMatch.h"
#include "app/commandbar/WebAddress.h"

#include <algorithm>
#include <unordered_set>

namespace plenix::commandbar {

namespace {

constexpr std::size_t inlineEntryLimit = 32;
constexpr std::size_t inlineCharacterLimit = 8192;
// Both limits lead to at most 32 rows: 31 ranked and the web search, or the direct address, 30
// ranked and the web search.
constexpr std::size_t rankedRows = 31;
constexpr std::size_t rankedRowsBesideDirect = 30;

// Points into the catalog's lists, so it must not outlive the search that made it. `order` is the
// entry's position across all three lists, counted through.
struct Candidate {
    const CommandBarCatalog::Entry* entry;
    FuzzyMatch::Score score;
    std::size_t order;
};

std::optional<FuzzyMatch::Score> bestScore(const CommandBarCatalog::Entry& entry, const platform::Characters& query)
{
    std::optional<FuzzyMatch::Score> best;
    for (const platform::Characters& field : entry.fields) {
        // Fields shorter than the query cannot match, so they are not walked.
        if (field.size() < query.size())
            continue;
        const auto score = FuzzyMatch::score(field, query);
        // Only a strictly better score replaces the best, so the earlier field stands on a tie.
        if (score && (!best || *score > *best))
            best = score;
    }
    return best;
}

// Null means the row is not a placement; a pointer to an empty optional means the placement has no
// archive date. Callers have to check both levels.
const std::optional<library::Date>* archivedAt(const CommandBarCatalog::Entry& entry)
{
    const auto* placement = std::get_if<CommandBarResult::Placement>(&entry.row.value);
    return placement ? &placement->frame.archivedAt : nullptr;
}

// Better scores first; equal scores: archived frames newest first, then catalog order
// within a group, then the section order.
bool before(const Candidate& a, const Candidate& b)
{
    if (a.score != b.score)
        return a.score > b.score;
    const auto group = a.entry->group;
    if (group == CommandBarCatalog::Group::archives && b.entry->group == group) {
        const auto* archivedA = archivedAt(*a.entry);
        const auto* archivedB = archivedAt(*b.entry);
        if (archivedA && archivedB && *archivedA && *archivedB && **archivedA != **archivedB)
            return **archivedA > **archivedB;
    }
    if (group == b.entry->group)
        return a.order < b.order;
    return static_cast<int>(group) < static_cast<int>(b.entry->group);
}

CommandBarResult google(std::string_view query, bool sole)
{
    return {CommandBarResult::Google {std::string(query), sole}};
}

} // namespace

std::optional<CommandBarCatalog::Group> CommandBarCatalog::group(int rawValue)
{
    // Accepts 0 to 6; -1 and 7 give none, so the cast below yields only declared groups.
    if (rawValue < 0 || rawValue >= static_cast<int>(allGroups.size()))
        return std::nullopt;
    return static_cast<Group>(rawValue);
}

std::string_view CommandBarCatalog::title(Group group)
{
    switch (group) {
    case Group::plenixes:
        return "Plenixes";
    case Group::tabs:
        return "Open tabs";
    case Group::frames:
        return "Open frames";
    case Group::bookmarks:
        return "Bookmarks";
    case Group::history:
        return "History";
    case Group::archives:
        return "Archived frames";
    case Group::actions:
        return "Actions";
    }
    return "";
}

CommandBarCatalog::Entry::Entry(CommandBarResult row_, Group group_, const std::vector<std::string>& aliases)
    : row(std::move(row_))
    , group(group_)
{
    std::vector<std::string> texts;
    texts.push_back(row.title());
    texts.insert(texts.end(), aliases.begin(), aliases.end());
    if (const auto page = row.page()) {
        texts.push_back(page->host());
        texts.push_back(page->address);
        // An address that is already in normal form yields the same text again, which the loop
        // below drops.
        if (auto normal = WebAddress::normalized(page->address))
            texts.push_back(std::move(*normal));
    }
    // Repeats are judged by canonical equivalence, before folding: two texts that only fold
    // alike are both kept.
    std::vector<std::string> seen;
    for (const std::string& text : texts) {
        if (text.empty())
            continue;
        std::string composed = platform::composedText(text);
        // Compares composed forms, so an accented letter matches its spelling as letter plus
        // combining mark. A linear search is enough for the few texts of one entry.
        if (std::find(seen.begin(), seen.end(), composed) != seen.end())
            continue;
        seen.push_back(std::move(composed));
        fields.push_back(platform::folded(text));
    }
}

const CommandBarCatalog::Entry& CommandBarCatalog::Entry::changeTheme()
{
    // A local static is built on the first call, which the language makes safe across threads, and
    // the returned reference stays valid afterwards.
    static const Entry entry({CommandBarResult::ChangeTheme {}}, Group::actions,
        {"appearance", "change colors", "theme settings"});
    return entry;
}

const CommandBarCatalog::Entry& CommandBarCatalog::Entry::sendFeedback()
{
    static const Entry entry({CommandBarResult::SendFeedback {}}, Group::actions,
        {"feedback", "share feedback", "report a bug", "feature request"});
    return entry;
}

CommandBarCatalog::CommandBarCatalog(const std::vector<Entry>& entries)
{
    std::unordered_set<CommandBarResult::ID> identities;
    std::size_t characters = 0;
    for (const Entry& entry : entries) {
        // A repeated identity is skipped before its fields are counted, so duplicates do not use
        // up the inline limits.
        if (!identities.insert(entry.row.id()).second)
            continue;
        placements.push_back(entry);
        for (const platform::Characters& field : entry.fields)
            characters += field.size();
    }
    // Both limits are inclusive and both must hold: 32 entries with 8192 characters qualify, 33
    // short entries do not.
    allowsInlineSearch = placements.size() <= inlineEntryLimit && characters <= inlineCharacterLimit;
}

CommandBarCatalog::CommandBarCatalog(EntryList placements_, EntryList shortcuts_, EntryList history_,
    std::optional<CommandBarResultList> liveRecents_, bool allowsInlineSearch_)
    : placements(std::move(placements_))
    , shortcuts(std::move(shortcuts_))
    , history(std::move(history_))
    , liveRecents(std::move(liveRecents_))
    , allowsInlineSearch(allowsInlineSearch_)
{
}

CommandBarResultList CommandBarCatalog::results(std::string_view query, const CommandBarResultList& recents) const
{
    using Section = CommandBarResultList::Section;
    const std::string_view trimmed = platform::trimmedWhiteSpace(query);
    if (trimmed.empty())
        return liveRecents ? *liveRecents : recents;

    std::optional<CommandBarResult> direct;
    const CommandBarDestination destination(trimmed);
    if (const auto* refused = std::get_if<CommandBarDestination::Invalid>(&destination.value()))
        return CommandBarResultList(CommandBarResultList::Layout::unavailable(std::string(describe(refused->refusal))),
            {}, std::nullopt);
    // The row keeps the text as typed, blanks included, while the address comes from the trimmed
    // text.
    if (const auto* address = std::get_if<CommandBarDestination::Address>(&destination.value()))
        direct = CommandBarResult {CommandBarResult::Direct {std::string(query), address->address}};

    // The query goes through the same folding as the entry fields; without it the two would not be
    // comparable.
    const platform::Characters characters = platform::folded(trimmed);
    std::vector<Candidate> candidates;
    std::size_t order = 0;
    for (const auto* list : {&placements, &shortcuts, &history}) {
        for (const Entry& entry : *list) {
            if (const auto score = bestScore(entry, characters))
                candidates.push_back({&entry, *score, order});
            // Counts entries that did not match as well, so the number is a catalog position: with
            // 3 placements and 2 shortcuts, the first history entry gets 5.
            ++order;
        }
    }

    // With nothing to rank and no address, the web search is the sole row and no row is preferred.
    if (candidates.empty() && !direct)
        return CommandBarResultList(CommandBarResultList::Layout::single(), {Section {"", {google(query, true)}}},
            std::nullopt);

    const std::size_t kept = std::min(candidates.size(), direct ? rankedRowsBesideDirect : rankedRows);
    // Only the kept front part needs sorting; the rest is cut off next. The limit applies across
    // all groups, so a strong group can crowd out a weak one.
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(),
        before);
    candidates.resize(kept);

    std::vector<Section> sections;
    if (direct)
        sections.push_back({"", {*direct}});
    for (const Group group : allGroups) {
        Section section {std::string(title(group)), {}};
        // Candidates are already in rank order, so picking them out by group leaves each section
        // sorted.
        for (const Candidate& candidate : candidates) {
            if (candidate.entry->group == group)
                section.rows.push_back(candidate.entry->row);
        }
        // Actions is the last group, which makes the web search the last row of the list.
        if (group == Group::actions)
            section.rows.push_back(google(query, false));
        // Groups without matches are added too, with a title and no rows.
        sections.push_back(std::move(section));
    }
    // A direct address wins over any match. Otherwise the best candidate is preferred, even if it
    // is a bookmark shown below weaker tab matches.
    std::optional<CommandBarResult::ID> preferred;
    if (direct)
        preferred = direct->id();
    else if (!candidates.empty())
        preferred = candidates.front().entry->row.id();
    return CommandBarResultList(CommandBarResultList::Layout::split(), std::move(sections), std::move(preferred));
}

} // namespace plenix::commandbar
