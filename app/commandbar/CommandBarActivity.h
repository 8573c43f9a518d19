#pragma once

// A window's short-term memory of its pages and its command bar: committed visits in a ring of
// 256 slots, the 32 most recently focused tabs and the 32 most recent searches. Held in memory
// only; the owner supplies times and identities and hands copies to the live index.

#include "app/commandbar/CommandBarValues.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plenix::commandbar {

struct CommandBarVisitDocumentHash {
    std::size_t operator()(const CommandBarVisit::Document& document) const noexcept;
};

class CommandBarActivity {
public:
    static constexpr std::size_t slotCount = 256;
    static constexpr std::size_t mostTabs = 32;
    static constexpr std::size_t mostSearches = 32;
    static constexpr std::size_t longestAddress = 16384;

    struct Search {
        platform::Uuid id;
        std::string key; // the words with white space collapsed, in lower case
        std::string words;
        library::Date time;
        friend bool operator==(const Search&, const Search&) = default;
    };

    // Puts the tab first; false when it was first already.
    [[nodiscard]] bool focus(const library::FrameIdentity& tab);
    void forgetTab(const library::FrameIdentity& tab);
    void submit(const std::string& words, library::Date at, const platform::Uuid& id);
    // Records a committed visit; false for an address that is not recorded or a repeat of the
    // document's latest visit.
    [[nodiscard]] bool commit(const std::string& address, const CommandBarVisit::Document& document, library::Date at,
        const platform::Uuid& id);
    // Titles the document's latest visit when it is of `address`; true when the title changed.
    [[nodiscard]] bool retitle(const std::string& title, const std::string& address,
        const CommandBarVisit::Document& document);

    // Whether an address may be recorded as a visit: an http or https address with a host,
    // without user or password, of at most 16,384 bytes.
    [[nodiscard]] static bool eligible(std::string_view address);

    // The key a search is known by: its words split at white space, joined by one blank, in
    // lower case.
    static std::string searchKey(std::string_view words);

    std::unordered_map<platform::Uuid, CommandBarVisit> visits;
    std::unordered_map<CommandBarVisit::Document, platform::Uuid, CommandBarVisitDocumentHash> latestVisit;
    // The ring of visit ids (not "slots": Qt defines that word as a macro).
    std::vector<platform::Uuid> visitSlots;
    std::size_t oldest = 0;
    std::vector<library::FrameIdentity> tabs;
    std::vector<Search> searches;
    std::uint64_t sequence = 0;
};

} // namespace plenix::commandbar
