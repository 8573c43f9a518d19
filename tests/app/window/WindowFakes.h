/*
 * Lets a test run a BrowserModel against scripted collaborators and play the host around it.
 * TestWindow gives a FakeParts to BrowserModel::create; the model asks it for its parts, and
 * FakeParts keeps raw pointers to those the test will drive. The model installs its callbacks
 * through the set functions, and the test calls the stored callbacks to send events, sets answer
 * fields before the call that reads them, and collects the log with take. Fakes made by one
 * FakeParts write into its log by reference, so the FakeParts must outlive them.
 */
#pragma once

// Fakes of the window model's collaborators. Each records what it is asked in one shared log,
// so tests can read the order of construction and of the quit flow; asynchronous calls are
// answered with the reply the test set, or held until the test answers them.

#include "app/window/BrowserModel.h"
#include "app/window/WindowCommands.h"
#include "app/window/WindowServices.h"
#include "native/bridge/BridgeProtocols.h"
#include "platform/Executor.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::window::testing {

using Log = std::vector<std::string>;

// Keeps the last arguments of the start calls and a list of what was recorded. Its one
// asynchronous call, finishRecording, completes before it returns, so a quit flow does not pause
// here.
class FakeRuntime final : public WindowRuntime {
public:
    explicit FakeRuntime(Log& log)
        : log(log)
    {
        // Logged in the constructor, so the runtime's place in the construction order can be read
        // against "bridge.create" and the other parts.
        log.push_back("runtime.create");
    }
    std::expected<void, std::string> startWithProfilePath(const std::filesystem::path& path, int lifetime) override
    {
        // The log line and the arguments are stored before the failure is looked at, so a test of
        // a failed start can still check which path and lifetime were passed.
        log.push_back("runtime.startWithProfilePath");
        profile = path;
        profileLifetime = lifetime;
        if (startFailure)
            return std::unexpected(*startFailure);
        return {};
    }
    void startRecordingAtPath(const std::string& directory, std::map<std::string, std::string> identities) override
    {
        log.push_back("runtime.startRecordingAtPath");
        recordingDirectory = directory;
        recordingIdentities = std::move(identities);
    }
    void recordKind(std::uint32_t kind, std::uint64_t generation, const library::ArtifactIdentity& artifact) override
    {
        // The line names the kind alone. Generation and artifact go to the recorded list, where a
        // test can compare them as values.
        log.push_back("runtime.recordKind " + std::to_string(kind));
        recorded.push_back({kind, generation, artifact});
    }
    void recordPageEvent(const native::BrowserEvent& event) override
    {
        log.push_back("runtime.recordPageEvent " + std::to_string(event.kind));
    }
    void finishRecording(std::function<void()> completion) override
    {
        log.push_back("runtime.finishRecording");
        completion();
    }
    void finishTermination() override { log.push_back("runtime.finishTermination"); }
    // Stores the model's handler. A test calls quitRequested to play a quit asked for by the
    // platform.
    void setQuitRequested(std::function<void()> requested) override
    {
        log.push_back("runtime.setQuitRequested");
        quitRequested = std::move(requested);
    }

    struct Recorded {
        std::uint32_t kind;
        std::uint64_t generation;
        library::ArtifactIdentity artifact;
    };
    Log& log;
    std::optional<std::string> startFailure;
    std::optional<std::filesystem::path> profile;
    // Stays -1 until startWithProfilePath runs, so a passed lifetime of 0 can be told from no call
    // at all.
    int profileLifetime = -1;
    std::optional<std::string> recordingDirectory;
    std::map<std::string, std::string> recordingIdentities;
    std::vector<Recorded> recorded;
    std::function<void()> quitRequested;
};

// Has three sorts of methods. Set functions store the model's callback in the member of the same
// name, commands write a line with their arguments, and const reads answer from public fields
// without logging. A test can therefore compare the log exactly, however often the model looks
// things up.
class FakeBridge final : public WindowBridge {
public:
    FakeBridge(Log& log, bool manual)
        : log(log)
        , manual(manual)
    {
        log.push_back("bridge.create");
    }

