/*
 * Checks how a list of bookmarks reacts to adding, moving, removing and loading, and which hooks
 * each change sets off. A test builds a Dock, feeds its session tabs or saved bookmarks, then
 * compares entries() with the recorded calls and saved lists. User edits run through
 * entriesChanged and, when the saved order may differ, saveMembership; a membership loaded from
 * outside runs through entriesChanged alone. Ids and addresses together decide whether an entry is
 * already known, so most cases vary one of the two and hold the other.
 */
#include "app/bookmarks/BookmarksDockSession.h"

#include <gtest/gtest.h>

namespace plenix::bookmarks {
namespace {

// Each tab gets the same id "tab" but a new frame identity, so a refusal as a duplicate can only
// come from the address. A nullopt address stands for a tab that has nothing to bookmark.
library::FrameNavigationFixture tab(std::optional<std::string> address, const char* title = "A tab")
{
    return {{"tab"}, title, title, std::nullopt, library::FrameIdentity {}, {}, std::move(address)};
}

std::string address(int n)
{
    return "https://site" + std::to_string(n) + ".example/";
}

// Keeps the list's order, so comparing two results checks the sequence as well as the members.
std::vector<std::string> idsOf(const std::vector<BookmarkFixture>& list)
{
    std::vector<std::string> ids;
    for (const auto& item : list)
        ids.push_back(item.id.rawValue);
    return ids;
}

// A dock whose hooks note their calls in order.
struct Dock {
    // The hooks are set after the session is built, so nothing its constructor does is recorded.
    // They capture this, so a Dock must stay where it was made: a copy's hooks would still write
    // into the first one.
    explicit Dock(BookmarkFixtureSet set = BookmarkFixtureSet::empty, int capacity = 10)
        : session(set, capacity)
    {
        session.entriesChanged = [this](const auto&) { calls.push_back("entriesChanged"); };
        // Keeps each saved list besides the call's name, so a test can check both how often a save
        // happened and what it held.
        session.saveMembership = [this](const std::vector<library::SavedBookmark>& list) {
            calls.push_back("saveMembership");
            saved.push_back(list);
        };
        session.didAdmit = [this](const auto&) { calls.push_back("didAdmit"); };
    }
    // Adds a tab that is expected to fit. A gtest ASSERT cannot be used in a function that returns
    // a value, so a refusal is reported with its message and an empty entry lets the test run on.
    BookmarkFixture added(int n)
    {
        const auto outcome = session.add(tab(address(n)), library::Uuid::random(), std::nullopt, nullptr);
        const auto* entry = std::get_if<BookmarkAddition::Added>(&outcome.value);
        EXPECT_NE(entry, nullptr) << outcome.message();
        return entry ? entry->entry : BookmarkFixture {};
    }
    BookmarksDockSession session;
    std::vector<std::string> calls;
    std::vector<std::vector<library::SavedBookmark>> saved;
};

TEST(BookmarksDockSession, AddingRefusesDuplicatesBeforeFullnessAndBadAddressesWithoutHooks)
{
    Dock dock;
    // Ten additions fill the default capacity exactly; the two refusals below depend on that.
    for (int n = 0; n < 10; ++n)
        dock.added(n);
    // Both reasons to refuse apply here, since address 3 is held and the list is full. Getting
    // Duplicate, with the held entry inside, shows that the duplicate check comes first.
    const auto duplicate = dock.session.add(tab(address(3)), library::Uuid::random(), std::nullopt, nullptr);
    ASSERT_TRUE(std::holds_alternative<BookmarkAddition::Duplicate>(duplicate.value));
    EXPECT_EQ(std::get<BookmarkAddition::Duplicate>(duplicate.value).entry.savedURL, address(3));
    // Address 11 is new, so only the full list can refuse it.
    const auto full = dock.session.add(tab(address(11)), library::Uuid::random(), std::nullopt, nullptr);
    EXPECT_EQ(full.message(), "Bookmarks are full (10)");
    EXPECT_EQ(dock.session.entries().size(), 10u);

    // A negative capacity counts as 0: the first addition is already refused, and the message
    // gives the corrected limit instead of -3.
    Dock none(BookmarkFixtureSet::empty, -3);
    EXPECT_EQ(none.session.limit(), 0);
    EXPECT_EQ(none.session.add(tab(address(1)), library::Uuid::random(), std::nullopt, nullptr).message(),
        "Bookmarks are full (0)");

    Dock refusing;
    // One row for each way to fail: no address, a scheme other than web, no host, too long (21 +
    // 16385 = 16406 characters), and a NUL inside. The last string needs its length, 21 + 3 = 24,
    // because without it the text would end at the NUL and become an ordinary address.
    const std::vector<std::optional<std::string>> refused {std::nullopt, "ftp://site.example/", "https:///path",
        "https://site.example/" + std::string(16385, 'a'), std::string("https://site.example/a\0b", 24)};
    for (const auto& bad : refused)
        EXPECT_TRUE(std::holds_alternative<BookmarkAddition::Unavailable>(
            refusing.session.add(tab(bad), library::Uuid::random(), std::nullopt, nullptr).value))
            << bad.value_or("(none)").substr(0, 40);
    // The address is a good one this time, so the refusal comes from the suspended edits alone.
    refusing.session.editsSuspended.set(true);
    EXPECT_TRUE(std::holds_alternative<BookmarkAddition::Unavailable>(
        refusing.session.add(tab(address(1)), library::Uuid::random(), std::nullopt, nullptr).value));
    // Looks back over all the refusals of this session: none of them may report a change, save or
    // admit anything.
    EXPECT_TRUE(refusing.calls.empty());
}

TEST(BookmarksDockSession, AnAdditionGoesWhereAskedAndTellsTheHooksInOrder)
{
    Dock dock;
    const auto identity = library::Uuid::random();
    const auto outcome = dock.session.add(tab(address(1), "First"), identity, std::nullopt, nullptr);
    ASSERT_TRUE(std::holds_alternative<BookmarkAddition::Added>(outcome.value));
    EXPECT_EQ(outcome.message(), "Bookmarked First");
    // The order matters to whoever listens: when didAdmit runs, the list has been announced and
    // handed over for saving.
    EXPECT_EQ(dock.calls, (std::vector<std::string> {"entriesChanged", "saveMembership", "didAdmit"}));
    ASSERT_EQ(dock.saved.size(), 1u);
    ASSERT_EQ(dock.saved[0].size(), 1u);
    // The caller's identity is used in both forms, as it is in the saved list and as its
    // uuidString in the entry. Later loads match on that text.
    EXPECT_EQ(dock.saved[0][0].id, identity);
    EXPECT_EQ(dock.session.entries()[0].id.rawValue, identity.uuidString());

    // Positions outside the list are pulled to its nearest end instead of being refused. With
    // site1 present, -5 puts site2 first and 99 puts site3 last, giving 2, 1, 3.
    const auto atStart = dock.session.add(tab(address(2)), library::Uuid::random(), -5, nullptr);
    const auto atEnd = dock.session.add(tab(address(3)), library::Uuid::random(), 99, nullptr);
    const auto& list = dock.session.entries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].savedURL, address(2));
    EXPECT_EQ(list[2].savedURL, address(3));
    (void)atStart;
    (void)atEnd;
}

