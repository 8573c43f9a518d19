/*
 * Names the reasons a request can be turned down and maps each to fixed English text, with no
 * allocation and no state. LibraryFailure drives it: its refusal constructors call describe(),
 * copy the returned view into their own string and keep the enumerator as `kind`, so code can
 * branch on the reason while the user reads the text. The detail constructor then adds a space,
 * but only when both parts have text, and the detail. Failures compare by message alone, so the
 * wording here also decides which failures count as equal. A new refusal needs an enumerator and a
 * case in the switch.
 */
#pragma once

#include <string_view>

namespace plenix::library {

// Each way the library refuses a request. The user's sentence for each is given by describe().
enum class LibraryRefusal {
    // Media decoding and file checks.
    unsupportedVideo,
    // No values are written out, so the numbers follow the order of the list: unsupportedVideo is
    // 0, this is 1 and unreadablePDF is 2. Inserting or moving a name renumbers the ones after it,
    // which would change the meaning of a number stored outside the program.
    undecodableVideo,
    unreadablePDF,
    // Concerns one page, where unreadablePDF rejects the document as a whole, encryption and page
    // count included.
    unreadablePDFPage,
    invalidPDFPageDimensions,
    pdfPageUnavailable,
    pageMemory,
    documentRendering,
    imageDimensions,
    animatedImage,
    corruptImage,
    svgSize,
    unsafeSVG,
    imageSurface,
    svgRendering,
    wrongFormat,
    unsupportedFile,
    mediaPreviewUnprepared,
    // A change's own payload.
    invalidBookmarks,
    invalidBranchPlacement,
    unsupportedTheme,
    invalidHistory,
    foreignConnector,
    // A frame's navigation history.
    historyUnreconciled,
    historyAddressUnsaved,
    duplicateHistoryEntry,
    // A new plenix.
    invalidPlenixName,
    unsupportedPlenixChoice,
    // The store.
    cannotOpenLibrary,
    newerLibrary,
    invalidStorageLimit,
    oversizedRecord,
    busyJournal,
    oversizedBatch,
    unavailableBranchFrame,
    archivedBranchFrame,
    missingCurrentEntry,
    differentOrigin,
    // Close to deletionRefused, whose sentence opens with this one's whole text. Tell the two
    // apart by `kind`, since a test on the start of the message would match both.
    lastPlenix,
    missingOriginal,
    invalidAssetLocator,
    remoteCacheUnavailable,
    damagedImport,
    invalidImportRecovery,
    unreadableFile,
    fileTooLarge,
    fileChanged,
    remoteOverLimit,
    twoAcquisitionsInFlight,
    busyRemoteCache,
    // Spelled with one l, as its sentence is, while openingCancelled and deletionCancelled have
    // two. A search for cancellations needs both spellings.
    acquisitionCanceled,
    incompleteResource,
    invalidResourceRecovery,
    iconBatchTooLarge,
    // The window's pickups and drops.
    sourcePlenixUnavailable,
    sourceLibraryUnavailable,
    linkGone,
    originalImageGone,
    privateImport,
    unplacedFile,
    // Switching to a tab or opening a page in it.
    freshNavigation,
    destinationUnavailable,
    tabUnavailable,
    pageNotPrepared,
    pageNotActivated,
    tabNotActivated,
    pageNotReady,
    inputOverflow,
    // Differs from inputOverflow in what the user is told: here the switch has ended, whereas the
    // overflow sentence asks them to wait until the page is ready.
    inputUndelivered,
    // A window's plenix scenes: opening, creating and deleting them.
    plenixInOtherWindow,
    plenixUnavailable,
    sceneLimit,
    tabLimit,
    sceneRefused,
    savedTabUnrestored,
    connectorsUnrestored,
    openingCancelled,
    plenixGone,
    frameClosed,
    creationBusy,
    creationCapacity,
    releaseRefused,
    renameRefused,
    emojiRefused,
    deletionRefused,
    pagesKept,
    deletionCancelled,
    privatePlenixRefused,
    // A window's session: navigation, related frames, archives, drops and kept previews.
    revisitGone,
    replacedPageGone,
    pageClosing,
    unsupportedIntent,
    plenixUnopened,
    frameUnplaced,
    tabUnrecorded,
    plenixInactive,
    plenixBusy,
    plenixFull,
    sourceFrameUnavailable,
    openingOrdersFull,
    noClearSpace,
    placementPaused,
    tabUnconnected,
    landingBusy,
    archiveUnavailable,
    noLongerArchived,
    reopenFailed,
    imageStorage,
    previewSourceChanged,
    // The same cause as previewSourceChanged, but this sentence also says that the preview was not
    // kept. previewNotKept reports that outcome without a cause.
    previewSourceChangedBeforeSave,
    previewNotKept,
    webpageUnplaced,
    webpageUnconnected,
    viewerUnprepared,
    // Refusals whose sentence is the detail text: what a lower layer wrote, or (for unsaved
    // changes at closing) the count and the save's failure.
    unsavedChanges,
    // Give this and its neighbours a detail when making a LibraryFailure. Built from the refusal
    // alone, the message is empty, and it then equals any other failure with an empty message,
    // whatever the two kinds are.
    database,
    themePayload,
    previewUnavailable,
};

// The sentence the user is shown for a refusal; empty for those whose sentence is their detail.
constexpr std::string_view describe(LibraryRefusal refusal)
{
    using enum LibraryRefusal;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a refusal that was added without a sentence. With a default, or with that warning off,
    // the new refusal would quietly get empty text.
    switch (refusal) {
    case unsupportedVideo:
        // The view points at a string literal, which lives as long as the program, so callers may
        // keep it without copying. Limits quoted in these sentences are plain text: when a limit
        // changes, its sentence has to be edited as well.
        return "Unsupported video. Choose MP4 or MOV with one H.264 video track (up to 4K), and optional AAC audio.";
    case undecodableVideo:
        return "This video could not be decoded.";
    case unreadablePDF:
        // By this wording a document of exactly 10,000 pages is within the limit and one of 10,001
        // is not.
        return "Cannot read this PDF. Encrypted documents and documents over 10,000 pages are not supported yet.";
    case unreadablePDFPage:
        return "This PDF contains an unreadable page.";
    case invalidPDFPageDimensions:
        return "This PDF has invalid page dimensions.";
    case pdfPageUnavailable:
        return "PDF page unavailable.";
    case pageMemory:
        return "Not enough memory to render the document page.";
    case documentRendering:
        return "Document rendering failed.";
    case imageDimensions:
        // Two separate limits share this sentence. An image of 20,000 by 10,000 pixels is 200
        // megapixels and breaks the first, though both axes are short enough; one of 200,000 by 10
        // is only 2 megapixels but breaks the second.
        return "Image dimensions exceed the 100-megapixel / 100,000-pixel-axis limit.";
    case animatedImage:
        return "Animated images are not supported yet.";
    case corruptImage:
        return "The image is corrupt or uses an unsupported encoding.";
    case svgSize:
        // "Smaller than" leaves out the limit itself: a file of exactly 16 MiB, 16,777,216 bytes,
        // is already too large by this wording.
        return "SVG images must be smaller than 16 MiB.";
    case unsafeSVG:
        // The compiler joins the two literals into one. The space before the closing quote of the
        // first keeps "external" and "resources." apart, so keep it when rewrapping the line.
        return "Cannot display this image. SVG must be static and self-contained, without scripts or external "
               "resources.";
    case imageSurface:
        return "Cannot allocate the image surface.";
    case svgRendering:
        return "SVG rendering failed.";
    // The file-read error for bytes of the wrong kind, in the words the desktop uses for it.
    case wrongFormat:
        // The curly apostrophes are not ASCII and take three bytes each in UTF-8. The view's size
        // therefore exceeds the number of characters shown, and cutting the text at a byte count
        // could split one.
        return "The file couldn’t be opened because it isn’t in the correct format.";
    case unsupportedFile:
        return "Unsupported file. Choose PDF, PNG, JPEG, WebP, SVG, or MP4/MOV video.";
    case mediaPreviewUnprepared:
        return "Cannot prepare media preview.";
    case invalidBookmarks:
        return "Invalid bookmark collection.";
    case invalidBranchPlacement:
        return "Invalid branch placement.";
    case unsupportedTheme:
        return "Unsupported theme preference.";
    case invalidHistory:
        return "Invalid history transaction.";
    case foreignConnector:
        return "The connector does not belong to this frame.";
    case historyUnreconciled:
        return "Browser history cannot be reconciled.";
    case historyAddressUnsaved:
        return "The history address cannot be saved.";
    case duplicateHistoryEntry:
        return "Duplicate logical history entry.";
    case invalidPlenixName:
        // The range is inclusive and counted in characters, not bytes. The dash between the
        // numbers is an en dash, so a search for this text with a plain hyphen finds nothing.
        return "Enter a plenix name of 1–256 characters.";
    case unsupportedPlenixChoice:
        return "Choose a supported emoji and theme.";
    case cannotOpenLibrary:
        return "Cannot open the plenix library.";
    case newerLibrary:
        return "This library requires a newer Plenix Browser.";
    case invalidStorageLimit:
        return "Invalid library storage limit.";
    case oversizedRecord:
        // "Exceeds" puts the limit itself on the allowed side, unlike the SVG sentence: 65,536
        // bytes fit and 65,537 do not.
        return "A saved record exceeds the 64 KiB limit.";
    case busyJournal:
        return "The library journal is busy. Close other readers and retry saving.";
    case oversizedBatch:
        // This counts records, not bytes: 256 records fit in a batch and 257 do not. The size of a
        // single record is oversizedRecord's subject.
        return "Save batch exceeds 256 records.";
    case unavailableBranchFrame:
        return "A frame in this branch is unavailable.";
    case archivedBranchFrame:
        return "A frame in this branch is archived.";
    case missingCurrentEntry:
        return "The current history entry is missing.";
    case differentOrigin:
        return "A frame already has a different origin.";
    case lastPlenix:
        return "Keep at least one plenix.";
    case missingOriginal:
        return "The imported original is missing from the library.";
    case invalidAssetLocator:
        return "Invalid managed asset locator.";
    case remoteCacheUnavailable:
        return "The remote cache is unavailable. Reload the source address to acquire it again.";
    case damagedImport:
        return "The imported file is missing or damaged. Import the source again.";
    case invalidImportRecovery:
        return "Invalid import recovery record.";
    case unreadableFile:
        return "The file could not be read.";
    case fileTooLarge:
        return "The file is too large to import.";
    case fileChanged:
        return "The file changed while it was imported. Import it again.";
    case remoteOverLimit:
        return "The resource exceeds the remote viewer limit.";
    case twoAcquisitionsInFlight:
        return "Two resources are already being acquired. Wait or cancel an acquisition.";
    case busyRemoteCache:
        return "The remote cache is busy. Unload a viewer and retry.";
    case acquisitionCanceled:
        return "Resource acquisition was canceled.";
    case incompleteResource:
        return "The response does not contain the expected complete resource.";
    case invalidResourceRecovery:
        return "Invalid resource recovery record.";
    case iconBatchTooLarge:
        return "Favicon read batch is too large.";
    case sourcePlenixUnavailable:
        return "The source plenix is unavailable.";
    case sourceLibraryUnavailable:
        return "The source library is unavailable.";
    case linkGone:
        return "The link is no longer available.";
    case originalImageGone:
        return "The original image is no longer available.";
    case privateImport:
        return "Files can be imported only into a regular window.";
    case unplacedFile:
        return "Could not place the file on the plenix.";
    case freshNavigation:
        // Joined with the next literal like the SVG sentence above; the space after "never"
        // belongs to the text.
        return "This saved page requires a fresh navigation. Enter its address to continue; form submissions are never "
               "replayed.";
    case destinationUnavailable:
        return "The destination page is unavailable.";
    case tabUnavailable:
        return "This tab is no longer available.";
    case pageNotPrepared:
        return "The page could not be prepared.";
    case pageNotActivated:
        return "The page could not be activated.";
    case tabNotActivated:
        return "This tab cannot be activated right now.";
    case pageNotReady:
        return "The page did not become ready. Try switching again.";
    case inputOverflow:
        return "Input was not delivered. Try typing again once the page is ready.";
    case inputUndelivered:
        return "Input was not delivered because the tab switch ended. Try typing again.";
    case plenixInOtherWindow:
        return "This plenix is open in another window.";
    case plenixUnavailable:
        return "Plenix unavailable.";
    case sceneLimit:
        return "Plenix could not open this plenix. Wait for changes to save and try again.";
    case tabLimit:
        return "The 32,768-tab limit is full. Saved content is retained; close other viewers and retry.";
    case sceneRefused:
        return "Cannot admit another plenix scene.";
    case savedTabUnrestored:
        return "A saved tab could not be restored.";
    case connectorsUnrestored:
        return "Saved connector endpoints could not be restored.";
    case openingCancelled:
        return "Opening the plenix was cancelled.";
    case plenixGone:
        return "This plenix is no longer available.";
    case frameClosed:
        return "This frame is no longer open.";
    case creationBusy:
        return "The library is busy. Try creating the plenix again in a moment.";
    case creationCapacity:
        return "Plenix could not prepare another plenix. Wait for changes to save and try again.";
    case releaseRefused:
        return "The temporary plenix could not be released. Please try Cancel again.";
    case renameRefused:
        return "The plenix name could not be saved. Please try again.";
    case emojiRefused:
        return "The plenix emoji could not be saved. Please try again.";
    case deletionRefused:
        // One sentence covers two causes, the last remaining plenix and a selected one that is
        // unavailable, so the message alone does not tell which applied.
        return "Keep at least one plenix. The selected plenix must be available to delete it.";
    case pagesKept:
        return "Plenix kept because a page stayed open or is still closing. Your tabs are saved.";
    case deletionCancelled:
        return "Deleting the plenix was cancelled.";
    case privatePlenixRefused:
        return "Couldn’t open the private plenix.";
    case revisitGone:
        return "This visit is no longer in this session’s history.";
    case replacedPageGone:
        return "This webpage is no longer available. Close the command bar and choose another tab.";
    case pageClosing:
        return "This webpage cannot navigate right now. Try again once it is ready.";
    case unsupportedIntent:
        return "Choose a web address or a Google search.";
    case plenixUnopened:
        return "Open the plenix and try again.";
    case frameUnplaced:
        return "A frame could not be placed. Finish any plenix gesture and try again.";
    case tabUnrecorded:
        return "The new tab could not be added to this plenix. Try again.";
    case plenixInactive:
        return "This plenix is no longer active. Open New Tab in the current plenix.";
    case plenixBusy:
        return "The plenix is busy. Try again once it is ready.";
    case plenixFull:
        return "This plenix is full. Archive a tab and try again.";
    case sourceFrameUnavailable:
        return "The source frame is unavailable or editing is paused.";
    case openingOrdersFull:
        return "The tab opening order is full.";
    case noClearSpace:
        return "No clear space nearby";
    case placementPaused:
        return "Cannot add a tab while editing is paused.";
    case tabUnconnected:
        return "The new tab could not be connected.";
    case landingBusy:
        return "Another item is still landing. Try again.";
    case archiveUnavailable:
        return "This plenix is unavailable. Choose an available archive and try again.";
    case noLongerArchived:
        return "This frame is no longer archived on that plenix.";
    case reopenFailed:
        return "The archived frame could not be reopened. Try again when the plenix is ready.";
    case imageStorage:
        return "The image exceeds the available image storage.";
    case previewSourceChanged:
        return "The preview source changed.";
    case previewSourceChangedBeforeSave:
        return "The preview could not be kept because its source changed.";
    case previewNotKept:
        return "The preview could not be kept.";
    case webpageUnplaced:
        return "Could not place the webpage on the plenix.";
    case webpageUnconnected:
        return "Could not connect the webpage to its source.";
    case viewerUnprepared:
        return "The resource viewer could not be prepared.";
    case unsavedChanges:
    // These labels fall through to one empty view. With the detail "disk full", LibraryFailure's
    // message becomes exactly "disk full": the empty first part suppresses the joining space. For
    // lastPlenix the same detail would give "Keep at least one plenix. disk full".
    case database:
    case themePayload:
    case previewUnavailable:
        // An empty view means that the text comes from the caller, not that nothing went wrong.
        // Code that calls describe() directly has to allow for it.
        return {};
    }
    // Reached only by a value that matches no enumerator, such as a number cast to LibraryRefusal,
    // because the switch returns for each named one. Without this line control would run off the
    // end of a function that returns a value, which is undefined behaviour.
    return {};
}

} // namespace plenix::library