    bool manualFrames() const override { return manual; }
    bool lifecycleDemo() const override { return demo; }
    // Preview reads are held until the test answers them.
    struct PreviewRead {
        std::uint64_t frame = 0;
        std::uint64_t plenix = 0;
        // Empty for a read through readFramePreview and filled for one through readWebpagePreview,
        // which is how a test tells the two apart in the shared list.
        std::optional<std::string> address;
        std::function<void(QImage)> completion;
    };
    bool readWebpagePreview(std::uint64_t frame, std::uint64_t plenix, const std::string& address,
        std::function<void(QImage)> completion) override
    {
        // A refused read is not stored and its completion is dropped uncalled; false is the
        // caller's sole sign that no picture will come.
        if (!acceptsPreviews)
            return false;
        // To answer, a test calls the stored completion with a picture. It may do so late or out
        // of order, since the entry keeps the ids it belongs to.
        previewReads.push_back({frame, plenix, address, std::move(completion)});
        return true;
    }
    bool readFramePreview(std::uint64_t frame, std::uint64_t plenix, std::function<void(QImage)> completion) override
    {
        if (!acceptsPreviews)
            return false;
        previewReads.push_back({frame, plenix, std::nullopt, std::move(completion)});
        return true;
    }
    std::optional<std::string> artworkAddressForFrame(std::uint64_t frame, std::uint64_t plenix) const override
    {
        // The bridge's methods take the frame before the plenix, but FrameTarget starts with the
        // plenix. The order is swapped here and in the other lookups: frame 1 on plenix 3 is the
        // key {3, 1}.
        const auto found = artworkAddresses.find({plenix, frame});
        return found == artworkAddresses.end() ? std::nullopt : std::optional(found->second);
    }
    bool acceptsPreviews = true;
    std::vector<PreviewRead> previewReads;
    std::map<FrameTarget, std::string> artworkAddresses;
    void setEmbeddedPages(native::PlenixEmbeddedPageFactory* factory) override
    {
        log.push_back("bridge.setEmbeddedPages");
        // Borrowed, not owned. In a TestWindow it points to the window's own pages member.
        embeddedPages = factory;
    }
    void setDelegate(std::function<void(const native::BrowserEvent&)> received) override
    {
        log.push_back("bridge.setDelegate");
        // The way in for browser events: TestWindow::send calls this stored function directly.
        delegate = std::move(received);
    }
    void setMemoryPressureChanged(std::function<void(bool)> changed) override
    {
        log.push_back("bridge.setMemoryPressureChanged");
        memoryPressureChanged = std::move(changed);
    }
    void setPreviewReadAvailable(std::function<void()> available) override
    {
        log.push_back("bridge.setPreviewReadAvailable");
        previewReadAvailable = std::move(available);
    }
    void setFocusFrameChanged(std::function<void(std::uint64_t, std::uint64_t)> changed) override
    {
        log.push_back("bridge.setFocusFrameChanged");
        focusFrameChanged = std::move(changed);
    }
    void setHeaderPointerChanged(std::function<void(std::uint64_t, std::uint64_t)> changed) override
    {
        log.push_back("bridge.setHeaderPointerChanged");
        headerPointerChanged = std::move(changed);
    }
    void setPlenixZoomChanged(std::function<void(double, bool, bool, bool)> changed) override
    {
        log.push_back("bridge.setPlenixZoomChanged");
        plenixZoomChanged = std::move(changed);
    }
    void setAnchorsChanged(std::function<void(const std::vector<native::BrowserFrameAnchor>&)> changed) override
    {
        log.push_back("bridge.setAnchorsChanged");
        anchorsChanged = std::move(changed);
    }
    void setActivity(std::function<void(std::uint32_t)> activity_) override
    {
        log.push_back("bridge.setActivity");
        activity = std::move(activity_);
    }
    // The handler takes a reply function. A test asks the leave-page question by calling
    // confirmUnload with its own reply, and that reply receives the answer.
    void setConfirmUnload(std::function<void(std::function<void(bool)>)> confirm) override
    {
        log.push_back("bridge.setConfirmUnload");
        confirmUnload = std::move(confirm);
    }
    // The counterpart of confirmUnload: calling cancelUnload tells the model that the question is
    // off.
    void setCancelUnload(std::function<void()> cancel) override
    {
        log.push_back("bridge.setCancelUnload");
        cancelUnload = std::move(cancel);
    }
    // A callback with a result: the test calls newContextFrame and checks the number the model
    // returns.
    void setNewContextFrame(std::function<std::uint64_t(std::uint64_t, std::uint64_t, std::uint64_t)> make) override
    {
        log.push_back("bridge.setNewContextFrame");
        newContextFrame = std::move(make);
    }
    void setRelatedFrameAdmitted(std::function<bool(std::uint64_t, std::uint64_t, bool)> admitted) override
    {
        log.push_back("bridge.setRelatedFrameAdmitted");
        relatedFrameAdmitted = std::move(admitted);
    }
    void setVisibleContentChanged(
        std::function<void(std::uint64_t, const std::vector<std::uint64_t>&)> changed) override
    {
        log.push_back("bridge.setVisibleContentChanged");
        visibleContentChanged = std::move(changed);
    }

    native::BrowserFrameInfo frameInfo(std::uint64_t frame, std::uint64_t plenix) const override
    {
        // Counted instead of logged, so a test can limit how often the model reads a frame. The
        // counter is mutable because the read is const.
        ++frameInfoCalls;
        if (auto found = infos.find({plenix, frame}); found != infos.end())
            return found->second;
        // An unknown frame gives a default info, not an error, so a test that forgets addFrame
        // sees default values.
        return {};
    }
    native::BrowserFrameInfo selectedFrame() const override { return selected; }
    bool keepsRunning() const override { return keeps; }
    PlacedLink placeLink(std::uint64_t opener, std::uint64_t plenix, double inset, std::uint64_t order) override
    {
        // The inset is cut to a whole number for the log, so 12.7 is written as 12. The answer is
        // whatever placed holds and does not depend on the arguments.
        log.push_back("bridge.placeLink " + std::to_string(opener) + " " + std::to_string(plenix) + " "
            + std::to_string(static_cast<int>(inset)) + " " + std::to_string(order));
        return placed;
    }
    // The last two arguments are left out of the log line. The answer comes from connects, which a
    // test clears to play a refused connection.
    bool connectOrigin(std::uint64_t origin, std::uint64_t child, std::uint64_t, std::uint64_t) override
    {
        log.push_back("bridge.connectOrigin " + std::to_string(origin) + " " + std::to_string(child));
        return connects;
    }
    void removeFrame(std::uint64_t frame, std::uint64_t) override
    {
        log.push_back("bridge.removeFrame " + std::to_string(frame));
    }
    bool enterFocusFrame(std::uint64_t frame, std::uint64_t plenix, double headerHeight) override
    {
        // Written with the plenix first: frame 2 on plenix 3 with a height of 40.0 gives
        // "bridge.enterFocusFrame 3:2 40". Nothing is reported back here; a test calls
        // focusFrameChanged itself when the model should hear of the change.
        log.push_back("bridge.enterFocusFrame " + std::to_string(plenix) + ":" + std::to_string(frame) + " "
            + std::to_string(static_cast<int>(headerHeight)));
        return true;
    }
    bool switchFocusFrame(std::uint64_t frame, std::uint64_t plenix) override
    {
        log.push_back("bridge.switchFocusFrame " + std::to_string(plenix) + ":" + std::to_string(frame));
        // The attempt is logged whether or not switchAnswer lets it succeed.
        return switchAnswer;
    }
    void returnToPlenixFittingSwitchedTab(bool fit) override
    {
        log.push_back(std::string("bridge.returnToPlenix ") + (fit ? "fit" : "nofit"));
    }
    std::uint64_t keyboardPage() const override { return keyboard; }
    std::uint64_t documentGenerationForPage(std::uint64_t page) const override
    {
        // An entry in generations wins, even for the keyboard page. With keyboard 5 and
        // keyboardGeneration 2, page 5 gives 2 and page 6 gives 0; adding generations[5] = 9 makes
        // page 5 give 9.
        if (auto found = generations.find(page); found != generations.end())
            return found->second;
        return page == keyboard ? keyboardGeneration : 0;
    }
    bool pageInputFocused() const override { return inputFocused; }
    void restoreKeyboardPage(std::uint64_t page, std::uint64_t generation) override
    {
        log.push_back("bridge.restoreKeyboardPage " + std::to_string(page) + " " + std::to_string(generation));
    }
    void setHandTool(bool on) override { log.push_back(std::string("bridge.setHandTool ") + (on ? "on" : "off")); }
    HostWindowState hostWindow() const override { return window; }
    bool pageHasMarkedText() const override { return markedText; }
    std::uint64_t plenixSelectedFrame() const override { return selectedFrameID; }
    std::uint64_t locationFrameForPlenix(std::uint64_t plenix) const override
    {
        // Plenix 3 is the one TestWindow shows. Other numbers get 0, so a question about the wrong
        // plenix does not receive the set frame.
        return plenix == 3 ? locationFrame : 0;
    }
    void setLocationTargetChanged(std::function<void(std::uint64_t, std::uint64_t)> changed) override
    {
        // This setter's line tells installing from clearing: an empty function adds "none". The
        // check has to come before the move below, after which the argument no longer tells.
        log.push_back(changed ? "bridge.setLocationTargetChanged" : "bridge.setLocationTargetChanged none");
        locationTargetChanged = std::move(changed);
    }
    std::function<void(std::uint64_t, std::uint64_t)> locationTargetChanged;
    void retireTidyRequests() override { log.push_back("bridge.retireTidyRequests"); }
    void closeWithCompletion(std::function<void(bool)> completion) override
    {
        log.push_back("bridge.closeWithCompletion");
        // With an answer set, the completion runs inside this call, before it returns. A test that
        // needs the time in between resets closeAnswer to empty and calls pendingClose later.
        if (closeAnswer)
            completion(*closeAnswer);
        else
            pendingClose = std::move(completion);
    }

