// The selected frames' accessibility elements alone: labels made once per selection, places
// following the frames on screen, elements of frames no longer selected gone.
#include "native/view/SelectedAccessibility.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace plenix::view {
namespace {

// The y position and the size are the same for all frames, so the test can expect one screen y and
// one size throughout; only x tells places apart.
PlenixSelectedFrame selectedAt(std::uint64_t frame, double x)
{
    PlenixSelectedFrame selected {};
    selected.frame = frame;
    selected.x = x;
    selected.y = 20;
    selected.width = 100;
    selected.height = 50;
    return selected;
}

TEST(SelectedAccessibilityAlone, ElementsFollowTheSelectionAndKeepTheLabelTheyWereMadeWith)
{
    struct Row {
        const char* name;
        std::vector<PlenixSelectedFrame> selected;
        std::set<std::uint64_t> webpages;
        std::map<std::uint64_t, std::string> labels;
        std::map<std::uint64_t, double> screenX;
    };
    // The rows are steps of one story, run in order on the same object, and cannot be reordered.
    // Frame 4 is made in the first, moved in the second, dropped in the third and made anew in the
    // fourth, where it finally gets the webpage label.
    const Row rows[] = {
        {"two frames, one a webpage", {selectedAt(3, 0), selectedAt(4, 200)}, {3},
            {{3, "Tab 3, selected — activate webpage"}, {4, "Tab 4, selected"}}, {{3, 1000}, {4, 1200}}},
        {"a frame moved keeps its label though it became a webpage", {selectedAt(4, 300), selectedAt(5, 0)}, {4, 5},
            {{4, "Tab 4, selected"}, {5, "Tab 5, selected — activate webpage"}}, {{4, 1300}, {5, 1000}}},
        {"nothing selected", {}, {}, {}, {}},
        {"selected again, labelled afresh", {selectedAt(4, 0)}, {4}, {{4, "Tab 4, selected — activate webpage"}},
            {{4, 1000}}},
    };
    SelectedAccessibility accessibility;
    // A plain shift stands for the way from view to screen: a frame at x 200 and y 20 must show up
    // at 1200 and 520.
    const auto toScreen = [](const QRectF& local) { return local.translated(1000, 500); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The predicate already reports frame 4 as a webpage in the second row, yet its label must
        // stay as it was made.
        accessibility.update(row.selected, toScreen,
            [&row](std::uint64_t frame) { return row.webpages.contains(frame); });
        // Comparing whole maps catches an element left over from an earlier row as well as a
        // missing one.
        std::map<std::uint64_t, std::string> labels;
        std::map<std::uint64_t, double> screenX;
        for (const auto& [frame, element] : accessibility.elements()) {
            labels[frame] = element.label;
            screenX[frame] = element.screenFrame.x();
            EXPECT_EQ(element.screenFrame.size(), QSizeF(100, 50));
            EXPECT_EQ(element.screenFrame.y(), 520);
        }
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(screenX, row.screenX);
    }
    // The last row left frame 4 selected, so there is an element here for the clear to remove.
    accessibility.clear();
    EXPECT_TRUE(accessibility.elements().empty());
}

} // namespace
} // namespace plenix::view
