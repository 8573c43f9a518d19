// The interface header as a C++ caller sees it: records cross by value, so
// each must be trivially copyable with a standard layout, and the values the
// bridge and stored data rely on must not move.
#include "renderer/capi/plenix.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// Folds both traits over the whole list with &&, so one unsuitable record makes the result false.
// An empty list would give true.
template <typename... Records>
constexpr bool allPlainRecords()
{
    return ((std::is_trivially_copyable_v<Records> && std::is_standard_layout_v<Records>)&&...);
}

// Checked while compiling, so an unsuitable record stops the build. The list is kept by hand: a
// new record that crosses by value is covered only once it is added here, and a failure does not
// say which one broke the rule.
static_assert(allPlainRecords<PlenixCamera, PlenixSceneStatus, PlenixRestoredFrame, PlenixSavedGeometry,
    PlenixFrameBody, PlenixSelectedFrame, PlenixFrameHeader, PlenixEmbeddedPlacement, PlenixPlacedLink,
    PlenixPickupConnector, PlenixCornerHit, PlenixBranchPlacement, PlenixBranchCheck, PlenixConfiguration,
    PlenixStatistics, PlenixSurfaceLease, PlenixPageAcquired, PlenixPagePaint, PlenixLayerPose, PlenixScenePair,
    PlenixCaptionMetrics, PlenixSkinMetrics, PlenixHeaderState, PageReservation, PageStatus, PageEffectRecord>());

TEST(PlenixHeader, SharedCodesKeepTheirValues)
{
    struct Row {
        const char* name;
        unsigned actual;
        unsigned expected;
    };
    // The numbers are written out on purpose: inserting or reordering an enumerator shifts the
    // ones after it and fails here. Success is 5 and not 0, so a caller must not test an error
    // code against zero.
    const Row rows[] = {
        {"video kind", PlenixFrameKindVideo, 4},
        {"success code", PlenixSceneErrorNone, 5},
        {"captured", PlenixSceneErrorCaptured, 4},
        {"reset camera event", PlenixSceneEventResetCamera, 6},
        {"pan flag", PlenixSceneEventFlagPan, 2},
        {"bottom-right corner", PlenixResizeCornerBottomRight, 4},
        {"presentation lost", PlenixFaultPresentationLost, 8},
        {"effects waiting", PageStatusEffectsWaiting, 10},
        {"queue full", PageStatusQueueFull, 6},
        {"failed page state", PageStateFailed, 8},
        {"discarded page state", PageStateDiscarded, 9},
        {"waiting effect", PageEffectWaiting, 8},
        {"abandoned close", PageCloseAbandoned, 2},
        {"discarded event", PageEventDiscarded, 13},
        {"lifecycle result event", PageEventLifecycleResult, 6},
        {"close refused protection", PageProtectionCloseRefused, 10},
        {"accepted input", ResumeInputAccepted, 4},
    };
    // Uses EXPECT so that one run names all the codes that moved.
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

} // namespace
