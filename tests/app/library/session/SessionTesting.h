/*
 * Supplies the fakes and helpers with which tests run a real library session without a browser or
 * a user interface. `Window` owns a fake bridge, tab model, bookmarks dock and clock, passes them
 * to the session it creates and keeps a pointer to the command feed that the session asks for. The
 * fakes log the calls made to them, and their answers come from public fields that a test sets
 * beforehand. Helper functions put a plenix into a session as if it had been opened, empty a save
 * queue, and pump the main executor until an awaited reply has arrived. The fakes must outlive the
 * session, which the order of the members in `Window` ensures.
 */
#pragma once

#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "tests/app/library/session/FrameGraphTesting.h"
#include "platform/Executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>

#include <unistd.h>
#include <vector>

namespace plenix::library {

// Writes the session's private state that a test puts in place of a step under way.
struct PlenixLibrarySessionTestAccess {
    // This and the functions after it reach private members, so the session has to name this
    // struct as a friend. A renamed member must be renamed here as well.
    static void setOpening(PlenixLibrarySession& session, bool opening) { session.m_opening = opening; }
    static void setPendingBookmark(PlenixLibrarySession& session,
        std::optional<PlenixLibrarySession::PendingBookmark> pending)
    {
        session.m_pendingBookmark = std::move(pending);
    }
    // Returns the session's own object by reference, as do the accessors below it. What a test
    // changes through it is what the session sees next, and the reference lasts no longer than the
    // session.
    static SiteIconSelections<FrameTarget>& iconSelections(PlenixLibrarySession& session)
    {
        return session.m_iconSelections;
    }
    static RetiringViewers& retiring(PlenixLibrarySession& session) { return session.m_retiring; }
    static ResidentScenes& residentScenes(PlenixLibrarySession& session) { return session.m_resident; }
    static StoredThemes& storedThemes(PlenixLibrarySession& session) { return session.m_storedThemes; }
    static PendingTabActivation& tabActivation(PlenixLibrarySession& session) { return session.m_tabActivation; }
};

// Opens the tidy's list of undo targets to tests, which may read it or alter it in place.
struct BranchTidyTestAccess {
    static std::vector<std::shared_ptr<BranchUndoTarget>>& undoTargets(BranchTidy& tidy) { return tidy.m_undoTargets; }
};

} // namespace plenix::library

namespace plenix::library::testing {

// Plays the browser side of a session. Most calls append a line to `events`, and some keep their
// arguments in a list of their own; answers come from fields that a test may change at any time.
// Very little is simulated: creating, removing or selecting a frame here does not alter what the
// other questions answer, except where a method below does so itself.
class FakeBridge final : public LibrarySessionBridge {
public:
    native::BrowserSavedFrame savedFrame(std::uint64_t frame, std::uint64_t plenix) override
    {
        asked.emplace_back(frame, plenix);
        // A frame without an entry in `frames` gets the common `geometry`, with the numbers stored
        // in it and not those asked for. What was asked is kept in `asked`.
        if (const auto found = frames.find(frame); found != frames.end())
            return found->second;
        return geometry;
    }
    void bringWindowForward() override { ++broughtForward; }
    std::vector<std::uint64_t> changedFrames(std::uint64_t plenix) override
    {
        auto& queued = changed[plenix];
        // Hands out at most 256 frames in a call and keeps the rest in order. With 300 queued, the
        // first call returns 256, the second 44 and the third none, so a caller has to repeat
        // until `hasFrameChanges` is false.
        const auto count = std::min<std::size_t>(queued.size(), 256);
        std::vector<std::uint64_t> taken(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(count));
        queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(count));
        return taken;
    }
    bool hasFrameChanges(std::uint64_t plenix) override { return !changed[plenix].empty(); }
    std::optional<native::BrowserSavedCamera> cameraToSave(std::uint64_t plenix) override
    {
        auto found = cameras.find(plenix);
        if (found == cameras.end())
            return std::nullopt;
        auto camera = found->second;
        // A camera is given out once. The next call answers none until the test stores another,
        // just as nothing would be left to save after a save.
        cameras.erase(found);
        return camera;
    }
    bool discardPlenix(std::uint64_t plenix) override
    {
        // A refused discard leaves no trace in `discarded` or `events`, so those lists hold
        // successful discards only.
        if (refusesDiscard.contains(plenix))
            return false;
        discarded.push_back(plenix);
        events.push_back("discard " + std::to_string(plenix));
        return true;
    }

