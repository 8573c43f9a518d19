/*
 * Declares the records, the callback table and the function table through which two separately
 * built sides talk, and pins their memory layout at compile time. The client calls through QVKAPI;
 * the framework answers through a reply pointer given with the call, or speaks up through the
 * callbacks in QVKClientV13. A prompt arrives as a short-lived record plus a QVKRequest handle,
 * and the client later passes that handle to the matching resolve, select or cancel member.
 * Records that open with struct_size tell the reader how many bytes were filled in. QVK_EXPORTS
 * generates the function table and its checks.
 */
#pragma once

// The C interface between the client and the Chromium runtime framework: the
// framework's records, the reply shapes and the 99 exports in table order.
// The client's loader, the engine stand-in and the test framework all expand
// the one list below, so a name, type or position cannot drift between them.
// Usable from C11 and C++.

#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#include <assert.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Version of the interface that this client speaks.
#define QVK_ABI_VERSION 19u
#define QVK_EXPORT_COUNT 99

// Opaque handles. The client never looks inside; it compares, stores and
// passes them back.
typedef struct QVKContext QVKContext;
// Comes from page_create, or from the framework as the popup argument of a popup callback. Closing
// and releasing are separate table members, so a closed page and a handle that has been given back
// are two different conditions, and page_is_closed asks about the first.
typedef struct QVKPage QVKPage;
// The result of page_open_devtools. It has its own focus, visibility, close and release members,
// separate from those of the page it was opened for.
typedef struct QVKDevToolsSession QVKDevToolsSession;
// No export returns this type: a download handle first reaches the client as an argument of one of
// the download_created callbacks, and the client then passes it to the download members.
typedef struct QVKDownload QVKDownload;
// One handle type serves seven kinds of prompt: media permission, script dialog, HTTP
// authentication, file chooser, external protocol, client certificate and extension install. The
// compiler therefore cannot tell them apart, and the client has to remember which callback
// delivered a handle in order to answer with the member that belongs to it.
typedef struct QVKRequest QVKRequest;

// Status of a profile deletion check or schedule. Values other than these two
// are failures whose meaning belongs to the framework.
typedef uint32_t QVKProfileDeleteStatus;
// Success is 0 here but 7 for a scheduled deletion, so neither a test for zero nor one for
// non-zero separates good from bad. Code has to compare with the value that fits the call it made.
#define QVKProfileDeleteStatusPreflightPassed ((QVKProfileDeleteStatus)0)
// The status type is a plain 32-bit integer rather than an enum, so its width is the same for
// every compiler and a value without a name here still arrives intact.
#define QVKProfileDeleteStatusScheduled ((QVKProfileDeleteStatus)7)

// Phase of a pinch gesture forwarded to a page.
typedef uint32_t QVKPlenixPinchPhase;
// The phase is the second argument of plenix_page_pinch, ahead of the factor and the x and y
// position. Like the deletion status it is a fixed 32-bit integer, so it takes the same room in
// the call from C and from C++.
#define QVKPlenixPinchPhaseBegin ((QVKPlenixPinchPhase)0)
#define QVKPlenixPinchPhaseUpdate ((QVKPlenixPinchPhase)1)
#define QVKPlenixPinchPhaseEnd ((QVKPlenixPinchPhase)2)

// ---------------------------------------------------------------------------
// Records

// Filled by QVKGetRuntimeInfo. The caller sets struct_size to 24, abi_version
// to 0 and both texts to null; the texts stay the framework's.
typedef struct QVKRuntimeInfoV1 {
    // Two 4-byte integers fill the first 8 bytes, so the first pointer needs no padding: 4 + 4 + 8
    // + 8 = 24.
    uint32_t struct_size;
    // Starting from 0 makes an unfilled record recognisable, since 0 differs from QVK_ABI_VERSION,
    // which is 19.
    uint32_t abi_version;
    // A borrowed pointer, like the revision after it: the caller must not free either text. Null
    // is the starting value, so a null check tells whether a text was supplied.
    const char* chromium_version_utf8;
    const char* chromium_revision_utf8;
} QVKRuntimeInfoV1;

// These checks, and the ones after the other records, stop the build when a field is inserted,
// moved or changed in size. The numbers expect 8-byte pointers aligned to 8. With 4-byte pointers
// this record would take 4 + 4 + 4 + 4 = 16 bytes and the build would end here instead of
// producing a client that reads the wrong bytes.
static_assert(sizeof(QVKRuntimeInfoV1) == 24, "QVKRuntimeInfoV1 is 24 bytes");
static_assert(offsetof(QVKRuntimeInfoV1, struct_size) == 0, "QVKRuntimeInfoV1 layout");
static_assert(offsetof(QVKRuntimeInfoV1, abi_version) == 4, "QVKRuntimeInfoV1 layout");
static_assert(offsetof(QVKRuntimeInfoV1, chromium_version_utf8) == 8, "QVKRuntimeInfoV1 layout");
static_assert(offsetof(QVKRuntimeInfoV1, chromium_revision_utf8) == 16, "QVKRuntimeInfoV1 layout");

// Returned by value from QVKPlenixPageInspect. Every byte is significant and
// passed through unchanged.
typedef struct QVKPlenixPageStatus {
    // There is no struct_size because the record is returned by value: its size is part of the
    // call itself, so a seventh field would need both sides to be built with the same new
    // definition.
    uint8_t matching_pixels;
    uint8_t activity_known;
    uint8_t edited;
    uint8_t non_replayable;
    uint8_t active_work;
    uint8_t favicon_unavailable;
} QVKPlenixPageStatus;

// Single bytes have an alignment of 1, so the offsets are simply the positions 0 to 5 and the size
// is 6. One wider field would bring in padding, whose content a byte-for-byte comparison could not
// rely on.
static_assert(sizeof(QVKPlenixPageStatus) == 6, "QVKPlenixPageStatus is 6 bytes, no padding");
static_assert(offsetof(QVKPlenixPageStatus, matching_pixels) == 0, "QVKPlenixPageStatus layout");
static_assert(offsetof(QVKPlenixPageStatus, activity_known) == 1, "QVKPlenixPageStatus layout");
static_assert(offsetof(QVKPlenixPageStatus, edited) == 2, "QVKPlenixPageStatus layout");
static_assert(offsetof(QVKPlenixPageStatus, non_replayable) == 3, "QVKPlenixPageStatus layout");
static_assert(offsetof(QVKPlenixPageStatus, active_work) == 4, "QVKPlenixPageStatus layout");
static_assert(offsetof(QVKPlenixPageStatus, favicon_unavailable) == 5, "QVKPlenixPageStatus layout");

// Security kind of a page's connection, as page state records carry it.
typedef uint32_t QVKPageConnection;

// Why a capture device failed to start for a page.
typedef uint32_t QVKCaptureFailure;

// Sent with every page_state_changed. Shorter forms of 136 and 152 bytes end
// after capturing_display and bookmark_icon_png_size; the framework says which
// one it filled in struct_size.
typedef struct QVKPageStateV5 {
    // Read this before the later fields. A field may be read only when its last byte lies inside
    // struct_size: in the 136-byte form bookmark_icon_png would start exactly at the end, so
    // touching it would read memory that the framework did not fill.
    uint32_t struct_size;
    // Pointers start at multiples of 8, so 4 bytes of padding follow struct_size and this field
    // sits at 8, not 4. The same gap recurs in other records here that go from a 4-byte size to an
    // 8-byte field.
    const char* url_utf8;
    const char* title_utf8;
    // First of six one-byte flags at 24 to 29. Two bytes of padding bring connection to 32, which
    // leaves room for two more flags without moving anything, though the reader could not tell
    // from struct_size whether they had been filled.
    uint8_t loading;
    uint8_t can_go_back;
    uint8_t can_go_forward;
    uint8_t crashed;
    uint8_t audible;
    uint8_t audio_muted;
    QVKPageConnection connection;
    // Second run of six flags, at 36 to 41, directly behind the 4-byte connection. Six bytes of
    // padding then bring favicon_png to 48.
    uint8_t security_error_page;
    uint8_t security_certificate_error;
    uint8_t security_displayed_mixed_content;
    uint8_t security_ran_mixed_content;
    uint8_t capturing_microphone;
    uint8_t capturing_camera;
    // Image data can contain zero bytes, so it cannot be measured like the NUL-terminated texts.
    // The length in the next field is the one limit for reading it.
    const uint8_t* favicon_png;
    size_t favicon_png_size;
    const char* hovered_link_utf8;
    uint8_t has_pending_prompt;
    // A double needs 8-byte alignment, so the lone flag at 72 is followed by seven bytes of
    // padding and this field starts at 80.
    double load_progress;
    // This flag and renderer_unresponsive take 88 and 89. Two bytes of padding follow, and the
    // 4-byte termination status at 92 ends exactly where navigation_id begins, at 96.
    uint8_t document_ready;
    uint8_t renderer_unresponsive;
    int32_t renderer_termination_status;
    // QVKClientCertificateRequestV1 carries a field of the same name and type. Keep the width at
    // 64 bits wherever the number is stored, since an int would cut it.
    int64_t navigation_id;
    // Takes 104 to 107, with 4 bytes of padding before the two error texts at 112 and 120. Those
    // texts are pointers and need a null check of their own, whatever this code says.
    int32_t navigation_error_code;
    const char* navigation_error_url_utf8;
    const char* navigation_error_description_utf8;
    // Stands at 128, away from the microphone and camera flags at 40 and 41. Moving it up beside
    // them would change the meaning of bytes that the 136-byte form already defines.
    uint8_t capturing_display;
    // First field beyond the 136-byte form. The pointer and its length cover 136 to 151, so a
    // record of 152 bytes holds both and one of 136 bytes holds neither; a reader never meets the
    // pointer without its size.
    const uint8_t* bookmark_icon_png;
    size_t bookmark_icon_png_size;
    // Begins the part that only the full form has. This field ends at 160, so a struct_size of 152
    // does not cover it and the reader has to fall back on a default.
    uint64_t site_icon_selection;
    // The two resolved flags sit at 160 and 161, and six bytes of padding put the 64-bit link
    // counters back on a multiple of 8, at 168.
    uint8_t page_icon_resolved;
    uint8_t bookmark_icon_resolved;
    uint64_t pending_link_count;
    // A 64-bit number, the same width as the link_number that plenix_cancel_pending_link takes, so
    // it can be passed on without narrowing.
    uint64_t last_pending_link;
    // Three flags at 184 to 186 and one byte of padding lead to the 4-byte link_refusals at 188,
    // which in turn ends where the host pointer starts, at 192.
    uint8_t is_discarded;
    uint8_t show_loading_ui;
    uint8_t primary_dom_ready;
    uint32_t link_refusals;
    const char* pending_link_host_utf8;
    uint64_t last_empty_link;
    // Last field: 208 + 8 = 216, so the record ends without tail padding and a further 8-byte
    // field would raise the size to 224.
    uint64_t last_canceled_link;
} QVKPageStateV5;