TEST(BookmarksDockSession, OnlyAChangedOrderIsSaved)
{
    Dock dock(BookmarkFixtureSet::compact);
    dock.calls.clear();
    // An equal list tells the index but saves nothing; so do new titles.
    dock.session.setEntries(dock.session.entries());
    // A copy, so the session sees the new title only when the list is handed back. Ids and order
    // are the same, which is why nothing needs saving.
    auto retitled = dock.session.entries();
    retitled[0].title = "Renamed";
    dock.session.setEntries(retitled);
    EXPECT_EQ(dock.calls, (std::vector<std::string> {"entriesChanged", "entriesChanged"}));
    // Reordering samples saves the empty list of their saved forms.
    EXPECT_TRUE(dock.session.move(dock.session.entries()[2].id, 0));
    // Moving the third entry to the front changes the order, so this is the first save of the
    // test, though samples have no saved form to put in it.
    ASSERT_EQ(dock.saved.size(), 1u);
    EXPECT_TRUE(dock.saved[0].empty());
    // Neither move changes anything: the first entry is at 0 already, and 3 lies past the last
    // index, 2, of three entries. Both must return false without a save.
    EXPECT_FALSE(dock.session.move(dock.session.entries()[0].id, 0));
    EXPECT_FALSE(dock.session.move(dock.session.entries()[0].id, 3));
    EXPECT_EQ(dock.saved.size(), 1u);
    // Removal saves the shorter list; an unknown id removes nothing.
    EXPECT_FALSE(dock.session.remove({"nothing"}));
    // This entry is a sample too, yet its removal counts as a change of membership and brings the
    // second save.
    const auto removed = dock.session.remove(dock.session.entries()[0].id);
    ASSERT_TRUE(removed);
    EXPECT_EQ(dock.session.entries().size(), 2u);
    EXPECT_EQ(dock.saved.size(), 2u);
}

