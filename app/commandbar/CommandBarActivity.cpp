/*
 * Maintains three bounded histories: tabs and searches as lists with the newest at the front,
 * visits as a ring of ids. A visit lives in three containers that must change together: the ring
 * gives its age, one map holds its data, and another leads from a document to its latest visit. A
 * commit therefore has to come before a retitle, which finds its visit through that last map.
 */
#include "app/commandbar/CommandBarActivity.h"

#include "platform/TextFolding.h"
#include "platform/UriComponents.h"

#include <algorithm>

namespace plenix::commandbar {

std::size_t CommandBarVisitDocumentHash::operator()(const CommandBarVisit::Document& document) const noexcept
{
    // Both numbers are mixed in after the frame, so pages and generations of one frame hash apart.
    std::size_t hash = std::hash<library::FrameIdentity> {}(document.frame);
    hash = hash * 1000003u ^ std::hash<std::uint64_t> {}(document.page);
    return hash * 1000003u ^ std::hash<std::uint64_t> {}(document.generation);
}

bool CommandBarActivity::focus(const library::FrameIdentity& tab)
{
    if (!tabs.empty() && tabs.front() == tab)
        return false;
    // Removing the tab before inserting it keeps each tab in the list once, so a refocused tab
    // moves instead of taking a second place.
    std::erase(tabs, tab);
    tabs.insert(tabs.begin(), tab);
    // The caller learns which tab fell out by the one that was last before.
    if (tabs.size() > mostTabs)
        tabs.pop_back();
    return true;
}

void CommandBarActivity::forgetTab(const library::FrameIdentity& tab)
{
    std::erase(tabs, tab);
}

std::string CommandBarActivity::searchKey(std::string_view words)
{
    std::string joined;
    for (const std::string_view word : platform::splitAtWhiteSpace(words)) {
        if (!joined.empty())
            joined += ' ';
        joined += word;
    }
    return platform::lowercasedText(joined);
}

void CommandBarActivity::submit(const std::string& words, library::Date at, const platform::Uuid& id)
{
    std::string key = searchKey(words);
    platform::Uuid kept = id;
    if (const auto earlier =
            std::find_if(searches.begin(), searches.end(), [&](const Search& s) { return s.key == key; });
        earlier != searches.end()) {
        // A repeated search keeps its first id while its words and time are replaced: "Red  Fox"
        // after "red fox" shares the key, so one row moves to the front under the old id.
        kept = earlier->id;
        searches.erase(earlier);
    }
    searches.insert(searches.begin(), Search {kept, std::move(key), words, at});
    if (searches.size() > mostSearches)
        searches.pop_back();
}

bool CommandBarActivity::commit(const std::string& address, const CommandBarVisit::Document& document, library::Date at,
    const platform::Uuid& id)
{
    if (!eligible(address))
        return false;
    if (const auto latest = latestVisit.find(document); latest != latestVisit.end()) {
        const auto visit = visits.find(latest->second);
        if (visit != visits.end() && visit->second.address == address)
            return false;
    }
    if (visitSlots.size() == slotCount) {
        // Once full, the ring overwrites its oldest slot. The 257th visit replaces slot 0 and
        // moves `oldest` to 1; after slot 255 it wraps to 0.
        const platform::Uuid victim = visitSlots[oldest];
        if (const auto gone = visits.find(victim); gone != visits.end()) {
            const auto latest = latestVisit.find(gone->second.document);
            // The document may have a newer visit by now; its entry goes only if it still names
            // the evicted one.
            if (latest != latestVisit.end() && latest->second == victim)
                latestVisit.erase(latest);
            visits.erase(gone);
        }
        visitSlots[oldest] = id;
        oldest = (oldest + 1) % slotCount;
    } else {
        visitSlots.push_back(id);
    }
    ++sequence;
    latestVisit[document] = id;
    visits[id] = CommandBarVisit {id, document, address, "", at, sequence};
    return true;
}

bool CommandBarActivity::retitle(const std::string& title, const std::string& address,
    const CommandBarVisit::Document& document)
{
    const auto latest = latestVisit.find(document);
    if (latest == latestVisit.end())
        return false;
    // The address must match too, so a title arriving for another page of the document changes
    // nothing.
    const auto visit = visits.find(latest->second);
    if (visit == visits.end() || visit->second.address != address || visit->second.title == title)
        return false;
    visit->second.title = title;
    return true;
}

bool CommandBarActivity::eligible(std::string_view address)
{
    if (address.size() > longestAddress)
        return false;
    const auto components = platform::UriComponents::parse(address);
    if (!components || !components->scheme)
        return false;
    std::string scheme(*components->schemeText());
    // Only ASCII letters are lowered, independent of the locale, so "HTTPS" passes as "https".
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (scheme != "http" && scheme != "https")
        return false;
    if (!components->host || components->host->length == 0)
        return false;
    // Any user information, even an empty one, names a user.
    return !components->userInfo;
}

} // namespace plenix::commandbar
