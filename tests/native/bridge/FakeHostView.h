/*
 * Stands in for the host view and the pressure sampler in bridge tests, with no widget or renderer
 * behind them. Each fake shares a Record with the test through a shared_ptr: the test sets the
 * answers there before a call and reads the trace there afterwards, even once the fake itself is
 * gone. Callbacks installed through the view are stored in its Record, and they run only when a
 * test calls them. Completions of previews and shutdown run inline unless a hold flag keeps them
 * for the test.
 */
#pragma once

#include "native/bridge/PagePressureLevel.h"
#include "native/bridge/PlenixHostViewPort.h"

#include <map>
#include <memory>
#include <set>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace plenix::native::testing {

// A plenix view that records what the bridge asks of it and lets a test fire its callbacks.
class FakeHostView final : public PlenixHostViewPort {
public:
    // The defaults describe a view that mostly agrees: preparing, resizing, discarding and
    // restoring succeed. Removing a page, focusing a control and creating a frame do not, so a
    // test that needs those to succeed has to change the fields first.
    struct Record {
        QRectF frame;
        bool privateWindow = false;
        std::vector<bool> pressureOutputs; // every setMemoryPressureOutput, in order
        std::vector<bool> hostsEmbeddedPages;
        int rendererStarts = 0;
        // Each setCallbacks replaces the whole set, so a test fires whatever was installed last.
        PlenixHostViewCallbacks callbacks;
        PlenixHostViewFocusCallbacks focusCallbacks;
        std::function<void(std::uint32_t)> activity;
        // Set by the view's destructor. It can be read afterwards because the Record is owned
        // jointly and does not die with the view.
        bool destroyed = false;
        // What page objects asked.
        std::vector<std::pair<std::uint64_t, std::weak_ptr<PlenixEmbeddedPage>>> attached;
        std::vector<std::uint64_t> pixelWaits;
        std::vector<std::uint64_t> removedPages;
        std::vector<std::uint64_t> selections;
        std::uint64_t selectedFrame = 0;
        // The answer of removePage. The page is written to removedPages whichever way this is set.
        bool removeAnswer = false;
        int pageFocuses = 0;
        int plenixFocuses = 0;
        // The page road, as "name page" entries in order.
        std::vector<std::string> calls;
        bool prepareAnswer = true;
        bool ownsInputFocus = false;
        bool keepsFocusedDocument = false;
        std::vector<std::pair<std::uint64_t, double>> progress; // page, progress
        // An empty set makes isWebpage true for every frame, so a test lists only the exceptions.
        std::set<std::uint64_t> mediaFrames;                    // frames that show no web page
        // Has two writers: the test can set it directly, and presentFocusFrame overwrites it with
        // the frame it was given.
        std::uint64_t focusFrame = 0;
        bool visiblePrepared = false;
        int inputClaims = 0;
        // Frame operations.
        std::map<std::uint64_t, QSizeF> frameSizes; // frames the view knows
        bool resizeAnswer = true;
        // createFrame hands this back without recording the call or adding to frameSizes. A test
        // that also needs a size for the new frame must enter it there itself.
        std::uint64_t createAnswer = 0;
        bool overlayInput = false;
        bool discardAnswer = true;
        std::vector<std::uint64_t> discarded;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> removedFrames; // plenix, frame
        std::vector<std::uint64_t> switches;
        // Focus mode and the window.
        bool windowKey = true;
        bool sheet = false;
        // What the frame headers sent.
        int headerSkins = 0;
        int captionImages = 0;
        int headerStates = 0;
        // Caption drags ("drag <phase>[ shift]") and caption clears ("clear <frame>"), in order.
        std::vector<std::string> headerCalls;
        std::uint64_t keyboardPage = 0;
        PlenixFocusControl focusedControl;
        // Empty at first, so focusControl refuses every control until the test lists it here.
        std::set<std::uint64_t> shownControls; // controls that can take keyboard focus
        std::int64_t controlTextLength = 0;
        std::vector<std::uint64_t> focusedControls;
        std::vector<std::pair<std::int64_t, std::int64_t>> controlSelections;
        std::vector<std::uint64_t> presentedFocusFrames; // every presentFocusFrame, 0 when leaving
        std::vector<bool> focusAnimations;               // entering or not
        bool fitAnswer = true;
        bool overviewRevealAnswer = true;
        std::vector<std::uint64_t> transfers;
        std::vector<std::uint32_t> plenixCommands;
        PlenixSavedGeometry dropSlot {};
        bool restoreAnswer = true;
        // travelFromFocusedFrame only stores the two steps. The test runs them, which lets it
        // check the state before leaving, between the steps and after landing. A second travel
        // replaces both.
        std::function<void()> travelLeave;
        std::function<void()> travelLand;
        // Previews, thumbnails, figures and shutdown.
        bool holdPreviewFinishes = false; // keep finishEmbeddedPreview's completion instead of calling it
        // Filled only while holdPreviewFinishes is set. The completion is stored without a check,
        // so an entry may hold an empty function, and calling that would throw
        // std::bad_function_call.
        std::vector<std::pair<std::uint64_t, std::function<void()>>> previewFinishes; // page, completion
        bool readAnswer = true;
        std::vector<std::function<void(QImage)>> previewReads; // unanswered until the test replies
        std::uint32_t thumbnailAnswer = 0;
        bool publishAnswer = true;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> publishedThumbnails; // frame, width
        PlenixStatistics statistics {};
        bool holdShutdown = false; // keep the shutdown's completion instead of calling it
        int shutdowns = 0;
        // Set only while holdShutdown is on. There is one slot, so a second held shutdown would
        // drop the first completion; the shutdowns counter still shows both.
        std::function<void()> shutdownDone;
    };

