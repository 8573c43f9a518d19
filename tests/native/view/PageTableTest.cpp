/*
 * Checks that a page table keeps three things in step: its own record of a page, the frame the
 * page is bound to in a real scene, and the calls the renderer gets. The table reaches everything
 * through host callbacks that read the fixture's members when called, so a test steers it by
 * changing the focused frame or the renderer's answers between two calls. The renderer is a
 * recorder that writes its main calls as strings, which the tests compare in order. A page's
 * generations start at its number times 1,000,000 and go up by one with a change, which explains
 * the expected values.
 */
#include "native/view/PageTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace plenix::view {
namespace {

// The scene comes from the C interface, so it has to go back through plenix_scene_destroy and not
// through delete.
struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};

// The renderer's page operations as calls, with a switch to refuse configurations.
class RecordingPages final : public PageRenderer {
public:
    bool configurePage(std::uint64_t page, const PlenixConfiguration& configuration, bool) override
    {
        // The call is written down before the answer is given, so a refused configuration leaves
        // its trace too: page 3 gives "configure 3 3000000" whether or not refuse is set.
        calls.push_back("configure " + std::to_string(page) + " " + std::to_string(configuration.viewport_generation));
        return !refuse;
    }
    void retirePage(std::uint64_t page) override { calls.push_back("retire " + std::to_string(page)); }
    void invalidatePage(std::uint64_t page, bool producer) override
    {
        calls.push_back("invalidate " + std::to_string(page) + (producer ? " producer" : ""));
    }
    void beginDocument(std::uint64_t page, std::uint64_t document, bool newDocument) override
    {
        calls.push_back("begin " + std::to_string(page) + " " + std::to_string(document) + (newDocument ? " new" : ""));
    }
    // Progress and the two questions below leave nothing in calls, so they can't disturb a test
    // that compares the whole list or its last entry.
    bool pageProgress(std::uint64_t, std::uint64_t, double) override { return true; }
    bool hasPreview(const PlenixScene*, std::uint64_t) override { return preview; }
    bool pageComposed(std::uint64_t) override { return composed; }

    std::vector<std::string> calls;
    bool refuse = false;
    bool preview = false;
    bool composed = true;
};

class PageTableTest : public ::testing::Test {
protected:
    // There are two frames so that a test can offer a page a second place or hold two pages at
    // once. The view's generation starts at 9, a number no page here would get, so a page that
    // took it over would fail the check for 7,000,000.
    void SetUp() override
    {
        frame = plenix_scene_insert(scene.get(), false, true, 0, 0, 1280, 800, 88, 640, 400, 0);
        other = plenix_scene_insert(scene.get(), false, true, 0, 0, 1280, 800, 88, 640, 400, 0);
        ASSERT_NE(frame, 0u);
        ASSERT_NE(other, 0u);
        configuration.viewport_generation = 9;
    }

    PageTableHost host()
    {
        PageTableHost host;
        // Plenix 1 is the only one with a scene; the null for another number is what makes
        // preparing page 9 in plenix 2 fail.
        host.sceneForPlenix = [this](std::uint64_t plenix) { return plenix == 1 ? scene.get() : nullptr; };
        host.renderer = [this]() -> PageRenderer* { return &pages; };
        // The table gets the address of the fixture's configuration, so what it writes for the
        // current page can be read back from that member.
        host.configuration = &configuration;
        // At scale 2 a page 640 wide has the 1280 page pixels that the first test expects.
        host.backingScale = [] { return 2.0; };
        host.manualFrames = [] { return true; };
        host.focusFrame = [this] { return focusFrame; };
        host.discardWebPreview = [this](std::uint64_t discarded, std::uint64_t) { discards.push_back(discarded); };
        return host;
    }

    std::unique_ptr<PlenixScene, SceneDeleter> scene {plenix_scene_empty(1)};
    std::uint64_t frame = 0, other = 0, focusFrame = 0;
    PlenixConfiguration configuration {};
    RecordingPages pages;
    std::vector<std::uint64_t> discards;
    // The table stays the last member: members are built in the order they are declared and
    // destroyed in reverse, so the scene and the recorder its callbacks reach exist before it and
    // outlive it.
    PageTable table {host()};
};

TEST_F(PageTableTest, preparedPageIsBoundWithItsOwnGenerationsOnce)
{
    ASSERT_TRUE(table.preparePage(7, 1, frame));
    const NativePageState* state = table.record(7);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->viewportGeneration(), 7'000'000u);
    EXPECT_EQ(state->configuration.popup_generation, 7'000'000u);
    EXPECT_EQ(state->configuration.page_pixels[0], 1280u) << "page pixels are its size at the backing scale";
    EXPECT_TRUE(state->needsInvalidate);
    EXPECT_TRUE(state->surfaceReadyPending);
    EXPECT_EQ(state->requestedGeneration, 1u);
    EXPECT_EQ(plenix_scene_bound_page(scene.get(), frame), 7u);

    // The same page again, a second page for a bound frame, an unknown plenix: no change.
    EXPECT_FALSE(table.preparePage(7, 1, other));
    EXPECT_FALSE(table.preparePage(8, 1, frame));
    EXPECT_FALSE(table.preparePage(9, 2, other));
    EXPECT_EQ(table.pages().size(), 1u);
    EXPECT_EQ(plenix_scene_bound_page(scene.get(), other), 0u);

    // A change of producer raises the generation by one, from 7,000,000 to 7,000,001, and the
    // renderer hears of it with the producer flag set.
    table.pageProducerChanged(7);
    EXPECT_EQ(table.record(7)->viewportGeneration(), 7'000'001u);
    EXPECT_EQ(pages.calls.back(), "invalidate 7 producer");
}

