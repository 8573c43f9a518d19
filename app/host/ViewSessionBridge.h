/*
 * Declares the adapter through which a library session drives a window: session calls arrive as
 * overrides, and the two objects held by reference do the work. Records cross the border by value
 * in the session's or the bridge's types, so the session need not know the view's own. Frames,
 * plenixes and pages are all plain 64-bit integers whose order varies between methods, so the
 * compiler does not notice a swapped pair.
 */
#pragma once

// The library session's bridge over a window's native bridge and its plenix view: stored
// frames, connectors and cameras go onto the view's scenes, and geometry to save is read back
// from them.

#include "app/library/session/SessionCollaborators.h"

namespace plenix::native {
// Forward declarations are enough, since the class holds and returns these types by reference; the
// source file includes the full ones.
class BrowserBridge;
}
namespace plenix::view {
class PlenixHostView;
class FrameOperations;
} // namespace plenix::view

namespace plenix::host {

// The two reference members bind an object to one bridge and one view for its whole life and rule
// out assignment. A different view needs a new session bridge.
class ViewSessionBridge final : public library::LibrarySessionBridge {
public:
    // Both outlive the session bridge.
    ViewSessionBridge(native::BrowserBridge& bridge, view::PlenixHostView& view)
        : m_bridge(bridge)
        , m_view(view)
    {
    }

    // A copy taken at the time of the call; later moves of the frame do not change it.
    native::BrowserSavedFrame savedFrame(std::uint64_t frame, std::uint64_t plenix) override;
    void bringWindowForward() override;
    std::vector<std::uint64_t> changedFrames(std::uint64_t plenix) override;
    bool hasFrameChanges(std::uint64_t plenix) override;
    // Empty when the view has no camera to save for this plenix.
    std::optional<native::BrowserSavedCamera> cameraToSave(std::uint64_t plenix) override;
    bool discardPlenix(std::uint64_t plenix) override;
    bool ensurePlenix(std::uint64_t plenix) override;
    // The plenix comes last, after two other integers of the same type.
    void reserveFrameIDs(std::uint64_t count, std::uint64_t stacking, std::uint64_t plenix) override;
    bool restoreFrame(const library::FrameRecord& record, std::uint64_t frame, std::uint64_t plenix) override;
    // Takes a signed order, and a negative one counts as 0; connectOrigin is the unsigned form of
    // the same operation.
    bool connectFrames(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix, std::int64_t order) override;
    void restoreCamera(const native::BrowserSavedCamera& camera, std::uint64_t plenix) override;
    // Changes what the window shows, so methods that compare against the view's current plenix may
    // answer differently afterwards.
    void switchPlenix(std::uint64_t plenix) override;
    std::int64_t savedFrameCount(std::uint64_t plenix) override;
    void setMediaNavigationEnabled(bool enabled) override;
    native::BrowserFrameInfo frameInfo(std::uint64_t frame, std::uint64_t plenix) override;
    std::uint64_t createFrame(std::uint32_t kind, double inset, bool reducedMotion) override;
    void removeFrame(std::uint64_t frame, std::uint64_t plenix) override;
    void selectFrame(std::uint64_t frame, std::uint64_t plenix) override;
    void activateFrame(std::uint64_t frame, std::uint64_t plenix) override;
    std::int64_t prepareVisibleFrame(std::uint64_t frame, std::uint64_t plenix) override;
    bool automaticPreparationPending(std::uint64_t frame, std::uint64_t plenix) override;
    void cancelAutomaticPreparation(std::uint64_t frame, std::uint64_t plenix) override;
    bool hasPreview(std::uint64_t frame, std::uint64_t plenix) override;
    void focusPlenix() override;
    void setMediaFocusFrame(std::uint64_t frame) override;
    bool publishMediaPreview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t plenix) override;
    std::optional<native::BrowserSavedFrame> fitImage(std::uint64_t frame, std::uint64_t plenix, double width,
        double height) override;
    // From here several page methods take the plenix before the frame, the reverse of frameInfo or
    // selectFrame.
    void setContentKind(std::uint32_t kind, std::uint64_t plenix, std::uint64_t frame) override;
    void navigate(const std::string& address, std::uint64_t plenix, std::uint64_t frame) override;
    void ensureHistoryHost(std::uint64_t plenix, std::uint64_t frame, bool preservingFocus) override;
    void mediaCommand(const std::string& command, const std::string& token, const std::string& value,
        std::uint64_t plenix, std::uint64_t frame, bool preservingFocus) override;
    std::uint64_t documentGenerationForPage(std::uint64_t page) override;
    std::uint32_t thumbnailSize(std::uint64_t frame, std::uint64_t plenix, const std::string& address) override;
    bool publishSavedThumbnail(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t plenix, const std::string& address) override;
    // Names a page and its generation besides the frame, all as integers: plenix, frame, page,
    // generation.
    void frameCommand(std::uint32_t code, std::uint64_t plenix, std::uint64_t frame, std::uint64_t page,
        std::uint64_t generation, bool preservingFocus) override;
    void reserveLink(std::uint64_t order, std::uint64_t opener, std::uint64_t plenix, double inset) override;
    PlacedLink placeLink(std::uint64_t opener, std::uint64_t plenix, double inset, std::uint64_t order) override;
    bool connectOrigin(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix, std::uint64_t order) override;
    std::int64_t loadRelatedFrame(std::uint64_t frame, std::uint64_t plenix, bool foreground) override;
    // Gives text for reasons 1 to 7 and an empty string for other values, so a caller can test for
    // emptiness.
    std::string linkAdmissionMessage(std::int64_t reason) override;
    void selectAdmittedFrame(std::uint64_t frame, std::uint64_t plenix) override;
    void revealSelectedAdmission(std::uint64_t frame, std::uint64_t plenix) override;
    void restoreKeyboardPage(std::uint64_t page, std::uint64_t generation) override;
    // True whenever the view has a window; undoWindowFree is the stricter test, which also looks
    // at focus and modal dialogs.
    bool hasUndoWindow() override;
    native::BrowserFrameInfo selectedFrame() override;
    // Reads all six fields of the geometry, the frame id included; releaseLanding takes that frame
    // id with the plenix.
    bool reserveLanding(const native::BrowserSavedFrame& geometry, std::uint64_t plenix, double inset) override;
    void releaseLanding(std::uint64_t frame, std::uint64_t plenix) override;
    bool presentedImageDrop(std::uint64_t frame, std::uint64_t plenix) override;
    bool inPlenixOverview() override;

