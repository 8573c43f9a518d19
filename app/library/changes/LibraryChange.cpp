/*
 * Judges a library change by its payload alone, without reading stored rows, and names its kind
 * for the log. payloadRefusal visits the variant inside the change and returns the refusal for the
 * first broken rule, or nullopt when the payload is acceptable. Bookmark lists and frame histories
 * have checks of their own, the latter shared by navigation and connected frames. The hash of
 * FrameConnector is defined here too.
 */
#include "app/library/changes/LibraryChange.h"

#include <array>
#include <unordered_set>

namespace plenix::library {

namespace {

// Joins several lambdas into one callable for std::visit. The using declaration brings their call
// operators into one overload set; without it, a call would be ambiguous between the bases.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// True when the history is within both limits and its entries belong to the record's frame.
// Removals are bare identities, so only their number can be checked here. An empty history passes.
bool concernsFrame(const HistoryDelta& history, const FrameRecord& record)
{
    if (history.entries.size() > HistoryDelta::maximumEntries || history.removed.size() > HistoryDelta::maximumRemovals)
        return false;
    for (const auto& entry : history.entries) {
        if (entry.frame != record.id)
            return false;
    }
    return true;
}

} // namespace

std::string_view caseName(const LibraryChange& change)
{
    // Stored nowhere, but logged: keep the names of the cases.
    static constexpr std::array<std::string_view, std::variant_size_v<LibraryChange::Value>> names {"bookmarks",
        "branchPositions", "favicon", "plenix", "frame", "theme", "navigation", "connectedFrame", "removeFrame",
        "removePlenix"};
    // The variant's index picks the name, so the array must follow the order of the alternatives.
    // Reordering them would mislabel the log, and an added one without a name would log as empty
    // text.
    return names[change.value.index()];
}

bool acceptsBookmarkList(const std::vector<SavedBookmark>& bookmarks)
{
    if (bookmarks.size() > maximumSavedBookmarks)
        return false;
    std::unordered_set<Uuid> ids;
    std::unordered_set<std::string> addresses;
    for (const auto& bookmark : bookmarks) {
        // insert reports false for a value already present, so a repeated id or a repeated address
        // refuses the whole list. Addresses are compared as exact text.
        if (!ids.insert(bookmark.id).second || !addresses.insert(bookmark.address).second)
            return false;
        if (!SavedBookmark::accepts(bookmark.address))
            return false;
    }
    return true;
}

std::optional<LibraryFailure> payloadRefusal(const LibraryChange& change)
{
    // A lambda for a specific case wins over the generic one at the end. A new alternative without
    // its own lambda therefore compiles and is accepted unchecked.
    return std::visit(Overloaded {
                          [](const LibraryChange::Bookmarks& value) -> std::optional<LibraryFailure> {
                              if (!acceptsBookmarkList(value.bookmarks))
                                  return LibraryFailure(LibraryRefusal::invalidBookmarks);
                              return std::nullopt;
                          },
                          [](const LibraryChange::BranchPositions& value) -> std::optional<LibraryFailure> {
                              // Both bounds are themselves allowed.
                              if (value.positions.size() < minimumBranchPositions
                                  || value.positions.size() > maximumBranchPositions)
                                  return LibraryFailure(LibraryRefusal::invalidBranchPlacement);
                              return std::nullopt;
                          },
                          [](const LibraryChange::Theme& value) -> std::optional<LibraryFailure> {
                              if (!value.preference.isSupported())
                                  return LibraryFailure(LibraryRefusal::unsupportedTheme);
                              return std::nullopt;
                          },
                          [](const LibraryChange::Navigation& value) -> std::optional<LibraryFailure> {
                              if (!concernsFrame(value.history, value.record))
                                  return LibraryFailure(LibraryRefusal::invalidHistory);
                              return std::nullopt;
                          },
                          [](const LibraryChange::ConnectedFrame& value) -> std::optional<LibraryFailure> {
                              const auto& connector = value.connector;
                              // The edge must end at the frame being saved, within the same
                              // plenix. Opening orders start at 1, so 0 is refused. The origin is
                              // not compared here.
                              if (connector.child != value.record.id || connector.plenix != value.record.plenix
                                  || connector.openingOrder < 1)
                                  return LibraryFailure(LibraryRefusal::foreignConnector);
                              // History is optional for a connected frame; when absent, there is
                              // nothing to check.
                              if (value.history && !concernsFrame(*value.history, value.record))
                                  return LibraryFailure(LibraryRefusal::invalidHistory);
                              return std::nullopt;
                          },
                          // A favicon without a matching frame or bookmark is dropped by the store, not
                          // refused; plenix, frame and removal payloads have no rule of their own.
                          [](const auto&) -> std::optional<LibraryFailure> { return std::nullopt; },
                      },
        change.value);
}

} // namespace plenix::library

std::size_t std::hash<plenix::library::FrameConnector>::operator()(
    const plenix::library::FrameConnector& connector) const noexcept
{
    // Combined in field order, as the equality compares them.
    std::size_t seed = 0;
    // The running seed feeds into each step, so order matters: swapping origin and child normally
    // gives a different hash.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<plenix::library::Identity<plenix::library::PlenixTag>> {}(connector.plenix));
    mix(std::hash<plenix::library::Identity<plenix::library::FrameTag>> {}(connector.origin));
    mix(std::hash<plenix::library::Identity<plenix::library::FrameTag>> {}(connector.child));
    mix(std::hash<std::int64_t> {}(connector.openingOrder));
    return seed;
}
