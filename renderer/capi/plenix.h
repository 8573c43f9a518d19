/*
 * The renderer library's C interface: scenes, the GPU renderer, displayed
 * scenes, tidy jobs, the page lifecycle registry and the resume-input buffer.
 *
 * Conventions shared by every function:
 * - A null handle changes nothing and returns 0, false, an all-zero record or,
 *   for camera records, x 0, y 0, scale 1. Freeing functions ignore null.
 * - Nothing throws across this interface; failures come back as false, 0,
 *   status codes or all-zero records.
 * - Records are laid out in declaration order with natural alignment; the
 *   assertions at the end of this file pin every size and offset the other
 *   side relies on.
 * - Output arrays are caller storage plus a u32 capacity; the function writes
 *   at most that many records and returns how many it wrote.
 * - Callbacks are called synchronously, on the calling thread, before the
 *   function returns; neither pointer is kept.
 *
 * Every enumeration below crosses as a plain unsigned number (u32 unless a
 * record says otherwise); the enums only name the values. Their values are
 * shared with stored data and with the bridge: never renumber.
 */
#ifndef PLENIX_RENDERER_CAPI_PLENIX_H
#define PLENIX_RENDERER_CAPI_PLENIX_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "platform/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ handles */

typedef struct PlenixScene PlenixScene;       /* plenix_scene_empty/create/single → plenix_scene_destroy */
/* Like the other handles, this is an incomplete type: a caller can hold and pass the pointer but
   cannot size, copy or open the object. Its inner layout can therefore change without touching the
   records and assertions below. */
typedef struct PlenixRenderer PlenixRenderer; /* plenix_create → plenix_shutdown, then plenix_destroy */
typedef struct PlenixDisplayedScene PlenixDisplayedScene; /* handed out by the renderer → plenix_displayed_release */
typedef struct PlenixBranchJob PlenixBranchJob;           /* plenix_scene_capture_branch → plenix_branch_release */
typedef struct PageRegistry PageRegistry;                 /* pages_create → pages_destroy */
typedef struct ResumeInput ResumeInput;                   /* resume_input_create → resume_input_destroy */

/* -------------------------------------------------------------- scene enums */

/* What a frame shows. Stored with every frame: never renumber. */
enum PlenixFrameKind {
    PlenixFrameKindBlank = 0,
    PlenixFrameKindWebpage = 1,
    PlenixFrameKindPdf = 2,
    PlenixFrameKindImage = 3,
    PlenixFrameKindVideo = 4
};

/* Failure codes of scene operations; PlenixSceneErrorNone stands for success where a code crosses. */
enum PlenixSceneError {
    /* Zero is a real failure here, while in PlenixFault zero means healthy. A code that was left
       zeroed reads as invalid geometry, so test for success by comparing with PlenixSceneErrorNone
       (5), not with 0. */
    PlenixSceneErrorInvalidGeometry = 0,
    PlenixSceneErrorCapacity = 1,
    PlenixSceneErrorDuplicateIdentity = 2,
    PlenixSceneErrorMissingFrame = 3,
    PlenixSceneErrorCaptured = 4,
    PlenixSceneErrorNone = 5
};

/* Event types of plenix_scene_event. */
enum PlenixSceneEventType {
    PlenixSceneEventPan = 0,
    PlenixSceneEventZoom = 1,
    PlenixSceneEventPointerDown = 2,
    PlenixSceneEventPointerMove = 3,
    PlenixSceneEventPointerUp = 4,
    PlenixSceneEventCancel = 5,
    PlenixSceneEventResetCamera = 6
};

/* Flags of a pointer-down event. */
enum PlenixSceneEventFlag { PlenixSceneEventFlagExtend = 1u << 0, PlenixSceneEventFlagPan = 1u << 1 };

/* Scroll-wheel recipient states of plenix_gesture_recipient; n ≥ 3 names page n − 2. */
enum PlenixGestureRecipient {
    /* The state is 64 bits wide in plenix_gesture_recipient, not u32, because it can carry a page
       number on top of these fixed values. */
    PlenixGestureRecipientNone = 0,
    PlenixGestureRecipientPlenix = 1,
    PlenixGestureRecipientNobody = 2,
    /* With the offset of 2, state 3 is page 1 and state 7 is page 5. Page 0 would land on 2, which
       already means Nobody, so page 0 cannot be expressed. A new fixed state would shift the page
       range and change the meaning of states already held. */
    PlenixGestureRecipientFirstPage = 3
};

/* Corners of a frame resize. */
enum PlenixResizeCorner {
    PlenixResizeCornerNone = 0,
    PlenixResizeCornerTopLeft = 1,
    PlenixResizeCornerTopRight = 2,
    PlenixResizeCornerBottomLeft = 3,
    PlenixResizeCornerBottomRight = 4
};

/* Status of plenix_scene_check_branch. */
enum PlenixBranchStatus {
    /* Being zero, this is also the status in the all-zero record that a null handle gives;
       placements is then null and the counts are 0. Look at the status before following the
       pointer. */
    PlenixBranchStatusInvalid = 0,
    PlenixBranchStatusSolved = 1,
    PlenixBranchStatusStale = 2,
    PlenixBranchStatusBlocked = 3,
    PlenixBranchStatusExhausted = 4
};

/* Results of plenix_scene_advance_branch_motion. */
enum PlenixBranchMotion { PlenixBranchMotionNone = 0, PlenixBranchMotionRunning = 1, PlenixBranchMotionEnded = 2 };

/* Modes of a frame fit (plenix_scene_reveal, plenix_scene_reveal_link). */
enum PlenixFitMode { PlenixFitModeFill = 0, PlenixFitModeReveal = 1, PlenixFitModeLinkReveal = 2 };

/* ----------------------------------------------------------- renderer enums */

/* The renderer's fault code (PlenixStatistics.failure, plenix_fail). Codes 1 and 9 to 11 are not faults. */
enum PlenixFault {
    PlenixFaultHealthy = 0,
    PlenixFaultSurfaceFailure = 2,
    PlenixFaultCopyFailure = 3,
    PlenixFaultGpuFailure = 4,
    PlenixFaultDeviceLost = 5,
    PlenixFaultInternalError = 6,
    PlenixFaultSoftwarePaint = 7,
    PlenixFaultPresentationLost = 8
};

/* Values of a presentation cell. */
enum PlenixPresentation {
    /* A stored presented flag would not match these values: false is 0, which reads as Pending,
       not as NotPresented (2). Code that turns a bool into a cell value has to map both cases. */
    PlenixPresentationPending = 0,
    PlenixPresentationPresented = 1,
    PlenixPresentationNotPresented = 2
};

/* Kinds of plenix_acquire. */
enum PlenixAcquireKind { PlenixAcquirePage = 0, PlenixAcquirePopup = 1 };

/* Bits of PlenixStatistics.drawable_waiting and drawable_reduced. */
enum PlenixOutputBit { PlenixOutputRoot = 1u << 0, PlenixOutputChild = 1u << 1 };

/* Controls of a frame header, by their bit in PlenixHeaderState's masks. */
enum PlenixHeaderControl {
    /* These are bit positions, not masks, unlike PlenixOutputBit, whose values are already
       shifted. Shift before testing: Load is 4, so its mask is 1 << 4 = 16. The seven controls
       together fill bits 0 to 6, a mask of 127. */
    PlenixHeaderControlCopyURL = 0,
    PlenixHeaderControlIdentity = 1,
    PlenixHeaderControlBack = 2,
    PlenixHeaderControlForward = 3,
    PlenixHeaderControlLoad = 4,
    PlenixHeaderControlActions = 5,
    PlenixHeaderControlFocus = 6
};

/* ------------------------------------------------------ page registry enums */

/* Status codes of the pages_ functions. 3 and 9 are never produced. */
enum PageStatusCode {
    PageStatusRefused = 0, /* null handle, or a required plenix or frame of 0 */
    /* Success is 1, and most of the other codes are non-zero as well. Compare with this value: a
       plain truth test would take Busy (5), QueueFull (6) or EffectsWaiting (10) for success. */
    PageStatusDone = 1,
    PageStatusExhausted = 2,
    PageStatusOpenInProgress = 4,
    PageStatusBusy = 5,
    PageStatusQueueFull = 6,
    PageStatusNotAllowed = 7,
    PageStatusNoPage = 8,
    /* The call has to be repeated after the queue is drained: read pages_next_effect until its
       kind is PageEffectNone, then make the same call again. Going on without the repeat would
       lose the request. */
    PageStatusEffectsWaiting = 10 /* effects wait in the queue; nothing was done */
};