    // Takes the plenix first, unlike the bridge methods that call it, so their arguments are
    // swapped at the call. Plenix 3 and frame 2 give "3:2".
    static std::string frameText(std::uint64_t plenix, std::uint64_t frame)
    {
        return std::to_string(plenix) + ":" + std::to_string(frame);
    }
    void plenixCommand(std::uint32_t code, bool reducedMotion) override
    {
        // The word "reduced" is added when the flag is set and nothing otherwise, so an exact
        // match on the plain line also proves full motion.
        log.push_back("bridge.plenixCommand " + std::to_string(code) + (reducedMotion ? " reduced" : ""));
    }
    void frameCommand(std::uint32_t code, std::uint64_t plenix, std::uint64_t frame, std::uint64_t page,
        std::uint64_t generation, bool preservingFocus) override
    {
        // For example, code 4 for frame 2 on plenix 3 with page 7, generation 1 and kept focus
        // reads "bridge.frameCommand 4 3:2 page 7 gen 1 keep".
        log.push_back("bridge.frameCommand " + std::to_string(code) + " " + frameText(plenix, frame) + " page "
            + std::to_string(page) + " gen " + std::to_string(generation) + (preservingFocus ? " keep" : " move"));
    }
    void navigate(const std::string& address, std::uint64_t plenix, std::uint64_t frame) override
    {
        log.push_back("bridge.navigate " + address + " " + frameText(plenix, frame));
    }
    // Shares its log name with the overload above. A line without a frame text after the address
    // came from this one.
    void navigate(const std::string& address) override { log.push_back("bridge.navigate " + address); }
    void releasePage() override { log.push_back("bridge.releasePage"); }
    void renameFrame(std::uint64_t frame, std::uint64_t plenix, const std::string& name) override
    {
        log.push_back("bridge.renameFrame " + frameText(plenix, frame) + " " + name);
        // The new name is written back, so the next frameInfo shows it. Indexing also creates a
        // missing entry: a frame that was never added becomes known, with its name set and the
        // other fields at their defaults.
        infos[{plenix, frame}].name = name;
    }
    void resizeFrame(std::uint64_t frame, std::uint64_t plenix, double width, double height) override
    {
        log.push_back("bridge.resizeFrame " + frameText(plenix, frame));
        // The size is missing from the log line and must be checked here, in the stored info. As
        // with a rename, an unknown frame gets an entry.
        infos[{plenix, frame}].width = width;
        infos[{plenix, frame}].height = height;
    }
    void selectFrame(std::uint64_t frame, std::uint64_t plenix) override
    {
        // Logs and changes nothing. plenixSelectedFrame and selectedFrame keep their answers and
        // no event is sent, so a test that needs the selection to follow must set the fields and
        // send the event itself.
        log.push_back("bridge.selectFrame " + frameText(plenix, frame));
    }
    void activateFrame(std::uint64_t frame, std::uint64_t plenix) override
    {
        log.push_back("bridge.activateFrame " + frameText(plenix, frame));
    }
    void focusPlenix() override { log.push_back("bridge.focusPlenix"); }
    void cancelPendingReveal() override { log.push_back("bridge.cancelPendingReveal"); }
    void clearCaption(std::uint64_t plenix, std::uint64_t frame) override
    {
        log.push_back("bridge.clearCaption " + frameText(plenix, frame));
    }
    void recordMountedHeaders(std::uint32_t count, bool contextual) override
    {
        log.push_back("bridge.recordMountedHeaders " + std::to_string(count) + (contextual ? " contextual" : ""));
    }
    bool observeFocusReturn(std::function<void()> departure, std::function<void()> landing) override
    {
        log.push_back("bridge.observeFocusReturn");
        // Without an animated return both callbacks are dropped and false tells the model not to
        // wait for them. With one they are held, and the test calls focusDeparture and
        // focusLanding at the moments it chooses.
        if (!returnAnimates)
            return false;
        focusDeparture = std::move(departure);
        focusLanding = std::move(landing);
        return true;
    }
    std::optional<native::BrowserFrameInfo> frameForEmbeddedPage(const native::PlenixEmbeddedPage&,
        std::uint64_t pageID) const override
    {
        // The page object is ignored and the id alone decides. The frame named in pageFrames must
        // also have been added, because at throws for a target missing from infos.
        if (auto found = pageFrames.find(pageID); found != pageFrames.end())
            return infos.at(found->second);
        return std::nullopt;
    }
    void releaseLink(std::uint64_t order, std::uint64_t plenix) override
    {
        log.push_back("bridge.releaseLink " + std::to_string(order) + " " + std::to_string(plenix));
    }
    std::uint64_t residentPageForFrame(std::uint64_t frame, std::uint64_t plenix) const override
    {
        // Reads pageFrames backwards, from frame to page. The map is ordered by page id, so if two
        // pages name the same frame the lower id is returned; 0 means that no page shows it.
        for (const auto& [page, target] : pageFrames)
            if (target == FrameTarget {plenix, frame})
                return page;
        return 0;
    }
    bool adoptEmbeddedPage(std::unique_ptr<native::PlenixEmbeddedPage>, std::uint64_t opener, std::uint64_t order,
        const std::function<bool(std::uint64_t, std::uint64_t)>& reveal) override
    {
        log.push_back("bridge.adoptEmbeddedPage " + std::to_string(opener) + " order " + std::to_string(order));
        // The reveal function runs inside the call, between the two log lines, so whatever the
        // model does in answer is logged between "adoptEmbeddedPage" and "revealed".
        const bool revealed = reveal(adoptedFrame.plenix, adoptedFrame.frame);
        log.push_back(std::string("bridge.revealed ") + (revealed ? "yes" : "no"));
        // The adoption succeeds even if the reveal was refused; the refusal shows in the log as
        // "no". The page passed in is destroyed when the call ends, as nothing here keeps it.
        return true;
    }
    bool commitVisitedFrame(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion, bool) override
    {
        // The unnamed last flag is not logged, so a test cannot read its value from this line.
        log.push_back("bridge.commitVisitedFrame " + frameText(plenix, frame) + (reducedMotion ? " reduced" : ""));
        return true;
    }