    bool ensurePlenix(std::uint64_t plenix) override
    {
        // Logged before the answer, so a refused scene also shows in `events`. Tests can then tell
        // a refusal from a scene that was never asked for.
        events.push_back("ensure " + std::to_string(plenix));
        return !refusesScene;
    }
    void reserveFrameIDs(std::uint64_t count, std::uint64_t stacking, std::uint64_t plenix) override
    {
        reserved.push_back({count, stacking, plenix});
    }
    bool restoreFrame(const FrameRecord&, std::uint64_t frame, std::uint64_t plenix) override
    {
        // Refuses one exact pair of frame and plenix. The refused frame is not added to `placed`,
        // and so `savedFrameCount` leaves it out too.
        if (refusesFrame == std::pair {frame, plenix})
            return false;
        placed.emplace_back(frame, plenix);
        return true;
    }
    bool connectFrames(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix, std::int64_t order) override
    {
        drawn.push_back({origin, child, plenix, static_cast<std::uint64_t>(order)});
        return true;
    }
    void restoreCamera(const native::BrowserSavedCamera& camera, std::uint64_t plenix) override
    {
        restoredCameras.emplace_back(plenix, camera);
    }
    void switchPlenix(std::uint64_t plenix) override { events.push_back("switch " + std::to_string(plenix)); }
    // Counts the frames restored for this plenix. Nothing in the fake takes an entry out of
    // `placed`, so removing a frame or discarding a plenix does not lower the number.
    std::int64_t savedFrameCount(std::uint64_t plenix) override
    {
        return static_cast<std::int64_t>(
            std::count_if(placed.begin(), placed.end(), [&](const auto& frame) { return frame.second == plenix; }));
    }
    void setMediaNavigationEnabled(bool enabled) override { mediaNavigation = enabled; }
    void preparePlenixDeletion(std::uint64_t plenix, std::function<void(bool)> completion) override
    {
        // The request to close pages is logged first. Then the answer is either given before this
        // method returns, with `closesPages`, or kept in `pageClose` for the test to call later.
        // The caller must therefore cope with a completion that runs inside its own call. A second
        // held request replaces the first.
        events.push_back("close pages " + std::to_string(plenix));
        if (holdsPageClose)
            pageClose = std::move(completion);
        else
            completion(closesPages);
    }
    void endPlenixDeletion(std::uint64_t plenix) override
    {
        events.push_back("end deletion " + std::to_string(plenix));
    }
    native::BrowserFrameInfo frameInfo(std::uint64_t frame, std::uint64_t plenix) override
    {
        events.push_back("frameInfo " + std::to_string(frame));
        auto info = infos.contains(frame) ? infos.at(frame) : native::BrowserFrameInfo {};
        // Writes the asked numbers over whatever the test stored, so the information names the
        // right frame and plenix even when the entry in `infos` left them out.
        info.frameID = frame;
        info.plenixID = plenix;
        return info;
    }
    std::uint64_t createFrame(std::uint32_t kind, double inset, bool reducedMotion) override
    {
        // Logs the inset without its fraction, so 12.75 appears as 12. Tests that compare whole
        // event lines depend on this form.
        events.push_back("createFrame " + std::to_string(kind) + " " + std::to_string(static_cast<int>(inset)) + " "
            + (reducedMotion ? "reduced" : "animated"));
        // Zero stands for no frame. Otherwise numbers are handed out from 10 upwards, from one
        // counter shared with `placeLink` and `createFrameAdjacent`, so two frames made in
        // different ways never get the same number. A refusal uses up no number.
        return refusesFrames ? 0 : nextFrame++;
    }
    void removeFrame(std::uint64_t frame, std::uint64_t) override
    {
        events.push_back("removeFrame " + std::to_string(frame));
    }
    void selectFrame(std::uint64_t frame, std::uint64_t) override
    {
        events.push_back("selectFrame " + std::to_string(frame));
    }
    void focusPlenix() override { events.push_back("focusPlenix"); }
    void setMediaFocusFrame(std::uint64_t frame) override { events.push_back("mediaFocus " + std::to_string(frame)); }
    bool hasPreview(std::uint64_t frame, std::uint64_t) override { return previewed.contains(frame); }
    std::set<std::uint64_t> previewed;
    void activateFrame(std::uint64_t frame, std::uint64_t) override
    {
        events.push_back("activateFrame " + std::to_string(frame));
    }
    void setContentKind(std::uint32_t kind, std::uint64_t, std::uint64_t frame) override
    {
        events.push_back("contentKind " + std::to_string(kind) + " " + std::to_string(frame));
    }
    void navigate(const std::string& address, std::uint64_t, std::uint64_t frame) override
    {
        events.push_back("navigate " + std::to_string(frame) + " " + address);
    }
    bool hasPageFactory() override { return pageFactory; }
    void ensureHistoryHost(std::uint64_t, std::uint64_t frame, bool preservingFocus) override
    {
        events.push_back("historyHost " + std::to_string(frame) + (preservingFocus ? " preserving" : ""));
    }
    void mediaCommand(const std::string& command, const std::string& token, const std::string& value, std::uint64_t,
        std::uint64_t frame, bool) override
    {
        events.push_back("media " + command + " " + std::to_string(frame) + " [" + token + "] [" + value + "]");
    }
    // A page with no stored generation answers 0.
    std::uint64_t documentGenerationForPage(std::uint64_t page) override
    {
        return generations.contains(page) ? generations.at(page) : 0;
    }
    void frameCommand(std::uint32_t code, std::uint64_t, std::uint64_t frame, std::uint64_t page,
        std::uint64_t generation, bool preservingFocus) override
    {
        events.push_back("frameCommand " + std::to_string(code) + " " + std::to_string(frame) + " "
            + std::to_string(page) + " " + std::to_string(generation) + (preservingFocus ? " preserving" : ""));
    }
    // Answers by frame alone; the address it is asked about plays no part, so a test of changed
    // addresses has to alter the stored size itself.
    std::uint32_t thumbnailSize(std::uint64_t frame, std::uint64_t, const std::string&) override
    {
        return thumbnailSizes.contains(frame) ? thumbnailSizes.at(frame) : 0;
    }
    bool publishSavedThumbnail(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t, const std::string& address) override
    {
        // Keeps the number of bytes and not the pixels, because a span does not own what it points
        // to. The entry is made even when the thumbnail is then refused.
        published.push_back({frame, address, width, height, pixels.size()});
        return acceptsThumbnails;
    }
    void reserveLink(std::uint64_t order, std::uint64_t opener, std::uint64_t, double inset) override
    {
        events.push_back("reserveLink " + std::to_string(order) + " " + std::to_string(opener) + " "
            + std::to_string(static_cast<int>(inset)));
    }
    PlacedLink placeLink(std::uint64_t opener, std::uint64_t, double inset, std::uint64_t order) override
    {
        events.push_back("placeLink " + std::to_string(opener) + " " + std::to_string(static_cast<int>(inset)) + " "
            + std::to_string(order));
        // Has three outcomes. With `placeNothing` unset the link gets the next frame number; set
        // to true it gets frame 0 for lack of space; set to false it also gets frame 0, but for
        // some other reason than space.
        if (placeNothing)
            return {0, *placeNothing};
        return {nextFrame++, false};
    }
    bool connectOrigin(std::uint64_t origin, std::uint64_t child, std::uint64_t, std::uint64_t order) override
    {
        events.push_back(
            "connect " + std::to_string(origin) + " " + std::to_string(child) + " " + std::to_string(order));
        return !refusesConnection;
    }
    std::int64_t loadRelatedFrame(std::uint64_t frame, std::uint64_t, bool foreground) override
    {
        events.push_back("loadRelated " + std::to_string(frame) + (foreground ? " foreground" : ""));
        // The same number is returned for whichever frame is loaded. `linkAdmissionMessage` turns
        // a reason into a text that shows it, so 4 becomes "refused 4" and a test can see which
        // reason reached the user.
        return admission;
    }
    std::string linkAdmissionMessage(std::int64_t reason) override { return "refused " + std::to_string(reason); }
    void selectAdmittedFrame(std::uint64_t frame, std::uint64_t) override
    {
        events.push_back("selectAdmitted " + std::to_string(frame));
    }
    void revealSelectedAdmission(std::uint64_t frame, std::uint64_t) override
    {
        events.push_back("revealAdmitted " + std::to_string(frame));
    }
    void restoreKeyboardPage(std::uint64_t page, std::uint64_t generation) override
    {
        events.push_back("keyboardPage " + std::to_string(page) + " " + std::to_string(generation));
    }
    bool hasUndoWindow() override { return undoWindow; }
    native::BrowserFrameInfo selectedFrame() override { return selection; }
    bool reserveLanding(const native::BrowserSavedFrame& geometry, std::uint64_t, double inset) override
    {
        events.push_back(
            "reserveLanding " + std::to_string(geometry.frameID) + " " + std::to_string(static_cast<int>(inset)));
        // The event names the frame of the geometry and the inset only. Position and size are not
        // logged, so a test of those needs another way to see them.
        return landingFree;
    }
    void releaseLanding(std::uint64_t frame, std::uint64_t) override
    {
        events.push_back("releaseLanding " + std::to_string(frame));
    }
    bool presentedImageDrop(std::uint64_t frame, std::uint64_t) override
    {
        events.push_back("presented? " + std::to_string(frame));
        return presentsDrops;
    }
    bool inPlenixOverview() override { return overview; }
    bool publishMediaPreview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t) override
    {
        // Marks the event as torn when the bytes do not make up four for each pixel: a preview of
        // 2x2 needs 16, and 12 would be marked. The width is widened first so that the product is
        // not cut off at 32 bits.
        events.push_back("publishPreview " + std::to_string(frame) + " " + std::to_string(width) + "x"
            + std::to_string(height) + (pixels.size() == std::size_t(width) * height * 4 ? "" : " torn"));
        return acceptsPreviews;
    }
    // Branch tidies: plans wait in `plans` until the test answers them.
    struct Plan {
        // Keeps one request together with its callback. Nothing calls `visit` until the test does,
        // so the session can be examined or changed while a plan is still under way.
        std::uint64_t plenix, root;
        double gap;
        bool automatic;
        BranchPlanVisit visit;
    };
    bool planTidyBranch(std::uint64_t plenix, std::uint64_t root, double gap, bool automatic,
        BranchPlanVisit visit) override
    {
        // A refused plan is neither stored nor answered: its callback is dropped without being
        // called, and the caller learns of it from the returned false alone.
        if (refusesPlans)
            return false;
        plans.push_back({plenix, root, gap, automatic, std::move(visit)});
        return true;
    }
    bool hasBranch(std::uint64_t frame, std::uint64_t) override { return branchRoots.contains(frame); }
    std::uint64_t branchEpoch() override { return epoch; }
    void retireAutomaticTidy(std::uint64_t root, std::uint64_t plenix) override
    {
        events.push_back("retireAutomaticTidy " + std::to_string(root) + " " + std::to_string(plenix));
    }
    bool applyBranch(const std::vector<BranchFrameMove>& moves, std::uint64_t plenix) override
    {
        // Records the moves even when the answer is false, so a test can check what was attempted
        // as well as what succeeded.
        applied.push_back({moves, plenix});
        return appliesBranches;
    }
    bool undoWindowFree() override { return undoFree; }
    bool refusesPlans = false;
    std::vector<Plan> plans;
    std::set<std::uint64_t> branchRoots;
    std::uint64_t epoch = 0;
    std::vector<std::pair<std::vector<BranchFrameMove>, std::uint64_t>> applied;
    bool appliesBranches = true;
    bool undoFree = true;

    bool presentsDrops = true;
    bool overview = true;
    bool acceptsPreviews = true;

    // Visits of tabs.
    std::uint64_t residentPageForFrame(std::uint64_t frame, std::uint64_t) override
    {
        return residentPages.contains(frame) ? residentPages.at(frame) : 0;
    }
    std::int64_t prepareFrame(std::uint64_t frame, std::uint64_t, const std::string& address, bool foreground) override
    {
        events.push_back("prepare " + std::to_string(frame) + " [" + address + "]" + (foreground ? " foreground" : ""));
        // Imitates binding a page to a frame that has none. The first such frame gets page 500 and
        // the next 501, while a frame prepared again keeps its page. A refusal, or a
        // `preparedPage` of 0, binds nothing. The new binding is what `residentPageForFrame`
        // answers from then on.
        if (prepareRefusal == 0 && !residentPages.contains(frame) && preparedPage != 0)
            residentPages[frame] = preparedPage++;
        return prepareRefusal;
    }
    // Only logs the request. The binding in `residentPages` stays, so a test that needs the page
    // gone must erase it there.
    void retirePreparedPage(std::uint64_t page, std::uint64_t, std::uint64_t frame) override
    {
        events.push_back("retire " + std::to_string(page) + " " + std::to_string(frame));
    }
    std::uint32_t visitedFrameReadiness(std::uint64_t frame, std::uint64_t, std::function<void()> whenPainted) override
    {
        events.push_back("readiness " + std::to_string(frame));
        // Keeps the callback of the latest question only. The test calls `painted` to report that
        // the page has been drawn, and asking again replaces it.
        painted = std::move(whenPainted);
        return readiness;
    }
    bool canRevealAttachedPage(std::uint64_t) override { return attachedReveal; }
    bool commitVisitedFrame(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion, bool defer) override
    {
        // Writes plenix before frame, as in "commit 3:10 reduced deferring", with each word at the
        // end present only if its flag was set.
        events.push_back("commit " + std::to_string(plenix) + ":" + std::to_string(frame)
            + (reducedMotion ? " reduced" : "") + (defer ? " deferring" : ""));
        return commits;
    }
    void endVisitedViewportPreparation(std::uint64_t page) override
    {
        events.push_back("endViewport " + std::to_string(page));
    }
    bool deliverVisitedKeys(const std::vector<TabInput>& keys, std::uint64_t page) override
    {
        events.push_back("deliver " + std::to_string(keys.size()) + " to " + std::to_string(page));
        // Copies the keys before answering, so they can be examined even when delivery is reported
        // as failed.
        delivered = keys;
        return deliversKeys;
    }
    bool revealTab(std::uint64_t frame, std::uint64_t, bool reducedMotion) override
    {
        events.push_back("revealTab " + std::to_string(frame) + (reducedMotion ? " reduced" : ""));
        return reveals;
    }
    bool selectTabForReveal(std::uint64_t frame, std::uint64_t) override
    {
        events.push_back("selectForReveal " + std::to_string(frame));
        return selectsForReveal;
    }
    void revealOpenedTab(std::uint64_t frame, std::uint64_t, bool) override
    {
        events.push_back("revealOpened " + std::to_string(frame));
    }
    void fitSelectedTab(std::uint64_t frame, std::uint64_t, bool) override
    {
        events.push_back("fitSelected " + std::to_string(frame));
    }
    void fitTab(std::uint32_t slot, std::uint64_t plenix, const EdgeInsets& insets, bool) override
    {
        events.push_back("fitTab slot " + std::to_string(slot) + " of " + std::to_string(plenix));
        // Shares `fitInsets` with `updateCameraFitInsets`. Entries from both stand in the order of
        // the calls, so a test that mixes them should look at `events` to see where a fit took
        // place.
        fitInsets.push_back(insets);
    }
    void setTabSlots(const std::vector<std::uint32_t>& tabSlots, std::uint64_t) override
    {
        slotLists.push_back(tabSlots);
    }
    void updateCameraFitInsets(const EdgeInsets& insets) override { fitInsets.push_back(insets); }
    std::uint64_t createFrameAdjacent(std::uint64_t source, std::uint64_t, double inset, double gap,
        bool reveal) override
    {
        // Logs the source frame, then inset and gap without their fractions. The line is written
        // even if no frame is made, in which case the result is 0.
        events.push_back("adjacent " + std::to_string(source) + " " + std::to_string(static_cast<int>(inset)) + " "
            + std::to_string(static_cast<int>(gap)) + (reveal ? " revealing" : ""));
        return refusesFrames ? 0 : nextFrame++;
    }
    bool overlayInput() override { return overlay; }
    bool switchFocusFrame(std::uint64_t frame, std::uint64_t) override
    {
        events.push_back("switchFocus " + std::to_string(frame));
        return switchesFocus;
    }
    bool pageInputFocused() override { return inputFocused; }
    bool overlay = false;
    bool switchesFocus = true;
    bool inputFocused = false;
    std::map<std::uint64_t, std::uint64_t> residentPages;
    std::uint64_t preparedPage = 500; // the next page prepareFrame binds; 0 binds none
    std::int64_t prepareRefusal = 0;
    std::uint32_t readiness = 2;
    std::function<void()> painted;
    bool attachedReveal = false;
    bool commits = true;
    bool deliversKeys = true;
    std::vector<TabInput> delivered;
    bool reveals = true;
    bool selectsForReveal = true;
    std::vector<EdgeInsets> fitInsets;
    std::vector<std::vector<std::uint32_t>> slotLists;

    std::optional<bool> placeNothing; // the no-space flag of a placement that placed nothing
    bool refusesConnection = false;
    std::int64_t admission = 0;
    bool undoWindow = true;
    bool landingFree = true;
    native::BrowserFrameInfo selection;
    struct PublishedThumbnail {
        std::uint64_t frame;
        std::string address;
        std::uint32_t width, height;
        std::size_t bytes;
    };
    std::map<std::uint64_t, std::uint32_t> thumbnailSizes;
    std::vector<PublishedThumbnail> published;
    bool acceptsThumbnails = true;
    std::map<std::uint64_t, native::BrowserFrameInfo> infos;
    std::map<std::uint64_t, std::uint64_t> generations;
    std::uint64_t nextFrame = 10;
    bool refusesFrames = false;
    bool pageFactory = true;
    // Pages close at once unless held; a held close is answered by the test.
    bool closesPages = true;
    bool holdsPageClose = false;
    std::function<void(bool)> pageClose;

    // One list for calls of many kinds, so that a test can check their order across the steps of
    // an operation, for instance that pages are closed before a plenix is discarded.
    std::vector<std::string> events;
    bool refusesScene = false;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> refusesFrame;
    // Each entry holds count, stacking and plenix, in that order. They all have one type, so a
    // mix-up would compile without complaint.
    std::vector<std::array<std::uint64_t, 3>> reserved;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> placed;
    std::vector<std::array<std::uint64_t, 4>> drawn; // origin, child, plenix, opening order
    std::vector<std::pair<std::uint64_t, native::BrowserSavedCamera>> restoredCameras;
    bool mediaNavigation = false;
    // The fractions are sums of powers of two, such as 480 + 1/16, and so have exact binary forms.
    // Tests can compare them for equality after they have been stored and read back.
    native::BrowserSavedFrame geometry {7, 42, 10.25, -3.5, 640.125, 480.0625};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
    int broughtForward = 0;
    std::map<std::uint64_t, native::BrowserSavedFrame> frames;
    std::map<std::uint64_t, std::vector<std::uint64_t>> changed;
    std::map<std::uint64_t, native::BrowserSavedCamera> cameras;
    std::set<std::uint64_t> refusesDiscard;
    std::vector<std::uint64_t> discarded;
};