/* Codes of PageStatus.state. No page reports 0; every failed state reports 8. */
enum PageStateCode {
    /* A null registry gives an all-zero PageStatus, so it looks the same as a frame that has no
       page. */
    PageStateNone = 0,
    PageStateLoading = 1,
    PageStateActive = 2,
    PageStateRetained = 3,
    PageStatePausing = 4,
    PageStatePaused = 5,
    PageStateResuming = 6,
    PageStateClosing = 7,
    /* Four different failures share this code, so a caller cannot tell a crash from a failed load
       by the state alone. */
    PageStateFailed = 8, /* LifecycleFailed, CreationFailed, Crashed, LoadFailed */
    PageStateDiscarded = 9
};

/* PageEffectRecord.kind. */
enum PageEffectKind {
    /* An all-zero record from a null registry has this kind too, so a loop that drains the queue
       until None also ends when the handle is null. */
    PageEffectNone = 0, /* the queue is empty */
    PageEffectCreate = 1,
    PageEffectActivate = 2,
    PageEffectDeactivate = 3,
    PageEffectClose = 4,
    PageEffectResume = 5,
    PageEffectPause = 6,
    PageEffectAwait = 7,
    PageEffectWaiting = 8
};

/* PageEffectRecord.detail of a Close effect. */
enum PageCloseReason { PageCloseAutomatic = 0, PageCloseExplicit = 1, PageCloseAbandoned = 2 };

/* Event codes of pages_event. 5 and codes above 13 are refused. */
enum PageEventCode {
    PageEventCreated = 0,
    PageEventDocumentReady = 1,
    PageEventDeactivate = 2,
    PageEventClosed = 3,
    PageEventClose = 4,
    PageEventLifecycleResult = 6,
    PageEventNavigation = 7,
    PageEventCrashed = 8,
    PageEventCreationFailed = 9,
    PageEventResign = 10,
    PageEventResignFocus = 11,
    PageEventLoadFailed = 12,
    PageEventDiscarded = 13
};

/* Protection reasons of pages_protect are bits 0 to 11 of PageStatus.protections. */
enum PageProtection {
    /* The reasons are bit numbers: Admitted shows up in PageStatus.protections as 1 << 0 = 1 and
       CloseRefused as 1 << 10 = 1024. A value of 1025 therefore means that both are set. */
    PageProtectionAdmitted = 0, /* set on every new page and when a freeze or unfreeze fails */
    PageProtectionCloseRefused = 10,
    /* The highest reason number, not a count. Twelve reasons, 0 to 11, fit under it, and the mask
       with all of them set is 4095. */
    PageProtectionLast = 11
};

/* Outcomes of the resume-input checks; the exports report Accepted as 1 and every other as 0. */
enum ResumeInputOutcome {
    ResumeInputOverLimit = 0,
    ResumeInputExpired = 1,
    ResumeInputKeyDiffers = 2,
    ResumeInputAbandoned = 3,
    /* The value 4 does not cross the interface. Comparing an export's result with this enum goes
       wrong, because the 1 that stands for accepted there has the number of ResumeInputExpired
       here. */
    ResumeInputAccepted = 4
};

/* ------------------------------------------------------------ scene records */

typedef struct PlenixPoint {
    /* Its size of 16 has no assertion of its own but is held indirectly: PlenixPickupConnector
       packs six of these, and p3 must sit at 3 × 16 = 48. */
    double x;
    double y;
} PlenixPoint;

typedef struct PlenixSize {
    double width;
    double height;
} PlenixSize;

/* The camera: plenix coordinates of the view's top-left corner and view points per plenix unit. */
typedef struct PlenixCamera {
    /* A plenix point becomes a view point by subtracting the corner and then multiplying by the
       scale. With x 100, y 50 and scale 2, the plenix point (130, 70) appears at ((130 − 100) × 2,
       (70 − 50) × 2) = (60, 40). Going back, divide first and then add the corner. */
    double x;
    double y;
    /* A null handle gives 1 rather than 0, so the conversion from view points back to plenix units
       can divide by it even then. */
    double scale;
} PlenixCamera;

typedef struct PlenixSceneStatus {
    uint64_t revision;
    uint64_t frames;
    uint64_t selected;
    uint64_t selected_frame;
    /* Filled only by plenix_scene_submit; 0 everywhere else. */
    uint64_t snapshot_frames;
    uint64_t visited;
    uint64_t matched;
    uint64_t visible_pixels;
    uint64_t placement_steps;
    double camera_x;
    double camera_y;
    /* This is a status record, not a camera record, so with a null handle the scale here is 0 and
       not 1. Do not divide by it before knowing that the status came from a real scene. */
    double camera_scale;
    bool first_frame_live;
    bool has_content;
    bool has_selection;
    /* Names the bytes that alignment would leave anyway: nine counters and three doubles take 96
       bytes, three bools bring it to 99, and five more reach 104, a multiple of 8. A new bool
       belongs in front of this array, with the array shortened by one, so that the size stays 104. */
    uint8_t padding[5];
} PlenixSceneStatus;

/* A stored frame; height is the part below the header. */
typedef struct PlenixRestoredFrame {
    /* The stored height leaves the header out, which is why plenix_scene_restore takes
       header_height next to the record. The layout equals PlenixSavedGeometry, six 8-byte fields,
       but the two are separate types, so a pointer to one cannot simply be passed as the other. */
    uint64_t frame;
    uint64_t stacking;
    double x;
    double y;
    double width;
    double height;
} PlenixRestoredFrame;

/* A frame's geometry to store, an image drop slot or geometry, a landing reservation. */
typedef struct PlenixSavedGeometry {
    uint64_t frame;
    uint64_t stacking;
    double x;
    double y;
    double width;
    double height;
} PlenixSavedGeometry;

/* Position in view points, size in plenix units. */
typedef struct PlenixFrameBody {
    /* Position and size use different units, so adding x and width directly gives a wrong right
       edge unless the camera scale is 1. Multiply the size by the scale first: at scale 2, a frame
       at x 40 that is 300 wide ends at 40 + 300 × 2 = 640 view points. */
    uint64_t frame;
    double x;
    double y;
    double width;
    double height;
} PlenixFrameBody;

typedef struct PlenixSelectedFrame {
    /* plenix_scene_selection fills an array of these and returns how many it wrote. A result equal
       to the capacity may mean that more frames were selected than fitted, so a caller that needs
       the whole selection should compare the two. */
    uint64_t frame;
    double x;
    double y;
    double width;
    double height;
} PlenixSelectedFrame;

typedef struct PlenixRect {
    double x;
    double y;
    double width;
    double height;
} PlenixRect;

/* Part of the record layout, not just a limit: 16 rectangles of 32 bytes are 512 bytes, which with
   the 128 bytes before them make the pinned 640. Changing it breaks that assertion and has to
   happen together with the other side of the interface. */
#define PLENIX_HEADER_REGIONS 16

typedef struct PlenixFrameHeader {
    uint64_t frame;
    uint64_t page;
    uint64_t revision;
    uint64_t stacking;
    double frame_x;
    double frame_y;
    double frame_width;
    double frame_height;
    double header_height;
    double scale;
    bool selected;
    bool roomy;
    bool grip_visible;
    bool detached;
    /* Fills the gap from byte 84 to 88 in front of header_x. One more bool can take byte 84 if
       this shrinks to three; adding it without shrinking the array would also keep header_x in
       place only by moving into new padding, so keep the two in step. */
    uint8_t padding[4];
    double header_x;
    double header_y;
    double header_width;
    double header_view_height;
    /* The array after it has a fixed size, so this count, not the array length, bounds a loop over
       regions. In the all-zero record it is 0 and the loop does nothing. */
    uint64_t region_count;
    PlenixRect regions[PLENIX_HEADER_REGIONS];
} PlenixFrameHeader;

typedef struct PlenixEmbeddedPlacement {
    uint64_t page;
    uint64_t embedded_viewport;
    uint64_t frame;
    double x;
    double y;
    double width;
    double height;
    double offset_x;
    double offset_y;
    double page_width;
    double page_height;
    double corner_radius;
    double pose_factor;
    bool pose_flag;
    bool focused;
    uint8_t padding[6];
} PlenixEmbeddedPlacement;

typedef struct PlenixPlacedLink {
    uint64_t frame;
    /* An all-zero record from a null handle has false here, so false alone does not prove that a
       frame was placed; check that frame is non-zero too. The seven bytes after this field are
       undeclared padding, so compare such records by field and not by bytes. */
    bool no_space;
} PlenixPlacedLink;

typedef struct PlenixPickupConnector {
    PlenixPoint p0;
    PlenixPoint p1;
    PlenixPoint p2;
    PlenixPoint p3;
    PlenixPoint wing_a;
    PlenixPoint wing_b;
    /* Check this before using the points: in an all-zero record it is false while the points are
       plain zeros, which would otherwise pass for coordinates. */
    bool valid;
    bool arrow;
    uint8_t padding[6];
} PlenixPickupConnector;

