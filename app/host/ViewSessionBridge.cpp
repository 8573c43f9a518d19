/*
 * Passes the library session's requests on to three targets: the native bridge for pages, media
 * and navigation, the view for tabs, reveals and branches, and the view's frame operations and
 * scenes for stored geometry. Many methods hand their arguments straight on; the others convert
 * between the session's, the bridge's and the view's record types, or check what the view shows
 * before they act. Nothing is cached here, so an answer reflects the targets at the time of the
 * call. Conversions fill records by position, so a change in the field order of such a record must
 * be followed here.
 */
#include "app/host/ViewSessionBridge.h"

#include "app/library/session/PlenixLibrarySession.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserPage.h"
#include "native/view/PlenixHostView.h"
#include "native/view/SceneTable.h"
#include "native/view/FrameOperations.h"
#include "platform/Log.h"

#include <QApplication>
#include <QWidget>

#include <variant>

namespace plenix::host {

// Asks the view anew at each call instead of keeping a reference. It can be const because it
// changes nothing in the bridge itself, though the caller gets operations it may use to change
// frames.
view::FrameOperations& ViewSessionBridge::operations() const
{
    return m_view.operations();
}

// Copies the view's geometry record field by field into the bridge's. The braces fill by position:
// frame, stacking, x, y, width, height. Four of these are coordinates and sizes in a row, so a
// swapped pair would go unnoticed by the compiler.
native::BrowserSavedFrame ViewSessionBridge::savedFrame(std::uint64_t frame, std::uint64_t plenix)
{
    const PlenixSavedGeometry at = operations().geometryForFrame(frame, plenix);
    return {at.frame, at.stacking, at.x, at.y, at.width, at.height};
}

void ViewSessionBridge::bringWindowForward()
{
    // The view may have no window, and then the request does nothing. Raising changes the stacking
    // order and activating asks for the keyboard focus; neither does the work of the other.
    if (QWidget* window = m_view.window()) {
        window->raise();
        window->activateWindow();
    }
}

std::vector<std::uint64_t> ViewSessionBridge::changedFrames(std::uint64_t plenix)
{
    return operations().changedFrames(plenix);
}

bool ViewSessionBridge::hasFrameChanges(std::uint64_t plenix)
{
    return operations().hasFrameChanges(plenix);
}

// Keeps "no camera to save" apart from a camera whose values happen to be zero: the first is an
// empty optional, the second a filled one.
std::optional<native::BrowserSavedCamera> ViewSessionBridge::cameraToSave(std::uint64_t plenix)
{
    const auto camera = operations().readCameraToSave(plenix);
    if (!camera)
        return std::nullopt;
    return native::BrowserSavedCamera {camera->x, camera->y, camera->scale};
}

bool ViewSessionBridge::discardPlenix(std::uint64_t plenix)
{
    return m_bridge.discardPlenix(plenix);
}

// Goes to the view's scenes directly, while discardPlenix goes through the native bridge.
bool ViewSessionBridge::ensurePlenix(std::uint64_t plenix)
{
    return m_view.scenes().ensurePlenix(plenix);
}

void ViewSessionBridge::reserveFrameIDs(std::uint64_t count, std::uint64_t stacking, std::uint64_t plenix)
{
    operations().reserveFrameIDs(count, stacking, plenix);
}

// Puts a frame together from three sources: the id comes from the caller, position and size from
// the record's placement, and the kind and address from what placedFrame makes of the record's
// content. The name is passed as stored, and the inset is the session's constant for restored
// frames.
bool ViewSessionBridge::restoreFrame(const library::FrameRecord& record, std::uint64_t frame, std::uint64_t plenix)
{
    const auto& at = record.placement;
    const auto placed = library::PlenixLibrarySession::placedFrame(record.content);
    return m_bridge.restoreFrame({frame, at.stacking, at.x, at.y, at.width, at.height}, plenix, placed.kind,
        library::PlenixLibrarySession::restoredFrameInset, record.name, placed.address);
}

// The session's order is signed and the view's is unsigned, so negative orders become 0 before the
// cast: -1 gives 0 and 5 stays 5. Without the clamp, -1 would turn into 18446744073709551615.
// After that it takes the same path as connectOrigin.
bool ViewSessionBridge::connectFrames(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix,
    std::int64_t order)
{
    return operations().connectOrigin(origin, child, plenix,
        static_cast<std::uint64_t>(std::max<std::int64_t>(order, 0)));
}

void ViewSessionBridge::restoreCamera(const native::BrowserSavedCamera& camera, std::uint64_t plenix)
{
    operations().restoreCamera(plenix, camera.x, camera.y, camera.scale);
}

void ViewSessionBridge::switchPlenix(std::uint64_t plenix)
{
    m_bridge.switchPlenix(plenix);
    static const platform::Log log("local.plenix.browser", "Host");
    // Tested after the switch, so the line is written when the view really has this plenix and not
    // merely when it was asked for. Testing the level first spares the frame count and the text
    // when debug logging is off.
    if (log.isEnabled(platform::LogLevel::debug) && m_view.plenixHandle() == plenix)
        log.debug("The window shows plenix " + std::to_string(plenix) + " with "
            + std::to_string(savedFrameCount(plenix)) + " frames");
}

// Takes the count from the scene's status and converts it to the signed type the session uses. It
// counts the frames the scene holds now; switchPlenix logs the same number.
std::int64_t ViewSessionBridge::savedFrameCount(std::uint64_t plenix)
{
    return static_cast<std::int64_t>(m_view.scenes().statusForPlenix(plenix).frames);
}

void ViewSessionBridge::setMediaNavigationEnabled(bool enabled)
{
    m_bridge.setMediaNavigationEnabled(enabled);
}

native::BrowserFrameInfo ViewSessionBridge::frameInfo(std::uint64_t frame, std::uint64_t plenix)
{
    return m_bridge.frameInfo(frame, plenix);
}

std::uint64_t ViewSessionBridge::createFrame(std::uint32_t kind, double inset, bool reducedMotion)
{
    return m_bridge.createFrame(kind, inset, reducedMotion);
}

void ViewSessionBridge::removeFrame(std::uint64_t frame, std::uint64_t plenix)
{
    m_bridge.removeFrame(frame, plenix);
}

void ViewSessionBridge::selectFrame(std::uint64_t frame, std::uint64_t plenix)
{
    m_bridge.selectFrame(frame, plenix);
}

// The bridge's call takes the plenix first and the frame second, the reverse of this method. Both
// are 64-bit integers, so passing them in the order received would compile and address the wrong
// pair.
void ViewSessionBridge::activateFrame(std::uint64_t frame, std::uint64_t plenix)
{
    m_bridge.activatePlenix(plenix, frame);
}

std::int64_t ViewSessionBridge::prepareVisibleFrame(std::uint64_t frame, std::uint64_t plenix)
{
    return m_bridge.prepareVisibleFrame(frame, plenix);
}

bool ViewSessionBridge::automaticPreparationPending(std::uint64_t frame, std::uint64_t plenix)
{
    return m_bridge.automaticPreparationPending(frame, plenix);
}

void ViewSessionBridge::cancelAutomaticPreparation(std::uint64_t frame, std::uint64_t plenix)
{
    m_bridge.cancelAutomaticPreparation(frame, plenix);
}

bool ViewSessionBridge::hasPreview(std::uint64_t frame, std::uint64_t plenix)
{
    return m_bridge.hasPreview(frame, plenix);
}

void ViewSessionBridge::focusPlenix()
{
    m_bridge.focusPlenix();
}

void ViewSessionBridge::setMediaFocusFrame(std::uint64_t frame)
{
    m_bridge.setMediaFocusFrame(frame);
}

bool ViewSessionBridge::publishMediaPreview(std::span<const std::uint8_t> pixels, std::uint32_t width,
    std::uint32_t height, std::uint64_t frame, std::uint64_t plenix)
{
    return m_bridge.publishMediaPreview(pixels, width, height, frame, plenix);
}

std::optional<native::BrowserSavedFrame> ViewSessionBridge::fitImage(std::uint64_t frame, std::uint64_t plenix,
    double width, double height)
{
    return m_bridge.fitImage(frame, plenix, width, height);
}

void ViewSessionBridge::setContentKind(std::uint32_t kind, std::uint64_t plenix, std::uint64_t frame)
{
    m_bridge.setContentKind(kind, plenix, frame);
}

void ViewSessionBridge::navigate(const std::string& address, std::uint64_t plenix, std::uint64_t frame)
{
    m_bridge.navigate(address, plenix, frame);
}

void ViewSessionBridge::ensureHistoryHost(std::uint64_t plenix, std::uint64_t frame, bool preservingFocus)
{
    m_bridge.ensureHistoryHost(plenix, frame, preservingFocus);
}

void ViewSessionBridge::mediaCommand(const std::string& command, const std::string& token, const std::string& value,
    std::uint64_t plenix, std::uint64_t frame, bool preservingFocus)
{
    m_bridge.mediaCommand(command, token, value, plenix, frame, preservingFocus);
}

std::uint64_t ViewSessionBridge::documentGenerationForPage(std::uint64_t page)
{
    return m_bridge.documentGenerationForPage(page);
}

std::uint32_t ViewSessionBridge::thumbnailSize(std::uint64_t frame, std::uint64_t plenix, const std::string& address)
{
    return m_bridge.thumbnailSize(frame, plenix, address);
}

bool ViewSessionBridge::publishSavedThumbnail(std::span<const std::uint8_t> pixels, std::uint32_t width,
    std::uint32_t height, std::uint64_t frame, std::uint64_t plenix, const std::string& address)
{
    return m_bridge.publishSavedThumbnail(pixels, width, height, frame, plenix, address);
}

void ViewSessionBridge::frameCommand(std::uint32_t code, std::uint64_t plenix, std::uint64_t frame, std::uint64_t page,
    std::uint64_t generation, bool preservingFocus)
{
    m_bridge.frameCommand(code, plenix, frame, page, generation, preservingFocus);
}

// The completion is moved on to the bridge; nothing here runs it or keeps a copy. Whatever the
// caller needs when the answer comes has to be held by the completion itself.
void ViewSessionBridge::preparePlenixDeletion(std::uint64_t plenix, std::function<void(bool)> completion)
{
    m_bridge.preparePlenixDeletion(plenix, std::move(completion));
}

void ViewSessionBridge::endPlenixDeletion(std::uint64_t plenix)
{
    m_bridge.endPlenixDeletion(plenix);
}

// Here the order comes first, while placeLink takes it last; opener, plenix and order share one
// type, so check the positions when adding a call.
void ViewSessionBridge::reserveLink(std::uint64_t order, std::uint64_t opener, std::uint64_t plenix, double inset)
{
    operations().reserveLink(order, opener, plenix, inset);
}

// Reduces the view's result to the two values the session reads, the frame and the no-space flag.
// The flag travels beside the frame, so a lack of room need not be guessed from the frame's id.
library::LibrarySessionBridge::PlacedLink ViewSessionBridge::placeLink(std::uint64_t opener, std::uint64_t plenix,
    double inset, std::uint64_t order)
{
    const auto placed = operations().placeLink(opener, plenix, inset, order);
    return {placed.frame, placed.noSpace};
}

// The order is unsigned already, so it goes on without the clamp that connectFrames needs.
bool ViewSessionBridge::connectOrigin(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix,
    std::uint64_t order)
{
    return operations().connectOrigin(origin, child, plenix, order);
}

std::int64_t ViewSessionBridge::loadRelatedFrame(std::uint64_t frame, std::uint64_t plenix, bool foreground)
{
    return m_bridge.loadRelatedFrame(frame, plenix, foreground);
}

// Reasons 1 to 7 have a text; 0, negative values and 8 upwards give an empty string. The range is
// tested while the value is still signed, so a negative reason does not reach the cast, where it
// would become a huge number.
std::string ViewSessionBridge::linkAdmissionMessage(std::int64_t reason)
{
    return reason < 1 || reason > 7 ? std::string()
                                    : native::BrowserLinkAdmissionMessage(static_cast<std::uint64_t>(reason));
}

void ViewSessionBridge::selectAdmittedFrame(std::uint64_t frame, std::uint64_t plenix)
{
    m_bridge.selectAdmittedFrame(frame, plenix);
}

void ViewSessionBridge::revealSelectedAdmission(std::uint64_t frame, std::uint64_t plenix)
{
    m_bridge.revealSelectedAdmission(frame, plenix);
}

void ViewSessionBridge::restoreKeyboardPage(std::uint64_t page, std::uint64_t generation)
{
    m_bridge.restoreKeyboardPage(page, generation);
}

bool ViewSessionBridge::hasUndoWindow()
{
    // Every window of this build carries the window model's undo manager.
    return m_view.window() != nullptr;
}

native::BrowserFrameInfo ViewSessionBridge::selectedFrame()
{
    return m_bridge.selectedFrame();
}

// The reverse of the conversion in savedFrame: the bridge's record becomes the view's, again by
// position. A field added to either record has to be handled in both methods.
bool ViewSessionBridge::reserveLanding(const native::BrowserSavedFrame& geometry, std::uint64_t plenix, double inset)
{
    const PlenixSavedGeometry at {geometry.frameID, geometry.stacking, geometry.x, geometry.y, geometry.width,
        geometry.height};
    return operations().reserveLanding(at, plenix, inset);
}

void ViewSessionBridge::releaseLanding(std::uint64_t frame, std::uint64_t plenix)
{
    operations().releaseLanding(frame, plenix);
}

bool ViewSessionBridge::presentedImageDrop(std::uint64_t frame, std::uint64_t plenix)
{
    return m_bridge.presentedImageDrop(frame, plenix);
}

bool ViewSessionBridge::inPlenixOverview()
{
    return m_bridge.inPlenixOverview();
}

// Visits of tabs.

std::uint64_t ViewSessionBridge::residentPageForFrame(std::uint64_t frame, std::uint64_t plenix)
{
    return m_bridge.residentPageForFrame(frame, plenix);
}

std::int64_t ViewSessionBridge::prepareFrame(std::uint64_t frame, std::uint64_t plenix, const std::string& address,
    bool foreground)
{
    return m_bridge.prepareFrame(frame, plenix, address, foreground);
}

void ViewSessionBridge::retirePreparedPage(std::uint64_t page, std::uint64_t plenix, std::uint64_t frame)
{
    m_bridge.retirePreparedPage(page, plenix, frame);
}

// The callback is moved into the bridge and the readiness code comes back at once, so the caller
// has to handle both the returned code and a possible later call.
std::uint32_t ViewSessionBridge::visitedFrameReadiness(std::uint64_t frame, std::uint64_t plenix,
    std::function<void()> whenPainted)
{
    return m_bridge.visitedFrameReadiness(frame, plenix, std::move(whenPainted));
}

bool ViewSessionBridge::canRevealAttachedPage(std::uint64_t page)
{
    return m_bridge.canRevealAttachedPage(page);
}

bool ViewSessionBridge::commitVisitedFrame(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion,
    bool deferOverviewReveal)
{
    // The result is kept in a local because it is used twice, for the wording of the log line and
    // as the answer. A refusal is therefore logged as well, and logging does not alter what the
    // caller gets.
    const bool shown = m_bridge.commitVisitedFrame(frame, plenix, reducedMotion, deferOverviewReveal);
    static const platform::Log log("local.plenix.browser", "Host");
    log.debug(std::string(shown ? "The window shows" : "The window cannot show") + " the visited tab of frame "
        + std::to_string(frame) + " on plenix " + std::to_string(plenix));
    return shown;
}

// Rebuilds the keys as the bridge's type in the order given, which matters because a press has to
// come before its release. The last field is false for keyRelease and true for the other kinds.
bool ViewSessionBridge::deliverVisitedKeys(const std::vector<library::TabInput>& keys, std::uint64_t page)
{
    std::vector<native::PlenixVisitedKey> copies;
    copies.reserve(keys.size());
    for (const auto& key : keys)
        copies.push_back({key.key, key.modifiers, key.text, key.kind != library::TabInput::Kind::keyRelease});
    return m_bridge.deliverVisitedKeys(copies, page);
}

bool ViewSessionBridge::revealTab(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion)
{
    const bool revealed = m_bridge.revealTab(frame, plenix, reducedMotion);
    static const platform::Log log("local.plenix.browser", "Host");
    log.debug(std::string(revealed ? "The window reveals" : "The window does not reveal") + " the tab of frame "
        + std::to_string(frame) + " on plenix " + std::to_string(plenix));
    return revealed;
}

bool ViewSessionBridge::selectTabForReveal(std::uint64_t frame, std::uint64_t plenix)
{
    return m_bridge.selectTabForReveal(frame, plenix);
}

// The view's call takes no plenix and acts on what the view holds, so the check comes first. If
// the user has moved to another plenix meanwhile, the request is dropped.
void ViewSessionBridge::revealOpenedTab(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion)
{
    if (m_view.plenixHandle() == plenix)
        m_view.revealOpenedTab(frame, reducedMotion);
}

// Acts while the frame is still the view's selected one. A request that comes after the selection
// has moved on is dropped, so the camera is not pulled back to a tab the user has left.
void ViewSessionBridge::fitSelectedTab(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion)
{
    if (m_view.selectedFrame() == frame)
        m_view.revealFrame(frame, plenix, false, reducedMotion);
}

// Insets are passed by position as top, left, bottom, right. updateCameraFitInsets uses the same
// order, and the two have to stay alike or a single fit would differ from the camera's standing
// insets.
void ViewSessionBridge::fitTab(std::uint32_t slot, std::uint64_t plenix, const library::EdgeInsets& insets,
    bool reduced)
{
    m_view.fitTab(slot, plenix, native::PlenixFitInsets {insets.top, insets.left, insets.bottom, insets.right},
        reduced);
}

void ViewSessionBridge::setTabSlots(const std::vector<std::uint32_t>& tabSlots, std::uint64_t plenix)
{
    m_view.setTabSlots(tabSlots, plenix);
}

void ViewSessionBridge::updateCameraFitInsets(const library::EdgeInsets& insets)
{
    m_view.setCameraFitInsets(native::PlenixFitInsets {insets.top, insets.left, insets.bottom, insets.right});
}

std::uint64_t ViewSessionBridge::createFrameAdjacent(std::uint64_t source, std::uint64_t plenix, double inset,
    double gap, bool reveal)
{
    return m_view.createFrameAdjacent(source, plenix, inset, gap, reveal);
}

bool ViewSessionBridge::overlayInput()
{
    return m_view.overlayInput();
}

bool ViewSessionBridge::switchFocusFrame(std::uint64_t frame, std::uint64_t plenix)
{
    return m_bridge.switchFocusFrame(frame, plenix);
}

bool ViewSessionBridge::pageInputFocused()
{
    return m_bridge.pageInputFocused();
}

// Wraps the session's visitor so that it gets a vector in place of the view's pointer and count.
// The visitor is moved into the wrapper, which keeps it alive for as long as the view holds the
// wrapper.
bool ViewSessionBridge::planTidyBranch(std::uint64_t plenix, std::uint64_t root, double gap, bool automatic,
    library::BranchPlanVisit visit)
{
    return m_view.planTidyBranch(plenix, root, gap, automatic,
        [visit = std::move(visit)](std::uint32_t status, const PlenixBranchPlacement* placements, std::uint64_t count,
            std::uint64_t frame) {
        std::vector<library::BranchFrameMove> moves;
        moves.reserve(placements ? count : 0);
        // The pointer is tested as well as the count. A null pointer with a count of 3 gives an
        // empty list, and the visitor still runs, with the status and the frame to tell it what
        // happened.
        for (std::uint64_t index = 0; placements && index < count; ++index) {
            const auto& placement = placements[index];
            moves.push_back({placement.frame, placement.from_x, placement.from_y, placement.to_x, placement.to_y});
        }
        visit(status, moves, frame);
    });
}

bool ViewSessionBridge::hasBranch(std::uint64_t frame, std::uint64_t plenix)
{
    return m_view.hasBranch(frame, plenix);
}

std::uint64_t ViewSessionBridge::branchEpoch()
{
    return m_view.branchEpoch();
}

void ViewSessionBridge::retireAutomaticTidy(std::uint64_t root, std::uint64_t plenix)
{
    m_view.retireAutomaticTidy(root, plenix);
}

// Turns the session's moves back into the view's placements, the reverse of planTidyBranch. The
// array is a local, so the pointer handed over is valid until this method returns. An empty list
// passes a count of 0, and the pointer may then be null.
bool ViewSessionBridge::applyBranch(const std::vector<library::BranchFrameMove>& moves, std::uint64_t plenix)
{
    std::vector<PlenixBranchPlacement> placements;
    placements.reserve(moves.size());
    for (const auto& move : moves)
        placements.push_back({move.frame, move.fromX, move.fromY, move.toX, move.toY});
    return m_view.applyBranch(placements.data(), placements.size(), plenix);
}

// Returns the frame's id straight from the view, while selectedFrame asks the native bridge for a
// full info record.
std::uint64_t ViewSessionBridge::plenixSelectedFrame()
{
    return m_view.selectedFrame();
}

bool ViewSessionBridge::undoWindowFree()
{
    // A window-modal dialog on the window is modal for the application's input as well.
    const QWidget* window = m_view.window();
    // The null test comes first because the other tests need a window. The modal check covers the
    // whole application, so a dialog over another window also makes the answer false.
    return window && window->isActiveWindow() && QApplication::activeModalWidget() == nullptr;
}

} // namespace plenix::host
