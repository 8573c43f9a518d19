// The frame blocker anchor: which of its frame's places it fills, and whether its going away
// closes the content blocker's panel.

#include "app/host/FrameBlockerAnchor.h"
#include "app/host/RegularWindowParts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace plenix::host {
namespace {

// Tests how a FrameBlockerAnchor enters its frame's places and what its destruction does to a
// content blocker. update() puts the anchor into the focused or the overview place according to
// its flag, and the destructor empties that place again. Blocker is a fake that counts
// invalidations. If the dying anchor is the blocker's toolbar anchor, the blocker must be
// invalidated, which closes its panel; otherwise it is left alone.
class Blocker final : public ContentBlocker {
public:
    void installDefaultIfNeeded(const std::shared_ptr<sdk::ChromiumContext>&,
        std::function<void(std::optional<std::string>)> done) override
    {
        done(std::nullopt);
    }
    bool showsPanel() const override { return panel; }
    PagePointer page() const override { return shownPage; }
    void invalidate(const PagePointer& forPage) override
    {
        // Closes the panel and notes the page it was given, so a test can see both that the call
        // came and what it carried.
        panel = false;
        shownPage = forPage;
        ++invalidations;
    }
    QWidget* toolbarAnchor() const override { return anchor; }
    void setToolbarAnchor(QWidget* view) override { anchor = view; }

    bool panel = true;
    PagePointer shownPage;
    QWidget* anchor = nullptr;
    int invalidations = 0;
};

TEST(FrameBlockerAnchor, EachHeaderFillsItsOwnPlaceOfTheFrame)
{
    struct Row {
        const char* name;
        bool focused;
    };
    for (const Row row : {Row {"focus-mode header", true}, Row {"board header", false}}) {
        FrameBlockerAnchors frame;
        // Occupies the place this header must not touch, so a write to the wrong one shows.
        auto other = std::make_unique<QWidget>();
        (row.focused ? frame.overviewBlockerAnchor : frame.focusedBlockerAnchor) = other.get();
        {
            // Made without a blocker, since only the frame's places matter here. The inner block
            // ends its life before the last check.
            FrameBlockerAnchor anchor({});
            anchor.update(frame, row.focused);
            EXPECT_EQ((row.focused ? frame.focusedBlockerAnchor : frame.overviewBlockerAnchor).data(), &anchor)
                << row.name;
            EXPECT_EQ((row.focused ? frame.overviewBlockerAnchor : frame.focusedBlockerAnchor).data(), other.get())
                << row.name << ": the other place is left alone";
        }
        EXPECT_EQ(row.focused ? frame.focusedBlockerAnchor : frame.overviewBlockerAnchor, nullptr)
            << row.name << ": a removed header leaves no anchor behind";
    }
}

TEST(FrameBlockerAnchor, RemovingTheAnchorOfTheShownPanelClosesIt)
{
    struct Row {
        const char* name;
        bool anchorsPanel;
        bool panelAfter;
        int invalidations;
    };
    const std::vector<Row> rows = {
        {"the panel's anchor", true, false, 1},
        {"another frame's anchor", false, true, 0},
    };
    for (const Row& row : rows) {
        auto blocker = std::make_shared<Blocker>();
        QWidget elsewhere;
        blocker->anchor = &elsewhere;
        {
            // The anchor dies at the end of this block, and the checks after it see what its
            // destructor did.
            FrameBlockerAnchor anchor(blocker);
            if (row.anchorsPanel)
                blocker->anchor = &anchor;
        }
        EXPECT_EQ(blocker->panel, row.panelAfter) << row.name;
        EXPECT_EQ(blocker->invalidations, row.invalidations) << row.name;
        // The blocker must not keep a pointer to the dead anchor, but an anchor from another frame
        // stays set.
        EXPECT_EQ(blocker->anchor, row.anchorsPanel ? nullptr : &elsewhere) << row.name;
        EXPECT_EQ(blocker->page(), nullptr) << row.name;
    }

    // A blocker that went first leaves nothing to do.
    auto gone = std::make_shared<Blocker>();
    auto anchor = std::make_unique<FrameBlockerAnchor>(gone);
    // Makes this the toolbar anchor, the case in which the destructor would otherwise call the
    // blocker.
    gone->anchor = anchor.get();
    gone.reset();
    anchor.reset();
}

} // namespace
} // namespace plenix::host