// Records what the session tells its tab model and answers from values set by the test. The two
// sides are not linked: appending or installing frames changes neither `entries` nor `entryCount`,
// and `selectTab` does not change `selectedFrame`.
class FakeTabs final : public FrameTabModel {
public:
    // Kept weakly, so the fake does not prolong the life of the session; once that is gone,
    // locking gives null.
    void setLibrary(std::weak_ptr<PlenixLibrarySession> session) override { library = std::move(session); }
    void append(const FrameRecord& record, bool select, FrameNavigationFixtureSet set) override
    {
        appended.push_back({record.id, record.plenix, select, set});
    }
    void install(const std::vector<FrameRecord>& frames, const Identity<PlenixTag>& plenix,
        FrameNavigationFixtureSet) override
    {
        // Notes how many frames were installed and for which plenix, not the records themselves.
        installed.emplace_back(plenix, frames.size());
    }
    std::vector<std::pair<Identity<PlenixTag>, std::size_t>> installed;
    std::size_t entryCount(const Identity<PlenixTag>&, FrameNavigationFixtureSet) override { return entryTotal; }
    void update(const FrameRecord& record) override { updated.push_back(record); }
    void remove(const Identity<FrameTag>& frame, const Identity<PlenixTag>&) override { removed.push_back(frame); }
    void selectTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>&) override
    {
        selectedTabs.push_back(frame);
    }
    std::optional<Identity<FrameTag>> selectedFrame(const Identity<PlenixTag>&) override { return selection; }
    std::vector<FrameNavigationFixture> entries(const Identity<PlenixTag>&, FrameNavigationFixtureSet) const override
    {
        return list;
    }
    std::vector<FrameNavigationFixture> list;
    std::size_t entryTotal = 0;
    std::vector<FrameRecord> updated;
    std::vector<Identity<FrameTag>> removed, selectedTabs;
    std::optional<Identity<FrameTag>> selection;
    struct Appended {
        Identity<FrameTag> frame;
        Identity<PlenixTag> plenix;
        bool select;
        FrameNavigationFixtureSet fixtures;
    };
    std::weak_ptr<PlenixLibrarySession> library;
    std::vector<Appended> appended;
};

