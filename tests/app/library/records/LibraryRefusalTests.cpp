/*
 * Holds the library's refusals to the exact words a user is shown, and checks how a LibraryFailure
 * is built from a refusal, from a refusal with a detail, or from text alone. Two tables divide the
 * refusals: those with a sentence of their own, and those for which describe gives empty text and
 * a detail supplies the words. The first test runs both tables through one set, to show that they
 * do not overlap and that together they fill the values from zero to lastRefusal. The later tests
 * reuse the sentence table or build failures directly, and no state passes between tests.
 */
#include "app/library/records/LibraryFailure.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace plenix::library {
namespace {

// Every refusal with the sentence the library showed for it before refusals were named:
// the texts are written out here so a changed word fails.
struct SentenceRow {
    // May stand only once across this table and detailRefusals, because the coverage test inserts
    // both into one set and reports a second insertion.
    LibraryRefusal refusal;
    // Compared whole and exactly, so spacing, punctuation and the style of apostrophe count. A
    // view is enough because the rows point at string literals, which live as long as the program.
    std::string_view sentence;
};
constexpr SentenceRow sentenceRows[] = {
    {LibraryRefusal::unsupportedVideo,
        "Unsupported video. Choose MP4 or MOV with one H.264 video track (up to 4K), and optional AAC audio."},
    {LibraryRefusal::undecodableVideo, "This video could not be decoded."},
    {LibraryRefusal::unreadablePDF,
        "Cannot read this PDF. Encrypted documents and documents over 10,000 pages are not supported yet."},
    {LibraryRefusal::unreadablePDFPage, "This PDF contains an unreadable page."},
    {LibraryRefusal::invalidPDFPageDimensions, "This PDF has invalid page dimensions."},
    {LibraryRefusal::pdfPageUnavailable, "PDF page unavailable."},
    {LibraryRefusal::pageMemory, "Not enough memory to render the document page."},
    {LibraryRefusal::documentRendering, "Document rendering failed."},
    {LibraryRefusal::imageDimensions, "Image dimensions exceed the 100-megapixel / 100,000-pixel-axis limit."},
    {LibraryRefusal::animatedImage, "Animated images are not supported yet."},
    {LibraryRefusal::corruptImage, "The image is corrupt or uses an unsupported encoding."},
    {LibraryRefusal::svgSize, "SVG images must be smaller than 16 MiB."},
    {LibraryRefusal::unsafeSVG,
        "Cannot display this image. SVG must be static and self-contained, without scripts or external resources."},
    {LibraryRefusal::imageSurface, "Cannot allocate the image surface."},
    {LibraryRefusal::svgRendering, "SVG rendering failed."},
    {LibraryRefusal::wrongFormat, "The file couldn\u2019t be opened because it isn\u2019t in the correct format."},
    {LibraryRefusal::unsupportedFile, "Unsupported file. Choose PDF, PNG, JPEG, WebP, SVG, or MP4/MOV video."},
    {LibraryRefusal::mediaPreviewUnprepared, "Cannot prepare media preview."},
    {LibraryRefusal::invalidBookmarks, "Invalid bookmark collection."},
    {LibraryRefusal::invalidBranchPlacement, "Invalid branch placement."},
    {LibraryRefusal::unsupportedTheme, "Unsupported theme preference."},
    {LibraryRefusal::invalidHistory, "Invalid history transaction."},
    {LibraryRefusal::foreignConnector, "The connector does not belong to this frame."},
    {LibraryRefusal::historyUnreconciled, "Browser history cannot be reconciled."},
    {LibraryRefusal::historyAddressUnsaved, "The history address cannot be saved."},
    {LibraryRefusal::duplicateHistoryEntry, "Duplicate logical history entry."},
    {LibraryRefusal::invalidPlenixName, "Enter a plenix name of 1\u2013256 characters."},
    {LibraryRefusal::unsupportedPlenixChoice, "Choose a supported emoji and theme."},
    {LibraryRefusal::cannotOpenLibrary, "Cannot open the plenix library."},
    {LibraryRefusal::newerLibrary, "This library requires a newer Plenix Browser."},
    {LibraryRefusal::invalidStorageLimit, "Invalid library storage limit."},
    {LibraryRefusal::oversizedRecord, "A saved record exceeds the 64 KiB limit."},
    {LibraryRefusal::busyJournal, "The library journal is busy. Close other readers and retry saving."},
    {LibraryRefusal::oversizedBatch, "Save batch exceeds 256 records."},
    {LibraryRefusal::unavailableBranchFrame, "A frame in this branch is unavailable."},
    {LibraryRefusal::archivedBranchFrame, "A frame in this branch is archived."},
    {LibraryRefusal::missingCurrentEntry, "The current history entry is missing."},
    {LibraryRefusal::differentOrigin, "A frame already has a different origin."},
    {LibraryRefusal::lastPlenix, "Keep at least one plenix."},
    {LibraryRefusal::missingOriginal, "The imported original is missing from the library."},
    {LibraryRefusal::invalidAssetLocator, "Invalid managed asset locator."},
    {LibraryRefusal::remoteCacheUnavailable,
        "The remote cache is unavailable. Reload the source address to acquire it again."},
    {LibraryRefusal::damagedImport, "The imported file is missing or damaged. Import the source again."},
    {LibraryRefusal::invalidImportRecovery, "Invalid import recovery record."},
    {LibraryRefusal::unreadableFile, "The file could not be read."},
    {LibraryRefusal::fileTooLarge, "The file is too large to import."},
    {LibraryRefusal::fileChanged, "The file changed while it was imported. Import it again."},
    {LibraryRefusal::remoteOverLimit, "The resource exceeds the remote viewer limit."},
    {LibraryRefusal::twoAcquisitionsInFlight,
        "Two resources are already being acquired. Wait or cancel an acquisition."},
    {LibraryRefusal::busyRemoteCache, "The remote cache is busy. Unload a viewer and retry."},
    {LibraryRefusal::acquisitionCanceled, "Resource acquisition was canceled."},
    {LibraryRefusal::incompleteResource, "The response does not contain the expected complete resource."},
    {LibraryRefusal::invalidResourceRecovery, "Invalid resource recovery record."},
    {LibraryRefusal::iconBatchTooLarge, "Favicon read batch is too large."},
    {LibraryRefusal::sourcePlenixUnavailable, "The source plenix is unavailable."},
    {LibraryRefusal::sourceLibraryUnavailable, "The source library is unavailable."},
    {LibraryRefusal::linkGone, "The link is no longer available."},
    {LibraryRefusal::originalImageGone, "The original image is no longer available."},
    {LibraryRefusal::privateImport, "Files can be imported only into a regular window."},
    {LibraryRefusal::unplacedFile, "Could not place the file on the plenix."},
    {LibraryRefusal::freshNavigation,
        "This saved page requires a fresh navigation. Enter its address to continue; form submissions are never "
        "replayed."},
    {LibraryRefusal::destinationUnavailable, "The destination page is unavailable."},
    {LibraryRefusal::tabUnavailable, "This tab is no longer available."},
    {LibraryRefusal::pageNotPrepared, "The page could not be prepared."},
    {LibraryRefusal::pageNotActivated, "The page could not be activated."},
    {LibraryRefusal::tabNotActivated, "This tab cannot be activated right now."},
    {LibraryRefusal::pageNotReady, "The page did not become ready. Try switching again."},
    {LibraryRefusal::inputOverflow, "Input was not delivered. Try typing again once the page is ready."},
    {LibraryRefusal::inputUndelivered, "Input was not delivered because the tab switch ended. Try typing again."},
    {LibraryRefusal::plenixInOtherWindow, "This plenix is open in another window."},
    {LibraryRefusal::plenixUnavailable, "Plenix unavailable."},
    {LibraryRefusal::sceneLimit, "Plenix could not open this plenix. Wait for changes to save and try again."},
    {LibraryRefusal::tabLimit,
        "The 32,768-tab limit is full. Saved content is retained; close other viewers and retry."},
    {LibraryRefusal::sceneRefused, "Cannot admit another plenix scene."},
    {LibraryRefusal::savedTabUnrestored, "A saved tab could not be restored."},
    {LibraryRefusal::connectorsUnrestored, "Saved connector endpoints could not be restored."},
    {LibraryRefusal::openingCancelled, "Opening the plenix was cancelled."},
    {LibraryRefusal::plenixGone, "This plenix is no longer available."},
    {LibraryRefusal::frameClosed, "This frame is no longer open."},
    {LibraryRefusal::creationBusy, "The library is busy. Try creating the plenix again in a moment."},
    {LibraryRefusal::creationCapacity,
        "Plenix could not prepare another plenix. Wait for changes to save and try again."},
    {LibraryRefusal::releaseRefused, "The temporary plenix could not be released. Please try Cancel again."},
    {LibraryRefusal::renameRefused, "The plenix name could not be saved. Please try again."},
    {LibraryRefusal::emojiRefused, "The plenix emoji could not be saved. Please try again."},
    {LibraryRefusal::deletionRefused, "Keep at least one plenix. The selected plenix must be available to delete it."},
    {LibraryRefusal::pagesKept, "Plenix kept because a page stayed open or is still closing. Your tabs are saved."},
    {LibraryRefusal::deletionCancelled, "Deleting the plenix was cancelled."},
    {LibraryRefusal::privatePlenixRefused, "Couldn’t open the private plenix."},
    {LibraryRefusal::revisitGone, "This visit is no longer in this session\u2019s history."},
    {LibraryRefusal::replacedPageGone,
        "This webpage is no longer available. Close the command bar and choose another tab."},
    {LibraryRefusal::pageClosing, "This webpage cannot navigate right now. Try again once it is ready."},
    {LibraryRefusal::unsupportedIntent, "Choose a web address or a Google search."},
    {LibraryRefusal::plenixUnopened, "Open the plenix and try again."},
    {LibraryRefusal::frameUnplaced, "A frame could not be placed. Finish any plenix gesture and try again."},
    {LibraryRefusal::tabUnrecorded, "The new tab could not be added to this plenix. Try again."},
    {LibraryRefusal::plenixInactive, "This plenix is no longer active. Open New Tab in the current plenix."},
    {LibraryRefusal::plenixBusy, "The plenix is busy. Try again once it is ready."},
    {LibraryRefusal::plenixFull, "This plenix is full. Archive a tab and try again."},
    {LibraryRefusal::sourceFrameUnavailable, "The source frame is unavailable or editing is paused."},
    {LibraryRefusal::openingOrdersFull, "The tab opening order is full."},
    {LibraryRefusal::noClearSpace, "No clear space nearby"},
    {LibraryRefusal::placementPaused, "Cannot add a tab while editing is paused."},
    {LibraryRefusal::tabUnconnected, "The new tab could not be connected."},
    {LibraryRefusal::landingBusy, "Another item is still landing. Try again."},
    {LibraryRefusal::archiveUnavailable, "This plenix is unavailable. Choose an available archive and try again."},
    {LibraryRefusal::noLongerArchived, "This frame is no longer archived on that plenix."},
    {LibraryRefusal::reopenFailed, "The archived frame could not be reopened. Try again when the plenix is ready."},
    {LibraryRefusal::imageStorage, "The image exceeds the available image storage."},
    {LibraryRefusal::previewSourceChanged, "The preview source changed."},
    {LibraryRefusal::previewSourceChangedBeforeSave, "The preview could not be kept because its source changed."},
    {LibraryRefusal::previewNotKept, "The preview could not be kept."},
    {LibraryRefusal::webpageUnplaced, "Could not place the webpage on the plenix."},
    {LibraryRefusal::webpageUnconnected, "Could not connect the webpage to its source."},
    {LibraryRefusal::viewerUnprepared, "The resource viewer could not be prepared."},
};

// The refusals whose sentence is the text a lower layer wrote (SQLite, the theme encoder,
// the preview page), or the count of changes left unsaved at closing.
constexpr LibraryRefusal detailRefusals[] = {LibraryRefusal::unsavedChanges, LibraryRefusal::database,
    LibraryRefusal::themePayload, LibraryRefusal::previewUnavailable};

// Upper end of the coverage loop, so it must name the enumerator with the highest value and move
// when one is appended after it. The loop casts each integer from zero up to this one back to the
// enum, which also needs numbering without gaps: with enumerators 0, 1 and 3, it would demand a
// row for 2.
constexpr auto lastRefusal = LibraryRefusal::previewUnavailable;

// Works in three steps: fill the set from both tables while watching for duplicates, look up each
// value of the range in it, then compare its size with the length of the range.
TEST(RecordsLibraryRefusal, EveryRefusalIsDescribedOrTakesItsDetail)
{
    // Shared by both table loops, so a refusal placed in both tables is caught as well as one
    // repeated within a table.
    std::set<LibraryRefusal> covered;
    for (const auto& row : sentenceRows) {
        // Puts the row's sentence into the output of a failing check, which would otherwise not
        // say which row it came from.
        SCOPED_TRACE(row.sentence);
        // The second member of the insert result is false when the value was already there. The
        // check does not stop the test, so one run reports the duplicates and the changed
        // sentences together.
        EXPECT_TRUE(covered.insert(row.refusal).second) << "listed twice";
        EXPECT_EQ(describe(row.refusal), row.sentence);
    }
    // These refusals need an entry too, or the range check below would report them as having no
    // row.
    for (const auto refusal : detailRefusals) {
        EXPECT_TRUE(covered.insert(refusal).second);
        // Empty text is the sign that the detail is the whole message. If describe gained a
        // sentence for one of these, the refusal would belong in sentenceRows instead. The number
        // printed on failure is the enumerator's value.
        EXPECT_EQ(describe(refusal), "") << static_cast<int>(refusal);
    }
    // A refusal added to the enum without a row here fails.
    for (int value = 0; value <= static_cast<int>(lastRefusal); ++value)
        EXPECT_TRUE(covered.contains(static_cast<LibraryRefusal>(value))) << "refusal " << value << " has no row";
    // With each value up to lastRefusal present, an equal size also shows that no table entry lies
    // beyond it. The one added counts the value zero: if the last value were 4, the set would have
    // to hold five refusals.
    EXPECT_EQ(covered.size(), static_cast<std::size_t>(lastRefusal) + 1);
}

// Covers the constructor that takes a refusal and no detail, for the refusals that have a sentence
// of their own.
TEST(RecordsLibraryRefusal, AFailureMadeFromARefusalCarriesItsKindAndSentence)
{
    for (const auto& row : sentenceRows) {
        SCOPED_TRACE(row.sentence);
        // The failure keeps the refusal as its kind and takes its words from the same sentence
        // describe returns. The last check in this loop compares it with a failure built from text
        // alone, which has no kind, so equality between failures must rest on the message and
        // leave the kind out.
        const LibraryFailure failure(row.refusal);
        EXPECT_EQ(failure.kind, row.refusal);
        EXPECT_EQ(failure.description(), row.sentence);
        // The same sentence written by a site not yet moved is the same failure to the user.
        EXPECT_EQ(failure, LibraryFailure {std::string(row.sentence)});
    }
}

// Covers the constructor that takes a refusal and a detail. The message is the described sentence,
// a space and the detail when both have text, and just the one that has text when the other is
// empty.
TEST(RecordsLibraryRefusal, ADetailCompletesTheSentence)
{
    struct Row {
        // Used only to label a failing row.
        std::string_view name;
        LibraryRefusal refusal;
        // Text supplied where the failure is made, passed on word for word.
        std::string_view detail;
        // The complete message expected, including the space that joins the two parts.
        std::string_view sentence;
    };
    // The first three rows have no described sentence, so the detail must come through without a
    // leading space. For fileTooLarge, "The file is too large to import." and "(5 GB)" are joined
    // by one space. For lastPlenix the detail is empty, and the sentence must not gain a trailing
    // space.
    const Row rows[] = {
        {"SQLite's own message", LibraryRefusal::database, "database disk image is malformed",
            "database disk image is malformed"},
        {"the theme encoder's message", LibraryRefusal::themePayload, "This theme recipe is unavailable.",
            "This theme recipe is unavailable."},
        {"the preview page's message", LibraryRefusal::previewUnavailable, "The preview webpage closed.",
            "The preview webpage closed."},
        {"a described refusal with a detail", LibraryRefusal::fileTooLarge, "(5 GB)",
            "The file is too large to import. (5 GB)"},
        {"a described refusal with no detail", LibraryRefusal::lastPlenix, "", "Keep at least one plenix."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LibraryFailure failure(row.refusal, row.detail);
        // The detail changes the words but not the kind, so code that branches on the refusal gets
        // the same answer with or without one.
        EXPECT_EQ(failure.kind, row.refusal);
        EXPECT_EQ(failure.message, row.sentence);
    }
}

// The kind is optional and is set only by building from a refusal. Text is not matched back to
// one, so code that reads the kind has to allow for its absence.
TEST(RecordsLibraryRefusal, ASentenceAloneNamesNoRefusal)
{
    EXPECT_FALSE(LibraryFailure {"Something else went wrong."}.kind.has_value());
    EXPECT_FALSE(LibraryFailure {}.kind.has_value());
    // A default failure has neither kind nor words, so its message is empty text.
    EXPECT_EQ(LibraryFailure {}.message, "");
}

} // namespace
} // namespace plenix::library