TEST(BookmarksDockSession, MembershipKeepsKnownEntriesFillsWithSamplesAndIsNeverSavedBack)
{
    // Makes a new id on each call, so these bookmarks match no entry the session already holds.
    const auto saved = [](int n, const char* title = "Saved") {
        return library::SavedBookmark {library::Uuid::random(), address(n), title};
    };
    {
        Dock dock(BookmarkFixtureSet::compact);
        dock.session.applyMembership({});
        EXPECT_EQ(dock.session.entries().size(), 3u) << "samples stay";
    }
    {
        Dock dock(BookmarkFixtureSet::overflow);
        const std::vector<library::SavedBookmark> three {saved(1), saved(2), saved(3)};
        dock.calls.clear();
        // Saved bookmarks come first and samples take the room left: 3 + 7 = 10, the limit.
        dock.session.applyMembership(three);
        const auto& list = dock.session.entries();
        ASSERT_EQ(list.size(), 10u);
        EXPECT_EQ(list[0].id.rawValue, three[0].id.uuidString());
        EXPECT_EQ(list[2].savedURL, address(3));
        std::vector<std::string> samples;
        for (std::size_t at = 3; at < list.size(); ++at)
            samples.push_back(list[at].id.rawValue);
        // The seven that stay must be the first seven samples in their old order; the surplus is
        // dropped from the end.
        std::vector<std::string> firstSeven = idsOf(BookmarkFixture::overflow());
        firstSeven.resize(7);
        EXPECT_EQ(samples, firstSeven);
        // Only the index hears of a load. A save at this point would write back what has just been
        // read.
        EXPECT_EQ(dock.calls, (std::vector<std::string> {"entriesChanged"}));
        EXPECT_TRUE(dock.session.saveMembership) << "the hook is back";
    }
    {
        Dock dock;
        // Saved data goes through the same address rule as additions. Of four rows the script and
        // the file are dropped, and the two web addresses remain in order.
        dock.session.applyMembership({saved(1), {library::Uuid::random(), "javascript:alert(1)", "Script"},
            {library::Uuid::random(), "file:///etc/passwd", "File"}, saved(2)});
        EXPECT_EQ(dock.session.entries().size(), 2u);
        for (const auto& entry : dock.session.entries())
            EXPECT_TRUE(library::SavedBookmark::accepts(entry.savedURL)) << entry.savedURL;
    }
    {
        Dock dock;
        const auto kept = dock.added(1);
        const auto artwork = SavedFrameArtwork::create(library::FrameIdentity {}, address(1), std::nullopt);
        auto withArtwork = dock.session.entries();
        withArtwork[0].pageArtwork = artwork;
        dock.session.setEntries(withArtwork);
        // Entries hold their id as text, so it is parsed back to build saved rows that match the
        // entry exactly.
        const auto id = *library::Uuid::parse(kept.id.rawValue);
        // Both rows carry the same id. The first also has the known address, so the existing entry
        // is kept whole, its title and artwork included; the second differs in address and starts
        // afresh.
        dock.session.applyMembership({{id, address(1), "Another title"}, {id, address(2), "Moved"}});
        const auto& list = dock.session.entries();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].title, kept.title) << "a known entry keeps its title";
        EXPECT_EQ(list[0].pageArtwork, artwork);
        EXPECT_EQ(list[1].title, "Moved") << "the same id at another address is a new entry";
        EXPECT_EQ(list[1].artwork, library::FrameNavigationArtworkKind {});
        EXPECT_FALSE(list[1].pageArtwork);
    }
}

TEST(BookmarksDockSession, LookupIsByExactIdAndAddress)
{
    Dock dock;
    const auto entry = dock.added(1);
    // Both parts must match: the right id with address 2 finds nothing.
    EXPECT_TRUE(dock.session.bookmark(entry.id.rawValue, address(1)));
    EXPECT_FALSE(dock.session.bookmark(entry.id.rawValue, address(2)));
    std::string lower = entry.id.rawValue;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Ids are compared as text, not as parsed identities, so another letter case is another id.
    EXPECT_FALSE(dock.session.bookmark(lower, address(1)));

    // A bookmark icon gives an entry without artwork a holder for the frame.
    const library::FrameIdentity frame;
    // The pixels are left unset, as only the pointer is compared below.
    const auto icon = std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32);
    // The entry is found by its address. The given frame becomes the source of the new holder,
    // which then keeps the very icon passed in.
    dock.session.setBookmarkIcon(icon, address(1), frame);
    const auto holder = dock.session.entries()[0].pageArtwork;
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->source(), frame);
    EXPECT_EQ(holder->bookmarkIcon.peek(), icon);
}

} // namespace
} // namespace plenix::bookmarks