// Records what is sent to the dock. Applied bookmarks do not show up in `entries`, which answers
// from `dockEntries`, so a test that needs both sides to agree sets them both.
class FakeDock final : public BookmarksDockModel {
public:
    std::vector<BookmarkFixture> entries() const override { return dockEntries; }
    void applyMembership(const std::vector<SavedBookmark>& bookmarks) override { applied.push_back(bookmarks); }
    bool underPressure() const override { return pressure; }
    std::vector<Uuid> undoCoverIDs() const override { return undoIDs; }
    void setBookmarkIcon(const QImage& icon, const std::string& address, const Identity<FrameTag>& from) override
    {
        bookmarkIcons.push_back({icon, address, from});
    }
    struct BookmarkIcon {
        QImage icon;
        std::string address;
        Identity<FrameTag> from;
    };
    std::vector<BookmarkIcon> bookmarkIcons;
    bool pressure = false;
    std::vector<Uuid> undoIDs;
    std::vector<BookmarkFixture> dockEntries;
    std::vector<std::vector<SavedBookmark>> applied;
};

// Records what the session reports to the command bar. Changes to frames and plenixes go into
// lists by kind, while visits to pages and searches are written to `log`, which keeps their order
// among each other.
class FakeFeed final : public CommandBarFeed {
public:
    // The parameters have the names of the members; inside the parentheses each name means the
    // parameter. The address of `unread` is kept, so a test can check which shared set the window
    // was given.
    FakeFeed(CommandBarFeedMode mode, UnreadTabs& unread)
        : mode(mode)
        , unread(&unread)
    {
    }
    void update(const FrameRecord& record) override { frames.push_back(record.id); }
    void update(const PlenixRecord& record) override { plenixes.push_back(record); }
    void remove(const Identity<PlenixTag>& plenix) override { removed.push_back(plenix); }
    void focused(const FrameRecord& record, const std::optional<std::string>& destination) override
    {
        focusedFrames.push_back(record.id);
        focusedDestinations.push_back(destination);
    }
    bool contains(const commandbar::CommandBarVisit& visit) override
    {
        // Both the identity and the document must match, so a visit held for an earlier document
        // of the same page does not count. The calls that report visits do not add to `visits`;
        // the test fills it.
        return std::ranges::any_of(visits,
            [&](const auto& held) { return held.id == visit.id && held.document == visit.document; });
    }
    void navigating(const commandbar::CommandBarVisit::Document& document) override
    {
        log.push_back("navigating " + std::to_string(document.page));
    }
    void committed(const std::string& address, const commandbar::CommandBarVisit::Document& document) override
    {
        // Writes page and generation as 70/2, so two documents shown by one page can be told apart
        // in the log.
        log.push_back(
            "committed " + address + " " + std::to_string(document.page) + "/" + std::to_string(document.generation));
    }
    void retitle(const std::string& title, const std::string& address,
        const commandbar::CommandBarVisit::Document&) override
    {
        log.push_back("retitle " + title + " " + address);
    }
    void submittedSearch(const std::string& text) override { log.push_back("search " + text); }
    void removeFrame(const Identity<FrameTag>& frame, const Identity<PlenixTag>&) override
    {
        removedFrames.push_back(frame);
    }
    std::vector<commandbar::CommandBarVisit> visits;
    std::vector<std::string> log;
    std::vector<std::optional<std::string>> focusedDestinations;
    std::vector<Identity<FrameTag>> removedFrames;
    CommandBarFeedMode mode;
    UnreadTabs* unread;
    std::vector<Identity<FrameTag>> frames;
    std::vector<PlenixRecord> plenixes;
    std::vector<Identity<PlenixTag>> removed;
    std::vector<Identity<FrameTag>> focusedFrames;
};