    Log& log;
    bool manual = true;
    bool demo = false;
    bool returnAnimates = false;
    bool markedText = false;
    // Answers plenixSelectedFrame, while the info in selected answers selectedFrame. The two are
    // not linked, so a test that relies on both has to set both.
    std::uint64_t selectedFrameID = 0;
    std::uint64_t locationFrame = 0;
    std::function<void()> focusDeparture;
    std::function<void()> focusLanding;
    std::map<std::uint64_t, FrameTarget> pageFrames; // page id -> the frame showing it
    std::map<std::uint64_t, std::uint64_t> generations;
    // Where an adopted page lands: its plenix and frame are the numbers passed to the reveal
    // function.
    FrameTarget adoptedFrame {3, 50};
    native::PlenixEmbeddedPageFactory* embeddedPages = nullptr;
    std::function<void(const native::BrowserEvent&)> delegate;
    std::function<void(bool)> memoryPressureChanged;
    std::function<void()> previewReadAvailable;
    std::function<void(std::uint64_t, std::uint64_t)> focusFrameChanged;
    std::function<void(std::uint64_t, std::uint64_t)> headerPointerChanged;
    std::function<void(double, bool, bool, bool)> plenixZoomChanged;
    std::function<void(const std::vector<native::BrowserFrameAnchor>&)> anchorsChanged;
    std::function<void(std::uint32_t)> activity;
    std::function<void(std::function<void(bool)>)> confirmUnload;
    std::function<void()> cancelUnload;
    std::function<std::uint64_t(std::uint64_t, std::uint64_t, std::uint64_t)> newContextFrame;
    std::function<bool(std::uint64_t, std::uint64_t, bool)> relatedFrameAdmitted;
    std::function<void(std::uint64_t, const std::vector<std::uint64_t>&)> visibleContentChanged;

    std::map<FrameTarget, native::BrowserFrameInfo> infos;
    mutable int frameInfoCalls = 0;
    native::BrowserFrameInfo selected;
    bool keeps = false;
    PlacedLink placed;
    bool connects = true;
    bool switchAnswer = true;
    std::uint64_t keyboard = 0;
    std::uint64_t keyboardGeneration = 0;
    bool inputFocused = false;
    HostWindowState window {true, true, false, false, false, false};
    // True or false is answered at once; empty holds the completion in pendingClose.
    std::optional<bool> closeAnswer = true;
    std::function<void(bool)> pendingClose;

    // A frame the bridge knows.
    void addFrame(FrameTarget target, bool webpage = true, std::string name = "Page")
    {
        native::BrowserFrameInfo info;
        info.plenixID = target.plenix;
        info.frameID = target.frame;
        info.webpage = webpage;
        info.width = 400;
        info.height = 300;
        info.name = std::move(name);
        // Assignment replaces an earlier info for the same target, including a name or size
        // changed through the bridge.
        infos[target] = info;
    }
};