// Derived from capturing_display: its byte at 128 and seven bytes of padding reach 136. The short
// sizes are constants of their own because sizeof gives 216, and using that as the lower bound
// would refuse both shorter forms.
#define QVK_PAGE_STATE_V5_MINIMUM_SIZE 136u
// Derived from bookmark_icon_png_size: offset 144 plus 8 bytes gives 152. Compare struct_size with
// this value before reading the icon pointer, not with the offset of the pointer.
#define QVK_PAGE_STATE_V5_BOOKMARK_ICON_SIZE 152u

// The two runs of six flags are checked at their ends, loading at 24 with audio_muted at 29 and
// security_error_page at 36 with capturing_camera at 41. The order of the flags between those ends
// has to be kept by hand, because swapping two of them leaves both ends in place.
static_assert(sizeof(QVKPageStateV5) == 216, "QVKPageStateV5 is 216 bytes");
static_assert(offsetof(QVKPageStateV5, url_utf8) == 8, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, title_utf8) == 16, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, loading) == 24, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, audio_muted) == 29, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, connection) == 32, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, security_error_page) == 36, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, capturing_camera) == 41, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, favicon_png) == 48, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, favicon_png_size) == 56, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, hovered_link_utf8) == 64, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, has_pending_prompt) == 72, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, load_progress) == 80, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, document_ready) == 88, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, renderer_unresponsive) == 89, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, renderer_termination_status) == 92, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, navigation_id) == 96, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, navigation_error_code) == 104, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, navigation_error_url_utf8) == 112, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, navigation_error_description_utf8) == 120, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, capturing_display) == 128, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, bookmark_icon_png) == 136, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, bookmark_icon_png_size) == 144, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, site_icon_selection) == 152, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, page_icon_resolved) == 160, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, bookmark_icon_resolved) == 161, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, pending_link_count) == 168, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, last_pending_link) == 176, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, is_discarded) == 184, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, show_loading_ui) == 185, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, primary_dom_ready) == 186, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, link_refusals) == 188, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, pending_link_host_utf8) == 192, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, last_empty_link) == 200, "QVKPageStateV5 layout");
static_assert(offsetof(QVKPageStateV5, last_canceled_link) == 208, "QVKPageStateV5 layout");

// Sent with every page_find_result.
typedef struct QVKFindResultV1 {
    // Four 4-byte fields in a row leave no gaps, so the offsets run 0, 4, 8 and 12, and
    // final_update follows at 16.
    uint32_t struct_size;
    // Has the same type as the int32_t that page_find and page_find_with_options return.
    int32_t request_id;
    int32_t match_count;
    int32_t active_match_ordinal;
    // One byte at 16, so the data ends at 17. The record's alignment is 4, which rounds the size
    // up to 20 with three bytes of tail padding.
    uint8_t final_update;
} QVKFindResultV1;

// The last field ends at byte 17; the framework fills at least 20.
#define QVK_FIND_RESULT_V1_MINIMUM_SIZE 20u

// With no pointer and no 64-bit field, this layout does not depend on the pointer size, unlike the
// records around it.
static_assert(sizeof(QVKFindResultV1) == 20, "QVKFindResultV1 is 20 bytes");
static_assert(offsetof(QVKFindResultV1, request_id) == 4, "QVKFindResultV1 layout");
static_assert(offsetof(QVKFindResultV1, match_count) == 8, "QVKFindResultV1 layout");
static_assert(offsetof(QVKFindResultV1, active_match_ordinal) == 12, "QVKFindResultV1 layout");
static_assert(offsetof(QVKFindResultV1, final_update) == 16, "QVKFindResultV1 layout");

// Asks whether a page may open another one; valid only during popup_requested.
typedef struct QVKPopupRequestV1 {
    uint32_t struct_size;
    // Names the asking page by its handle, while the texts after it give addresses and origins.
    // The handle has the same type as the opener argument of the popup_created callbacks.
    QVKPage* opener;
    const char* opener_url_utf8;
    const char* top_level_url_utf8;
    const char* requesting_origin_utf8;
    const char* target_url_utf8;
    // A plain int32_t, passed again under the same name by popup_open_accepted and by the
    // popup_created callbacks that have a disposition argument.
    int32_t disposition;
    // The two flags take 52 and 53 behind the 4-byte disposition at 48, and two bytes of tail
    // padding give 56.
    uint8_t user_gesture;
    uint8_t opener_suppressed;
} QVKPopupRequestV1;

// Equal to the full size of the record, so every field is covered once struct_size reaches this
// number and no field needs a check of its own.
#define QVK_POPUP_REQUEST_V1_MINIMUM_SIZE 56u

// The handle and the four texts fill 8 to 47 in steps of 8. Since these are pointers, C would
// accept two swapped texts without a word at the place of use; the offsets are what notices a
// changed order.
static_assert(sizeof(QVKPopupRequestV1) == 56, "QVKPopupRequestV1 is 56 bytes");
static_assert(offsetof(QVKPopupRequestV1, opener) == 8, "QVKPopupRequestV1 layout");
static_assert(offsetof(QVKPopupRequestV1, opener_url_utf8) == 16, "QVKPopupRequestV1 layout");
static_assert(offsetof(QVKPopupRequestV1, top_level_url_utf8) == 24, "QVKPopupRequestV1 layout");
static_assert(offsetof(QVKPopupRequestV1, requesting_origin_utf8) == 32, "QVKPopupRequestV1 layout");
static_assert(offsetof(QVKPopupRequestV1, target_url_utf8) == 40, "QVKPopupRequestV1 layout");
static_assert(offsetof(QVKPopupRequestV1, disposition) == 48, "QVKPopupRequestV1 layout");
static_assert(offsetof(QVKPopupRequestV1, user_gesture) == 52, "QVKPopupRequestV1 layout");
static_assert(offsetof(QVKPopupRequestV1, opener_suppressed) == 53, "QVKPopupRequestV1 layout");

// Passed by value with every new download: the framework's way back to an
// interrupted attempt. release frees data and is called exactly once.
typedef struct QVKDownloadRecovery {
    // State that belongs to the framework and goes back as the first argument of the three
    // functions. The client cannot interpret it and has no other way to free it than release.
    void* data;
    // Takes nothing but data, so it can be asked before restart is tried. It must not be called
    // after release, because data is gone by then.
    uint8_t (*current)(void* data);
    // The ticket has the type of the restart_ticket that comes with
    // download_created_with_recovery. The uint8_t result has to be looked at, since no error text
    // comes back from here.
    uint8_t (*restart)(void* data, uint64_t ticket);
    // Passing the record by value copies the pointers but not what data points to, so two copies
    // share one state. Exactly one owner may call this; a second call, or a later call of current
    // or restart from a leftover copy, would use freed memory.
    void (*release)(void* data);
} QVKDownloadRecovery;

// Four pointers of 8 bytes make 32. As with QVKPlenixPageStatus, passing by value fixes the size,
// which is why no struct_size is carried.
static_assert(sizeof(QVKDownloadRecovery) == 32, "QVKDownloadRecovery is 32 bytes");
static_assert(offsetof(QVKDownloadRecovery, current) == 8, "QVKDownloadRecovery layout");
static_assert(offsetof(QVKDownloadRecovery, restart) == 16, "QVKDownloadRecovery layout");
static_assert(offsetof(QVKDownloadRecovery, release) == 24, "QVKDownloadRecovery layout");

// What a download state record reports; other values are unknown states.
enum {
    // The enum has no name and supplies only the constants. Records hold the value as the 32-bit
    // QVKDownloadStatus, because the integer type behind a C enum is left to the compiler. A
    // switch over the status needs a default branch for the unknown states.
    QVKDownloadStatusInProgress = 0,
    QVKDownloadStatusComplete = 1,
    QVKDownloadStatusCancelled = 2,
    QVKDownloadStatusInterrupted = 3,
};
typedef uint32_t QVKDownloadStatus;

// Bits of QVKDownloadGetControlState.
enum {
    // The values 1, 2 and 4 are separate bits and can be combined: 6 is 2 + 4, a paused download
    // that can be resumed. Test them with a bitwise and; comparing the whole result with one
    // constant fails as soon as a second bit is set.
    QVKDownloadCanPause = 1,
    QVKDownloadCanResume = 2,
    QVKDownloadIsPaused = 4,
};

// The record of download_state_changed, valid only during the callback.
// total_bytes is 0 or less when unknown; interrupt_reason 0 for none.
typedef struct QVKDownloadStateV2 {
    // Followed by 4 bytes of padding, since the 64-bit byte counts start at 8.
    uint32_t struct_size;
    int64_t received_bytes;
    // Signed, so that an unknown size can be negative as well as 0. Progress may be worked out as
    // received_bytes / total_bytes only after checking that this is above 0, which also rules out
    // a division by zero.
    int64_t total_bytes;
    // Takes 24 to 27. The 4 bytes after it are padding, because error_utf8 has to start at 32.
    QVKDownloadStatus status;
    const char* error_utf8;
    // Original and current address are separate texts, each of which can be null. They vanish with
    // the record, so a client that shows them later needs its own copies of the characters, not of
    // the pointers.
    const char* original_url_utf8;
    const char* current_url_utf8;
    const char* mime_type_utf8;
    // The single 4-byte field at 64 ends at 68, and the 8-byte alignment of the record rounds the
    // size up to 72.
    int32_t interrupt_reason;
} QVKDownloadStateV2;