TEST_F(PageTableTest, refusedConfigurationRetiresAndUnbinds)
{
    pages.refuse = true;
    EXPECT_FALSE(table.preparePage(3, 1, frame));
    EXPECT_EQ(table.record(3), nullptr);
    EXPECT_EQ(plenix_scene_bound_page(scene.get(), frame), 0u);
    // The whole list is compared, since the order matters: the renderer is asked first, and its
    // refusal is followed by a retire, with no record or binding left behind.
    EXPECT_EQ(pages.calls, (std::vector<std::string> {"configure 3 3000000", "retire 3"}));
}

TEST_F(PageTableTest, newDocumentsFollowTheAddressAndItsRestoring)
{
    ASSERT_TRUE(table.preparePage(4, 1, frame));
    struct Case {
        std::uint64_t document;
        const char* address;
        const char* restoring;
        bool newDocument;
        bool loaded;
    };
    // The blank page is never loaded; the address it was restored to is the same document;
    // once loaded, any further document is new.
    const Case cases[] = {
        {1, "about:blank", "", false, false},
        {2, "http://127.0.0.1/a", "http://127.0.0.1/a", false, true},
        {3, "http://127.0.0.1/a", "http://127.0.0.1/a", true, true},
        {4, "about:blank#x", "", false, true},
    };
    // The rows share page 4 and run in order, so each starts from the state the one before left.
    // Rows two and three have the same address and restoring address, yet only the third is new,
    // because the second has loaded the page by then. The last row is not marked new and leaves
    // the page loaded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        pages.calls.clear();
        const std::uint64_t before = table.record(4)->viewportGeneration();
        table.invalidatePage(4, c.document, c.address, c.restoring);
        EXPECT_EQ(table.record(4)->viewportGeneration(), before + 1);
        EXPECT_EQ(table.record(4)->loaded, c.loaded);
        EXPECT_EQ(pages.calls.back(), "begin 4 " + std::to_string(c.document) + (c.newDocument ? " new" : ""));
    }
    // Four documents began but one preview was discarded, as many as there are rows marked new.
    // The discard names the frame and not the page.
    EXPECT_EQ(discards, (std::vector<std::uint64_t> {frame}));
    // The same document at the same address changes nothing.
    pages.calls.clear();
    table.invalidatePage(4, 4, "about:blank#x", "");
    EXPECT_TRUE(pages.calls.empty());
}

TEST_F(PageTableTest, currentPageCarriesItsConfigurationAndRemovalAnswersWhetherItWasCurrent)
{
    ASSERT_TRUE(table.preparePage(5, 1, frame));
    ASSERT_TRUE(table.preparePage(6, 1, other));
    table.selectPage(5);
    EXPECT_EQ(table.pageID(), 5u);
    // Selecting a page puts its generation in the view's configuration, in place of the 9 from
    // SetUp.
    EXPECT_EQ(configuration.viewport_generation, 5'000'000u);
    table.pageProducerChanged(5);
    EXPECT_EQ(configuration.viewport_generation, 5'000'001u) << "the current page's generation reaches the view";

    // True means that the current page was removed. Page 6 was never selected, and the second
    // removal of page 5 finds neither a record nor a current page, so both answer false.
    EXPECT_FALSE(table.removePage(6));
    EXPECT_TRUE(table.removePage(5));
    EXPECT_EQ(table.pageID(), 0u);
    EXPECT_FALSE(table.removePage(5));
    EXPECT_TRUE(table.pages().empty());
    EXPECT_EQ(plenix_scene_bound_page(scene.get(), frame), 0u);
    EXPECT_EQ(pages.calls.back(), "retire 5");
}

TEST_F(PageTableTest, focusedDocumentIsKeptOnlyWhenLoadedAndComposedInFocus)
{
    ASSERT_TRUE(table.preparePage(2, 1, frame));
    table.selectPage(2);
    table.invalidatePage(2, 1, "about:blank", "");
    EXPECT_FALSE(table.canKeepFocusedDocument(2)) << "outside focus mode";
    focusFrame = frame;
    EXPECT_FALSE(table.canKeepFocusedDocument(2)) << "a page that only showed the blank page";
    table.invalidatePage(2, 2, "http://127.0.0.1/", "");
    EXPECT_TRUE(table.canKeepFocusedDocument(2));
    // Focus and loading still hold here, so the missing composition alone turns the answer.
    pages.composed = false;
    EXPECT_FALSE(table.canKeepFocusedDocument(2));
}

TEST_F(PageTableTest, visiblePageAnswersFromPlacementOrPreview)
{
    // A page without a record is answered with false. Once prepared it still gets false, until the
    // renderer has a preview for it.
    EXPECT_FALSE(table.prepareVisiblePage(1));
    ASSERT_TRUE(table.preparePage(1, 1, frame));
    EXPECT_FALSE(table.prepareVisiblePage(1));
    pages.preview = true;
    EXPECT_TRUE(table.prepareVisiblePage(1));
    table.markPagePreviewDirty(1);
    EXPECT_TRUE(table.record(1)->previewDirty);
    EXPECT_EQ(table.record(1)->dirtyGeneration, 1'000'000u) << "without a page object the generation stays";
}

} // namespace
} // namespace plenix::view