// The saved side of the window. A test fills records directly, and the lookups read from there.
// Changing that map tells nobody, so a test that wants the model to hear of a change calls
// recordChanged itself.
class FakeSession final : public WindowLibrarySession {
public:
    FakeSession(Log& log, WindowSessionRequest request)
        : log(log)
        , request(std::move(request))
    {
        // Here log names the constructor's argument, which is the same object the member refers
        // to.
        log.push_back("session.create");
    }
    void open() override { log.push_back("session.open"); }
    LibraryCommandState commandState() const override
    {
        LibraryCommandState state = commands;
        // The plenix is taken from the selected member, so the command state and selectedPlenix
        // cannot disagree. A value put into commands.selected is overwritten here.
        state.selected = selected;
        return state;
    }
    BranchState branchState(const FrameTarget&) const override { return branch; }
    void setSwitched(std::function<void(std::uint64_t)> switched_) override
    {
        log.push_back("session.setSwitched");
        // TestWindow calls this stored function right after creating the model, to report that
        // plenix 3 is on show.
        switched = std::move(switched_);
    }
    void setEvicted(std::function<void(std::uint64_t)> evicted_) override
    {
        log.push_back("session.setEvicted");
        evicted = std::move(evicted_);
    }
    void setRecordChanged(std::function<void(const FrameTarget&, const library::FrameRecord&)> changed) override
    {
        log.push_back("session.setRecordChanged");
        recordChanged = std::move(changed);
    }
    std::optional<library::FrameRecord> record(const FrameTarget& target) const override
    {
        // Counts reads that find nothing too, and those that arrive through editableLocation.
        ++recordReads;
        if (auto found = records.find(target); found != records.end())
            return found->second;
        return std::nullopt;
    }
    std::optional<library::PlenixIdentity> selectedPlenix() const override { return selected; }
    std::uint64_t serial() const override { return 0; }
    std::optional<FrameTarget> activeTarget(const library::FrameIdentity& frame,
        const library::PlenixIdentity& plenix) const override
    {
        for (const auto& [target, record] : records)
            if (record.id == frame && record.plenix == plenix && !record.archivedAt)
                return target;
        return std::nullopt;
    }
    std::optional<FrameTarget> target(const library::FrameIdentity& frame) const override
    {
        for (const auto& [target, record] : records)
            if (record.id == frame)
                return target;
        return std::nullopt;
    }
    void saveThumbnail(std::vector<std::uint8_t> bytes, const library::TabThumbnailKey& key,
        std::function<void()> done) override
    {
        // The bytes are kept before done runs, so a check made from within done already finds
        // them.
        savedThumbnails.push_back({key, std::move(bytes)});
        done();
    }
    void storedThumbnail(const library::TabThumbnailKey& key, std::function<void(QImage)> done) override
    {
        ++storedThumbnailReads;
        // The key is compared by its frame, artifact and address. The same frame at another
        // address is a miss.
        for (const auto& [held, picture] : storedThumbnails)
            if (held.frame == key.frame && held.artifact == key.artifact && held.address == key.address) {
                // The early return keeps done from running twice. A miss ends below with a null
                // image, so the caller gets exactly one answer either way.
                done(picture);
                return;
            }
        done(QImage());
    }
    void cancelPendingBookmark() override { log.push_back("session.cancelPendingBookmark"); }
    bool suspendsBranchEdits() const override { return suspends; }
    void setSuspendsBranchEdits(bool value) override
    {
        log.push_back(std::string("session.suspendsBranchEdits ") + (value ? "true" : "false"));
        suspends = value;
    }
    void cancelTabActivation() override { log.push_back("session.cancelTabActivation"); }
    void flush(std::function<void(bool)> completion) override
    {
        log.push_back("session.flush");
        // Works like the bridge's close: a set answer completes inside the call, an empty one
        // leaves the completion in pendingFlush for the test. Setting false plays a flush that
        // failed.
        if (flushAnswer)
            completion(*flushAnswer);
        else
            pendingFlush = std::move(completion);
    }
    void finishContent(std::function<void()> completion) override
    {
        log.push_back("session.finishContent");
        completion();
    }
    void writeDiagnostics(const std::filesystem::path& file, std::function<void()> completion) override
    {
        log.push_back("session.writeDiagnostics");
        diagnosticsFile = file;
        // Writes a real file, so code that later copies or reads the diagnostics finds one. The
        // stream is a temporary that closes at the end of this statement, which puts the content
        // on disk before the completion runs.
        std::ofstream(file) << "{}\n";
        completion();
    }
    void finishBookmarkCovers(std::function<void()> completion) override
    {
        log.push_back("session.finishBookmarkCovers");
        completion();
    }
    void queueBookmarkCover(const QImage&, const BookmarkCoverKey& key) override
    {
        log.push_back("session.queueBookmarkCover " + key.address);
    }
    void discardPendingBookmarkCovers() override { log.push_back("session.discardPendingBookmarkCovers"); }
    void retryVisibleThumbnails() override { log.push_back("session.retryVisibleThumbnails"); }
    std::optional<std::uint64_t> createRelatedFrame(const FrameTarget& from, std::uint64_t order) override
    {
        log.push_back("session.createRelatedFrame " + std::to_string(from.frame) + " " + std::to_string(order));
        // Empty unless a test sets a number, so creating a related frame is refused by default.
        return relatedFrame;
    }
    bool admittedLink(const FrameTarget& target, bool foreground) override
    {
        log.push_back("session.admittedLink " + std::to_string(target.frame) + (foreground ? " fg" : " bg"));
        // Admits whatever it is asked about. The log tells a foreground link, "fg", from a
        // background one, "bg".
        return true;
    }
    void visibleContent(std::uint64_t plenix, const std::vector<std::uint64_t>& frames) override
    {
        // Gives the number of visible frames and not their ids: three frames on plenix 3 read
        // "session.visibleContent 3 3".
        log.push_back("session.visibleContent " + std::to_string(plenix) + " " + std::to_string(frames.size()));
    }
    void receive(const native::BrowserEvent& event) override
    {
        log.push_back("session.receive " + std::to_string(event.kind));
    }
    bool traverseHistory(int offset, const FrameTarget& target, bool) override
    {
        log.push_back("session.traverseHistory " + std::to_string(offset) + " " + std::to_string(target.frame));
        // False by default, so the model sees a history step the session did not take unless a
        // test sets traverses.
        return traverses;
    }
    void reloadImage(const FrameTarget& target) override
    {
        log.push_back("session.reloadImage " + std::to_string(target.frame));
    }
    std::optional<library::HistoryIdentity> currentHistoryEntry(const FrameTarget&) const override
    {
        return currentEntry;
    }
    void navigate(const std::string& address, const FrameTarget& target) override
    {
        log.push_back("session.navigate " + address + " " + std::to_string(target.frame));
    }
    void setReloadEntry(const FrameTarget&, const std::optional<library::HistoryIdentity>& entry) override
    {
        log.push_back("session.setReloadEntry");
        // The log line is the same for setting and clearing an entry; this member tells which it
        // was.
        reloadEntry = entry;
    }
    bool acquiring(const FrameTarget&) const override { return isAcquiring; }
    void cancelAcquisition(const FrameTarget& target) override
    {
        log.push_back("session.cancelAcquisition " + std::to_string(target.frame));
    }
    std::shared_ptr<library::FrameNavigationState> navigationState(const FrameTarget& target) override
    {
        // The first request for a target creates its state and later ones return the same shared
        // object. A caller and the test can thus hold it and see each other's changes.
        auto& state = navigationStates[target];
        if (!state)
            state = std::make_shared<library::FrameNavigationState>();
        return state;
    }
    std::optional<library::FrameRecord> editableLocation(const FrameTarget& target) const override
    {
        // Goes through record, so it also adds to recordReads.
        return record(target);
    }
    std::optional<FrameTarget> activeMedia() const override { return media; }
    void setActiveMedia(const std::optional<FrameTarget>& target) override
    {
        log.push_back("session.setActiveMedia");
        // Stored, so activeMedia returns it from now on. An empty target clears it under the same
        // log line.
        media = target;
    }
    void userInteracted(const std::optional<FrameTarget>& target) override
    {
        // An interaction without a frame is written as "none", so it cannot be taken for frame 0.
        log.push_back("session.userInteracted " + (target ? std::to_string(target->frame) : std::string("none")));
    }
    void noteInteraction() override { log.push_back("session.noteInteraction"); }
    std::optional<std::uint64_t> reserveLink(const FrameTarget& source) override
    {
        log.push_back("session.reserveLink " + std::to_string(source.frame));
        // Order 7 unless the test changes it. Resetting reservedOrder plays a session that refuses
        // the link, and repeated calls return the same number.
        return reservedOrder;
    }
    void clearDeferredLinkReveal() override { }
    std::optional<std::int64_t> openingOrder(const library::FrameIdentity&) const override { return 4; }
    std::optional<library::FrameConnector> sourceEdge(const library::FrameIdentity&) const override { return edge; }
    std::optional<TabSource> tabSource(const library::FrameIdentity&) const override { return source; }
    void reopenArchived(const library::FrameIdentity&, const library::PlenixIdentity&,
        const commandbar::CommandBarTarget&, bool, std::function<void(std::optional<std::string>)> done) override
    {
        log.push_back("session.reopenArchived");
        // Completes inside the call with a fixed text, whatever was asked for.
        done(std::string("unavailable"));
    }
    bool reopenSource(const TabSource&) override
    {
        log.push_back("session.reopenSource");
        return reopens;
    }
    bool activateOpenedTab(const library::FrameIdentity&, const library::PlenixIdentity&, bool reducedMotion,
        std::function<bool()> valid, std::function<void()> restore) override
    {
        log.push_back(std::string("session.activateOpenedTab") + (reducedMotion ? " reduced" : ""));
        // Kept even when the activation is refused below, so a test can call it after either
        // outcome.
        heldRestore = std::move(restore);
        // valid is not asked when activates is false. With activates true its answer decides,
        // which lets a test see whether the model still stands by the request.
        return activates && valid();
    }