// The record mixes 4-byte and 8-byte fields, so the checks also cover the gaps at 4, 28 and 68.
// Retyping status as a 64-bit value would leave the offsets alone yet make the reader take padding
// for data.
static_assert(sizeof(QVKDownloadStateV2) == 72, "QVKDownloadStateV2 is 72 bytes");
static_assert(offsetof(QVKDownloadStateV2, received_bytes) == 8, "QVKDownloadStateV2 layout");
static_assert(offsetof(QVKDownloadStateV2, total_bytes) == 16, "QVKDownloadStateV2 layout");
static_assert(offsetof(QVKDownloadStateV2, status) == 24, "QVKDownloadStateV2 layout");
static_assert(offsetof(QVKDownloadStateV2, error_utf8) == 32, "QVKDownloadStateV2 layout");
static_assert(offsetof(QVKDownloadStateV2, original_url_utf8) == 40, "QVKDownloadStateV2 layout");
static_assert(offsetof(QVKDownloadStateV2, current_url_utf8) == 48, "QVKDownloadStateV2 layout");
static_assert(offsetof(QVKDownloadStateV2, mime_type_utf8) == 56, "QVKDownloadStateV2 layout");
static_assert(offsetof(QVKDownloadStateV2, interrupt_reason) == 64, "QVKDownloadStateV2 layout");

// Completions of the preparations a media request carries; each is called
// once, from any thread, with the context it was given.
typedef void (*QVKMicrophonePrepared)(void* context);
// Brings an answer byte, whereas QVKMicrophonePrepared only says that the preparation is over. As
// either may run on any thread, the context has to stay alive until its one call has come, and
// state shared with the main thread needs a lock or a hop to that thread.
typedef void (*QVKDevicePrepared)(void* context, uint8_t granted);

// A page's request for capture devices, valid only during its callback.
// Versioned: the client reads a field only when struct_size covers it, and
// refuses a record shorter than 64 bytes.
typedef struct QVKMediaPermissionRequestV1 {
    // The sizes noted between the fields below are where a group ends, not where it starts.
    // prepare_primary_microphone, for example, occupies 64 to 71 and is therefore readable from a
    // struct_size of 72; with 64 it is absent, and with it everything after it.
    uint32_t struct_size;
    // A 64-bit number under the same name as the last argument of media_permission_cancelled, so
    // it is worth keeping together with the request handle once the record is gone.
    uint64_t request_id;
    // One 4-byte value at 16 followed by 4 bytes of padding. The preparation functions further
    // down take a kinds argument of the same type.
    uint32_t kinds;
    const char* requesting_origin_utf8;
    const char* embedding_origin_utf8;
    // The process and routing numbers are 4 bytes each and share the slot from 40 to 47, so the
    // frame token follows at 48 without a gap. The same trio of fields appears in the dialog, file
    // chooser, external protocol and client certificate records.
    int32_t frame_process_id;
    int32_t frame_routing_id;
    const char* frame_token_utf8;
    // A single byte at 56. The padding behind it ends at 64, which is the shortest record the
    // client accepts, so this field and those before it need no size check of their own.
    uint8_t user_gesture;
    // From 72 bytes.
    void (*prepare_primary_microphone)(void* context, QVKMicrophonePrepared done);
    // From 88 bytes.
    void (*prepare_primary_device)(uint32_t kinds, void* context, QVKDevicePrepared done);
    // Belongs to the 88-byte group together with prepare_primary_device at 72. It takes 80 to 83,
    // and 4 bytes of padding lead to prepare_site_device at 88.
    uint32_t visit_granted_kinds;
    // From 96 bytes.
    void (*prepare_site_device)(uint32_t kinds, void* context, QVKDevicePrepared done);
    // From 120 bytes.
    uint64_t capture_document;
    // Answers for a page and a document number, and has the shape of QVKCaptureDocumentCurrent. A
    // client that wants to ask after the callback has to keep this pointer and the number from
    // capture_document, because the record itself is no longer valid then.
    uint8_t (*capture_document_current)(QVKPage* page, uint64_t document);
    // This and recovery_retry_kinds fill 112 to 119, so the group that starts with
    // capture_document at 96 ends at 120 with no tail padding.
    uint32_t recovery_site_choice;
    uint32_t recovery_retry_kinds;
} QVKMediaPermissionRequestV1;

// The offsets double as the version limits: a field moved by 8 bytes would make the size
// comparisons of the reader cover the wrong field. A further field belongs after
// recovery_retry_kinds, with a size limit above 120.
static_assert(sizeof(QVKMediaPermissionRequestV1) == 120, "QVKMediaPermissionRequestV1 is 120 bytes");
static_assert(offsetof(QVKMediaPermissionRequestV1, request_id) == 8, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, kinds) == 16, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, requesting_origin_utf8) == 24,
    "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, embedding_origin_utf8) == 32, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, frame_process_id) == 40, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, frame_routing_id) == 44, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, frame_token_utf8) == 48, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, user_gesture) == 56, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, prepare_primary_microphone) == 64,
    "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, prepare_primary_device) == 72,
    "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, visit_granted_kinds) == 80, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, prepare_site_device) == 88, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, capture_document) == 96, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, capture_document_current) == 104,
    "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, recovery_site_choice) == 112, "QVKMediaPermissionRequestV1 layout");
static_assert(offsetof(QVKMediaPermissionRequestV1, recovery_retry_kinds) == 116, "QVKMediaPermissionRequestV1 layout");

// The framework asks the client to confirm an extension install. Texts are
// NUL-terminated UTF-8 or null, valid only during the callback; the client
// refuses a record whose struct_size is below 80.
typedef struct QVKExtensionInstallRequestV1 {
    // The floor of 80 is the complete record, so unlike the media request there is no shorter form
    // to allow for.
    uint32_t struct_size;
    // The record lasts only as long as the callback, but the prompt is answered later by passing
    // the QVKRequest handle to extension_install_resolve with an accept byte. This number is
    // repeated by extension_install_cancelled.
    uint64_t request_id;
    const char* extension_id_utf8;
    const char* name_utf8;
    const char* source_url_utf8;
    const char* title_utf8;
    const char* permissions_heading_utf8;
    // An array of pointers whose length is in the next field. The array and the texts both end
    // with the callback, so copying the array is not enough: the characters of each warning have
    // to be copied, and a single entry may be null.
    const char* const* permission_warnings_utf8;
    // The only bound of the array above. With 0 there is no element to read, so the pointer must
    // not be followed.
    size_t permission_warning_count;
    // The two flags at 72 and 73 are the last data; six bytes of tail padding complete the 80.
    uint8_t can_withhold_host_permissions;
    uint8_t requests_host_permissions;
} QVKExtensionInstallRequestV1;

// Six pointers from 16 to 63 have the same size and nearly the same type, so a changed order would
// compile wherever a text is used. These offsets are what ties each name to its place.
static_assert(sizeof(QVKExtensionInstallRequestV1) == 80, "QVKExtensionInstallRequestV1 is 80 bytes");
static_assert(offsetof(QVKExtensionInstallRequestV1, request_id) == 8, "QVKExtensionInstallRequestV1 layout");
static_assert(offsetof(QVKExtensionInstallRequestV1, extension_id_utf8) == 16, "QVKExtensionInstallRequestV1 layout");
static_assert(offsetof(QVKExtensionInstallRequestV1, name_utf8) == 24, "QVKExtensionInstallRequestV1 layout");
static_assert(offsetof(QVKExtensionInstallRequestV1, source_url_utf8) == 32, "QVKExtensionInstallRequestV1 layout");
static_assert(offsetof(QVKExtensionInstallRequestV1, title_utf8) == 40, "QVKExtensionInstallRequestV1 layout");
static_assert(offsetof(QVKExtensionInstallRequestV1, permissions_heading_utf8) == 48,
    "QVKExtensionInstallRequestV1 layout");
static_assert(offsetof(QVKExtensionInstallRequestV1, permission_warnings_utf8) == 56,
    "QVKExtensionInstallRequestV1 layout");
static_assert(offsetof(QVKExtensionInstallRequestV1, permission_warning_count) == 64,
    "QVKExtensionInstallRequestV1 layout");
static_assert(offsetof(QVKExtensionInstallRequestV1, can_withhold_host_permissions) == 72,
    "QVKExtensionInstallRequestV1 layout");
static_assert(offsetof(QVKExtensionInstallRequestV1, requests_host_permissions) == 73,
    "QVKExtensionInstallRequestV1 layout");

// Which website data to remove. Filled by the client on its own stack and
// valid only during the call; all_time tells "no start time" apart from a
// start time of exactly 0.
typedef struct QVKWebsiteDataRemovalV1 {
    // This record travels from the client to the framework, as the removal argument of
    // website_data_remove, so here it is the client that has to write the size, 32.
    uint32_t struct_size;
    // Shares the first 8 bytes with struct_size, which is why the domain pointer follows at 8 with
    // no padding.
    uint32_t category_mask;
    const char* registrable_domain_utf8;
    // Seconds since the start of 1970 UTC, with room for fractions. As 0 is a real moment, it
    // cannot stand for "everything"; that choice is made by all_time.
    double modified_since_unix_seconds;
    // Needs to be set on purpose in both cases: leaving it unwritten on the stack would make the
    // extent of the removal depend on a stray byte. It sits at 24, and seven bytes of padding give
    // 32.
    uint8_t all_time;
} QVKWebsiteDataRemovalV1;

