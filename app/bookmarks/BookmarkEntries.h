#pragma once

// The values of the bookmarks dock and the pure rules over them: one entry and its identifier,
// the sample sets of test mode, the outcome of an addition with the sentence shown for it, the
// index arithmetic of moves and the rule by which the tab rail hides bookmarked tabs. Texts
// compare by canonical equivalence: no case folding, trimming or address normalisation.

#include "app/bookmarks/SavedFrameArtwork.h"
#include "app/library/records/BookmarkFixture.h"
#include "app/library/records/SavedBookmark.h"
#include "app/library/session/FrameTabEntry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plenix::bookmarks {

struct BookmarkFixture {
    // A bookmark's UUID in upper-case text, or a sample entry's short word.
    struct ID {
        std::string rawValue;
        friend bool operator==(const ID&, const ID&) = default;
    };

    ID id;
    std::string title;
    std::string savedURL;
    library::FrameNavigationArtworkKind artwork;
    // Shared by every copy of the entry; entries holding distinct holders are unequal.
    std::shared_ptr<SavedFrameArtwork> pageArtwork;

    // The record written to the library; none for a sample entry, whose id is no UUID.
    [[nodiscard]] std::optional<library::SavedBookmark> savedForm() const;
    // The entry as the library session and the command bar read it.
    [[nodiscard]] library::BookmarkFixture plain() const { return {id.rawValue, title, savedURL}; }

    // Three sample sites; and those followed by seven topic pages of them.
    static const std::vector<BookmarkFixture>& examples();
    static const std::vector<BookmarkFixture>& overflow();

    friend bool operator==(const BookmarkFixture& a, const BookmarkFixture& b);
};

// Which sample entries a regular window's dock starts with in test mode.
enum class BookmarkFixtureSet { compact, single, empty, overflow };
// Exactly "compact", "single", "empty" or "overflow"; nothing for any other text.
[[nodiscard]] std::optional<BookmarkFixtureSet> bookmarkFixtureSet(std::string_view rawValue);
[[nodiscard]] std::vector<BookmarkFixture> entries(BookmarkFixtureSet set);

struct BookmarkAddition {
    struct Added {
        BookmarkFixture entry;
    };
    struct Duplicate {
        BookmarkFixture entry;
    };
    struct Full {
        int limit = 0;
    };
    struct Unavailable { };
    std::variant<Added, Duplicate, Full, Unavailable> value {Unavailable {}};

    // The sentence the window's feedback island shows for it.
    [[nodiscard]] std::string message() const;
};

enum class BookmarkMoveDirection { earlier, later };
[[nodiscard]] std::string_view rawValue(BookmarkMoveDirection direction);

namespace BookmarkOrdering {
// The entries with the first one of `id` at `index`; unchanged for an index outside the
// list or an id it does not hold. Indices are never clamped.
[[nodiscard]] std::vector<BookmarkFixture> moving(const std::vector<BookmarkFixture>& entries,
    const BookmarkFixture::ID& id, std::ptrdiff_t index);
// Where a one-place move of `id` goes; none at the ends or for an unknown id.
[[nodiscard]] std::optional<std::size_t> destination(BookmarkMoveDirection direction, const BookmarkFixture::ID& id,
    const std::vector<BookmarkFixture>& entries);
// The entry that takes the place of one removed from `index`: the one now there, else the
// last; none when nothing is left.
[[nodiscard]] std::optional<BookmarkFixture::ID> neighbourAfterRemoval(const std::vector<BookmarkFixture>& left,
    std::size_t index);
} // namespace BookmarkOrdering

namespace BookmarkTabVisibility {
// The tabs the rail lists: all but those whose address a bookmark holds, unless the tab is
// the retained one or `keep` answers true for it (asked only for tabs otherwise left out).
[[nodiscard]] std::vector<library::FrameNavigationFixture>
entries(const std::vector<library::FrameNavigationFixture>& tabs, const std::vector<BookmarkFixture>& bookmarks,
    const std::optional<library::FrameNavigationFixture::ID>& retain,
    const std::function<bool(const library::FrameNavigationFixture&)>& keep);
} // namespace BookmarkTabVisibility

} // namespace plenix::bookmarks