// One window's collaborators and its session.
struct Window {
    // The session is given the addresses of these members. It is declared last and is thus
    // destroyed first, while the bridge, tabs, dock and clock still exist; moving it up would
    // leave it with dangling pointers as it ends.
    FakeBridge bridge;
    FakeTabs tabs;
    FakeDock dock;
    // Borrowed: the session's side owns the feed, and this points to it from the moment the
    // session asks for one. It must not be used once the session has let go of the feed.
    FakeFeed* feed = nullptr;
    platform::FakeClock clock;
    std::shared_ptr<PlenixLibrarySession> session;

    // A regular window when `windows` is given, else a private one.
    explicit Window(RegularWindowLibrary* windows,
        std::function<std::optional<std::string>(std::string_view)> environment = {},
        std::filesystem::path root = "/library/root",
        const std::function<void(PlenixLibrarySessionParameters&)>& adjust = {})
    {
        PlenixLibrarySessionParameters parameters;
        parameters.bridge = &bridge;
        // A private window is given no root, whatever the argument says, so the `root` parameter
        // matters for regular windows only.
        if (windows)
            parameters.root = std::move(root);
        parameters.tabs = &tabs;
        parameters.bookmarks = &dock;
        parameters.fixtures = FrameNavigationFixtureSet::overflow;
        parameters.windows = windows;
        parameters.clock = &clock;
        // Captures this window, and the pointers above refer to its members, so a `Window` must
        // stay where it was built and not be copied or moved.
        parameters.makeCommandSearch = [this](CommandBarFeedMode mode, UnreadTabs& unread) {
            auto made = std::make_unique<FakeFeed>(mode, unread);
            feed = made.get();
            return made;
        };
        // Just these two symbols count as emoji here. A test that gives a plenix another one will
        // have it treated as unknown.
        parameters.emojiCatalogue = [](std::string_view symbol) { return symbol == "🌊" || symbol == "🔥"; };
        parameters.switches = SessionSwitches::read(environment);
        // Runs after every default is in place and just before the session is created, so a test
        // can replace any of the values above.
        if (adjust)
            adjust(parameters);
        session = PlenixLibrarySession::create(std::move(parameters));
    }
};

