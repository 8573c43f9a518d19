/*
 * Checks when a bookmark's artwork holder accepts, keeps or ignores images that arrive later. A
 * test starts a read with a reader that stores its completion, then calls that completion,
 * cancels, or binds another page, and looks at cover, bookmarkOrigin and reading(). One read may
 * be under way at a time, and a late answer to a cancelled one must change nothing. Origins decide
 * whether stored and new content belong together.
 */
#include "app/bookmarks/SavedFrameArtwork.h"

#include <gtest/gtest.h>

namespace plenix::bookmarks {
namespace {

// Only its address is used, to give each origin the same library pointer.
const int libraryObject = 0;

// The identities are static because a default one is new each time it is made. This way two calls
// give equal origins that differ only in the document, and a test can change one field to see its
// effect.
SavedFrameArtwork::Origin origin(std::optional<Document> document)
{
    static const library::PlenixIdentity plenix;
    static const library::FrameIdentity frame;
    static const library::ArtifactIdentity artifact;
    return {&libraryObject, plenix, frame, artifact, "https://a.example/", std::move(document)};
}

// Uses the frame shared by origin(), so documents differ only in page and generation: at(1, 8) is
// generation 1 of another page than at(1).
Document at(std::uint64_t generation, std::uint64_t page = 7)
{
    return {origin(std::nullopt).frame, page, generation};
}

// Each call makes a new object, and shared pointers compare by address, so a test can tell exactly
// which image was kept.
ArtworkImage image()
{
    return std::make_shared<const QImage>(2, 2, QImage::Format_ARGB32);
}

// A reader that keeps its completions for the test to call.
struct Reads {
    SavedFrameArtwork::Reader reader(bool starts = true)
    {
        // The completion is stored even when the reader reports that it did not start, so refused
        // reads take up a place in the list too.
        return [this, starts](std::function<void(ArtworkImage)> completion) {
            completions.push_back(std::move(completion));
            return starts;
        };
    }
    std::vector<std::function<void(ArtworkImage)>> completions;
};

TEST(SavedFrameArtworkOrigin, GenerationZeroTakesItsFirstSuccessorOnly)
{
    // The stored origin is asked about the fresh one, and the answer depends on the direction: 0
    // accepts 1, but 1 refuses 0.
    struct Row {
        const char* rule;
        SavedFrameArtwork::Origin stored;
        SavedFrameArtwork::Origin fresh;
        bool accepted;
    };
    // The step from generation 0 to 1 would be accepted by itself, so the address alone causes
    // this row's refusal.
    auto otherAddress = origin(at(1));
    otherAddress.address = "https://b.example/";
    const std::vector<Row> rows {
        {"equal without documents", origin(std::nullopt), origin(std::nullopt), true},
        {"no document refuses one with a document", origin(std::nullopt), origin(at(0)), false},
        {"0 takes 1", origin(at(0)), origin(at(1)), true},
        {"0 refuses 2", origin(at(0)), origin(at(2)), false},
        {"0 refuses another page", origin(at(0)), origin(at(1, 8)), false},
        {"0 refuses another address", origin(at(0)), otherAddress, false},
        {"1 refuses 0", origin(at(1)), origin(at(0)), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.stored.accepts(row.fresh), row.accepted) << row.rule;
}

TEST(SavedFrameArtwork, OneReadAtATimeAndStaleAnswersAreIgnored)
{
    const auto artwork =
        SavedFrameArtwork::create(origin(std::nullopt).frame, "https://a.example/", origin(std::nullopt));
    Reads reads;
    int accepted = 0;
    const auto didAccept = [&](const ArtworkImage&) { ++accepted; };
    const library::ArtifactIdentity artifact;
    artwork->readCover(artifact, at(3), didAccept, reads.reader());
    artwork->readCover(artifact, at(3), didAccept, reads.reader());
    ASSERT_EQ(reads.completions.size(), 1u) << "a second read does not call its reader";

    // Cancelled: the late answer stores nothing.
    artwork->cancelRead();
    // Plays a reader that could not be stopped and answers after the cancel. Neither the cover nor
    // the accept callback may react.
    reads.completions[0](image());
    EXPECT_FALSE(artwork->cover.peek());
    EXPECT_EQ(accepted, 0);

    // A refused read leaves the holder idle.
    artwork->readCover(artifact, at(3), didAccept, reads.reader(false));
    EXPECT_FALSE(artwork->reading());

    // An answer without image ends the read and keeps nothing.
    artwork->readCover(artifact, at(3), didAccept, reads.reader());
    // The list now holds the cancelled, the refused and this read, so back() is needed to reach
    // the current one at index 2.
    reads.completions.back()(nullptr);
    EXPECT_FALSE(artwork->reading());
    EXPECT_FALSE(artwork->cover.peek());

    // An empty answer does not count as a cover, so the same artifact and document may be read
    // again.
    artwork->readCover(artifact, at(3), didAccept, reads.reader());
    const auto picture = image();
    reads.completions.back()(picture);
    EXPECT_EQ(artwork->cover.peek(), picture);
    EXPECT_EQ(accepted, 1);
    // The cover is handed out for the artifact and document it was read for. Leaving out the
    // document skips that check, but generation 4 or another artifact gets nothing.
    EXPECT_EQ(artwork->coverFor(artifact, at(3)), picture);
    EXPECT_EQ(artwork->coverFor(artifact, std::nullopt), picture);
    EXPECT_FALSE(artwork->coverFor(artifact, at(4)));
    EXPECT_FALSE(artwork->coverFor(library::ArtifactIdentity {}, std::nullopt));
    // A held cover starts no read.
    const auto before = reads.completions.size();
    artwork->readCover(artifact, at(3), didAccept, reads.reader());
    EXPECT_EQ(reads.completions.size(), before);
}

TEST(SavedFrameArtwork, FinishingWaitsForTheReadUnderWay)
{
    const auto artwork = SavedFrameArtwork::create(origin(std::nullopt).frame, "https://a.example/", std::nullopt);
    int finished = 0;
    // With no read to wait for, the callback runs inside the call itself.
    artwork->finishCurrentRead([&] { ++finished; });
    EXPECT_EQ(finished, 1) << "idle: at once";
    Reads reads;
    // Each way of ending a read must release the waiting callback. The completion is looked up
    // when the ending runs, so it belongs to that round's read.
    const struct {
        const char* rule;
        std::function<void()> end;
    } endings[] = {
        {"completion", [&] { reads.completions.back()(image()); }},
        {"cancel", [&] { artwork->cancelRead(); }},
    };
    for (const auto& ending : endings) {
        // The first round leaves an image behind, and a held cover starts no read. Without this
        // reset the second round would be idle and finish at once.
        artwork->cover.set(nullptr);
        // No accept callback is given, so an arriving image must also be handled without one.
        artwork->readCover(std::nullopt, std::nullopt, {}, reads.reader());
        finished = 0;
        artwork->finishCurrentRead([&] { ++finished; });
        EXPECT_EQ(finished, 0) << ending.rule;
        ending.end();
        EXPECT_EQ(finished, 1) << ending.rule;
    }
}

TEST(SavedFrameArtwork, BindingTheFirstPageCancelsTheReadAndKeepsOnlyTheSameContent)
{
    Reads reads;
    // Begins with an origin that has no document and a read that is left unanswered, so any end of
    // the read comes from the binding.
    const auto bound = [&](SavedFrameArtwork::Origin given) {
        auto artwork =
            SavedFrameArtwork::create(origin(std::nullopt).frame, "https://a.example/", origin(std::nullopt));
        artwork->readCover(std::nullopt, std::nullopt, {}, reads.reader());
        artwork->bindFirstPage(given);
        return artwork;
    };
    // Same frame and address, so the holder takes over the document although accepts() refuses
    // this pair. The read started before the page was known is still dropped.
    const auto same = bound(origin(at(0)));
    EXPECT_EQ(same->bookmarkOrigin.peek(), origin(at(0)));
    EXPECT_FALSE(same->reading());

    // The frame has moved to another address, so the old origin no longer describes it and is
    // cleared together with the read.
    auto elsewhere = origin(at(0));
    elsewhere.address = "https://b.example/";
    const auto moved = bound(elsewhere);
    EXPECT_FALSE(moved->bookmarkOrigin.peek());
    EXPECT_FALSE(moved->reading());

    // A page of another frame is none of this holder's business: origin and read stay as they
    // were.
    auto otherFrame = origin(at(0));
    otherFrame.frame = library::FrameIdentity {};
    const auto untouched = bound(otherFrame);
    EXPECT_EQ(untouched->bookmarkOrigin.peek(), origin(std::nullopt));
    EXPECT_TRUE(untouched->reading()) << "the read goes on";
}

} // namespace
} // namespace plenix::bookmarks