typedef struct PlenixCornerHit {
    uint64_t frame;
    /* Zero is PlenixResizeCornerNone, so an all-zero record reads as no corner. Four undeclared
       bytes follow and round the record up to 16. */
    uint32_t corner; /* PlenixResizeCorner */
} PlenixCornerHit;

typedef struct PlenixBranchPlacement {
    uint64_t frame;
    double from_x;
    double from_y;
    double to_x;
    double to_y;
} PlenixBranchPlacement;

typedef struct PlenixBranchCheck {
    uint32_t status; /* PlenixBranchStatus */
    /* Keeps the pointer below at byte 8. Natural alignment would leave the same hole; naming it
       shows that the status is 32 bits and that the next four bytes carry nothing. */
    uint32_t padding;
    /* Borrowed from the job, so the order matters: pass the placements to
       plenix_scene_apply_branch, or copy them, before the job is released. Keeping this record
       after the release leaves a dangling pointer in it. */
    const PlenixBranchPlacement* placements; /* points into the job; valid until plenix_branch_release */
    uint64_t moves;
    uint64_t members;
    uint64_t visits;
    uint64_t blocking;
} PlenixBranchCheck;

/* --------------------------------------------------------- renderer records */

/* Colours are four floats red, green, blue, alpha, premultiplied. */
typedef struct PlenixColor {
    /* Premultiplied means that red, green and blue already contain the alpha. Half-transparent
       pure red is (0.5, 0, 0, 0.5), not (1, 0, 0, 0.5). To fade a colour, scale the four values
       together; changing only alpha would make it too bright or too dark when blended. */
    float red;
    float green;
    float blue;
    float alpha;
} PlenixColor;

typedef struct PlenixWebFrameColors {
    /* Eight colours of one type follow each other, so exchanging two of them changes neither the
       size nor the one offset pinned inside this record, and the build would still pass. The order
       has to be compared with the other side by hand. */
    PlenixColor shell;
    PlenixColor edge;
    PlenixColor shadow;
    PlenixColor ambient;
    PlenixColor focus;
    PlenixColor grip;
    PlenixColor loading_fill;
    PlenixColor loading_edge;
} PlenixWebFrameColors;

/* The renderer's configuration, also given per page to plenix_configure_page. */
typedef struct PlenixConfiguration {
    /* The record is arranged so that no hidden padding appears: the u32 pairs fill 8 bytes and the
       16-byte colours keep the following doubles on multiples of 8. Put new fields where this
       still holds, since a lone u32 would move what follows or leave a hole. */
    uint32_t drawable_pixels[2];
    uint32_t page_pixels[2];
    double backing_scale;
    double placement[3];
    double popup_origin[2];
    uint32_t popup_pixels[2];
    uint64_t viewport_generation;
    uint64_t popup_generation;
    PlenixColor connector_color;
    double connector_width;
    double connector_arrow;
    PlenixColor selection_color;
    PlenixColor selection_backing;
    uint64_t theme_revision;
    PlenixWebFrameColors web_frame_colors;
    double bounds[2];
    uint64_t output_generation;
} PlenixConfiguration;

typedef struct PlenixStatistics {
    uint64_t copied;
    uint64_t skipped;
    uint64_t rejected;
    uint64_t rendered;
    uint64_t storage_bytes;
    uint64_t managed_texture_bytes;
    uint64_t peak_allocated_bytes;
    uint64_t deferred_completions;
    uint32_t obligations;
    /* Zero is healthy, but a null renderer also gives an all-zero record. A 0 here therefore does
       not show that a renderer exists. Together with obligations it fills bytes 64 to 72, so the
       next counter needs no padding. */
    uint32_t failure; /* PlenixFault */
    uint64_t preview_bytes;
    uint64_t preview_peak_bytes;
    uint64_t staging_bytes;
    uint64_t auxiliary_bytes;
    uint64_t resident_previews;
    uint64_t queued_previews;
    uint64_t active_previews;
    uint64_t preview_uploads;
    uint64_t preview_evictions;
    uint64_t preview_superseded_retirements;
    uint64_t stale_previews;
    uint64_t preview_failures;
    uint64_t preview_uploaded_bytes;
    uint64_t peak_staging_reservations;
    uint64_t peak_auxiliary_reservations;
    uint64_t peak_queued_previews;
    uint64_t peak_active_previews;
    uint64_t peak_preview_uploads;
    uint64_t peak_resident_previews;
    uint64_t scene_generation;
    uint64_t failed_previews;
    uint64_t missing_previews;
    uint64_t real_captures;
    uint64_t capture_rejections;
    uint64_t live_surface_pages;
    uint64_t peak_live_surface_pages;
    uint64_t registered_pages;
    uint64_t drawable_pool_estimated_bytes[2];
    uint32_t drawable_widths[2];
    uint32_t drawable_heights[2];
    /* This and drawable_reduced are masks made of the already shifted PlenixOutputBit values: 1 is
       the root output, 2 the child and 3 both. */
    uint32_t drawable_waiting; /* PlenixOutputBit */
    uint32_t drawable_reduced; /* PlenixOutputBit */
    uint32_t refused_outputs;
    /* Completes the last group of 8 bytes, from 332 to the full size of 336. */
    uint32_t padding;
} PlenixStatistics;

/* One storage index reserved or published for a page copy. */
typedef struct PlenixSurfaceLease {
    /* The lease travels by value, so plenix_finish gets a copy of these fields. Hand back exactly
       what the acquire call wrote, because the fields are what identify the reservation. */
    uint64_t index;
    uint64_t id;
    uint64_t document;
    uint32_t width;
    uint32_t height;
} PlenixSurfaceLease;

/* Written by plenix_acquire and plenix_acquire_page; the lease goes back to plenix_finish. */
typedef struct PlenixPageAcquired {
    PlenixSurfaceLease lease;
    /* A plain pointer without a reference of its own. Finish the copy into it before giving the
       lease to plenix_finish, and do not store it past that call. */
    void* texture; /* not retained; valid while the lease is reserved */
} PlenixPageAcquired;

typedef struct PlenixPagePaint {
    uint32_t width;
    uint32_t height;
    uint32_t source_width;
    uint32_t source_height;
    uint64_t sequence;
    /* Says whether sequence holds a value, so that a sequence of 0 can be told from none. The
       flags here are uint8_t and not bool, so a byte other than 0 or 1 is still a legal value for
       the type. */
    uint8_t has_sequence;
    uint8_t whole_content;
    uint8_t padding[6];
} PlenixPagePaint;

typedef struct PlenixLayerPose {
    double x;
    double y;
    double width;
    double height;
    double scale;
    double corner_radius;
} PlenixLayerPose;

/* One entry of plenix_publish_captures' scene table. */
typedef struct PlenixScenePair {
    /* The plenix number stands beside the scene so that a table can list several scenes in one
       call; plenix_publish_captures takes the number of entries as a separate u32. */
    uint64_t plenix;
    PlenixScene* scene;
} PlenixScenePair;

typedef struct PlenixCaptionMetrics {
    float title_width;
    float domain_width;
    float suffix_width;
    float domain_x;
    uint32_t title_cuts;
    uint32_t domain_cuts;
} PlenixCaptionMetrics;

typedef struct PlenixSkinMetrics {
    /* Fifteen doubles in a row, of which only the last has a pinned offset. A field added or
       removed breaks the size of 120, but two exchanged fields go unnoticed by the assertions. */
    double cell;
    double strip_width;
    double backdrop_pad_x;
    double backdrop_pad_y;
    double backdrop_height;
    double inset;
    double forward_x;
    double focus_x;
    double load_x;
    double actions_x;
    double copy_x;
    double identity_x;
    double identity_pad;
    double trailing;
    double identity_min;
} PlenixSkinMetrics;

typedef struct PlenixHeaderState {
    /* An example of the mask: 5 is binary 101, so bits 0 and 2 are set and CopyURL and Back are
       enabled. The hovered and pressed masks count the bits in the same way. */
    uint32_t enabled; /* bit n: PlenixHeaderControl n */
    uint32_t hovered;
    uint32_t pressed;
    bool revealed;
    bool detailed;
    bool full_detail;
    bool toolbar;
    bool compactActions;
    bool loading;
    bool acceptsInput;
    /* The one free byte of the record: three masks take 12 bytes and seven bools 7 more. An eighth
       bool can replace it and leave the size at 20; a ninth would grow the record to 24. */
    uint8_t padding;
} PlenixHeaderState;

/* ---------------------------------------------------- page registry records */

typedef struct PageReservation {
    uint64_t page;
    /* Cast to 32 bits before comparing with a PageStatusCode, since only the low half is described
       as the code. A null registry gives page 0 and status 0, which is PageStatusRefused. */
    uint64_t status; /* PageStatusCode in the low 32 bits */
} PageReservation;