    Log& log;
    WindowSessionRequest request;
    std::function<void(std::uint64_t)> switched;
    std::function<void(std::uint64_t)> evicted;
    std::function<void(const FrameTarget&, const library::FrameRecord&)> recordChanged;
    std::map<FrameTarget, library::FrameRecord> records;
    mutable int recordReads = 0;
    std::optional<library::PlenixIdentity> selected;
    bool suspends = false;
    std::optional<bool> flushAnswer = true;
    std::function<void(bool)> pendingFlush;
    std::optional<std::filesystem::path> diagnosticsFile;
    std::optional<std::uint64_t> relatedFrame;
    bool traverses = false;
    std::optional<library::HistoryIdentity> currentEntry;
    std::optional<library::HistoryIdentity> reloadEntry;
    bool isAcquiring = false;
    std::map<FrameTarget, std::shared_ptr<library::FrameNavigationState>> navigationStates;
    std::optional<FrameTarget> media;
    std::optional<std::uint64_t> reservedOrder = 7;
    std::optional<library::FrameConnector> edge;
    bool activates = true;
    std::function<void()> heldRestore;
    LibraryCommandState commands {true, false, true, true, false, std::nullopt, true, TabAdmission::admitted};
    BranchState branch;
    std::optional<TabSource> source;
    bool reopens = true;
    std::vector<std::pair<library::TabThumbnailKey, std::vector<std::uint8_t>>> savedThumbnails;
    std::vector<std::pair<library::TabThumbnailKey, QImage>> storedThumbnails;
    int storedThumbnailReads = 0;
};

// A bookmarks dock whose content is the plain bookmarks list. The test edits that list, then sets
// entriesRevision to let observers know, and calls didCapture or didAdmit to play the dock's own
// reports.
class FakeDock final : public WindowBookmarksDock {
public:
    FakeDock(Log& log, BookmarkFixtureSet fixtures, std::size_t capacity)
        : log(log)
        , fixtures(fixtures)
        , capacity(capacity)
    {
        log.push_back("dock.create");
    }
    bool editsSuspended() const override { return suspended; }
    void setEditsSuspended(bool value) override
    {
        // Logged even when the value does not change, so a repeated call shows up as a second
        // line.
        log.push_back(std::string("dock.editsSuspended ") + (value ? "true" : "false"));
        suspended = value;
    }
    void setArtworkPressure(bool under) override
    {
        log.push_back(std::string("dock.artworkPressure ") + (under ? "true" : "false"));
    }
    std::vector<DockBookmark> entries() const override { return bookmarks; }
    // Points into the dock itself and is valid as long as the dock is.
    const library::ObservableBase* observedEntries() const override { return &entriesRevision; }
    void setDidCapture(std::function<void(const BookmarkCoverKey&, const QImage&)> captured) override
    {
        log.push_back("dock.setDidCapture");
        didCapture = std::move(captured);
    }
    void setDidAdmit(std::function<void(const DockBookmark&)> admitted) override
    {
        log.push_back("dock.setDidAdmit");
        didAdmit = std::move(admitted);
    }
    void finishCoverReads(std::function<void()> completion) override
    {
        log.push_back("dock.finishCoverReads");
        // Cover reads count as finished at once, so a flow that waits for them goes on inside this
        // call.
        completion();
    }
    std::optional<bookmarks::BookmarkFixture> entry(const std::string& id, const std::string& address) const override
    {
        for (const auto& bookmark : bookmarks)
            if (bookmark.fixture.id == id && bookmark.fixture.savedURL == address) {
                const auto found = artwork.find(id);
                // The artwork comes from the separate map by id and is null for a bookmark without
                // an entry there. Finding a bookmark therefore does not mean that it has artwork.
                return bookmarks::BookmarkFixture {{id}, bookmark.fixture.title, address, {},
                    found == artwork.end() ? nullptr : found->second};
            }
        return std::nullopt;
    }
    void readCover(const bookmarks::BookmarkFixture& bookmark, const bookmarks::SavedFrameArtwork::Origin&,
        std::function<bool()>, std::function<bool(std::function<void(bookmarks::ArtworkImage)>)>) override
    {
        // The read is logged and left unanswered: neither of the two functions passed in is called
        // or kept.
        log.push_back("dock.readCover " + bookmark.title);
    }
    // The page artwork of the bookmarks, by id.
    std::map<std::string, std::shared_ptr<bookmarks::SavedFrameArtwork>> artwork;