    // The caller must keep its own pointer to the Record to see anything, since the view offers no
    // access to it. The Record must not be null, as the methods use it unchecked.
    FakeHostView(std::shared_ptr<Record> record, std::uint64_t plenix)
        : m_record(std::move(record))
        , m_plenix(plenix)
    {
    }
    ~FakeHostView() override { m_record->destroyed = true; }

    std::uint64_t plenixHandle() const override { return m_plenix; }
    // There is no real widget, so code under test that needs one has to cope with null.
    QWidget* widget() const override { return nullptr; }
    void setMemoryPressureOutput(bool on) override { m_record->pressureOutputs.push_back(on); }
    void setHeaderSkin(const QImage&, double, const PlenixSkinMetrics&) override { ++m_record->headerSkins; }
    void setCaptionImage(const QImage* picture, double, const PlenixCaptionMetrics&, std::span<const std::uint8_t>,
        std::uint64_t, std::uint64_t frame) override
    {
        // Counts clears too. A picture followed by a null picture for frame 7 leaves captionImages
        // at 2 and adds the single entry "clear 7" to headerCalls.
        ++m_record->captionImages;
        if (!picture)
            m_record->headerCalls.push_back("clear " + std::to_string(frame));
    }
    void chromeDrag(std::uint32_t phase, std::uint64_t, double, double, bool shift) override
    {
        // Phase 1 with shift held becomes "drag 1 shift", and without it "drag 1". The position is
        // dropped, so tests can check only the order, phase and modifier.
        m_record->headerCalls.push_back("drag " + std::to_string(phase) + (shift ? " shift" : ""));
    }
    void setHeaderState(const PlenixHeaderState&, std::uint64_t, std::uint64_t) override { ++m_record->headerStates; }
    void setHostsEmbeddedPages(bool hosts) override { m_record->hostsEmbeddedPages.push_back(hosts); }
    void startRenderer() override { ++m_record->rendererStarts; }
    void setCallbacks(PlenixHostViewCallbacks callbacks) override { m_record->callbacks = std::move(callbacks); }
    void setFocusCallbacks(PlenixHostViewFocusCallbacks callbacks) override
    {
        m_record->focusCallbacks = std::move(callbacks);
    }
    void setActivityCallback(std::function<void(std::uint32_t)> activity) override
    {
        m_record->activity = std::move(activity);
    }
    void attachEmbeddedPage(const std::shared_ptr<PlenixEmbeddedPage>& page, std::uint64_t pageID) override
    {
        // The Record keeps a weak pointer, so it does not prolong the page's life and a test can
        // see when its owners have let go. The pair holds the ID first, the reverse of the
        // arguments.
        m_record->attached.emplace_back(pageID, page);
    }
    void waitForEmbeddedPixels(std::uint64_t pageID) override { m_record->pixelWaits.push_back(pageID); }
    bool removePage(std::uint64_t pageID) override
    {
        m_record->removedPages.push_back(pageID);
        return m_record->removeAnswer;
    }
    std::uint64_t selectedFrame() const override { return m_record->selectedFrame; }
    void selectFrame(std::uint64_t frame) override { m_record->selections.push_back(frame); }
    bool preparePage(std::uint64_t page, std::uint64_t, std::uint64_t) override
    {
        // Logged before the answer is given, so a refused preparation shows up in calls as well.
        log("prepare", page);
        return m_record->prepareAnswer;
    }
    void beginLoadingPage(std::uint64_t page) override { log("beginLoading", page); }
    bool ownsInputFocus() const override { return m_record->ownsInputFocus; }
    void selectPage(std::uint64_t page) override { log("select", page); }
    void resumePageInput(std::uint64_t page, std::uint64_t) override { log("resumeInput", page); }
    void endInputForPage(std::uint64_t page) override { log("endInput", page); }
    void waitForPage(std::uint64_t page, std::uint64_t, std::uint64_t) override { log("wait", page); }
    void invalidatePage(std::uint64_t page, std::uint64_t, const std::string&, const std::string&) override
    {
        log("invalidate", page);
    }
    bool canKeepFocusedDocument(std::uint64_t) const override { return m_record->keepsFocusedDocument; }
    void setLoadingProgress(double progress, std::uint64_t page, std::uint64_t) override
    {
        // Stored as page, then progress, the reverse of the argument order.
        m_record->progress.emplace_back(page, progress);
    }
    bool isWebpage(std::uint64_t frame, std::uint64_t) const override { return !m_record->mediaFrames.contains(frame); }
    std::uint64_t focusFrame() const override { return m_record->focusFrame; }
    void claimInputFocus() override { ++m_record->inputClaims; }
    bool prepareVisiblePage(std::uint64_t page) override
    {
        log("prepareVisible", page);
        return m_record->visiblePrepared;
    }
    void promotePointerSurface(std::uint64_t page) override { log("promote", page); }
    void focusPage() override { ++m_record->pageFocuses; }
    void focusPlenix() override { ++m_record->plenixFocuses; }
    QSizeF frameSize(std::uint64_t frame, std::uint64_t) const override
    {
        // A frame the test has not entered has size 0 by 0 instead of being an error.
        const auto found = m_record->frameSizes.find(frame);
        return found == m_record->frameSizes.end() ? QSizeF(0, 0) : found->second;
    }
    bool resizeFrame(std::uint64_t, std::uint64_t, double, double) override { return m_record->resizeAnswer; }
    bool resizeDrag(std::int32_t, std::uint64_t, double, double) override { return m_record->resizeAnswer; }
    void removeFrame(std::uint64_t frame, std::uint64_t plenix) override
    {
        // The pair is plenix first and frame second, the reverse of the arguments: removeFrame(3,
        // 1) is recorded as {1, 3}.
        m_record->removedFrames.emplace_back(plenix, frame);
    }
    std::uint64_t createFrame(std::uint32_t, double, bool) override { return m_record->createAnswer; }
    bool overlayInput() const override { return m_record->overlayInput; }
    // Switching to another plenix makes it the view's.
    void switchPlenix(std::uint64_t plenix) override
    {
        m_record->switches.push_back(plenix);
        m_plenix = plenix;
    }
    bool windowIsKey() const override { return m_record->windowKey; }
    bool windowHasSheet() const override { return m_record->sheet; }
    std::uint64_t keyboardPage() const override { return m_record->keyboardPage; }
    PlenixFocusControl focusedControl() const override { return m_record->focusedControl; }
    bool focusControl(std::uint64_t control) override
    {
        // A refused control leaves no entry in focusedControls, so that list holds only the focus
        // changes that succeeded.
        if (!m_record->shownControls.contains(control))
            return false;
        m_record->focusedControls.push_back(control);
        return true;
    }
    std::int64_t controlTextLength(std::uint64_t) const override { return m_record->controlTextLength; }
    void setControlSelection(std::uint64_t, std::int64_t location, std::int64_t length) override
    {
        m_record->controlSelections.emplace_back(location, length);
    }
    // Presenting a frame makes it the focus frame; 0 leaves focus mode.
    void presentFocusFrame(std::uint64_t frame, double) override
    {
        m_record->presentedFocusFrames.push_back(frame);
        // Keeps focusFrame() in step with the last presentation, so the bridge reads back what it
        // just asked for.
        m_record->focusFrame = frame;
    }
    void animateFocusFrame(std::uint64_t, double, bool entering) override
    {
        // Only the direction is noted. focusFrame stays as it was, because presenting is a
        // separate call.
        m_record->focusAnimations.push_back(entering);
    }
    bool fitFocusedFrameForReturn() override { return m_record->fitAnswer; }
    bool prepareOverviewReveal(std::uint64_t, std::uint64_t, bool) override { return m_record->overviewRevealAnswer; }
    void transferToPlenix(std::uint64_t plenix, std::uint64_t) override
    {
        m_record->transfers.push_back(plenix);
        // As with switchPlenix, plenixHandle() answers with the new plenix from here on. The two
        // kinds of move are told apart by the lists transfers and switches.
        m_plenix = plenix;
    }
    void plenixCommand(std::uint32_t command, bool) override { m_record->plenixCommands.push_back(command); }
    PlenixSavedGeometry imageDropSlot(std::uint64_t, std::uint64_t, QPointF, QSizeF, bool) override
    {
        return m_record->dropSlot;
    }
    bool restoreFrame(const PlenixSavedGeometry&, std::uint64_t, std::uint32_t, double) override
    {
        return m_record->restoreAnswer;
    }
    bool travelFromFocusedFrame(std::uint64_t, std::uint64_t, std::function<void()> leave,
        std::function<void()> land) override
    {
        m_record->travelLeave = std::move(leave);
        m_record->travelLand = std::move(land);
        return true;
    }
    void finishEmbeddedPreview(std::uint64_t pageID, std::function<void()> then) override
    {
        // Without the hold flag the completion runs before this call returns, so the caller must
        // be ready for that re-entry. An empty completion is skipped on that path.
        if (m_record->holdPreviewFinishes)
            m_record->previewFinishes.emplace_back(pageID, std::move(then));
        else if (then)
            then();
    }
    bool readFramePreview(std::uint64_t, std::uint64_t, std::function<void(QImage)> completion) override
    {
        // A refused read destroys the completion without calling it. The caller learns of the
        // refusal only from the false result.
        if (!m_record->readAnswer)
            return false;
        m_record->previewReads.push_back(std::move(completion));
        return true;
    }
    std::uint32_t thumbnailSize(std::uint64_t, std::uint64_t) const override { return m_record->thumbnailAnswer; }
    bool publishSavedThumbnail(std::span<const std::uint8_t>, std::uint32_t width, std::uint32_t, std::uint64_t frame,
        std::uint64_t) override
    {
        // Recorded before the answer, so a publication that is turned down still appears in the
        // list. The pixels and the height are not kept.
        m_record->publishedThumbnails.emplace_back(frame, width);
        return m_record->publishAnswer;
    }
    PlenixStatistics memoryStatistics() const override { return m_record->statistics; }
    void shutdownWithCompletion(std::function<void()> done) override
    {
        // Counted before the completion runs, so code inside the completion already sees the new
        // number.
        ++m_record->shutdowns;
        if (m_record->holdShutdown)
            m_record->shutdownDone = std::move(done);
        else if (done)
            done();
    }
    bool discardPlenix(std::uint64_t plenix) override
    {
        // The attempt is recorded even when discardAnswer refuses it.
        m_record->discarded.push_back(plenix);
        return m_record->discardAnswer;
    }

private:
    void log(const char* name, std::uint64_t page)
    {
        // Builds the "name page" entries of calls: preparePage for page 7 gives "prepare 7". Tests
        // compare these strings exactly, so changing a name or the spacing here breaks them.
        m_record->calls.push_back(std::string(name) + " " + std::to_string(page));
    }

    std::shared_ptr<Record> m_record;
    // Lives in the view and not in the Record, so a test sees a switch or transfer of it through
    // plenixHandle().
    std::uint64_t m_plenix;
};

// A sampler whose callbacks the test calls by hand.
class FakePressureSampler final : public PagePressureSampler {
public:
    struct Record {
        // The sampler does not fill these in. Whoever builds the fake has to store them here
        // before the test can fire one.
        PagePressureCallbacks callbacks;
        int stops = 0;
        bool destroyed = false;
    };

    explicit FakePressureSampler(std::shared_ptr<Record> record)
        : m_record(std::move(record))
    {
    }
    ~FakePressureSampler() override { m_record->destroyed = true; }
    // Only counts. The callbacks stay in place, so a test can still fire one after the stop and
    // see how a late sample is handled.
    void stop() override { ++m_record->stops; }

private:
    std::shared_ptr<Record> m_record;
};

} // namespace plenix::native::testing