// The size includes tail padding after the single byte at 24, so filling the record from an empty
// initialiser also gives the unused fields a defined value.
static_assert(sizeof(QVKWebsiteDataRemovalV1) == 32, "QVKWebsiteDataRemovalV1 is 32 bytes");
static_assert(offsetof(QVKWebsiteDataRemovalV1, category_mask) == 4, "QVKWebsiteDataRemovalV1 layout");
static_assert(offsetof(QVKWebsiteDataRemovalV1, registrable_domain_utf8) == 8, "QVKWebsiteDataRemovalV1 layout");
static_assert(offsetof(QVKWebsiteDataRemovalV1, modified_since_unix_seconds) == 16, "QVKWebsiteDataRemovalV1 layout");
static_assert(offsetof(QVKWebsiteDataRemovalV1, all_time) == 24, "QVKWebsiteDataRemovalV1 layout");

// ---------------------------------------------------------------------------
// Page prompts. Every record is valid only during its callback; texts are
// NUL-terminated UTF-8 or null. The client refuses a record whose struct_size
// is below the size given here and reads nothing beyond it.

// What a script dialog asks; codes above 5 are refused.
typedef uint32_t QVKJavaScriptDialogKind;
// The kinds run from 0 to 5 without a gap and the type is unsigned, so one comparison with the
// highest code is enough to refuse unknown ones. A new kind has to raise that limit too.
#define QVKJavaScriptDialogKindAlert ((QVKJavaScriptDialogKind)0)
#define QVKJavaScriptDialogKindConfirm ((QVKJavaScriptDialogKind)1)
// The kind to which default_prompt_utf8 speaks and for which javascript_dialog_resolve has its
// prompt_text_utf8 argument. The other kinds share the same resolve member and use its accept
// byte.
#define QVKJavaScriptDialogKindPrompt ((QVKJavaScriptDialogKind)2)
#define QVKJavaScriptDialogKindBeforeUnload ((QVKJavaScriptDialogKind)3)
#define QVKJavaScriptDialogKindFormRepost ((QVKJavaScriptDialogKind)4)
// A permission question that travels in the script dialog record, not in the media permission one,
// so code that handles dialogs has to expect it as well.
#define QVKJavaScriptDialogKindNotificationPermission ((QVKJavaScriptDialogKind)5)

// Describes one dialog while javascript_dialog_requested runs. The client copies the texts it
// wants to show, keeps the QVKRequest handle and returns; the answer goes out later through
// javascript_dialog_resolve.
typedef struct QVKJavaScriptDialogRequestV1 {
    uint32_t struct_size;
    uint64_t request_id;
    // A 4-byte code at 16 with 4 bytes of padding behind it. It should be checked before the texts
    // are used, since it decides which of them matter.
    QVKJavaScriptDialogKind kind;
    // The asking frame and the top-level page have separate origins, which can differ when the
    // dialog comes from an embedded frame. Either pointer can be null.
    const char* requesting_origin_utf8;
    const char* top_level_origin_utf8;
    int32_t frame_process_id;
    int32_t frame_routing_id;
    const char* frame_token_utf8;
    const char* message_utf8;
    const char* default_prompt_utf8;
    // The last byte of data, at 72. The size of 80 that the client requires includes the seven
    // bytes of padding after it.
    uint8_t is_reload;
} QVKJavaScriptDialogRequestV1;

// Both the lowest accepted size and the full size are 80, so a record that passes the check can be
// read to its last field.
static_assert(sizeof(QVKJavaScriptDialogRequestV1) == 80, "QVKJavaScriptDialogRequestV1 is 80 bytes");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, request_id) == 8, "QVKJavaScriptDialogRequestV1 layout");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, kind) == 16, "QVKJavaScriptDialogRequestV1 layout");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, requesting_origin_utf8) == 24,
    "QVKJavaScriptDialogRequestV1 layout");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, top_level_origin_utf8) == 32,
    "QVKJavaScriptDialogRequestV1 layout");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, frame_process_id) == 40, "QVKJavaScriptDialogRequestV1 layout");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, frame_routing_id) == 44, "QVKJavaScriptDialogRequestV1 layout");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, frame_token_utf8) == 48, "QVKJavaScriptDialogRequestV1 layout");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, message_utf8) == 56, "QVKJavaScriptDialogRequestV1 layout");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, default_prompt_utf8) == 64, "QVKJavaScriptDialogRequestV1 layout");
static_assert(offsetof(QVKJavaScriptDialogRequestV1, is_reload) == 72, "QVKJavaScriptDialogRequestV1 layout");

// An authentication challenge, which has two ways out: http_auth_resolve takes the handle with a
// user name and a password, and http_auth_cancel takes the handle alone. Declining is thus a call
// of its own and not an empty password.
typedef struct QVKHTTPAuthRequestV1 {
    uint32_t struct_size;
    uint64_t request_id;
    // The address being fetched, next to the origin that asks for the password and the origin of
    // the top-level page. The three are separate fields because a challenge can come from a
    // resource inside a page or from a proxy.
    const char* request_url_utf8;
    const char* challenger_origin_utf8;
    const char* top_level_origin_utf8;
    const char* scheme_utf8;
    const char* realm_utf8;
    const char* document_frame_token_utf8;
    // Two 4-byte network numbers share 64 to 71. They take the place that the frame process and
    // routing numbers have in the other prompts, but the names differ, so shared code must not
    // treat them as frame numbers.
    int32_t network_process_id;
    int32_t network_request_id;
    // First of four flags at 72 to 75, with 4 bytes of padding up to 80. Each flag is checked
    // below because the four are equal in type and a swap would go unnoticed at the place of use.
    uint8_t is_proxy;
    uint8_t first_attempt;
    uint8_t primary_main_frame_navigation;
    uint8_t navigation;
} QVKHTTPAuthRequestV1;

// Six text pointers run from 16 to 63 in steps of 8, then come the two numbers and the flags.
// Inserting a text in the middle would move everything behind it by 8 and trip the later checks as
// well.
static_assert(sizeof(QVKHTTPAuthRequestV1) == 80, "QVKHTTPAuthRequestV1 is 80 bytes");
static_assert(offsetof(QVKHTTPAuthRequestV1, request_id) == 8, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, request_url_utf8) == 16, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, challenger_origin_utf8) == 24, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, top_level_origin_utf8) == 32, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, scheme_utf8) == 40, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, realm_utf8) == 48, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, document_frame_token_utf8) == 56, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, network_process_id) == 64, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, network_request_id) == 68, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, is_proxy) == 72, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, first_attempt) == 73, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, primary_main_frame_navigation) == 74, "QVKHTTPAuthRequestV1 layout");
static_assert(offsetof(QVKHTTPAuthRequestV1, navigation) == 75, "QVKHTTPAuthRequestV1 layout");

// What a file chooser picks; codes above 4 are refused.
typedef uint32_t QVKFileChooserMode;
// The modes run from 0 to 4 without a gap, so a single upper limit refuses unknown codes, as it
// does for the dialog kinds.
#define QVKFileChooserModeOpen ((QVKFileChooserMode)0)
// One answer serves the modes: file_chooser_resolve takes an array of paths and a count, so
// several files need no member of their own and a single file is an array with a count of 1.
#define QVKFileChooserModeOpenMultiple ((QVKFileChooserMode)1)
#define QVKFileChooserModeUploadFolder ((QVKFileChooserMode)2)
#define QVKFileChooserModeOpenDirectory ((QVKFileChooserMode)3)
#define QVKFileChooserModeSave ((QVKFileChooserMode)4)

// Valid while file_chooser_requested runs. A file panel stays open for longer than that, so the
// title, the default name and the accepted types have to be copied before the callback returns.
typedef struct QVKFileChooserRequestV1 {
    uint32_t struct_size;
    uint64_t request_id;
    // A 4-byte code at 16, padded to 24 so that the origin pointers after it are aligned.
    QVKFileChooserMode mode;
    const char* requesting_origin_utf8;
    const char* top_level_origin_utf8;
    int32_t frame_process_id;
    int32_t frame_routing_id;
    const char* frame_token_utf8;
    const char* title_utf8;
    const char* default_filename_utf8;
    // An array of text pointers, bounded by the count in the next field. As with the warnings of
    // an extension install, a copy has to take the characters of each text, not just the pointers.
    const char* const* accepted_types_utf8;
    // Starts at 80 and ends at 88, so the record has no tail padding and the client's lower bound
    // of 88 falls exactly behind this count.
    size_t accepted_type_count;
} QVKFileChooserRequestV1;

// size_t is 8 bytes on the targets these numbers describe, which is what makes the last slot run
// from 80 to 88.
static_assert(sizeof(QVKFileChooserRequestV1) == 88, "QVKFileChooserRequestV1 is 88 bytes");
static_assert(offsetof(QVKFileChooserRequestV1, request_id) == 8, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, mode) == 16, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, requesting_origin_utf8) == 24, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, top_level_origin_utf8) == 32, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, frame_process_id) == 40, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, frame_routing_id) == 44, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, frame_token_utf8) == 48, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, title_utf8) == 56, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, default_filename_utf8) == 64, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, accepted_types_utf8) == 72, "QVKFileChooserRequestV1 layout");
static_assert(offsetof(QVKFileChooserRequestV1, accepted_type_count) == 80, "QVKFileChooserRequestV1 layout");

// Asks whether an address may be handed to something outside the page. The answer is one allow
// byte, given with external_protocol_resolve and the handle from external_protocol_requested.
typedef struct QVKExternalProtocolRequestV1 {
    uint32_t struct_size;
    uint64_t request_id;
    // The full address, not just its scheme, and valid only during the callback. It has to be
    // copied before a prompt that outlives the callback can show it.
    const char* target_url_utf8;
    const char* requesting_origin_utf8;
    const char* top_level_origin_utf8;
    int32_t frame_process_id;
    int32_t frame_routing_id;
    const char* frame_token_utf8;
    // Three flags at 56, 57 and 58, followed by five bytes of tail padding that bring the size to
    // 64.
    uint8_t user_gesture;
    uint8_t primary_main_frame;
    uint8_t fenced_frame;
} QVKExternalProtocolRequestV1;