    Log& log;
    BookmarkFixtureSet fixtures;
    std::size_t capacity;
    bool suspended = false;
    std::vector<DockBookmark> bookmarks;
    // Set after a change of `bookmarks`, as the real dock's entries tell their observers.
    library::Observable<int> entriesRevision;
    std::function<void(const BookmarkCoverKey&, const QImage&)> didCapture;
    std::function<void(const DockBookmark&)> didAdmit;
};

// Turns what the user would be told into log lines, some under shorter names than the methods:
// presentLinkNotice writes "feedback.linkNotice". Its constructor logs nothing, so its place in
// the construction order cannot be read from the log.
class FakeFeedback final : public WindowFeedback {
public:
    explicit FakeFeedback(Log& log)
        : log(log)
    {
    }
    void inputNotice(const std::string& text, const library::Uuid&) override
    {
        log.push_back("feedback.inputNotice " + text);
    }
    void presentLinkNotice(const std::string& text, const library::Uuid&) override
    {
        log.push_back("feedback.linkNotice " + text);
    }
    void presentOpenedTab(const library::FrameIdentity&, std::optional<std::int64_t> order) override
    {
        // A missing order is written as -1. The log then tells an opened tab without an order from
        // one at order 0.
        log.push_back("feedback.openedTab " + std::to_string(order.value_or(-1)));
    }
    void dismissOpenedTab(const library::FrameIdentity&) override { log.push_back("feedback.dismissOpenedTab"); }
    void presentArchivedSource(const TabSource& source, const library::Uuid&) override
    {
        log.push_back("feedback.archivedSource " + source.title);
    }
    Log& log;
};

// Stands for the thumbnail and artwork work without drawing anything. Like the feedback fake it
// logs calls but not its own creation.
class FakeArtwork final : public WindowArtwork {
public:
    explicit FakeArtwork(Log& log)
        : log(log)
    {
    }
    void queueThumbnail(const FrameTarget& target) override
    {
        log.push_back("artwork.queueThumbnail " + std::to_string(target.plenix) + ":" + std::to_string(target.frame));
    }
    void awaitThumbnailWriter(std::function<void()> completion) override
    {
        log.push_back("artwork.awaitThumbnailWriter");
        // There is no writer to wait for, so the completion runs inside the call and the log shows
        // where in the flow the wait was placed.
        completion();
    }
    void refreshBookmarkArtwork(const library::BookmarkFixture& fixture) override
    {
        log.push_back("artwork.refreshBookmarkArtwork " + fixture.title);
    }
    void firstPageCreated(const library::FrameIdentity&, std::uint64_t page) override
    {
        log.push_back("artwork.firstPageCreated " + std::to_string(page));
    }
    Log& log;
};

// Makes the fakes and keeps pointers to them for the test to drive.
class FakeParts final : public WindowParts {
public:
    std::unique_ptr<WindowRuntime> makeRuntime() override
    {
        auto made = std::make_unique<FakeRuntime>(log);
        // Copied before the runtime is handed over, because the model may start it straight away.
        // A test sets runtimeStartFailure on the parts, before creating the model.
        made->startFailure = runtimeStartFailure;
        // Ownership goes to the caller with the return. The raw pointer is for driving the fake
        // and is good as long as the model keeps the runtime.
        runtime = made.get();
        return made;
    }
    std::unique_ptr<WindowBridge> makeBridge(const std::string& initialURL, WindowRuntime& runtime_,
        WindowBridge* sharedBudget, bool privatePlenix) override
    {
        // Fails before anything is logged or stored: there is no "bridge.create" line, and bridge
        // and bridgeURL keep their earlier values.
        if (bridgeFails)
            return nullptr;
        auto made = std::make_unique<FakeBridge>(log, manualFrames);
        bridgeURL = initialURL;
        // The arguments are kept as addresses, so a test can compare them with runtime, or with
        // the budget bridge it passed in, and see which objects the model joined.
        bridgeRuntime = &runtime_;
        bridgeBudget = sharedBudget;
        bridgePrivate = privatePlenix;
        bridge = made.get();
        return made;
    }
    std::shared_ptr<WindowLibrarySession> makeSession(const WindowSessionRequest& request) override
    {
        // With a maker set, session and sessionOwner are left alone. The session pointer is then
        // no use to the test, which has to reach the session by its own means.
        if (sessionMaker)
            return sessionMaker(request);
        auto made = std::make_shared<FakeSession>(log, request);
        session = made.get();
        // A weak pointer lets a test see when the last owner has let the session go, without
        // itself keeping it alive as a shared one would.
        sessionOwner = made;
        return made;
    }
    std::unique_ptr<WindowBookmarksDock> makeDock(BookmarkFixtureSet fixtures, std::size_t capacity) override
    {
        auto made = std::make_unique<FakeDock>(log, fixtures, capacity);
        dock = made.get();
        return made;
    }
    // No pointer is kept to the feedback or the artwork below. Tests see these two through the log
    // alone.
    std::unique_ptr<WindowFeedback> makeFeedback(bool) override { return std::make_unique<FakeFeedback>(log); }
    std::unique_ptr<WindowArtwork> makeArtwork() override { return std::make_unique<FakeArtwork>(log); }
    // A stand-in for the command bar's normaliser: web addresses as they are, bare host names
    // as https addresses, anything with a space or empty refused.
    std::function<std::optional<std::string>(const std::string&)> addressNormaliser() const override
    {
        return [](const std::string& text) -> std::optional<std::string> {
            if (text.empty() || text.find(' ') != std::string::npos || text.starts_with("not"))
                return std::nullopt;
            if (text.starts_with("https://") || text.starts_with("http://"))
                return text;
            return "https://" + text + "/";
        };
    }
    std::optional<std::filesystem::path> libraryRoot() const override { return root; }
    bool temporaryWebsiteSessions() const override { return websiteSessions; }
    std::filesystem::path temporaryDirectory() const override { return temporary; }

