/*
 * Runs a window's quit as a chain of steps, each started by the answer to the one before. A
 * refused approval, a failed save with nobody to ask, or pages that do not close lead to cancel,
 * which makes a new quit possible. Once the pages are closed there is no way back, and the
 * remaining steps only write records and end the runtime.
 */
#include "app/window/QuitFlow.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <utility>

namespace plenix::window {

namespace {

// Changes a user chose to lose are told on the standard error, for the record.
const platform::Log& quitLog()
{
    static const platform::Log log("local.plenix.browser", "Window");
    return log;
}

} // namespace

QuitFlow::QuitFlow(QuitFlowHost& host, QuitFlowParts parts, QuitFlowCallbacks callbacks)
    : m_host(host)
    , m_parts(parts)
    , m_callbacks(std::move(callbacks))
{
}

// The locked pointer keeps the flow alive until the step returns. The step runs before this
// returns, so it may capture the caller's locals by reference; callbacks that answer later must
// copy them.
void QuitFlow::ifAlive(const std::weak_ptr<QuitFlow>& self, const std::function<void(QuitFlow&)>& step)
{
    if (const auto flow = self.lock())
        step(*flow);
}

void QuitFlow::setQuitting(bool quitting)
{
    m_quitting.set(quitting);
    if (m_parts.dock.editsSuspended() != quitting)
        m_parts.dock.setEditsSuspended(quitting);
    if (!quitting && m_callbacks.quitCancelled)
        m_callbacks.quitCancelled();
}

void QuitFlow::quit()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_quitting.peek())
        return;
    // Set before the step is posted, so a second quit arriving in between is ignored. The handle
    // must be bound by now, or the posted step finds no flow and the flag stays set.
    setQuitting(true);
    m_host.post([self = m_self] { ifAlive(self, [](QuitFlow& flow) { flow.run(); }); });
}

void QuitFlow::run()
{
    // With no approval callback the quit counts as approved.
    if (!m_callbacks.approveQuit) {
        save();
        return;
    }
    m_callbacks.approveQuit([self = m_self](bool approved) {
        ifAlive(self, [approved](QuitFlow& flow) {
            if (approved)
                flow.save();
            else
                flow.cancel();
        });
    });
}

void QuitFlow::save()
{
    const auto& library = m_host.library();
    if (!library) {
        finishArtwork();
        return;
    }
    // These cancellations stand even when the quit is called off later.
    library->cancelPendingBookmark();
    // Already true when a failed save is tried again, since the retry comes back through this
    // method.
    if (!library->suspendsBranchEdits())
        library->setSuspendsBranchEdits(true);
    m_parts.bridge.retireTidyRequests();
    library->cancelTabActivation();
    library->flushBeforeClosing([self = m_self](std::optional<library::LibraryFailure> unsaved) {
        ifAlive(self, [&self, &unsaved](QuitFlow& flow) {
            // An empty failure means that everything was saved.
            if (!unsaved) {
                flow.finishArtwork();
                return;
            }
            if (!flow.m_callbacks.unsavedChanges) {
                // cancel resumes only the dock's edits, so the library's suspension from save has
                // to be lifted here.
                flow.m_host.library()->setSuspendsBranchEdits(false);
                flow.cancel();
                return;
            }
            // The answer may come after this callback has returned, so it holds its own copies of
            // the handle and the message.
            flow.m_callbacks.unsavedChanges(unsaved->message, [self, unsaved = unsaved->message](bool closeAnyway) {
                ifAlive(self, [closeAnyway, &unsaved](QuitFlow& flow) {
                    // Declining to close with unsaved changes saves once more; it does not call
                    // off the quit.
                    if (!closeAnyway) {
                        // The flush clears the failure and saves again before it answers.
                        flow.save();
                        return;
                    }
                    quitLog().error("Closing with unsaved changes: " + unsaved);
                    flow.finishArtwork();
                });
            });
        });
    });
}

void QuitFlow::finishArtwork()
{
    // Queued before the wait below, so that the wait covers these last thumbnails too.
    for (const FrameTarget& target : m_host.residentThumbnailTargets())
        m_parts.artwork.queueThumbnail(target);
    m_parts.artwork.awaitThumbnailWriter([self = m_self] {
        ifAlive(self, [&self](QuitFlow& flow) {
            // The covers are waited for in turn, first the dock's reads and then the library's,
            // and only then do the pages close.
            flow.m_parts.dock.finishCoverReads([self] {
                ifAlive(self, [&self](QuitFlow& flow) {
                    const auto& library = flow.m_host.library();
                    if (!library) {
                        flow.closePages();
                        return;
                    }
                    library->finishBookmarkCovers([self] { ifAlive(self, [](QuitFlow& flow) { flow.closePages(); }); });
                });
            });
        });
    });
}

void QuitFlow::closePages()
{
    // Recorded before the close, while the window still has a current page to record against.
    m_host.recordActivity(quitActivity);
    m_parts.bridge.closeWithCompletion([self = m_self](bool closed) {
        ifAlive(self, [&self, closed](QuitFlow& flow) {
            // The pages stay, so branch edits resume along with the dock's. The saves and
            // thumbnails already made stand.
            if (!closed) {
                if (const auto& library = flow.m_host.library())
                    library->setSuspendsBranchEdits(false);
                flow.cancel();
                return;
            }
            if (flow.m_callbacks.embeddedPagesClosed)
                flow.m_callbacks.embeddedPagesClosed();
            // Posted so that the last steps run outside the bridge's completion call.
            flow.m_host.post([self] { ifAlive(self, [](QuitFlow& flow) { flow.finishAfterClose(); }); });
        });
    });
}

void QuitFlow::finishAfterClose()
{
    // The steps are built last to first: library content, summary, recording, then the end of the
    // session. Each lambda holds a copy of the next because it may run after this method has
    // returned.
    auto finishRecording = [self = m_self] {
        ifAlive(self, [&self](QuitFlow& flow) {
            flow.m_parts.runtime.finishRecording([self] {
                ifAlive(self, [](QuitFlow& flow) {
                    // An embedding creator ends its own session, and the runtime's termination is
                    // then not called.
                    if (flow.m_callbacks.finishEmbeddedSession)
                        flow.m_callbacks.finishEmbeddedSession();
                    else
                        flow.m_parts.runtime.finishTermination();
                });
            });
        });
    };
    auto writeSummary = [self = m_self, finishRecording] {
        ifAlive(self, [&finishRecording](QuitFlow& flow) {
            const auto path = flow.m_host.summaryPath();
            // Without both a path and a library the summary is skipped, and the recording is still
            // finished.
            if (const auto& library = flow.m_host.library(); path && library) {
                library->writeDiagnostics(*path, finishRecording);
                return;
            }
            finishRecording();
        });
    };
    if (const auto& library = m_host.library())
        library->finishContent(writeSummary);
    else
        writeSummary();
}

void QuitFlow::cancel()
{
    setQuitting(false);
}

} // namespace plenix::window