typedef struct PageStatus {
    uint64_t page;
    uint32_t state; /* PageStateCode */
    /* A bit mask indexed by PageProtection. Test a reason with 1u << reason; comparing the field
       with a reason number gives wrong answers, since the number 10 is itself a mask with bits 1
       and 3 set. */
    uint32_t protections;
    uint32_t residents;
    uint32_t padding;
} PageStatus;

typedef struct PageEffectRecord {
    /* The detail comes before the kind in memory, at bytes 0 and 4. Read the kind first all the
       same: 0 in this field is PageCloseAutomatic for a Close and also what an empty record
       contains. */
    uint32_t detail; /* PageCloseReason for a Close */
    uint32_t kind;   /* PageEffectKind */
    uint64_t page;
    uint64_t plenix;
    uint64_t frame;
    uint64_t token;
} PageEffectRecord;

/* ---------------------------------------------------------------- callbacks */

typedef void (*PlenixEmbeddedPlacementCallback)(void* context, const PlenixEmbeddedPlacement* placement);
/* The context is passed through as an untyped pointer. Since the calls happen before the exporting
   function returns, it may point to a local variable of the caller. */
typedef void (*PlenixPageCallback)(void* context, uint64_t page);

/* Host functions the renderer keeps from plenix_create and calls only inside plenix_draw. */
typedef bool (*PlenixObservePresentation)(void* layer, void* texture, uint8_t* cell);
/* Unlike the other callbacks, this one outlives the call that receives it, so the function must
   stay callable until the renderer is destroyed. The displayed scene it is given is the handle
   that the plenix_displayed_ functions read and that plenix_displayed_release lets go. */
typedef bool (*PlenixPresentEmbedded)(void* layer, void* texture, void* command_queue,
    PlenixDisplayedScene* displayed_scene, uint64_t generation, double contents_scale);

/* ------------------------------------------------------------------- scenes */

PLENIX_EXPORT PlenixScene* plenix_scene_empty(uint64_t plenix);
PLENIX_EXPORT PlenixScene* plenix_scene_create(uint32_t count, bool runs_page, uint32_t layout, uint64_t plenix);
PLENIX_EXPORT PlenixScene* plenix_scene_single(double width, double height, double pan_x, double pan_y, double zoom);
PLENIX_EXPORT void plenix_scene_destroy(PlenixScene* scene);
PLENIX_EXPORT void plenix_scene_lifecycle(PlenixScene* scene, uint64_t plenix);
PLENIX_EXPORT bool plenix_scene_restore(PlenixScene* scene, const PlenixRestoredFrame* record, uint32_t kind,
    double header_height);