// The record is 64 bytes, smaller than the other prompts with a QVKRequest handle apart from the
// 64-byte short form of a media request, so the size checks cannot share one common minimum.
static_assert(sizeof(QVKExternalProtocolRequestV1) == 64, "QVKExternalProtocolRequestV1 is 64 bytes");
static_assert(offsetof(QVKExternalProtocolRequestV1, request_id) == 8, "QVKExternalProtocolRequestV1 layout");
static_assert(offsetof(QVKExternalProtocolRequestV1, target_url_utf8) == 16, "QVKExternalProtocolRequestV1 layout");
static_assert(offsetof(QVKExternalProtocolRequestV1, requesting_origin_utf8) == 24,
    "QVKExternalProtocolRequestV1 layout");
static_assert(offsetof(QVKExternalProtocolRequestV1, top_level_origin_utf8) == 32,
    "QVKExternalProtocolRequestV1 layout");
static_assert(offsetof(QVKExternalProtocolRequestV1, frame_process_id) == 40, "QVKExternalProtocolRequestV1 layout");
static_assert(offsetof(QVKExternalProtocolRequestV1, frame_routing_id) == 44, "QVKExternalProtocolRequestV1 layout");
static_assert(offsetof(QVKExternalProtocolRequestV1, frame_token_utf8) == 48, "QVKExternalProtocolRequestV1 layout");
static_assert(offsetof(QVKExternalProtocolRequestV1, user_gesture) == 56, "QVKExternalProtocolRequestV1 layout");
static_assert(offsetof(QVKExternalProtocolRequestV1, primary_main_frame) == 57, "QVKExternalProtocolRequestV1 layout");
static_assert(offsetof(QVKExternalProtocolRequestV1, fenced_frame) == 58, "QVKExternalProtocolRequestV1 layout");

// One certificate offered to a server; array elements follow every 56 bytes.
typedef struct QVKClientCertificateChoiceV1 {
    // Since the elements stand in an array, element i begins at i * 56 and the third at 112. The
    // size therefore cannot grow on one side alone: a longer element would put every later one at
    // the wrong address, whatever struct_size says.
    uint32_t struct_size;
    // This is the number client_certificate_select expects. Passing the position in the array
    // instead could name another certificate or none.
    uint64_t choice_id;
    const char* subject_utf8;
    const char* issuer_utf8;
    const char* serial_utf8;
    // Signed 64-bit seconds, so dates before 1970 are negative and dates past 2038 still fit. Both
    // ends of the validity period use the same form and can be compared directly.
    int64_t valid_from_unix_seconds;
    int64_t valid_until_unix_seconds;
} QVKClientCertificateChoiceV1;

// A 4-byte size, 4 bytes of padding and six 8-byte fields give 8 + 48 = 56. The size is a multiple
// of the 8-byte alignment, so the elements follow one another without extra gaps.
static_assert(sizeof(QVKClientCertificateChoiceV1) == 56, "QVKClientCertificateChoiceV1 is 56 bytes");
static_assert(offsetof(QVKClientCertificateChoiceV1, choice_id) == 8, "QVKClientCertificateChoiceV1 layout");
static_assert(offsetof(QVKClientCertificateChoiceV1, subject_utf8) == 16, "QVKClientCertificateChoiceV1 layout");
static_assert(offsetof(QVKClientCertificateChoiceV1, issuer_utf8) == 24, "QVKClientCertificateChoiceV1 layout");
static_assert(offsetof(QVKClientCertificateChoiceV1, serial_utf8) == 32, "QVKClientCertificateChoiceV1 layout");
static_assert(offsetof(QVKClientCertificateChoiceV1, valid_from_unix_seconds) == 40,
    "QVKClientCertificateChoiceV1 layout");
static_assert(offsetof(QVKClientCertificateChoiceV1, valid_until_unix_seconds) == 48,
    "QVKClientCertificateChoiceV1 layout");

// A server's request for a certificate together with the certificates on offer. It ends in one of
// two calls on the same handle: client_certificate_select with a choice_id, or
// client_certificate_cancel.
typedef struct QVKClientCertificateRequestV1 {
    uint32_t struct_size;
    uint64_t request_id;
    // Three origins stand side by side: the server that asks, the top-level page and the page that
    // is visible. They are separate texts because they need not agree, and each can be null.
    const char* challenger_origin_utf8;
    const char* top_level_origin_utf8;
    const char* visible_page_origin_utf8;
    // A lone flag at 40 followed by seven bytes of padding, since navigation_id needs an offset
    // that is a multiple of 8.
    uint8_t is_navigation;
    int64_t navigation_id;
    int32_t frame_process_id;
    int32_t frame_routing_id;
    const char* frame_token_utf8;
    // Alone in its 8-byte slot at 72, like is_navigation at 40 and choices_truncated at 96.
    // Grouping the three flags would make the record shorter but shift the fields after them,
    // which the other side would not know about.
    uint8_t primary_main_frame;
    // The array, its elements and their texts are all borrowed for the length of the callback. To
    // let a user pick later, the client has to copy each element's texts along with its choice_id.
    const QVKClientCertificateChoiceV1* choices;
    // Bounds the array; with 0 there is nothing to select and choices must not be followed.
    size_t choice_count;
    uint8_t choices_truncated;
} QVKClientCertificateRequestV1;

// The three single flags cost 8 bytes each, 24 of the 104. The checks on navigation_id, choices
// and the total size are the ones that would notice if a flag changed its slot.
static_assert(sizeof(QVKClientCertificateRequestV1) == 104, "QVKClientCertificateRequestV1 is 104 bytes");
static_assert(offsetof(QVKClientCertificateRequestV1, request_id) == 8, "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, challenger_origin_utf8) == 16,
    "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, top_level_origin_utf8) == 24,
    "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, visible_page_origin_utf8) == 32,
    "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, is_navigation) == 40, "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, navigation_id) == 48, "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, frame_process_id) == 56, "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, frame_routing_id) == 60, "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, frame_token_utf8) == 64, "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, primary_main_frame) == 72,
    "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, choices) == 80, "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, choice_count) == 88, "QVKClientCertificateRequestV1 layout");
static_assert(offsetof(QVKClientCertificateRequestV1, choices_truncated) == 96, "QVKClientCertificateRequestV1 layout");

// ---------------------------------------------------------------------------
// Reply and callback shapes of the asynchronous and resolver members

// The length is signed: a negative one carries no bytes.
typedef void (*QVKBytesReply)(void* user_data, const uint8_t* bytes, ptrdiff_t length, const char* error_utf8);
// Without a length the result ends at its first NUL, so this shape suits text. Image and archive
// data go through QVKBytesReply. Either pointer can be null, and the client has to look at both to
// tell a result from an error.
typedef void (*QVKTextReply)(void* user_data, const char* result_utf8, const char* error_utf8);
// Used by context_open, whose return type is void: the context exists for the client only once
// this reply has delivered it. context_release is the member that gives it back.
typedef void (*QVKContextReply)(void* user_data, QVKContext* context, const char* error_utf8);
// Shared by profile_deletion_preflight and schedule_profile_deletion. The status alone decides the
// outcome; the message comes in addition and may be null.
typedef void (*QVKStatusReply)(void* user_data, QVKProfileDeleteStatus status, const char* message_utf8);
// Used by download_cancel. It carries neither result nor error, so it says that the call is
// finished and nothing about how it went.
typedef void (*QVKDoneReply)(void* user_data);

// Unlike a reply, a resolver is installed on a context and gives its answer as the return value.
// The framework waits for that value, so the resolver has to decide from data at hand, and its
// user_data must stay valid for as long as it is installed.
typedef int32_t (
    *QVKPermissionResolver)(void* user_data, uint32_t kinds, const char* first_utf8, const char* second_utf8);
// Installed with context_set_identity_resolver and, like the permission resolver, answers by
// return value. The address belongs to the caller, so anything kept after the return needs a copy.
typedef int32_t (*QVKIdentityResolver)(void* user_data, const char* url_utf8);
// Runs in the opposite direction to its neighbours: the framework hands this function to the
// client, and the client calls it. There is no user_data because the page and the document number
// are what it needs.
typedef uint8_t (*QVKCaptureDocumentCurrent)(QVKPage* page, uint64_t document);
// Delivers an origin, the kinds and a document number together with the function that can check
// that number later. Store the last two as a pair, as one is of no use without the other.
typedef void (*QVKCaptureSiteReply)(void* user_data, const char* origin_utf8, uint32_t kinds, uint64_t document,
    QVKCaptureDocumentCurrent document_current);
typedef void (*QVKCaptureProfilePathReply)(void* user_data, const char* path_utf8);
// Says that something happened but not what, so an observer that needs details has to read the
// state again through extension_list. It is installed once per context with extension_observe.
typedef void (*QVKExtensionObserver)(void* user_data);
// plenix_page_pinch also returns a double directly. The value given here is a second one that
// arrives through the reply, so a caller must not treat the two as the same event.
typedef void (*QVKPinchReply)(void* user_data, double factor);
// Hands over the two numbers that plenix_page_restore_scroll takes, in the same order, so a
// position that was read can be stored and passed back unchanged.
typedef void (*QVKScrollReply)(void* user_data, double x, double y);

// ---------------------------------------------------------------------------
// The client callback table, handed over once with QVKSetClient. The
// framework copies it; every callback runs on the main thread with user_data
// as its first argument. Texts are NUL-terminated UTF-8 or null.

#define QVK_CLIENT_V13_SIZE 352u

