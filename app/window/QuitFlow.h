#pragma once

// The quit of one window, one step per member: the approval, the save of the library, the last
// thumbnails and covers, the close of the pages, then the summary, the recording and the end of
// the runtime. Each asynchronous step re-finds the flow through a weak handle that shares the
// window model's lifetime, so a window gone meanwhile ends the flow quietly. Main thread only.

#include "app/library/observation/Observation.h"
#include "app/window/WindowServices.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::window {

// What the flow asks of its window beyond the window's parts.
class QuitFlowHost {
public:
    virtual ~QuitFlowHost() = default;
    // Set once; none for a window without a library session.
    virtual const std::shared_ptr<WindowLibrarySession>& library() const = 0;
    // The frames whose last thumbnail is taken before the pages close.
    virtual std::vector<FrameTarget> residentThumbnailTargets() const = 0;
    // Records the activity against the window's current page.
    virtual void recordActivity(std::uint32_t kind) = 0;
    // Where the library summary goes; none when the window records no session.
    virtual std::optional<std::filesystem::path> summaryPath() const = 0;
    // Runs the task later on the window's main queue.
    virtual void post(std::function<void()> task) = 0;
};

// The window's parts the flow drives; they outlive it.
struct QuitFlowParts {
    WindowBridge& bridge;
    WindowRuntime& runtime;
    WindowArtwork& artwork;
    WindowBookmarksDock& dock;
};

// What the window's creator hears and answers during a quit (see BrowserModelOptions).
struct QuitFlowCallbacks {
    std::function<void()> quitCancelled;
    std::function<void(std::function<void(bool)> reply)> approveQuit;
    std::function<void()> embeddedPagesClosed;
    std::function<void()> finishEmbeddedSession;
    std::function<void(const std::string& unsaved, std::function<void(bool closeAnyway)> answer)> unsavedChanges;
};

class QuitFlow {
public:
    // The activity recorded when the window begins to close its pages.
    static constexpr std::uint32_t quitActivity = 110;

    QuitFlow(QuitFlowHost& host, QuitFlowParts parts, QuitFlowCallbacks callbacks);
    QuitFlow(const QuitFlow&) = delete;
    QuitFlow& operator=(const QuitFlow&) = delete;

    // The handle each step re-finds the flow through; the flow starts nothing before it has one.
    void bind(std::weak_ptr<QuitFlow> self) { m_self = std::move(self); }

    void quit();
    bool quitting() const { return m_quitting.peek(); }
    const library::Observable<bool>& quittingState() const { return m_quitting; }
    // Every assignment suspends or resumes dock edits; false also tells the creator.
    void setQuitting(bool quitting);

private:
    void run();
    void save();
    void finishArtwork();
    void closePages();
    void finishAfterClose();
    void cancel();
    // Runs `step` on the flow while the window stands.
    static void ifAlive(const std::weak_ptr<QuitFlow>& self, const std::function<void(QuitFlow&)>& step);

    QuitFlowHost& m_host;
    QuitFlowParts m_parts;
    QuitFlowCallbacks m_callbacks;
    std::weak_ptr<QuitFlow> m_self;
    library::Observable<bool> m_quitting;
};

} // namespace plenix::window