PLENIX_EXPORT bool plenix_scene_remove(PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT bool plenix_scene_place(PlenixScene* scene, uint64_t frame, double x, double y);
PLENIX_EXPORT bool plenix_scene_set_kind(PlenixScene* scene, uint64_t frame, uint32_t kind);
PLENIX_EXPORT void plenix_scene_reserve_frame_ids(PlenixScene* scene, uint64_t highest_id, uint64_t highest_stacking);
/* Takes the scene as mutable, so asking twice need not give the same list. The capacity counts u64
   entries, not bytes, and a result equal to the capacity may mean that more changes remain. */
PLENIX_EXPORT uint64_t plenix_scene_changes(PlenixScene* scene, uint64_t* out, uint32_t capacity);
/* The const scene makes this a question only; use it to decide whether plenix_scene_changes is
   worth calling or how large its array should be. */
PLENIX_EXPORT uint64_t plenix_scene_pending_changes(const PlenixScene* scene);
PLENIX_EXPORT PlenixSceneStatus plenix_scene_status(const PlenixScene* scene);

/* Pointer input and hit testing; x, y are view points. */
PLENIX_EXPORT bool plenix_scene_event(PlenixScene* scene, uint32_t type, uint32_t flags, double x, double y,
    double value);
PLENIX_EXPORT uint64_t plenix_scene_end_pointer(PlenixScene* scene);
/* This and the hit functions after it take view points as they arrive from input. The scene holds
   the camera, so converting to plenix units beforehand would apply it twice. A null scene gives 0,
   the same as a plain lack of a frame number. */
PLENIX_EXPORT uint64_t plenix_scene_hit(const PlenixScene* scene, double x, double y);
PLENIX_EXPORT uint64_t plenix_scene_body_hit(const PlenixScene* scene, double x, double y);
PLENIX_EXPORT uint64_t plenix_scene_content_hit(const PlenixScene* scene, double x, double y);
PLENIX_EXPORT uint64_t plenix_scene_header_hover(const PlenixScene* scene, double x, double y);
PLENIX_EXPORT bool plenix_scene_press_displayed_frame(PlenixScene* scene, uint64_t frame, bool extend, double x,
    double y);
/* No handle is involved: the old state goes in by value and the new one comes back, so the caller
   must store the result. Dropping it leaves the old recipient in force. Start from 0,
   PlenixGestureRecipientNone. */
PLENIX_EXPORT uint64_t plenix_gesture_recipient(uint64_t state, uint64_t page, bool to_plenix, bool begins);
/* Also works on the value alone. Replace the stored state with the result when a page goes away,
   or the state can keep naming that page through its n − 2 encoding. */
PLENIX_EXPORT uint64_t plenix_gesture_remove(uint64_t state, uint64_t page);

/* Displayed scenes. */
PLENIX_EXPORT PlenixCamera plenix_displayed_camera(const PlenixDisplayedScene* displayed);
PLENIX_EXPORT uint64_t plenix_displayed_plenix(const PlenixDisplayedScene* displayed);
PLENIX_EXPORT uint64_t plenix_displayed_revision(const PlenixDisplayedScene* displayed);
PLENIX_EXPORT uint64_t plenix_displayed_focus_stamp(const PlenixDisplayedScene* displayed);
/* Call this once for a handle, after the last read through the other plenix_displayed_ functions.
   They take the bare pointer and have no way to notice that it has been released. */
PLENIX_EXPORT void plenix_displayed_release(PlenixDisplayedScene* displayed);
PLENIX_EXPORT void plenix_displayed_pages(const PlenixDisplayedScene* displayed, void* context,
    PlenixEmbeddedPlacementCallback callback);
PLENIX_EXPORT void plenix_displayed_accessible_pages(const PlenixDisplayedScene* displayed, void* context,
    PlenixPageCallback callback, double view_width, double view_height);
PLENIX_EXPORT uint64_t plenix_displayed_body_hit(const PlenixDisplayedScene* displayed, const PlenixScene* scene,
    double x, double y);
PLENIX_EXPORT void plenix_scene_resume_displayed_focus(PlenixScene* scene, const PlenixDisplayedScene* displayed);
PLENIX_EXPORT void plenix_scene_resume_displayed_link(PlenixScene* scene, const PlenixDisplayedScene* displayed);

/* Frame creation; the viewport is x, y, width, height in view points, now is seconds. */
PLENIX_EXPORT uint64_t plenix_scene_insert(PlenixScene* scene, bool blank, bool immediate, double viewport_x,
    double viewport_y, double viewport_width, double viewport_height, double header, double width, double height,
    double now);
PLENIX_EXPORT uint64_t plenix_scene_adjacent(PlenixScene* scene, uint64_t anchor, bool fit, double viewport_x,
    double viewport_y, double viewport_width, double viewport_height, double header, double width, double height,
    double gap);

/* Headers. */
PLENIX_EXPORT uint64_t plenix_scene_headers(const PlenixScene* scene, PlenixFrameHeader* out, uint32_t capacity,
    uint64_t held, uint64_t pointer, double view_width, double view_height);

/* Pages, previews and thumbnails. */
PLENIX_EXPORT bool plenix_scene_bind(PlenixScene* scene, uint64_t frame, uint64_t page);
PLENIX_EXPORT bool plenix_scene_unbind(PlenixScene* scene, uint64_t frame, uint64_t page, uint64_t reserved);
PLENIX_EXPORT uint64_t plenix_scene_bound_page(const PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT bool plenix_scene_attach_embedded(PlenixScene* scene, uint64_t frame, uint64_t page);
PLENIX_EXPORT void plenix_scene_discard_web_preview(PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT bool plenix_scene_preview_pending(const PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT bool plenix_scene_embedded_viewport(PlenixScene* scene, uint64_t frame, uint64_t page, uint64_t viewport,
    PlenixRenderer* renderer);

/* Selection and frame queries. */
PLENIX_EXPORT void plenix_scene_select(PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT void plenix_scene_select_all(PlenixScene* scene);
PLENIX_EXPORT bool plenix_scene_select_next(PlenixScene* scene, double view_width, double view_height);
PLENIX_EXPORT uint64_t plenix_scene_selection(const PlenixScene* scene, PlenixSelectedFrame* out, uint32_t capacity,
    double view_width, double view_height);
PLENIX_EXPORT PlenixFrameBody plenix_scene_frame(const PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT PlenixSavedGeometry plenix_scene_geometry(const PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT PlenixCamera plenix_scene_placement(const PlenixScene* scene);
PLENIX_EXPORT bool plenix_scene_is_webpage(const PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT bool plenix_scene_has_detached_header(const PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT uint64_t plenix_scene_focus_target(const PlenixScene* scene);
PLENIX_EXPORT uint64_t plenix_scene_target(const PlenixScene* scene);

/* Connectors. */
PLENIX_EXPORT bool plenix_scene_connect(PlenixScene* scene, uint64_t origin, uint64_t child, uint64_t order);
PLENIX_EXPORT bool plenix_scene_prepare_connectors(PlenixScene* scene);
PLENIX_EXPORT PlenixPickupConnector plenix_scene_pickup_connector(const PlenixScene* scene, uint64_t frame,
    bool landing, double point_x, double point_y, double card_x, double card_y, double card_width, double card_height,
    double arrow_size);

/* Link placement and landings. */
PLENIX_EXPORT void plenix_scene_reserve_link(PlenixScene* scene, uint64_t reservation, uint64_t opener,
    double header_height, double width, double height);
/* Takes the same values as plenix_scene_reserve_link. The reservation number is supplied by the
   caller, since the reserve call returns nothing, so the caller has to keep it in order to place
   or release the link later. */
PLENIX_EXPORT PlenixPlacedLink plenix_scene_place_link(PlenixScene* scene, uint64_t reservation, uint64_t opener,
    double header_height, double width, double height);
PLENIX_EXPORT void plenix_scene_release_link(PlenixScene* scene, uint64_t reservation);
PLENIX_EXPORT bool plenix_scene_reserve_landing(PlenixScene* scene, const PlenixSavedGeometry* geometry,
    double header_height);
/* No separate token exists for a landing: the reserve call takes the frame number inside its
   geometry record, and that number is what has to be given here. */
PLENIX_EXPORT void plenix_scene_release_landing(PlenixScene* scene, uint64_t frame);

/* Images. */
PLENIX_EXPORT PlenixSavedGeometry plenix_scene_image_drop_slot(PlenixScene* scene, uint64_t source, bool reserve,
    double point_x, double point_y, double viewport_width, double viewport_height, double placement_width,
    double placement_height);
/* Gets no scene, so the result depends on the arguments alone. Ask plenix_scene_image_drop_slot
   for the slot first and pass that record on by value; the caller's copy stays as it was. */
PLENIX_EXPORT PlenixSavedGeometry plenix_image_drop_geometry(PlenixSavedGeometry slot, double image_width,
    double image_height, double anchor_x, double anchor_y, double lift);
PLENIX_EXPORT double plenix_image_rim(double width, double height);
PLENIX_EXPORT bool plenix_scene_fit_image(PlenixScene* scene, uint64_t frame, double natural_width,
    double natural_height, double viewport_width, double viewport_height);

/* Content demand. */
PLENIX_EXPORT uint64_t plenix_scene_content_demand(const PlenixScene* scene, uint64_t* out, uint32_t capacity,
    double view_width, double view_height);

/* Camera, travel and zoom; now is seconds of the host's monotonic clock. */
PLENIX_EXPORT bool plenix_scene_restore_camera(PlenixScene* scene, double x, double y, double scale);
PLENIX_EXPORT PlenixCamera plenix_scene_camera_to_save(const PlenixScene* scene);
PLENIX_EXPORT bool plenix_scene_finish_pickup_camera(PlenixScene* scene, const PlenixDisplayedScene* displayed,
    uint64_t minimum_revision, double x, double y, double scale);
/* Factor is a plain double whose meaning goes with the relative flag, so set the two together. The
   time is in seconds, as in the other scene calls. */
PLENIX_EXPORT bool plenix_scene_zoom_command(PlenixScene* scene, bool relative, bool immediate, double factor,
    double anchor_x, double anchor_y, double now);
/* Pass seconds from the same clock that supplied now when the fit was started. The registry
   functions further down count milliseconds, so a duration of 2.5 here is 2500 there, and mixing
   the two makes motion finish at once or hardly move. */
PLENIX_EXPORT bool plenix_scene_advance_tab_fit(PlenixScene* scene, double now);

/* Fits, reveals and tabs; x, y, width, height are the viewport in view points. */
PLENIX_EXPORT bool plenix_scene_fit_contents(PlenixScene* scene, bool selection_only, bool immediate, double x,
    double y, double width, double height, double now);
PLENIX_EXPORT bool plenix_scene_reveal(PlenixScene* scene, uint64_t frame, bool on_creation, bool immediate, double x,
    double y, double width, double height, double now);
PLENIX_EXPORT bool plenix_scene_reveal_link(PlenixScene* scene, uint64_t frame, bool immediate, double x, double y,
    double width, double height, double now);
PLENIX_EXPORT bool plenix_scene_fit_relationship(PlenixScene* scene, uint64_t from, uint64_t to, double x, double y,
    double width, double height);
PLENIX_EXPORT void plenix_scene_tab_slots(PlenixScene* scene, const uint32_t* tab_slots, uint32_t count);
PLENIX_EXPORT bool plenix_scene_fit_tab(PlenixScene* scene, uint32_t slot, bool immediate, double x, double y,
    double width, double height, double now);
PLENIX_EXPORT void plenix_scene_resize_tab_fit(PlenixScene* scene, bool immediate, double x, double y, double width,
    double height, double now);
PLENIX_EXPORT void plenix_scene_cancel_tab_fit(PlenixScene* scene);

/* Tidy layout and branch motion. */
PLENIX_EXPORT double plenix_branch_gap(void);
PLENIX_EXPORT PlenixBranchJob* plenix_scene_capture_branch(PlenixScene* scene, uint64_t root, bool automatic,
    double gap);
/* Only the job is passed, not the scene, so the order is capture, solve, check. The check takes
   the scene again, and that is where a scene changed in the meantime can be reported as
   PlenixBranchStatusStale. */
PLENIX_EXPORT PlenixBranchJob* plenix_branch_solve(PlenixBranchJob* job);
PLENIX_EXPORT PlenixBranchCheck plenix_scene_check_branch(const PlenixScene* scene, const PlenixBranchJob* job);
PLENIX_EXPORT bool plenix_scene_apply_branch(PlenixScene* scene, const PlenixBranchPlacement* placements,
    uint64_t count, bool reduced_motion);
/* The last step for a job, after the placements have been applied or given up. It also ends the
   life of the array that a PlenixBranchCheck points to. */
PLENIX_EXPORT void plenix_branch_release(PlenixBranchJob* job);
PLENIX_EXPORT bool plenix_scene_has_branch(const PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT uint64_t plenix_scene_branch_epoch(const PlenixScene* scene);
/* Meant to be repeated while the result is PlenixBranchMotionRunning. Test for that value and not
   for non-zero: Ended is 2, and a truth test would keep the loop going on it. */
PLENIX_EXPORT uint32_t plenix_scene_advance_branch_motion(PlenixScene* scene, bool finish, double now);

/* Resizing. */
PLENIX_EXPORT PlenixCornerHit plenix_scene_resize_hit(const PlenixScene* scene, double x, double y);
PLENIX_EXPORT PlenixCornerHit plenix_scene_capture_corner(PlenixScene* scene, double x, double y, double maximum);
PLENIX_EXPORT bool plenix_scene_resize_begin(PlenixScene* scene, uint64_t frame, double x, double y, double maximum);
PLENIX_EXPORT bool plenix_scene_resize_frame(PlenixScene* scene, uint64_t frame, double width, double height,
    double maximum);
PLENIX_EXPORT bool plenix_scene_resize_page(PlenixScene* scene, double width, double height);

/* ----------------------------------------------------------------- renderer */

PLENIX_EXPORT PlenixRenderer* plenix_create(void* layer, PlenixObservePresentation observe_presentation,
    PlenixPresentEmbedded present_embedded);
/* Comes after plenix_shutdown, which has a result to look at while the handle still exists; after
   this call the pointer is dead. */
PLENIX_EXPORT void plenix_destroy(PlenixRenderer* renderer);
PLENIX_EXPORT void* plenix_device(PlenixRenderer* renderer);
PLENIX_EXPORT void plenix_fail(PlenixRenderer* renderer, uint32_t code);
PLENIX_EXPORT void plenix_configure(PlenixRenderer* renderer, const PlenixConfiguration* configuration);
PLENIX_EXPORT bool plenix_add_child(PlenixRenderer* renderer, void* layer);
PLENIX_EXPORT bool plenix_needs_service(PlenixRenderer* renderer);
PLENIX_EXPORT bool plenix_acquire(PlenixRenderer* renderer, uint32_t kind, uint32_t width, uint32_t height,
    PlenixPageAcquired* out);
/* The second half of an acquire. Call it also when the copy failed, with completed false, so that
   the reservation is not left open. */
PLENIX_EXPORT bool plenix_finish(PlenixRenderer* renderer, PlenixSurfaceLease lease, bool completed);
PLENIX_EXPORT void plenix_skip(PlenixRenderer* renderer);
PLENIX_EXPORT void plenix_presentation_complete(uint8_t* cell, bool presented);
PLENIX_EXPORT void plenix_presentation_release(uint8_t* cell);
PLENIX_EXPORT bool plenix_map(uint32_t width, uint32_t height, double* out_x, double* out_y, double origin_x,
    double origin_y, double scale, double point_x, double point_y);
/* The two host functions given to plenix_create run inside this call. Whatever they call on the
   renderer is therefore nested in a draw that has not returned yet, and locks the caller holds
   around the draw are still held in them. */
PLENIX_EXPORT bool plenix_draw(PlenixRenderer* renderer);
PLENIX_EXPORT PlenixStatistics plenix_statistics(PlenixRenderer* renderer);
PLENIX_EXPORT bool plenix_shutdown(PlenixRenderer* renderer);

/* Scene submission. */
PLENIX_EXPORT PlenixSceneStatus plenix_scene_submit(PlenixRenderer* renderer, PlenixScene* scene,
    PlenixConfiguration* configuration);
/* Takes the configuration as const, while plenix_scene_submit takes it as mutable and may write to
   it. Give that call a configuration of its own if the original values are needed afterwards. */
PLENIX_EXPORT PlenixSceneStatus plenix_child_submit(PlenixRenderer* renderer, PlenixScene* scene,
    const PlenixConfiguration* configuration);
PLENIX_EXPORT void plenix_focus_submit(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, uint64_t page,
    const PlenixConfiguration* configuration);
PLENIX_EXPORT bool plenix_remove_child(PlenixRenderer* renderer);

/* Page surfaces. */
PLENIX_EXPORT bool plenix_configure_page(PlenixRenderer* renderer, uint64_t page,
    const PlenixConfiguration* configuration, bool owns_popup);
PLENIX_EXPORT bool plenix_advance_page(PlenixRenderer* renderer, uint64_t page);
PLENIX_EXPORT void plenix_invalidate_page(PlenixRenderer* renderer, uint64_t page, bool reset_sequence);
PLENIX_EXPORT void plenix_page_begin_document(PlenixRenderer* renderer, uint64_t page, uint64_t document,
    bool new_generation);
/* The document number goes with the page so that a late report for an earlier document can be told
   from one for the document last given to plenix_page_begin_document. */
PLENIX_EXPORT bool plenix_page_progress(PlenixRenderer* renderer, uint64_t page, uint64_t document, double progress);
PLENIX_EXPORT PlenixConfiguration plenix_page_viewport(PlenixRenderer* renderer, uint64_t page);
PLENIX_EXPORT bool plenix_page_enabled(PlenixRenderer* renderer, uint64_t page);
PLENIX_EXPORT bool plenix_page_painted(PlenixRenderer* renderer, uint64_t page);
PLENIX_EXPORT bool plenix_page_composed(PlenixRenderer* renderer, uint64_t page);
/* Time is whole milliseconds here, although the scene functions take seconds as double. A double
   passed by mistake converts silently, so 12.7 seconds would arrive as 12 ms. */
PLENIX_EXPORT bool plenix_page_resize_stalled(PlenixRenderer* renderer, uint64_t page, uint64_t now_ms);
PLENIX_EXPORT void plenix_retire_page(PlenixRenderer* renderer, uint64_t page);
PLENIX_EXPORT PlenixSize plenix_adjacent_page_size(double width, double height);

/* Surface slots and paint intake. */
PLENIX_EXPORT void plenix_promote_surface(PlenixRenderer* renderer, uint64_t page);
PLENIX_EXPORT void plenix_foreground(PlenixRenderer* renderer, uint64_t page);
PLENIX_EXPORT bool plenix_stage_page(PlenixRenderer* renderer, uint64_t page, bool stage);
PLENIX_EXPORT void plenix_output_capacity_changed(PlenixRenderer* renderer, uint8_t state);
/* Read the output record only after a true result. The paint record is optional in neither name
   nor type, so fill its has_sequence flag even when there is no sequence to give. */
PLENIX_EXPORT bool plenix_acquire_page(PlenixRenderer* renderer, uint64_t page, bool popup,
    const PlenixPagePaint* paint, PlenixPageAcquired* out);
PLENIX_EXPORT void plenix_focus_native_surface(PlenixRenderer* renderer, uint64_t page);

/* Focus travel. */
PLENIX_EXPORT void plenix_focus_travel(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, bool entering,
    bool reduced_motion, uint64_t token, uint32_t frame_rate, uint64_t child_frame, double top_inset, double view_width,
    double view_height);
PLENIX_EXPORT void plenix_cancel_focus_travel(PlenixRenderer* renderer);
PLENIX_EXPORT bool plenix_focus_travelling(PlenixRenderer* renderer);
/* The capacity is 64 bits here, not the u32 used by the other output arrays, and counts poses of
   48 bytes. The token is the one given to plenix_focus_travel, which ties the sampled poses to
   that travel. */
PLENIX_EXPORT uint64_t plenix_focus_layer_poses(PlenixRenderer* renderer, uint64_t token, uint32_t frame_rate,
    bool no_offset, PlenixLayerPose* out, uint64_t capacity, double view_width, double view_height,
    double offset_seconds);
PLENIX_EXPORT bool plenix_resolve_first_focus_sample(PlenixRenderer* renderer, const PlenixDisplayedScene* displayed,
    uint64_t token, bool presented);

/* Frame fades. */
PLENIX_EXPORT void plenix_set_resize_grip(PlenixRenderer* renderer, uint64_t plenix, uint64_t frame, uint32_t corner,
    bool reduced_motion);

/* Captures, bitmap previews and thumbnails; pixels are read during the call only. */
PLENIX_EXPORT bool plenix_capture_page(PlenixRenderer* renderer, PlenixScene* scene, uint64_t page, uint64_t frame);
PLENIX_EXPORT uint64_t plenix_publish_captures(PlenixRenderer* renderer, const PlenixScenePair* scenes, uint32_t count);
PLENIX_EXPORT bool plenix_bitmap_preview(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, uint64_t page,
    uint32_t width, uint32_t height, const uint8_t* pixels, uint64_t length, double logical_width,
    double logical_height);
/* Length is the byte count of the pixel buffer and is passed apart from width and height, so keep
   the three in agreement. The buffer can be freed or reused as soon as the call returns. */
PLENIX_EXPORT bool plenix_media_preview(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, uint32_t width,
    uint32_t height, const uint8_t* pixels, uint64_t length);
PLENIX_EXPORT uint32_t plenix_thumbnail_size(PlenixRenderer* renderer, const PlenixScene* scene, uint64_t frame,
    double viewport_width, double viewport_height, double scale, double ignored);
/* The arguments named ignored still belong to the signature. Leaving one out, or changing its
   type, alters how the remaining values are passed and breaks callers built against the present
   declaration. */
PLENIX_EXPORT bool plenix_saved_thumbnail(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, uint32_t width,
    uint32_t height, const uint8_t* pixels, uint64_t length, double viewport_width, double viewport_height,
    double ignored_scale, double ignored);
PLENIX_EXPORT bool plenix_has_preview(PlenixRenderer* renderer, const PlenixScene* scene, uint64_t frame);
PLENIX_EXPORT void* plenix_copy_frame_preview(PlenixRenderer* renderer, const PlenixScene* scene, uint64_t frame);

/* Captions and header controls. */
PLENIX_EXPORT void plenix_set_caption(PlenixRenderer* renderer, uint64_t plenix, uint64_t frame, uint32_t width,
    uint32_t height, const PlenixCaptionMetrics* metrics, const uint8_t* pixels, const float* cuts, double scale,
    size_t cut_count);
/* There is no length beside the pixels, in contrast to plenix_bitmap_preview, so only width and
   height tell how far the buffer reaches. It has to hold the full image they describe. */
PLENIX_EXPORT void plenix_set_header_skin(PlenixRenderer* renderer, uint32_t width, uint32_t height,
    const PlenixSkinMetrics* metrics, const uint8_t* pixels, double scale);
/* The renderer call names both the plenix and the frame, whereas scene functions need only the
   frame because the scene is already chosen by its handle. */
PLENIX_EXPORT void plenix_set_header_state(PlenixRenderer* renderer, uint64_t plenix, uint64_t frame,
    const PlenixHeaderState* state);

/* ------------------------------------------------------ page lifecycle registry */

/* Times are milliseconds of system uptime. */
PLENIX_EXPORT PageRegistry* pages_create(void);
PLENIX_EXPORT void pages_destroy(PageRegistry* registry);
/* Two kinds of time stand side by side: now is a point in uptime and idle_ms a duration. Five idle
   minutes are 300000. Both are u64, so the compiler does not notice if they are exchanged. */
PLENIX_EXPORT void pages_select_plenix(PageRegistry* registry, uint64_t plenix, uint64_t now, uint64_t idle_ms);
PLENIX_EXPORT PageReservation pages_admit_frame(PageRegistry* registry, uint64_t plenix, uint64_t frame,
    bool foreground, uint64_t now);
PLENIX_EXPORT uint32_t pages_prepare(PageRegistry* registry, uint64_t plenix, uint64_t frame, uint64_t now);
PLENIX_EXPORT uint64_t pages_activate(PageRegistry* registry, uint64_t plenix, uint64_t frame, uint64_t now);
PLENIX_EXPORT uint64_t pages_reserve_child(PageRegistry* registry, uint64_t key, uint64_t now);
PLENIX_EXPORT uint32_t pages_load(PageRegistry* registry, uint64_t plenix, uint64_t frame, uint64_t now);
/* Drops the request of one frame, named by the same plenix and frame pair as in pages_load;
   pages_cancel_loads takes no pair and is not limited to one frame. */
PLENIX_EXPORT void pages_cancel_load(PageRegistry* registry, uint64_t plenix, uint64_t frame);
PLENIX_EXPORT void pages_cancel_loads(PageRegistry* registry);
PLENIX_EXPORT uint32_t pages_queued(const PageRegistry* registry);
PLENIX_EXPORT uint32_t pages_waiting(const PageRegistry* registry, uint64_t plenix, uint64_t frame);
/* The time comes before the plenix and the frame here, while pages_load, pages_prepare and
   pages_promote take it last. The three are u64, so a call written in the usual order compiles and
   passes wrong values. */
PLENIX_EXPORT void pages_service_requests(PageRegistry* registry, uint64_t now, uint64_t plenix, uint64_t frame,
    bool foreground_only);
PLENIX_EXPORT uint64_t pages_promote(PageRegistry* registry, uint64_t plenix, uint64_t frame, uint64_t now);
PLENIX_EXPORT uint32_t pages_event(PageRegistry* registry, uint32_t code, uint64_t page, uint64_t token, bool flag,
    uint64_t now);
/* Answers with a PageStatusCode. When effects are still waiting in the queue the tick does
   nothing, so drain them before ticking. The grace period is a duration, not a point in time. */
PLENIX_EXPORT uint32_t pages_tick(PageRegistry* registry, uint64_t now, uint64_t grace_ms, bool critical,
    bool close_allowed);
/* Hands over one effect per call. Carry on until the kind is PageEffectNone: stopping earlier
   leaves effects queued, and later calls can then answer PageStatusEffectsWaiting. */
PLENIX_EXPORT PageEffectRecord pages_next_effect(PageRegistry* registry);
PLENIX_EXPORT PageStatus pages_status(const PageRegistry* registry, uint64_t plenix, uint64_t frame);
/* Pass the bit number and not the mask: close refused is 10, not 1024. Reasons are separate bits,
   so switching one off leaves the page protected while another is still set. */
PLENIX_EXPORT void pages_protect(PageRegistry* registry, uint64_t page, uint32_t reason, bool on);
PLENIX_EXPORT void pages_allow_freeze(PageRegistry* registry, uint64_t page, bool allowed);
PLENIX_EXPORT void pages_close_refused(PageRegistry* registry, uint64_t page);
/* No plenix or frame is given, so the preview exists without a place until pages_adopt_preview
   supplies both. One that is never adopted goes back through pages_release_preview. */
PLENIX_EXPORT PageReservation pages_admit_preview(PageRegistry* registry);
PLENIX_EXPORT uint32_t pages_park_preview(PageRegistry* registry, uint64_t page);
PLENIX_EXPORT void pages_release_preview(PageRegistry* registry, uint64_t page);
PLENIX_EXPORT uint32_t pages_adopt_preview(PageRegistry* registry, uint64_t page, uint64_t plenix, uint64_t frame,
    uint64_t now);
PLENIX_EXPORT uint32_t pages_keep_private_preview(PageRegistry* registry, uint64_t page);
PLENIX_EXPORT PageReservation pages_admit_private(PageRegistry* registry);
PLENIX_EXPORT void pages_release_private(PageRegistry* registry, uint64_t page);

/* --------------------------------------------------------- resume-input buffer */

PLENIX_EXPORT ResumeInput* resume_input_create(uint64_t page, uint64_t document, uint64_t activation, uint64_t now);
PLENIX_EXPORT uint32_t resume_input_admit(ResumeInput* input, uint64_t page, uint64_t document, uint64_t activation,
    uint64_t item, uint32_t size, uint64_t now);
/* Returns 1 or 0, not a ResumeInputOutcome, so the reason for a refusal is not visible. The buffer
   is passed as mutable even for this question, so do not count on it being left unchanged. */
PLENIX_EXPORT uint32_t resume_input_valid(ResumeInput* input, uint64_t page, uint64_t document, uint64_t activation,
    uint64_t now);
PLENIX_EXPORT void resume_input_destroy(ResumeInput* input);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ------------------------------------------------------------ layout checks */

#ifdef __cplusplus
#define PLENIX_LAYOUT(condition, message) static_assert(condition, message)
#else
/* C spells the compile-time check _Static_assert and C++ static_assert; this one name lets both
   kinds of includer run the same checks. They cost nothing at run time, and a mismatch stops the
   build. */
#define PLENIX_LAYOUT(condition, message) _Static_assert(condition, message)
#endif

/* The # turns the type name into text, so a mismatch in PlenixCamera is reported as "PlenixCamera
   size". */
#define PLENIX_SIZE(type, bytes) PLENIX_LAYOUT(sizeof(type) == (bytes), #type " size")
/* Adjacent string pieces are joined by the compiler, giving messages such as "PlenixCamera.scale
   offset". offsetof comes from stddef.h, and the checks need complete record types, so they have
   to follow the definitions. */
#define PLENIX_OFFSET(type, field, bytes) PLENIX_LAYOUT(offsetof(type, field) == (bytes), #type "." #field " offset")

/* Comes before the sizes because they rest on it. With 4-byte pointers PlenixScenePair and
   PlenixPageAcquired would have other layouts, and with a wider bool the flags in
   PlenixSceneStatus would no longer sit at 96, 97 and 98. */
PLENIX_LAYOUT(sizeof(void*) == 8 && sizeof(bool) == 1, "the interface assumes 64-bit pointers and one-byte bool");

PLENIX_SIZE(PlenixCamera, 24);
PLENIX_OFFSET(PlenixCamera, scale, 16);

PLENIX_SIZE(PlenixSceneStatus, 104);
PLENIX_OFFSET(PlenixSceneStatus, selected_frame, 24);
PLENIX_OFFSET(PlenixSceneStatus, snapshot_frames, 32);
PLENIX_OFFSET(PlenixSceneStatus, visible_pixels, 56);
PLENIX_OFFSET(PlenixSceneStatus, placement_steps, 64);
PLENIX_OFFSET(PlenixSceneStatus, camera_x, 72);
PLENIX_OFFSET(PlenixSceneStatus, camera_scale, 88);
/* Nine u64 fields end at 72 and three camera doubles at 96, which is where the flags begin. */
PLENIX_OFFSET(PlenixSceneStatus, first_frame_live, 96);
PLENIX_OFFSET(PlenixSceneStatus, has_content, 97);
PLENIX_OFFSET(PlenixSceneStatus, has_selection, 98);

PLENIX_SIZE(PlenixRestoredFrame, 48);
PLENIX_OFFSET(PlenixRestoredFrame, stacking, 8);
PLENIX_OFFSET(PlenixRestoredFrame, x, 16);
PLENIX_OFFSET(PlenixRestoredFrame, height, 40);

PLENIX_SIZE(PlenixSavedGeometry, 48);
PLENIX_OFFSET(PlenixSavedGeometry, x, 16);
PLENIX_OFFSET(PlenixSavedGeometry, height, 40);

PLENIX_SIZE(PlenixFrameBody, 40);
PLENIX_OFFSET(PlenixFrameBody, x, 8);
PLENIX_OFFSET(PlenixFrameBody, height, 32);

PLENIX_SIZE(PlenixSelectedFrame, 40);
PLENIX_OFFSET(PlenixSelectedFrame, height, 32);

PLENIX_SIZE(PlenixFrameHeader, 640);
PLENIX_OFFSET(PlenixFrameHeader, frame_x, 32);
PLENIX_OFFSET(PlenixFrameHeader, header_height, 64);
PLENIX_OFFSET(PlenixFrameHeader, scale, 72);
PLENIX_OFFSET(PlenixFrameHeader, selected, 80);
PLENIX_OFFSET(PlenixFrameHeader, detached, 83);
/* The four bools occupy bytes 80 to 83; a double needs a multiple of 8, so the header rectangle
   starts at 88. */
PLENIX_OFFSET(PlenixFrameHeader, header_x, 88);
PLENIX_OFFSET(PlenixFrameHeader, header_view_height, 112);
PLENIX_OFFSET(PlenixFrameHeader, region_count, 120);
PLENIX_OFFSET(PlenixFrameHeader, regions, 128);

PLENIX_SIZE(PlenixEmbeddedPlacement, 112);
PLENIX_OFFSET(PlenixEmbeddedPlacement, frame, 16);
PLENIX_OFFSET(PlenixEmbeddedPlacement, x, 24);
PLENIX_OFFSET(PlenixEmbeddedPlacement, offset_x, 56);
PLENIX_OFFSET(PlenixEmbeddedPlacement, page_width, 72);
PLENIX_OFFSET(PlenixEmbeddedPlacement, corner_radius, 88);
PLENIX_OFFSET(PlenixEmbeddedPlacement, pose_factor, 96);
PLENIX_OFFSET(PlenixEmbeddedPlacement, pose_flag, 104);
PLENIX_OFFSET(PlenixEmbeddedPlacement, focused, 105);

PLENIX_SIZE(PlenixPlacedLink, 16);
PLENIX_OFFSET(PlenixPlacedLink, no_space, 8);

/* Six points of 16 bytes give 96, and two bools with six bytes of padding give 104. */
PLENIX_SIZE(PlenixPickupConnector, 104);
PLENIX_OFFSET(PlenixPickupConnector, p3, 48);
PLENIX_OFFSET(PlenixPickupConnector, wing_a, 64);
PLENIX_OFFSET(PlenixPickupConnector, wing_b, 80);
PLENIX_OFFSET(PlenixPickupConnector, valid, 96);
PLENIX_OFFSET(PlenixPickupConnector, arrow, 97);

PLENIX_SIZE(PlenixCornerHit, 16);
PLENIX_OFFSET(PlenixCornerHit, corner, 8);

PLENIX_SIZE(PlenixBranchPlacement, 40);
PLENIX_OFFSET(PlenixBranchPlacement, from_x, 8);
PLENIX_OFFSET(PlenixBranchPlacement, to_x, 24);
PLENIX_OFFSET(PlenixBranchPlacement, to_y, 32);

PLENIX_SIZE(PlenixBranchCheck, 48);
PLENIX_OFFSET(PlenixBranchCheck, placements, 8);
PLENIX_OFFSET(PlenixBranchCheck, moves, 16);
PLENIX_OFFSET(PlenixBranchCheck, members, 24);
PLENIX_OFFSET(PlenixBranchCheck, visits, 32);
PLENIX_OFFSET(PlenixBranchCheck, blocking, 40);

PLENIX_SIZE(PlenixColor, 16);
PLENIX_SIZE(PlenixWebFrameColors, 128);
PLENIX_OFFSET(PlenixWebFrameColors, loading_edge, 112);

/* The check most likely to fail when a colour is added: PlenixWebFrameColors takes 128 bytes of
   this record, so one more colour there moves bounds from 288 to 304 and the end from 312 to 328. */
PLENIX_SIZE(PlenixConfiguration, 312);
PLENIX_OFFSET(PlenixConfiguration, page_pixels, 8);
PLENIX_OFFSET(PlenixConfiguration, backing_scale, 16);
PLENIX_OFFSET(PlenixConfiguration, placement, 24);
PLENIX_OFFSET(PlenixConfiguration, popup_origin, 48);
PLENIX_OFFSET(PlenixConfiguration, popup_pixels, 64);
PLENIX_OFFSET(PlenixConfiguration, viewport_generation, 72);
PLENIX_OFFSET(PlenixConfiguration, popup_generation, 80);
PLENIX_OFFSET(PlenixConfiguration, connector_color, 88);
PLENIX_OFFSET(PlenixConfiguration, connector_width, 104);
PLENIX_OFFSET(PlenixConfiguration, connector_arrow, 112);
PLENIX_OFFSET(PlenixConfiguration, selection_color, 120);
PLENIX_OFFSET(PlenixConfiguration, selection_backing, 136);
PLENIX_OFFSET(PlenixConfiguration, theme_revision, 152);
PLENIX_OFFSET(PlenixConfiguration, web_frame_colors, 160);
PLENIX_OFFSET(PlenixConfiguration, bounds, 288);
PLENIX_OFFSET(PlenixConfiguration, output_generation, 304);

PLENIX_SIZE(PlenixStatistics, 336);
PLENIX_OFFSET(PlenixStatistics, deferred_completions, 56);
PLENIX_OFFSET(PlenixStatistics, obligations, 64);
PLENIX_OFFSET(PlenixStatistics, failure, 68);
PLENIX_OFFSET(PlenixStatistics, preview_bytes, 72);
/* Twelve u64 counters lie between preview_bytes at 72 and this one, hence 72 + 12 × 8 = 168. A
   counter inserted among them shifts this offset and those after it. */
PLENIX_OFFSET(PlenixStatistics, preview_uploaded_bytes, 168);
PLENIX_OFFSET(PlenixStatistics, peak_resident_previews, 216);
PLENIX_OFFSET(PlenixStatistics, scene_generation, 224);
PLENIX_OFFSET(PlenixStatistics, registered_pages, 280);
PLENIX_OFFSET(PlenixStatistics, drawable_pool_estimated_bytes, 288);
/* The two u64 pool values before it end at 288 + 16 = 304. The width and height pairs then take 8
   bytes apiece, which puts the waiting mask at 320. */
PLENIX_OFFSET(PlenixStatistics, drawable_widths, 304);
PLENIX_OFFSET(PlenixStatistics, drawable_heights, 312);
PLENIX_OFFSET(PlenixStatistics, drawable_waiting, 320);
PLENIX_OFFSET(PlenixStatistics, drawable_reduced, 324);
PLENIX_OFFSET(PlenixStatistics, refused_outputs, 328);

PLENIX_SIZE(PlenixSurfaceLease, 32);
PLENIX_OFFSET(PlenixSurfaceLease, document, 16);
PLENIX_OFFSET(PlenixSurfaceLease, width, 24);
PLENIX_OFFSET(PlenixSurfaceLease, height, 28);
PLENIX_SIZE(PlenixPageAcquired, 40);
PLENIX_OFFSET(PlenixPageAcquired, texture, 32);

PLENIX_SIZE(PlenixPagePaint, 32);
PLENIX_OFFSET(PlenixPagePaint, source_width, 8);
PLENIX_OFFSET(PlenixPagePaint, sequence, 16);
PLENIX_OFFSET(PlenixPagePaint, has_sequence, 24);
PLENIX_OFFSET(PlenixPagePaint, whole_content, 25);

PLENIX_SIZE(PlenixLayerPose, 48);
PLENIX_OFFSET(PlenixLayerPose, corner_radius, 40);

PLENIX_SIZE(PlenixScenePair, 16);
PLENIX_SIZE(PlenixSize, 16);

PLENIX_SIZE(PlenixCaptionMetrics, 24);
PLENIX_OFFSET(PlenixCaptionMetrics, title_cuts, 16);
PLENIX_OFFSET(PlenixCaptionMetrics, domain_cuts, 20);
PLENIX_SIZE(PlenixSkinMetrics, 120);
PLENIX_OFFSET(PlenixSkinMetrics, identity_min, 112);
PLENIX_SIZE(PlenixHeaderState, 20);
/* Checks that the flags directly follow the three u32 masks, 3 × 4 = 12; acceptsInput, the seventh
   flag, is then at 18. */
PLENIX_OFFSET(PlenixHeaderState, revealed, 12);
PLENIX_OFFSET(PlenixHeaderState, acceptsInput, 18);

PLENIX_SIZE(PageReservation, 16);
PLENIX_OFFSET(PageReservation, status, 8);
PLENIX_SIZE(PageStatus, 24);
PLENIX_OFFSET(PageStatus, state, 8);
PLENIX_OFFSET(PageStatus, protections, 12);
PLENIX_OFFSET(PageStatus, residents, 16);
PLENIX_SIZE(PageEffectRecord, 40);
/* Guards the unusual order in which detail comes first. Both fields are u32, so exchanging them
   would keep the size of 40, and this offset is what catches it. */
PLENIX_OFFSET(PageEffectRecord, kind, 4);
PLENIX_OFFSET(PageEffectRecord, page, 8);
PLENIX_OFFSET(PageEffectRecord, plenix, 16);
PLENIX_OFFSET(PageEffectRecord, frame, 24);
PLENIX_OFFSET(PageEffectRecord, token, 32);

#undef PLENIX_SIZE
#undef PLENIX_OFFSET
#undef PLENIX_LAYOUT

#endif /* PLENIX_RENDERER_CAPI_PLENIX_H */