// The client fills this table and passes it to set_client. As the framework takes a copy, the
// table itself may be a local variable, but changing it afterwards has no effect and whatever
// user_data points to has to outlive the callbacks. Two 4-byte header fields and 43 slots of 8
// bytes make 8 + 43 * 8 = 352.
typedef struct QVKClientV13 {
    // Here the version comes first and the size second, the reverse of QVKRuntimeInfoV1. Filling
    // both records by position with the same pair would swap the two numbers.
    uint32_t abi_version;
    uint32_t struct_size;
    // Stored as it is and handed back as the first argument, which is how a plain C function finds
    // the client object it belongs to.
    void* user_data;
    void (*runtime_ui_ready)(void* user_data);
    void (*runtime_ready)(void* user_data);
    void (*runtime_will_stop)(void* user_data);
    // The record has no field for the page, so the page argument is what links a state to a tab or
    // window of the client.
    void (*page_state_changed)(void* user_data, QVKPage* page, const QVKPageStateV5* state);
    // page_close returns nothing, so its outcome shows up through this callback or through
    // page_close_cancelled. Until one of them has come, the client cannot assume that the page is
    // gone.
    void (*page_closed)(void* user_data, QVKPage* page);
    // Superseded by popup_created_with_disposition and _with_identity.
    void (*popup_created)(void* user_data, QVKPage* opener, QVKPage* popup, const char* host_window_id_utf8);
    // One of two callbacks with a result; the other is popup_requested. The framework needs the
    // pointer at once, so the window for the given id has to be found without waiting for anything
    // else on the main thread.
    void* (*host_window)(void* user_data, const char* host_window_id_utf8, QVKPage* page);
    void (*page_activated)(void* user_data, QVKPage* page);
    void (*app_quit_requested)(void* user_data, uint8_t flag);
    void (*app_reopen)(void* user_data);
    // count is the only bound of the array. The handler should take its own copies if it opens the
    // addresses after returning.
    void (*app_open_urls)(void* user_data, const char* const* urls_utf8, size_t count);
    void (*page_close_cancelled)(void* user_data, QVKPage* page);
    // Brings a second text beside the address. page_primary_main_frame_committed reports with the
    // address alone, so the two have different signatures and cannot share one handler.
    void (*page_navigation_committed)(void* user_data, QVKPage* page, const char* url_utf8, const char* text_utf8);
    void (*page_primary_main_frame_committed)(void* user_data, QVKPage* page, const char* url_utf8);
    void (*page_find_result)(void* user_data, QVKPage* page, const QVKFindResultV1* result);
    // Superseded by download_created_with_recovery.
    void (*download_created)(void* user_data, QVKPage* page, QVKDownload* download, const char* name_utf8);
    // Carries the download but no page, so the client has to note which page a download belongs to
    // when one of the download_created callbacks names both.
    void (*download_state_changed)(void* user_data, QVKDownload* download, const QVKDownloadStateV2* state);
    // The decision is the return value and no QVKRequest handle comes with it. The client must
    // therefore decide on the spot from the record and its own rules; it cannot show a prompt and
    // answer later as it can for the requests below.
    uint8_t (*popup_requested)(void* user_data, const QVKPopupRequestV1* request);
    // First of seven pairs with one pattern. The request form gives the page, a handle to keep and
    // a record that must be copied; the client returns at once and answers later with the handle.
    // The cancel form withdraws the question.
    void (*media_permission_requested)(void* user_data, QVKPage* page, QVKRequest* request,
        const QVKMediaPermissionRequestV1* record);
    // Gives the handle and a request number but no page, so an open prompt has to be findable by
    // these two. The prompt should then disappear without being answered.
    void (*media_permission_cancelled)(void* user_data, QVKRequest* request, uint64_t request_id);
    void (*javascript_dialog_requested)(void* user_data, QVKPage* page, QVKRequest* request,
        const QVKJavaScriptDialogRequestV1* record);
    void (*javascript_dialog_cancelled)(void* user_data, QVKRequest* request, uint64_t request_id);
    void (
        *http_auth_requested)(void* user_data, QVKPage* page, QVKRequest* request, const QVKHTTPAuthRequestV1* record);
    // A cancellation that comes from the framework. The client's own refusal goes the other way,
    // through the http_auth_cancel member of QVKAPI.
    void (*http_auth_cancelled)(void* user_data, QVKRequest* request, uint64_t request_id);
    void (*file_chooser_requested)(void* user_data, QVKPage* page, QVKRequest* request,
        const QVKFileChooserRequestV1* record);
    void (*file_chooser_cancelled)(void* user_data, QVKRequest* request, uint64_t request_id);
    void (*external_protocol_requested)(void* user_data, QVKPage* page, QVKRequest* request,
        const QVKExternalProtocolRequestV1* record);
    void (*external_protocol_cancelled)(void* user_data, QVKRequest* request, uint64_t request_id);
    // Reports by session, not by page, so the client needs its own link from a session to the
    // window that shows it.
    void (*devtools_session_closed)(void* user_data, QVKDevToolsSession* session);
    void (*client_certificate_requested)(void* user_data, QVKPage* page, QVKRequest* request,
        const QVKClientCertificateRequestV1* record);
    void (*client_certificate_cancelled)(void* user_data, QVKRequest* request, uint64_t request_id);
    void (*extension_install_requested)(void* user_data, QVKPage* page, QVKRequest* request,
        const QVKExtensionInstallRequestV1* record);
    void (*extension_install_cancelled)(void* user_data, QVKRequest* request, uint64_t request_id);
    // Has the arguments of popup_created plus the disposition. popup_created_with_identity adds a
    // popup_request_id to these, which makes it the one form that can be matched with
    // popup_open_accepted.
    void (*popup_created_with_disposition)(void* user_data, QVKPage* opener, QVKPage* popup,
        const char* host_window_id_utf8, int32_t disposition);
    // Comes with loose arguments instead of a record. document and document_current belong
    // together: calling the function with the page and the number lets the client find out whether
    // a notice about the failure still concerns the document on screen.
    void (*capture_device_failed)(void* user_data, QVKPage* page, const char* origin_utf8, uint32_t kinds,
        uint32_t second_kinds, QVKCaptureFailure failure, uint64_t document,
        QVKCaptureDocumentCurrent document_current);
    // Superseded by download_created_with_recovery.
    void (*download_created_with_input)(void* user_data, QVKPage* page, QVKDownload* download, const char* name_utf8,
        double input_event_time);
    // download_set_destination returns nothing, so this is where the client learns that a path was
    // taken, and which one.
    void (*download_destination_accepted)(void* user_data, QVKDownload* download, const char* path_utf8);
    // recovery is passed by value, so this call hands over the 32 bytes themselves. From then on
    // its data has to be released once, even when the download completes and no restart is ever
    // tried.
    void (*download_created_with_recovery)(void* user_data, QVKPage* page, QVKDownload* download,
        const char* suggested_name_utf8, double input_event_time, uint64_t restart_ticket,
        QVKDownloadRecovery recovery);
    void (*page_same_document_committed)(void* user_data, QVKPage* page, const char* url_utf8, int32_t value);
    // popup_request_id is the thread through three callbacks: this one,
    // popup_created_with_identity and popup_open_finished. The client should note it here, because
    // a popup handle is not yet part of this call.
    void (*popup_open_accepted)(void* user_data, QVKPage* page, int32_t disposition, uint64_t popup_request_id);
    void (*popup_created_with_identity)(void* user_data, QVKPage* opener, QVKPage* popup,
        const char* host_window_id_utf8, int32_t disposition, uint64_t popup_request_id);
    // Carries the number alone, with no page and no popup, so it means nothing to a client that
    // did not keep the popup_request_id from the earlier callbacks.
    void (*popup_open_finished)(void* user_data, uint64_t popup_request_id);
} QVKClientV13;

// Ties the structure to the constant, so the two cannot drift apart. A callback added at the end
// would take offset 352, and the size would have to become 360.
static_assert(sizeof(QVKClientV13) == QVK_CLIENT_V13_SIZE, "QVKClientV13 is 352 bytes");
static_assert(offsetof(QVKClientV13, struct_size) == 4, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, user_data) == 8, "QVKClientV13 layout");
// runtime_ui_ready and runtime_ready have the same signature, so swapping them would compile and
// then call the wrong handler. The fixed offsets of 16 and 24 turn such a swap into a build error.
static_assert(offsetof(QVKClientV13, runtime_ui_ready) == 16, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, runtime_ready) == 24, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, runtime_will_stop) == 32, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, page_state_changed) == 40, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, page_closed) == 48, "QVKClientV13 layout");
// The superseded callbacks keep their slots. Removing this one would pull host_window from 64 to
// 56 and shift everything after it, so that the framework would call each later slot with the
// wrong arguments.
static_assert(offsetof(QVKClientV13, popup_created) == 56, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, host_window) == 64, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, page_activated) == 72, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, app_quit_requested) == 80, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, app_reopen) == 88, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, app_open_urls) == 96, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, page_close_cancelled) == 104, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, page_navigation_committed) == 112, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, page_primary_main_frame_committed) == 120, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, page_find_result) == 128, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, download_created) == 136, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, download_state_changed) == 144, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, popup_requested) == 152, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, media_permission_requested) == 160, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, media_permission_cancelled) == 168, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, javascript_dialog_requested) == 176, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, javascript_dialog_cancelled) == 184, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, http_auth_requested) == 192, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, http_auth_cancelled) == 200, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, file_chooser_requested) == 208, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, file_chooser_cancelled) == 216, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, external_protocol_requested) == 224, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, external_protocol_cancelled) == 232, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, devtools_session_closed) == 240, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, client_certificate_requested) == 248, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, client_certificate_cancelled) == 256, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, extension_install_requested) == 264, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, extension_install_cancelled) == 272, "QVKClientV13 layout");
// The callbacks lie 8 bytes apart from 16 on, so the one at position n, counted from 0, sits at 16
// + 8 * n: this one is at position 33, and 16 + 264 = 280.
static_assert(offsetof(QVKClientV13, popup_created_with_disposition) == 280, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, capture_device_failed) == 288, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, download_created_with_input) == 296, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, download_destination_accepted) == 304, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, download_created_with_recovery) == 312, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, page_same_document_committed) == 320, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, popup_open_accepted) == 328, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, popup_created_with_identity) == 336, "QVKClientV13 layout");
static_assert(offsetof(QVKClientV13, popup_open_finished) == 344, "QVKClientV13 layout");