// Takes every pending change out of the queue, as if it had been written.
inline void withdrawPending(SaveQueue& queue)
{
    // Gathers the keys before withdrawing anything, because withdrawing changes the very
    // collection the first loop walks through.
    std::vector<SaveKey> keys;
    for (const auto& [key, pending] : queue.pending())
        keys.push_back(key);
    for (const auto& key : keys)
        queue.withdraw(key);
}

// Makes a record that differs from a default one in name and emoji alone. The identity is the
// record's own, so callers keep the record, or its `id`, to refer to it later.
inline PlenixRecord plenix(const std::string& name, std::optional<std::string> emoji = std::nullopt)
{
    PlenixRecord record;
    record.name = name;
    record.emoji = std::move(emoji);
    return record;
}

// Lists a plenix in the session's catalogue with a resident scene under the handle.
inline Identity<PlenixTag> residentScene(PlenixLibrarySession& session, const std::string& name, std::uint64_t handle)
{
    // Puts the plenix into four places under one identity: the catalogue, the handles, the
    // resident scenes and the kept themes. Tests that skip one of them get a plenix that is only
    // half open, for example listed but without a scene.
    auto record = plenix(name);
    session.updateCatalog(record);
    session.plenixHandles().bind(record.id, handle);
    PlenixLibrarySessionTestAccess::residentScenes(session).admit(record.id);
    // Keeps a missing theme on purpose, so the session finds the theme already read for this
    // plenix, even though there is none in a store.
    PlenixLibrarySessionTestAccess::storedThemes(session).keep(record.id,
        themes::StoredThemePreference {themes::StoredThemePreference::Missing {}});
    return record.id;
}

