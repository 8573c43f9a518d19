// The artwork a window keeps of the tabs it archives: which tabs keep any, where their favicon
// and picture come from, and how many are kept.

#include "app/window/ArchiveArtwork.h"
#include "tests/app/window/WindowFakes.h"

namespace plenix::window::testing {
namespace {

// Joins the archive under test to a bridge double that stands for the live pages. The member order
// matters: the bridge is built on the log and the archive on the bridge, and they are destroyed
// the other way round.
class ArchiveArtworkTest : public ::testing::Test {
public:
    // A web frame whose live page shows `address` (or `shown` when given).
    std::pair<library::FrameRecord, FrameTarget> webTab(std::uint64_t frame, const std::string& address,
        std::optional<std::string> shown = std::nullopt)
    {
        // The record holds the address as saved, the bridge the address the page shows now.
        // Passing `shown` makes the two disagree.
        library::FrameRecord record;
        record.content = library::FrameContent::webpage(address);
        const FrameTarget target {3, frame};
        bridge.artworkAddresses[target] = shown.value_or(address);
        return {record, target};
    }

    Log log;
    FakeBridge bridge {log, true};
    ArchiveArtwork archive {bridge, nullptr};
};

TEST_F(ArchiveArtworkTest, OnlyAWebpageStillShowingItsAddressOrAMediaFrameKeepsArtwork)
{
    struct Case {
        const char* name;
        library::FrameContent content;
        std::optional<std::string> shown; // the live page's artwork address; none: no page
        bool kept;
        std::string address;
    };
    // An entry is kept when the saved and the shown address are equal and not empty. A media frame
    // is kept without a live page, and its artwork then has an empty address.
    const std::vector<Case> cases {
        {"a webpage showing its address", library::FrameContent::webpage("https://a.test/"), "https://a.test/", true,
            "https://a.test/"},
        {"a webpage whose page shows another address", library::FrameContent::webpage("https://a.test/"),
            "https://b.test/", false, ""},
        {"a webpage without a live page", library::FrameContent::webpage("https://a.test/"), std::nullopt, false, ""},
        {"a webpage with an empty address", library::FrameContent::webpage(""), "", false, ""},
        {"a media frame", library::FrameContent {library::FrameContent::Media {}}, std::nullopt, true, ""},
        {"a blank frame", library::FrameContent {library::FrameContent::Blank {}}, std::nullopt, false, ""},
    };
    std::uint64_t frame = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        library::FrameRecord record;
        record.content = row.content;
        // A new frame number per row, so that an address given to the bridge for one row cannot
        // answer for a later one.
        const FrameTarget target {3, ++frame};
        // Leaving the target out of the map is how the double says that there is no live page,
        // which is not the same as a page with an empty address.
        if (row.shown)
            bridge.artworkAddresses[target] = *row.shown;
        archive.retain(record, target);
        const auto artwork = archive.artworkFor(record.id, record.artifact);
        // Must be an assertion that stops the test: the address is then read where an artwork is
        // both expected and present.
        ASSERT_EQ(artwork != nullptr, row.kept);
        if (artwork) {
            EXPECT_EQ(artwork->address(), row.address);
        }
    }
}

TEST_F(ArchiveArtworkTest, TheFaviconAndThePictureComeFromTheLivePage)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    auto [record, target] = webTab(1, "https://a.test/");
    bridge.infos[target].captionAddress = "https://a.test/";
    bridge.infos[target].favicon = icon;
    archive.retain(record, target);
    // The favicon is there as soon as retain returns, while the picture has only been asked for
    // and needs the completion below.
    const auto artwork = archive.artworkFor(record.id, std::nullopt);
    ASSERT_TRUE(artwork && artwork->favicon.peek());
    EXPECT_EQ(artwork->favicon.peek()->pixelColor(3, 3), QColor(Qt::red));

    // The picture lands once the board answers, for no artifact in particular.
    ASSERT_EQ(bridge.previewReads.size(), 1u);
    EXPECT_EQ(bridge.previewReads[0].frame, 1u);
    EXPECT_FALSE(bridge.previewReads[0].address);
    // Reading lasts from the request to its completion. Running the completion by hand lets the
    // test look at both sides of it.
    EXPECT_TRUE(artwork->reading());
    QImage page(64, 40, QImage::Format_RGB32);
    page.fill(Qt::blue);
    bridge.previewReads[0].completion(page);
    ASSERT_TRUE(artwork->cover.peek());
    EXPECT_FALSE(artwork->reading());

    // A page still waiting for its favicon gives none; nothing saved for it either.
    auto [other, at] = webTab(2, "https://b.test/");
    bridge.infos[at].captionAddress = "https://b.test/";
    bridge.infos[at].favicon = icon;
    bridge.infos[at].faviconWaiting = true;
    archive.retain(other, at);
    // The icon and the caption address are set just as in the first case, so the waiting flag
    // alone withholds it. The artwork itself is still kept.
    EXPECT_FALSE(archive.artworkFor(other.id, std::nullopt)->favicon.peek());
}

TEST_F(ArchiveArtworkTest, TheTwentyFifthDropsTheFirstAndTheOldestOfOneArtifactIsFound)
{
    std::vector<library::FrameRecord> records;
    for (std::uint64_t frame = 1; frame <= 25; ++frame) {
        auto [record, target] = webTab(frame, "https://site" + std::to_string(frame) + ".test/");
        archive.retain(record, target);
        records.push_back(record);
    }
    // Frames 1 to 25 are retained in order and 24 fit. The 25th pushes out frame 1, which is index
    // 0 in `records`, and frame 2 at index 1 stays.
    EXPECT_EQ(archive.size(), 24u);
    EXPECT_EQ(archive.artworkFor(records[0].id, records[0].artifact), nullptr);
    EXPECT_NE(archive.artworkFor(records[1].id, records[1].artifact), nullptr);

    // Archived twice with one artifact: the older artwork answers; another artifact none.
    const auto first = archive.artworkFor(records[24].id, records[24].artifact);
    // Retained again under the same target, whose address the bridge still knows, so this would
    // qualify for an artwork of its own. Comparing pointers shows that the lookup still returns
    // the earlier one.
    archive.retain(records[24], {3, 25});
    EXPECT_EQ(archive.artworkFor(records[24].id, records[24].artifact), first);
    // The record's id alone is not enough for a match; the artifact has to agree as well.
    EXPECT_EQ(archive.artworkFor(records[24].id, library::ArtifactIdentity {}), nullptr);
}

} // namespace
} // namespace plenix::window::testing