// ---------------------------------------------------------------------------
// The exports, in table order.
//
// X(index, member, export, result, (typed parameters), (argument names))
//
// index is the member's position in QVKAPI; member is its field name; export
// is the name looked up in the framework.
#define QVK_EXPORTS(X)                                                                                                 \
    /* Runtime */                                                                                                      \
    X(0, get_runtime_info, QVKGetRuntimeInfo, uint8_t, (QVKRuntimeInfoV1 * info), (info))                              \
    X(1, set_client, QVKSetClient, int32_t, (const QVKClientV13* client), (client))                                    \
    X(2, request_quit, QVKRequestQuit, void, (uint8_t flag), (flag))                                                   \
    X(3, cancel_quit, QVKCancelQuit, void, (void), ())                                                                 \
    /* Profile contexts */                                                                                             \
    X(4, default_context, QVKDefaultContext, QVKContext*, (void), ())                                                  \
    X(5, private_context, QVKPrivateContext, QVKContext*, (void), ())                                                  \
    X(6, context_open, QVKContextOpen, void,                                                                           \
        (const char* profile_key_utf8, const char* isolation_key_utf8, void* user_data, QVKContextReply reply),        \
        (profile_key_utf8, isolation_key_utf8, user_data, reply))                                                      \
    X(7, context_release, QVKContextRelease, void, (QVKContext * context), (context))                                  \
    X(8, context_reset_permission, QVKContextResetPermission, uint8_t,                                                 \
        (QVKContext * context, const char* origin_utf8, uint32_t kinds), (context, origin_utf8, kinds))                \
    X(9, context_set_permission_resolver, QVKContextSetPermissionResolver, void,                                       \
        (QVKContext * context, void* user_data, QVKPermissionResolver resolver), (context, user_data, resolver))       \
    X(10, context_set_identity_resolver, QVKContextSetIdentityResolver, void,                                          \
        (QVKContext * context, void* user_data, QVKIdentityResolver resolver), (context, user_data, resolver))         \
    /* Pages */                                                                                                        \
    X(11, page_create, QVKPageCreate, QVKPage*,                                                                        \
        (QVKContext * context, const char* host_window_id_utf8, const char* url_utf8),                                 \
        (context, host_window_id_utf8, url_utf8))                                                                      \
    X(12, page_view, QVKPageView, void*, (QVKPage * page), (page))                                                     \
    X(13, page_load_url, QVKPageLoadURL, void, (QVKPage * page, const char* url_utf8), (page, url_utf8))               \
    X(14, page_go_back, QVKPageGoBack, void, (QVKPage * page), (page))                                                 \
    X(15, page_go_forward, QVKPageGoForward, void, (QVKPage * page), (page))                                           \
    X(16, page_copy_navigation_history_json, QVKPageCopyNavigationHistoryJSON, void,                                   \
        (QVKPage * page, void* user_data, QVKBytesReply reply), (page, user_data, reply))                              \
    X(17, page_go_to_history_entry, QVKPageGoToHistoryEntry, uint8_t, (QVKPage * page, int32_t entry_id),              \
        (page, entry_id))                                                                                              \
    X(18, page_reload, QVKPageReload, uint8_t, (QVKPage * page), (page))                                               \
    X(19, page_reload_from_origin, QVKPageReloadFromOrigin, uint8_t, (QVKPage * page), (page))                         \
    X(20, page_stop, QVKPageStop, void, (QVKPage * page), (page))                                                      \
    X(21, page_focus, QVKPageFocus, void, (QVKPage * page), (page))                                                    \
    X(22, page_set_visible, QVKPageSetVisible, void, (QVKPage * page, uint8_t visible), (page, visible))               \
    X(23, page_move_to_host, QVKPageMoveToHost, uint8_t, (QVKPage * page, const char* host_window_id_utf8),            \
        (page, host_window_id_utf8))                                                                                   \
    X(24, page_find, QVKPageFind, int32_t, (QVKPage * page, const char* text_utf8, uint8_t flag),                      \
        (page, text_utf8, flag))                                                                                       \
    X(25, page_find_with_options, QVKPageFindWithOptions, int32_t,                                                     \
        (QVKPage * page, const char* text_utf8, uint32_t options), (page, text_utf8, options))                         \
    X(26, page_copy_initial_find_text, QVKPageCopyInitialFindText, void,                                               \
        (QVKPage * page, void* user_data, QVKBytesReply reply), (page, user_data, reply))                              \
    X(27, page_get_zoom_factor, QVKPageGetZoomFactor, double, (QVKPage * page), (page))                                \
    X(28, page_set_zoom_factor, QVKPageSetZoomFactor, uint8_t, (QVKPage * page, double factor), (page, factor))        \
    X(29, page_print, QVKPagePrint, uint8_t, (QVKPage * page), (page))                                                 \
    X(30, page_capture_viewport_png, QVKPageCaptureViewportPNG, void,                                                  \
        (QVKPage * page, void* user_data, QVKBytesReply reply), (page, user_data, reply))                              \
    X(31, page_current_dom, QVKPageCurrentDOM, void, (QVKPage * page, void* user_data, QVKBytesReply reply),           \
        (page, user_data, reply))                                                                                      \
    X(32, page_create_mhtml_archive, QVKPageCreateMHTMLArchive, void,                                                  \
        (QVKPage * page, void* user_data, QVKBytesReply reply), (page, user_data, reply))                              \
    X(33, page_copy_connection_details_json, QVKPageCopyConnectionDetailsJSON, void,                                   \
        (QVKPage * page, void* user_data, QVKBytesReply reply), (page, user_data, reply))                              \
    X(34, page_open_local_file, QVKPageOpenLocalFile, void,                                                            \
        (QVKPage * page, const char* file_url_utf8, void* user_data, QVKBytesReply reply),                             \
        (page, file_url_utf8, user_data, reply))                                                                       \
    X(35, page_set_audio_muted, QVKPageSetAudioMuted, uint8_t, (QVKPage * page, uint8_t muted), (page, muted))         \
    X(36, page_is_audio_muted, QVKPageIsAudioMuted, uint8_t, (QVKPage * page), (page))                                 \
    /* Capture (camera, microphone, display) */                                                                        \
    X(37, capture_site, QVKPlenixCaptureSite, void, (QVKPage * page, void* user_data, QVKCaptureSiteReply reply),      \
        (page, user_data, reply))                                                                                      \
    X(38, capture_profile_path, QVKPlenixCaptureProfilePath, void,                                                     \
        (QVKContext * context, void* user_data, QVKCaptureProfilePathReply reply), (context, user_data, reply))        \
    X(39, capture_rules_changed, QVKPlenixCaptureRulesChanged, void,                                                   \
        (QVKContext * context, const char* origin_utf8, uint32_t changed_kinds, uint32_t revoked_kinds),               \
        (context, origin_utf8, changed_kinds, revoked_kinds))                                                          \
    X(40, page_stop_media_capture, QVKPageStopMediaCapture, uint8_t, (QVKPage * page), (page))                         \
    X(41, page_stop_display_capture, QVKPageStopDisplayCapture, uint8_t, (QVKPage * page), (page))                     \
    /* Page close */                                                                                                   \
    X(42, page_close, QVKPageClose, void, (QVKPage * page), (page))                                                    \
    X(43, page_force_close, QVKPageForceClose, void, (QVKPage * page), (page))                                         \
    X(44, page_is_closed, QVKPageIsClosed, uint8_t, (QVKPage * page), (page))                                          \
    X(45, page_release, QVKPageRelease, void, (QVKPage * page), (page))                                                \
    /* DevTools */                                                                                                     \
    X(46, page_open_devtools, QVKPageOpenDevTools, QVKDevToolsSession*,                                                \
        (QVKPage * page, const char* host_window_id_utf8), (page, host_window_id_utf8))                                \
    X(47, devtools_session_view, QVKDevToolsSessionView, void*, (QVKDevToolsSession * session), (session))             \
    X(48, devtools_session_focus, QVKDevToolsSessionFocus, void, (QVKDevToolsSession * session), (session))            \
    X(49, devtools_session_set_visible, QVKDevToolsSessionSetVisible, void,                                            \
        (QVKDevToolsSession * session, uint8_t visible), (session, visible))                                           \
    X(50, devtools_session_close, QVKDevToolsSessionClose, uint8_t, (QVKDevToolsSession * session), (session))         \
    X(51, devtools_session_is_closed, QVKDevToolsSessionIsClosed, uint8_t, (QVKDevToolsSession * session), (session))  \
    X(52, devtools_session_release, QVKDevToolsSessionRelease, void, (QVKDevToolsSession * session), (session))        \
    /* Answering requests */                                                                                           \
    X(53, media_permission_resolve, QVKMediaPermissionResolve, uint8_t, (QVKRequest * request, uint8_t decision),      \
        (request, decision))                                                                                           \
    X(54, javascript_dialog_resolve, QVKJavaScriptDialogResolve, uint8_t,                                              \
        (QVKRequest * request, uint8_t accept, const char* prompt_text_utf8), (request, accept, prompt_text_utf8))     \
    X(55, http_auth_resolve, QVKHTTPAuthResolve, uint8_t,                                                              \
        (QVKRequest * request, const char* user_name_utf8, const char* password_utf8),                                 \
        (request, user_name_utf8, password_utf8))                                                                      \
    X(56, http_auth_cancel, QVKHTTPAuthCancel, uint8_t, (QVKRequest * request), (request))                             \
    X(57, file_chooser_resolve, QVKFileChooserResolve, uint8_t,                                                        \
        (QVKRequest * request, const char* const* paths_utf8, size_t count), (request, paths_utf8, count))             \
    X(58, external_protocol_resolve, QVKExternalProtocolResolve, uint8_t, (QVKRequest * request, uint8_t allow),       \
        (request, allow))                                                                                              \
    X(59, client_certificate_select, QVKClientCertificateSelect, uint8_t, (QVKRequest * request, uint64_t choice_id),  \
        (request, choice_id))                                                                                          \
    X(60, client_certificate_cancel, QVKClientCertificateCancel, uint8_t, (QVKRequest * request), (request))           \
    X(61, extension_install_resolve, QVKExtensionInstallResolve, uint8_t, (QVKRequest * request, uint8_t accept),      \
        (request, accept))                                                                                             \
    /* Downloads */                                                                                                    \
    X(62, download_set_destination, QVKDownloadSetDestination, void, (QVKDownload * download, const char* path_utf8),  \
        (download, path_utf8))                                                                                         \
    X(63, download_cancel, QVKDownloadCancel, void, (QVKDownload * download, void* user_data, QVKDoneReply reply),     \
        (download, user_data, reply))                                                                                  \
    X(64, download_get_control_state, QVKDownloadGetControlState, uint32_t, (QVKDownload * download), (download))      \
    X(65, download_set_paused, QVKDownloadSetPaused, uint8_t, (QVKDownload * download, uint8_t paused),                \
        (download, paused))                                                                                            \
    X(66, download_release, QVKDownloadRelease, void, (QVKDownload * download), (download))                            \
    /* Profile deletion */                                                                                             \
    X(67, profile_deletion_preflight, QVKProfileDeletionPreflight, void,                                               \
        (const char* profile_key_utf8, void* user_data, QVKStatusReply reply), (profile_key_utf8, user_data, reply))   \
    X(68, schedule_profile_deletion, QVKScheduleProfileDeletion, void,                                                 \
        (const char* profile_key_utf8, void* user_data, QVKStatusReply reply), (profile_key_utf8, user_data, reply))   \
    /* Extensions */                                                                                                   \
    X(69, extension_list, QVKExtensionList, void, (QVKContext * context, void* user_data, QVKTextReply reply),         \
        (context, user_data, reply))                                                                                   \
    X(70, extension_observe, QVKExtensionObserve, void,                                                                \
        (QVKContext * context, void* user_data, QVKExtensionObserver observer), (context, user_data, observer))        \
    X(71, extension_install_unpacked, QVKExtensionInstallUnpacked, void,                                               \
        (QVKContext * context, const char* path_utf8, void* user_data, QVKTextReply reply),                            \
        (context, path_utf8, user_data, reply))                                                                        \
    X(72, extension_set_enabled, QVKExtensionSetEnabled, void,                                                         \
        (QVKContext * context, const char* extension_id_utf8, uint8_t enabled, void* user_data, QVKTextReply reply),   \
        (context, extension_id_utf8, enabled, user_data, reply))                                                       \
    X(73, extension_remove, QVKExtensionRemove, void,                                                                  \
        (QVKContext * context, const char* extension_id_utf8, void* user_data, QVKTextReply reply),                    \
        (context, extension_id_utf8, user_data, reply))                                                                \
    X(74, extension_set_site_access, QVKExtensionSetSiteAccess, void,                                                  \
        (QVKContext * context, const char* extension_id_utf8, const char* site_url_utf8, uint8_t allowed,              \
            void* user_data, QVKTextReply reply),                                                                      \
        (context, extension_id_utf8, site_url_utf8, allowed, user_data, reply))                                        \
    X(75, extension_perform_action, QVKExtensionPerformAction, void,                                                   \
        (QVKContext * context, QVKPage * page, const char* extension_id_utf8, void* user_data, QVKTextReply reply),    \
        (context, page, extension_id_utf8, user_data, reply))                                                          \
    /* Website data, cookies and passwords */                                                                          \
    X(76, website_data_clear_cache, QVKWebsiteDataClearCache, void,                                                    \
        (QVKContext * context, void* user_data, QVKTextReply reply), (context, user_data, reply))                      \
    X(77, website_data_list_sites, QVKWebsiteDataListSites, void,                                                      \
        (QVKContext * context, void* user_data, QVKTextReply reply), (context, user_data, reply))                      \
    X(78, website_data_remove_site, QVKWebsiteDataRemoveSite, void,                                                    \
        (QVKContext * context, const char* site_utf8, void* user_data, QVKTextReply reply),                            \
        (context, site_utf8, user_data, reply))                                                                        \
    X(79, website_data_remove, QVKWebsiteDataRemove, void,                                                             \
        (QVKContext * context, const QVKWebsiteDataRemovalV1* removal, void* user_data, QVKTextReply reply),           \
        (context, removal, user_data, reply))                                                                          \
    X(80, cookies_export, QVKCookiesExport, void,                                                                      \
        (QVKContext * context, const char* host_utf8, void* user_data, QVKTextReply reply),                            \
        (context, host_utf8, user_data, reply))                                                                        \
    X(81, cookies_replace, QVKCookiesReplace, void,                                                                    \
        (QVKContext * context, const char* host_utf8, const char* cookies_utf8, void* user_data, QVKTextReply reply),  \
        (context, host_utf8, cookies_utf8, user_data, reply))                                                          \
    X(82, plenix_list_cookie_sites, QVKPlenixListCookieSites, void,                                                    \
        (QVKContext * context, void* user_data, QVKTextReply reply), (context, user_data, reply))                      \
    X(83, plenix_remove_site_cookies, QVKPlenixRemoveSiteCookies, void,                                                \
        (QVKContext * context, const char* site_utf8, void* user_data, QVKTextReply reply),                            \
        (context, site_utf8, user_data, reply))                                                                        \
    X(84, plenix_import_passwords, QVKPlenixImportPasswords, void,                                                     \
        (QVKContext * context, const char* file_path_utf8, void* user_data, QVKTextReply reply),                       \
        (context, file_path_utf8, user_data, reply))                                                                   \
    /* Plenix extensions */                                                                                            \
    X(85, plenix_extension_action, QVKPlenixExtensionAction, void,                                                     \
        (QVKContext * context, QVKPage * page, const char* extension_id_utf8, void* anchor_view, void* user_data,      \
            QVKTextReply reply),                                                                                       \
        (context, page, extension_id_utf8, anchor_view, user_data, reply))                                             \
    X(86, plenix_dismiss_extension_popup, QVKPlenixDismissExtensionPopup, void, (QVKPage * page), (page))              \
    X(87, plenix_page_pinch, QVKPlenixPagePinch, double,                                                               \
        (QVKPage * page, QVKPlenixPinchPhase phase, double factor, double x, double y, void* user_data,                \
            QVKPinchReply reply),                                                                                      \
        (page, phase, factor, x, y, user_data, reply))                                                                 \
    X(88, plenix_watch_links, QVKPlenixWatchLinks, void, (QVKPage * page, uint8_t watch), (page, watch))               \
    X(89, plenix_load_link, QVKPlenixLoadLink, uint8_t, (QVKPage * source, QVKPage * target), (source, target))        \
    X(90, plenix_load_dragged_link, QVKPlenixLoadDraggedLink, uint8_t,                                                 \
        (QVKPage * source, QVKPage * target, uint64_t token), (source, target, token))                                 \
    X(91, plenix_page_inspect, QVKPlenixPageInspect, QVKPlenixPageStatus, (QVKPage * page), (page))                    \
    X(92, plenix_page_preview, QVKPlenixPagePreview, void, (QVKPage * page, void* user_data, QVKBytesReply reply),     \
        (page, user_data, reply))                                                                                      \
    X(93, plenix_cancel_pending_link, QVKPlenixCancelPendingLink, void, (QVKPage * page, uint64_t link_number),        \
        (page, link_number))                                                                                           \
    X(94, plenix_page_set_protected, QVKPlenixPageSetProtected, void, (QVKPage * page, uint8_t is_protected),          \
        (page, is_protected))                                                                                          \
    X(95, plenix_page_set_frozen, QVKPlenixPageSetFrozen, uint8_t, (QVKPage * page, uint8_t frozen), (page, frozen))   \
    X(96, plenix_page_read_scroll, QVKPlenixPageReadScroll, void,                                                      \
        (QVKPage * page, void* user_data, QVKScrollReply reply), (page, user_data, reply))                             \
    X(97, plenix_page_restore_scroll, QVKPlenixPageRestoreScroll, void, (QVKPage * page, double x, double y),          \
        (page, x, y))                                                                                                  \
    X(98, plenix_extension_options, QVKPlenixExtensionOptions, void,                                                   \
        (QVKContext * context, QVKPage * page, const char* extension_id_utf8, void* anchor_view, void* user_data,      \
            QVKTextReply reply),                                                                                       \
        (context, page, extension_id_utf8, anchor_view, user_data, reply))