    // The shared log. The fakes hold references to this very object, so it may be emptied but must
    // not go away while they live.
    Log log;
    bool manualFrames = true;
    bool bridgeFails = false;
    // Makes a real session in place of the fake one.
    std::function<std::shared_ptr<WindowLibrarySession>(const WindowSessionRequest&)> sessionMaker;
    std::optional<std::string> runtimeStartFailure;
    std::optional<std::filesystem::path> root;
    bool websiteSessions = false;
    std::filesystem::path temporary;

    FakeRuntime* runtime = nullptr;
    FakeBridge* bridge = nullptr;
    FakeSession* session = nullptr;
    std::weak_ptr<FakeSession> sessionOwner;
    FakeDock* dock = nullptr;
    std::string bridgeURL;
    WindowRuntime* bridgeRuntime = nullptr;
    WindowBridge* bridgeBudget = nullptr;
    bool bridgePrivate = false;
};

// A process environment of the test's own.
inline EnvironmentLookup environmentOf(std::map<std::string, std::string> values)
{
    // The function owns its values, so it can be kept after this call and does not depend on the
    // variables of the process. A name that is not in the map gives an empty optional.
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        if (auto found = values.find(std::string(name)); found != values.end())
            return found->second;
        return std::nullopt;
    };
}

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // The random part keeps tests that run at the same time out of each other's folders.
        path_ = std::filesystem::temp_directory_path() / ("plenix-window-" + library::Uuid::random().text());
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        // The form with an error code is used so that a failed removal does not throw from a
        // destructor. The folder is then simply left behind.
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A page factory the model hands to the bridge and never calls in these tests.
class NoPages final : public native::PlenixEmbeddedPageFactory {
public:
    std::unique_ptr<native::PlenixEmbeddedPage> makePage() override { return nullptr; }
};

// A regular window over the fakes, showing plenix 3, which its session has selected.
struct TestWindow {
    // The flags choose the environment and the budget. With a session and outside plenix mode the
    // window joins the private budget. Without a session in plenix mode it runs in test mode. In
    // the other two cases it gets an empty environment and no budget.
    explicit TestWindow(bool withSession = true, bool plenixMode = true)
    {
        // Has to be set before create, because makeBridge reads it when the model asks for its
        // bridge.
        parts.manualFrames = plenixMode;
        BrowserModelOptions options;
        options.embeddedPages = &pages;
        options.mainQueue = &queue;
        // In test mode without a library path a plenix-mode regular window has no session.
        options.switches = WindowSwitches::read(
            environmentOf(!withSession && plenixMode ? std::map<std::string, std::string> {{"PLENIX_TEST_MODE", "1"}}
                                                     : std::map<std::string, std::string> {}));
        if (withSession && !plenixMode)
            options.privateBudget = &privateBudget;
        // value() throws if the model could not be made, so the test stops here and does not go on
        // with a null model.
        model = BrowserModel::create(options, parts).value();
        bridge = parts.bridge;
        // Follows what the model kept: without a library the pointer is null, and frame below then
        // skips the saved record.
        session = model->library() ? parts.session : nullptr;
        if (session) {
            // The selection is set before the switch is reported, so a handler that asks the
            // session which plenix is selected gets the new answer.
            session->selected = plenix;
            session->switched(3);
        }
        // Tests begin with an empty log, free of construction lines. One that checks the
        // construction order has to create the model itself.
        parts.log.clear();
    }

    // A frame on plenix 3 the bridge knows, with its saved record when there is a session.
    std::shared_ptr<FramePresentation> frame(std::uint64_t id, library::FrameContent content)
    {
        // The webpage flag is worked out from the content, so bridge and record agree. This must
        // come before the content is moved into the record.
        bridge->addFrame({3, id}, std::holds_alternative<library::FrameContent::Webpage>(content.value));
        if (session) {
            library::FrameRecord record;
            record.plenix = plenix;
            record.content = std::move(content);
            session->records[{3, id}] = record;
        }
        // Asked last, once the bridge's info and the saved record are in place for the model to
        // read.
        return model->presentation({3, id});
    }
    std::shared_ptr<FramePresentation> webpage(std::uint64_t id, std::string address = "https://page.test/")
    {
        return frame(id, library::FrameContent::webpage(std::move(address)));
    }

    static native::BrowserEvent event(native::BrowserEventKind kind, FrameTarget target, std::uint64_t page = 0,
        std::string value = {}, std::uint64_t generation = 0)
    {
        native::BrowserEvent made;
        // The kind goes through the event's setter while the other fields are assigned directly. A
        // target of {3, 1} becomes plenixID 3 and frameID 1.
        made.setKind(kind);
        made.plenixID = target.plenix;
        made.frameID = target.frame;
        made.pageID = page;
        made.value = std::move(value);
        made.generation = generation;
        return made;
    }
    // Runs the model's handler inside the call, so what it does at once can be checked on the next
    // line.
    void send(const native::BrowserEvent& made) { bridge->delegate(made); }

    // Returns the lines since the last take and leaves the log empty, which lets a test check one
    // step at a time. The log object stays the same, so the fakes' references remain good.
    std::vector<std::string> take() { return std::exchange(parts.log, {}); }

    FakeParts parts;
    // Supplies a separate log for the private budget, whose "bridge.create" and later lines thus
    // stay out of the window's own. It must be declared before privateBudget, which refers to it.
    FakeParts budgetParts;
    FakeBridge privateBudget {budgetParts.log, true};
    NoPages pages;
    platform::ManualExecutor queue;
    // Declared after the parts, the budget, the pages and the queue, so it is destroyed before
    // them. The model holds pointers to these, and its fakes still refer to the log.
    std::shared_ptr<BrowserModel> model;
    FakeBridge* bridge = nullptr;
    FakeSession* session = nullptr;
    // One identity for the whole window: the session's selection and the records made by frame
    // both use it, so they match when compared.
    library::PlenixIdentity plenix;
};

} // namespace plenix::window::testing