    std::uint64_t residentPageForFrame(std::uint64_t frame, std::uint64_t plenix) override;
    std::int64_t prepareFrame(std::uint64_t frame, std::uint64_t plenix, const std::string& address,
        bool foreground) override;
    void retirePreparedPage(std::uint64_t page, std::uint64_t plenix, std::uint64_t frame) override;
    // Returns a code at once and hands the callback on for later.
    std::uint32_t visitedFrameReadiness(std::uint64_t frame, std::uint64_t plenix,
        std::function<void()> whenPainted) override;
    bool canRevealAttachedPage(std::uint64_t page) override;
    bool commitVisitedFrame(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion,
        bool deferOverviewReveal) override;
    // The order of the keys is kept on the way to the page.
    bool deliverVisitedKeys(const std::vector<library::TabInput>& keys, std::uint64_t page) override;
    bool revealTab(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion) override;
    bool selectTabForReveal(std::uint64_t frame, std::uint64_t plenix) override;
    // Does nothing when the view holds another plenix.
    void revealOpenedTab(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion) override;
    // Does nothing when another frame is selected by now, whichever plenix is named.
    void fitSelectedTab(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion) override;
    void fitTab(std::uint32_t slot, std::uint64_t plenix, const library::EdgeInsets& insets, bool reduced) override;
    void setTabSlots(const std::vector<std::uint32_t>& tabSlots, std::uint64_t plenix) override;
    void updateCameraFitInsets(const library::EdgeInsets& insets) override;
    std::uint64_t createFrameAdjacent(std::uint64_t source, std::uint64_t plenix, double inset, double gap,
        bool reveal) override;
    bool overlayInput() override;
    bool switchFocusFrame(std::uint64_t frame, std::uint64_t plenix) override;
    bool pageInputFocused() override;
    // The visitor gets the moves as a list built for that one call, possibly empty, with the
    // status and a frame.
    bool planTidyBranch(std::uint64_t plenix, std::uint64_t root, double gap, bool automatic,
        library::BranchPlanVisit visit) override;
    bool hasBranch(std::uint64_t frame, std::uint64_t plenix) override;
    std::uint64_t branchEpoch() override;
    void retireAutomaticTidy(std::uint64_t root, std::uint64_t plenix) override;
    // Moves carry both the old and the new position, in the form planTidyBranch reports them, so a
    // planned list can be applied as it is.
    bool applyBranch(const std::vector<library::BranchFrameMove>& moves, std::uint64_t plenix) override;
    std::uint64_t plenixSelectedFrame() override;
    bool undoWindowFree() override;
    // The outcome arrives through the completion, not as a return value.
    void preparePlenixDeletion(std::uint64_t plenix, std::function<void(bool)> completion) override;
    void endPlenixDeletion(std::uint64_t plenix) override;

private:
    // The shared way to the view's stored geometry, used by the methods that read, restore,
    // reserve or connect frames.
    view::FrameOperations& operations() const;

    // Neither object is owned or deleted here.
    native::BrowserBridge& m_bridge;
    view::PlenixHostView& m_view;
};

} // namespace plenix::host