// The plenix of an open creation sheet.
inline TemporaryPlenix temporaryPlenix(const Identity<PlenixTag>& drafted, const Identity<PlenixTag>& origin = {})
{
    const themes::StoredThemePreference missing {themes::StoredThemePreference::Missing {}};
    // The draft gets the preference that a missing theme yields, and an emoji that the catalogue
    // in `Window` accepts.
    return TemporaryPlenix {origin, PlenixCreation {drafted, "Draft", "🌊", missing.preference()}};
}

// Pumps the stand-in main queue until `done` holds; replies come from a real queue's thread.
template <class Predicate>
bool pumpUntil(platform::ManualExecutor& main, Predicate done)
{
    // Uses the steady clock, so a change of the system time can neither cut the wait short nor
    // prolong it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Tests the condition before pumping, so one that already holds returns true without running
    // any queued work. On a timeout the result is false and callers have to check it. The time is
    // looked at between rounds only, so a task that blocks is not interrupted.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Gives up the processor only when nothing was waiting, which lets the thread that will
        // post the reply go on. While work keeps arriving it is run without a pause.
        if (main.runPending() == 0)
            std::this_thread::yield();
    }
    return true;
}

inline std::filesystem::path temporaryLibrary(const std::string& name)
{
    // The process number separates test programs that run side by side, and the clock separates
    // calls within one program, so a name may be used again without meeting an older library.
    auto folder = std::filesystem::temp_directory_path()
        / ("plenix-session-" + name + "-" + std::to_string(::getpid()) + "-"
            + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The folder exists when the path is returned, and a failure to create it throws. Nothing here
    // removes it again; that is left to the caller.
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace plenix::library::testing
