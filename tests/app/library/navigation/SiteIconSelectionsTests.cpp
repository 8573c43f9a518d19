/*
 * Exercises SiteIconSelections, which binds each owner to one address and keeps, for each address,
 * a count of its owners and the highest revision observed. observe binds or moves an owner and may
 * raise the revision, retire releases the owner, and accepts is true only for the owner's present
 * address at exactly its newest revision. The first tests take one rule at a time with fixed
 * calls. The last one runs random calls against a model made of two maps and compares the state
 * after each step.
 */
#include "app/library/records/SiteIcons.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>

namespace plenix::library::testing {
namespace {

// The session keys selections by frame target: a plenix handle and a frame id.
struct Target {
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;
    friend bool operator==(const Target&, const Target&) = default;
    // std::map in the random test needs an ordering; the hash lookup needs only equality and
    // TargetHash.
    friend auto operator<=>(const Target&, const Target&) = default;
};
struct TargetHash {
    std::size_t operator()(const Target& target) const noexcept
    {
        // Multiplying one part keeps swapped pairs apart: {1, 2} gives 1000005 and {2, 1} gives
        // 2000007, where a plain sum gives 3 for both. Unsigned overflow wraps, and equality
        // settles any collision.
        return std::hash<std::uint64_t> {}(target.plenix * 1'000'003 + target.frame);
    }
};
using Selections = SiteIconSelections<Target, TargetHash>;

const Target a {1, 1};
const Target b {1, 2};
// It shares frame id 1 with a and differs only in the plenix handle, so a key that ignored the
// handle would mix the two up.
const Target other {2, 1};
const std::string x = "https://x.test/";
const std::string y = "https://y.test/";

TEST(NavigationSiteIconSelections, OneOwnerObservingTwiceCountsOnce)
{
    Selections selections;
    selections.observe(a, x, 3);
    selections.observe(a, x, 9);
    selections.observe(a, x, 4);
    // One owner, and the maximum of 3, 9 and 4: the late 4 does not lower the revision.
    EXPECT_EQ(selections.addresses().at(x), (Selections::AddressEntry {1, 9}));
    EXPECT_TRUE(selections.accepts(a, x, 9));
    EXPECT_FALSE(selections.accepts(a, x, 4));
    EXPECT_FALSE(selections.accepts(other, x, 9)) << "another plenix's frame with the same id";
}

TEST(NavigationSiteIconSelections, RevisionZeroBindsWithoutRaising)
{
    Selections selections;
    selections.observe(a, x, 0);
    EXPECT_EQ(selections.addresses().at(x), (Selections::AddressEntry {1, 0}));
    EXPECT_TRUE(selections.accepts(a, x, 0));

    // A committed document observes with 0 after an icon event: the revision stays.
    selections.observe(a, x, 12);
    selections.observe(a, x, 0);
    EXPECT_TRUE(selections.accepts(a, x, 12));
    EXPECT_FALSE(selections.accepts(a, x, 0));
}

TEST(NavigationSiteIconSelections, OwnersOfOneAddressShareItsRevision)
{
    Selections selections;
    selections.observe(a, x, 5);
    selections.observe(b, x, 7);
    EXPECT_FALSE(selections.accepts(a, x, 5));
    EXPECT_FALSE(selections.accepts(b, x, 5));
    EXPECT_TRUE(selections.accepts(a, x, 7));
    // A repeated, older observation adds no owner and leaves the 7 in place, hence {2, 7}.
    selections.observe(a, x, 5);
    EXPECT_EQ(selections.addresses().at(x), (Selections::AddressEntry {2, 7}));

    // Revisions compare unsigned: the largest value is the newest.
    selections.observe(b, x, std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(selections.accepts(a, x, std::numeric_limits<std::uint64_t>::max()));
}

TEST(NavigationSiteIconSelections, MovingAnOwnerRebindsIt)
{
    Selections selections;
    selections.observe(a, x, 4);
    selections.observe(b, x, 4);
    // The move takes one owner from x, 2 down to 1, and y starts at its own revision 2 without
    // inheriting the 4 from x.
    selections.observe(a, y, 2);
    EXPECT_EQ(selections.addresses().at(x), (Selections::AddressEntry {1, 4}));
    EXPECT_EQ(selections.addresses().at(y), (Selections::AddressEntry {1, 2}));
    EXPECT_FALSE(selections.accepts(a, x, 4)) << "a late icon for the address the frame left";
    EXPECT_TRUE(selections.accepts(b, x, 4));

    // The last owner leaves x, which removes the address; y keeps max(2, 0) = 2 and now counts two
    // owners.
    selections.observe(b, y, 0);
    EXPECT_FALSE(selections.addresses().contains(x));
    EXPECT_EQ(selections.addresses().at(y), (Selections::AddressEntry {2, 2}));
}

TEST(NavigationSiteIconSelections, RetireForgetsUnownedAddresses)
{
    Selections selections;
    // Retiring an owner that was never bound does nothing, and revision 0 is not accepted by
    // default for an unbound owner.
    selections.retire(a);
    EXPECT_TRUE(selections.owners().empty());
    EXPECT_TRUE(selections.addresses().empty());
    EXPECT_FALSE(selections.accepts(a, x, 0));

    selections.observe(a, x, 20);
    // Observing with 0 still ties b to the address's revision 20, which is what b accepts after a
    // has gone.
    selections.observe(b, x, 0);
    selections.retire(a);
    EXPECT_FALSE(selections.accepts(a, x, 20));
    EXPECT_TRUE(selections.accepts(b, x, 20)) << "the address keeps its revision while owned";
    selections.retire(b);
    selections.retire(b);
    EXPECT_TRUE(selections.addresses().empty());

    // Once nobody shows it, the address starts again from whatever is observed next.
    selections.observe(b, x, 3);
    EXPECT_TRUE(selections.accepts(b, x, 3));
    EXPECT_EQ(selections.addresses().at(x), (Selections::AddressEntry {1, 3}));
}

TEST(NavigationSiteIconSelections, RandomUseKeepsCountsAndRevisions)
{
    // The fixed seed repeats the same sequence on each run, so a reported step number can be
    // reached again.
    std::mt19937_64 random(7);
    const std::vector<Target> owners {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}};
    const std::vector<std::string> sites {"https://a.test/", "https://b.test/", "https://c.test/"};
    Selections selections;
    std::map<Target, std::string> bound;         // the model: which owner shows which address
    std::map<std::string, std::uint64_t> newest; // the highest revision while owned

    for (int step = 0; step < 5'000; ++step) {
        const auto& owner = owners[random() % owners.size()];
        const auto& site = sites[random() % sites.size()];
        // Only six values, 0 to 5, make equal and lower revisions frequent.
        const std::uint64_t revision = random() % 6;
        const auto choice = random() % 4;
        if (choice == 0) {
            selections.retire(owner);
            bound.erase(owner);
        } else if (choice == 1) {
            // The order of the tests matters: newest.at throws for an address nobody shows, and
            // the checks on bound rule that out first.
            const bool expected = bound.contains(owner) && bound.at(owner) == site && newest.at(site) == revision;
            ASSERT_EQ(selections.accepts(owner, site, revision), expected) << "step " << step;
        } else {
            selections.observe(owner, site, revision);
            bound[owner] = site;
            // operator[] starts a new address at 0, so the first observation sets the revision and
            // later ones can only raise it.
            newest[site] = std::max(newest[site], revision);
        }
        // Owners are counted afresh from bound at each step, so the model has no running count
        // that could drift.
        std::map<std::string, std::int64_t> counts;
        for (const auto& [who, where] : bound)
            ++counts[where];
        // An address can lose its last owner through a retire or a move. Dropping its revision
        // here means that after a 5, a new observation with 2 gives 2.
        std::erase_if(newest, [&](const auto& pair) { return !counts.contains(pair.first); });

        ASSERT_EQ(selections.owners().size(), bound.size()) << "step " << step;
        // Equal sizes, plus a match for each counted address below, leave no room for an address
        // without owners.
        ASSERT_EQ(selections.addresses().size(), counts.size()) << "step " << step;
        for (const auto& [where, count] : counts)
            ASSERT_EQ(selections.addresses().at(where), (Selections::AddressEntry {count, newest.at(where)}))
                << "step " << step;
    }
}

} // namespace
} // namespace plenix::library::testing
