/*
 * Checks the two-way table between plenix identities and numeric handles. Handles rise by one, and
 * binding or unbinding must show both when looking up a handle by plenix and a plenix by handle.
 * One table is filled with Work at 3 and Trips at 4, then each row changes its own copy, so no row
 * sees another's change.
 */
#include "app/library/session/PlenixHandles.h"
#include "tests/app/library/session/SessionTesting.h"

#include <gtest/gtest.h>

namespace plenix::library {
namespace {

Identity<PlenixTag> plenixNamed(const char* name)
{
    return testing::plenix(name, "🌊").id;
}

TEST(PlenixHandlesAlone, HandlesAreGivenOutOnceAndBothDirectionsFollowEveryChange)
{
    const auto work = plenixNamed("Work");
    const auto trips = plenixNamed("Trips");
    PlenixHandles handles;
    EXPECT_EQ(handles.next(), PlenixHandles::first);
    EXPECT_EQ(handles.bindNext(work), 3u);
    const auto reserved = handles.take();
    EXPECT_EQ(reserved, 4u);
    EXPECT_FALSE(handles.plenix(reserved)) << "a handle taken is bound only when told";
    handles.bind(trips, reserved);

    struct Row {
        const char* name;
        std::function<void(PlenixHandles&)> change;
        std::optional<std::uint64_t> work;
        std::optional<std::uint64_t> trips;
        std::uint64_t next;
    };
    // Unbinding leaves next at 5, so a freed handle is not given out again. Binding Work anew
    // takes 5, moves next to 6, and must leave handle 3 leading nowhere.
    const Row rows[] = {
        {"nothing", [](PlenixHandles&) {}, 3, 4, 5},
        {"unbinding one", [&](PlenixHandles& h) { h.unbind(work); }, std::nullopt, 4, 5},
        {"unbinding an unbound one", [&](PlenixHandles& h) { h.unbind(plenixNamed("Gone")); }, 3, 4, 5},
        {"binding anew", [&](PlenixHandles& h) { h.bind(work, h.take()); }, 5, 4, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto changed = handles;
        row.change(changed);
        EXPECT_EQ(changed.handle(work), row.work);
        EXPECT_EQ(changed.handle(trips), row.trips);
        EXPECT_EQ(changed.next(), row.next);
        // Every handle leads back to its own plenix and to no other.
        for (std::uint64_t handle = PlenixHandles::first; handle < changed.next(); ++handle) {
            const auto plenix = changed.plenix(handle);
            // An empty optional equals no number, so an unbound plenix expects no handle at all.
            EXPECT_EQ(plenix.has_value(), handle == row.work || handle == row.trips) << handle;
            if (plenix) {
                EXPECT_EQ(changed.handle(*plenix), handle);
            }
        }
    }
}

} // namespace
} // namespace plenix::library