// The function table. A loaded table has every member set; one that failed
// to load is all null. Members are nullable and every caller checks.
typedef struct QVKAPI {
// Turns one list entry into one function pointer field. Entry 2 becomes void
// (*request_quit)(uint8_t flag); the parameters arrive with their own parentheses, and the index,
// export name and argument names go unused here.
#define QVK_API_MEMBER(index, member, export_name, result, parameters, arguments) result(*member) parameters;
    // The order of the list is the order of the fields, so an entry's place in QVK_EXPORTS decides
    // its offset, whatever index it states.
    QVK_EXPORTS(QVK_API_MEMBER)
#undef QVK_API_MEMBER
} QVKAPI;

// Compares with the size of 99 function pointers, 792 bytes where a pointer takes 8. It catches an
// entry that was added or dropped without changing the count, but not two entries in the wrong
// order.
static_assert(sizeof(QVKAPI) == QVK_EXPORT_COUNT * sizeof(void (*)(void)), "QVKAPI holds the 99 members");
// Covers the order: default_context has index 4 and must sit at 4 * 8 = 32. Had it been moved one
// place down the list with its index unchanged, it would sit at 40 and the message would give its
// name. Working with the size of a pointer keeps the check independent of the platform.
#define QVK_API_MEMBER_OFFSET(index, member, export_name, result, parameters, arguments)                               \
    static_assert(offsetof(QVKAPI, member) == (index) * sizeof(void (*)(void)), #member " sits at its index");
// Produces 99 assertions in one go. No semicolon follows because the macro above ends each
// assertion with its own.
QVK_EXPORTS(QVK_API_MEMBER_OFFSET)
#undef QVK_API_MEMBER_OFFSET

#ifdef __cplusplus
}
#endif
